#include "core/common.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

#include "core/diagnostics.h"

namespace vorn {

namespace {

std::atomic<AbandonHandler> g_abandon_handler{nullptr};

// Set when the run failed: the records its unwound stages still linked
// (result lists, tuple chains) go with the process, which ends at once.
std::atomic<bool> g_run_failed{false};

constexpr const char* kMemoryExhausted = "* Allocation Error :\"memory\", function \"operator new()\"\n";

// The last resort for an exception that ends a thread other than the top's
// (the run's threads catch everything and carry it to the thread that
// waits, so only a fault gets here): a run error gets its text and status,
// memory exhaustion the house message and status 1; anything else keeps
// the default behaviour (abort with the runtime's diagnostic). Other
// threads may still run, so the process ends without destructors and the
// unfinished file goes through the abandon handler.
[[noreturn]] void terminate_with_run_error() {
  if (std::exception_ptr e = std::current_exception()) {
    int status = kExitFailure;
    try {
      std::rethrow_exception(e);
    } catch (const RunError& r) {
      std::fputs(r.text.c_str(), stderr);
      status = r.status;
    } catch (const std::bad_alloc&) {
      std::fputs(kMemoryExhausted, stderr);
    } catch (const std::length_error&) {
      std::fputs(kMemoryExhausted, stderr);
    } catch (...) {
      std::abort();
    }
    std::fflush(nullptr);
    abandon_unfinished_files();
    std::_Exit(status);
  }
  std::abort();
}

}  // namespace

void vorn_exit(int status) { throw RunError{std::string(), status}; }

void set_abandon_handler(AbandonHandler handler) { g_abandon_handler.store(handler); }

void abandon_unfinished_files() {
  if (const AbandonHandler handler = g_abandon_handler.exchange(nullptr)) handler();
}

// The message goes out before the other streams are flushed, as it did
// where the failure was met; fputs of a literal needs no memory.
int run_to_exit_status(int (*body)(int, char**), int argc, char** argv) {
  std::set_terminate(terminate_with_run_error);
  int status = 0;
  try {
    status = body(argc, argv);
  } catch (const RunError& e) {
    std::fputs(e.text.c_str(), stderr);
    status = e.status;
  } catch (const std::bad_alloc&) {
    std::fputs(kMemoryExhausted, stderr);
    status = kExitFailure;
  } catch (const std::length_error&) {
    std::fputs(kMemoryExhausted, stderr);
    status = kExitFailure;
  }
  if (status != 0) g_run_failed.store(true);
  std::fflush(nullptr);
  return status;
}

// The text is built on the heap: should that fail too, the std::bad_alloc
// that escapes instead ends the run as the memory allocation error.
void allocation_error(const char* what, const char* where) {
  throw RunError{std::string("* Allocation Error :\"") + what + "\", function \"" + where + "\"\n"};
}

void fatal_error(const char* text) { fatal_text(std::string(text) + " \n"); }

void fatal_text(const std::string& text) { throw RunError{text}; }

void warning(const char* text) { std::fprintf(diagnostics_stream(), "%s \n", text); }

int64_t cpu_clock_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

IntTable int_directtable(int32_t rows, int32_t cols) {
  IntTable t;
  t.rows = rows;
  t.cols = cols;
  try {
    t.cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  } catch (const std::bad_alloc&) {
    allocation_error("itable", "int_directtable()");
  } catch (const std::length_error&) {
    allocation_error("itable", "int_directtable()");
  }
  return t;
}

}  // namespace vorn

#if defined(__SANITIZE_ADDRESS__)
#define VORN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_LEAK_CHECKED 1
#endif
#endif
#ifdef VORN_LEAK_CHECKED
// The leak check of the sanitizer build (records are then separate heap
// blocks) covers the runs that end normally. A failed run is not checked:
// the stages it unwound leave their record lists to the end of the
// process, as a failure that ended the process inside its stage did.
extern "C" int __lsan_is_turned_off() { return vorn::g_run_failed.load() ? 1 : 0; }
#endif
