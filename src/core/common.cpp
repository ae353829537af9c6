#include "core/common.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

#include "core/diagnostics.h"
#include "core/settings.h"

namespace vorn {

namespace {

ExitHandler g_exit_handler = nullptr;
std::atomic<AbandonHandler> g_abandon_handler{nullptr};

void print_memory_exhausted() {
  std::fputs("* Allocation Error :\"memory\", function \"operator new()\"\n", stderr);
}

// An exception that ends a thread (or escapes main) lands here: memory
// exhaustion gets the house message and status 1; anything else keeps the
// default behaviour (abort with the runtime's diagnostic).
[[noreturn]] void terminate_with_allocation_error() {
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      print_memory_exhausted();
      std::fflush(nullptr);
      abandon_unfinished_files();
      std::_Exit(kExitFailure);
    } catch (const std::length_error&) {
      print_memory_exhausted();
      std::fflush(nullptr);
      abandon_unfinished_files();
      std::_Exit(kExitFailure);
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

void vorn_exit(int status) {
  std::fflush(nullptr);
  if (g_exit_handler != nullptr) g_exit_handler(status);
  std::exit(status);
}

void set_exit_handler(ExitHandler handler) { g_exit_handler = handler; }

void set_abandon_handler(AbandonHandler handler) { g_abandon_handler.store(handler); }

void abandon_unfinished_files() {
  if (const AbandonHandler handler = g_abandon_handler.exchange(nullptr)) handler();
}

int run_with_allocation_guard(int (*body)(int, char**), int argc, char** argv) {
  std::set_terminate(terminate_with_allocation_error);
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc&) {
    print_memory_exhausted();
  } catch (const std::length_error&) {
    print_memory_exhausted();
  }
  vorn_exit(kExitFailure);
}

// Inside a captured search unit the text goes to the run driver, which
// prints it in the one-thread order; a direct run prints it without
// allocating (the error may be the exhaustion of memory itself).
void allocation_error(const char* what, const char* where) {
  if (diagnostics_captured()) {
    throw UnitFailure{std::string("* Allocation Error :\"") + what + "\", function \"" + where + "\"\n"};
  }
  std::fprintf(stderr, "* Allocation Error :\"%s\", function \"%s\"\n", what, where);
  vorn_exit(kExitFailure);
}

void fatal_error(const char* text) { fatal_text(std::string(text) + " \n"); }

void fatal_text(const std::string& text) {
  if (diagnostics_captured()) throw UnitFailure{text};
  std::fputs(text.c_str(), stderr);
  vorn_exit(kExitFailure);
}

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
