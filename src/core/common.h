// Helpers shared by every stage: run errors and their exit codes, warnings,
// guarded allocation, the CPU clock and the integer table helper.
//
// Conventions: every message goes to stderr. A failure never ends the
// process where it is met: it is thrown as a RunError (the exact text and
// the exit status) and travels to the top (run_to_exit_status, called by
// main), which prints it and exits; every file being written is finished
// or removed on the way up by its owner. Every error has exit status 1
// (kExitFailure); only a normal end, -h and -v exit with 0. Warnings print
// their text followed by " \n" and processing goes on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn {

constexpr int kExitFailure = 1;

// Minus infinity of every dynamic-programming table: adding realistic
// scores to it never wraps a 32-bit integer.
constexpr int32_t kMinusInfinity = static_cast<int32_t>(0xC1000000u);

// A failure that ends the run: `text` is what the top prints on stderr,
// exactly (its newline included; empty when the message was printed where
// the failure was met), and `status` the exit status. Thrown by the helpers
// below and caught by the top only (or by the run driver, which carries a
// search unit's failure to its place in the one-thread order).
struct RunError {
  std::string text;
  int status = kExitFailure;
};

// Ends the run with `status` after its message (if any) was printed:
// throws RunError{"", status}. -h and -v end this way with status 0.
[[noreturn]] void vorn_exit(int status);

// The top of the process: runs body(argc, argv) and returns the exit
// status. A RunError escaping it has its text printed on stderr and gives
// its status; memory exhaustion anywhere on this thread (std::bad_alloc, or
// std::length_error from a container asked for more than it can hold) is
// the allocation error "* Allocation Error :\"memory\", function
// \"operator new()\"" with status 1. Every stream is flushed (stderr's
// message first, as where the failure was met) before it returns. An
// exception escaping another thread (which the run's threads never let
// happen) ends the process there: a run error or memory exhaustion with the
// same message and status, anything else as an abort.
int run_to_exit_status(int (*body)(int, char**), int argc, char** argv);

// What the process removes when it ends without unwinding (the last-resort
// terminate handler that run_to_exit_status installs, or a signal): the
// unfinished file a writer would have
// removed. Failures that travel to the top never need it. The handler must
// be async-signal-safe in spirit (no allocation, no lock).
// abandon_unfinished_files() calls it, once.
using AbandonHandler = void (*)();
void set_abandon_handler(AbandonHandler handler);
void abandon_unfinished_files();

// Throws RunError "* Allocation Error :\"<what>\", function \"<where>\"\n"
// with status 1. `where` is printed as given, e.g. "int_directtable()".
[[noreturn]] void allocation_error(const char* what, const char* where);

// Throws RunError `text` followed by " \n", status 1.
// Used for statistics errors and the grouping tree limit ("* Error : ...").
[[noreturn]] void fatal_error(const char* text);

// Throws RunError `text`, exactly (its newline included), status 1.
[[noreturn]] void fatal_text(const std::string& text);

// Prints `text` followed by " \n" on stderr; processing goes on.
void warning(const char* text);

// Resizes `v` to `n` copies of `init`; on memory exhaustion throws the
// allocation error named by `what`/`where`.
template <class T, class A>
void guarded_assign(std::vector<T, A>& v, size_t n, const T& init, const char* what, const char* where) {
  try {
    v.assign(n, init);
  } catch (const std::bad_alloc&) {
    allocation_error(what, where);
  } catch (const std::length_error&) {
    allocation_error(what, where);
  }
}

// The 32-bit value nearest to v (scores summed in 64 bits are stored back
// without wrapping).
inline int32_t saturate_int32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// CPU time of the calling thread in microseconds (the stages of one search
// unit run on one thread; the footer sums the units).
int64_t cpu_clock_us();

// A rows x cols table of 32-bit integers in one block (row-major), cells
// zero-filled. Allocation failure throws the
// "itable"/"int_directtable()" allocation error.
struct IntTable {
  std::vector<int32_t> cells;
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t* operator[](int32_t r) { return cells.data() + static_cast<size_t>(r) * cols; }
  const int32_t* operator[](int32_t r) const { return cells.data() + static_cast<size_t>(r) * cols; }
};
IntTable int_directtable(int32_t rows, int32_t cols);

}  // namespace vorn
