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

constexpr const char* kMemoryExhausted = "* Allocation Error :\"memory\", function \"operator new()\"\n";

// The last resort for an exception that ends a thread other than the top's
// (the run's threads catch everything and carry it to the thread that
// waits, so only a fault gets here): memory exhaustion gets the house
// message and status 1; anything else keeps the default behaviour (abort
// with the runtime's diagnostic). Other threads may still run, so the
// process ends without destructors and the unfinished file goes through the
// abandon handler.
[[noreturn]] void terminate_with_allocation_error() {
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (...) {
      std::abort();
    }
    std::fputs(kMemoryExhausted, stderr);
    std::fflush(nullptr);
    abandon_unfinished_files();
    std::_Exit(kExitFailure);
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
  std::set_terminate(terminate_with_allocation_error);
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
