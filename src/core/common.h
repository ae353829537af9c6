// Process-wide helpers shared by every stage: fatal messages and exit codes,
// warnings, guarded allocation, the CPU clock and the integer table helper.
//
// Conventions: every message goes to stderr. Every error ends the process with
// exit status 1 (kExitFailure); only a normal end, -h and -v exit with 0.
// Warnings print their text followed by " \n" and processing goes on.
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

// Flushes every stream and ends the process with the given status.
[[noreturn]] void vorn_exit(int status);

// Replaces how vorn_exit ends the process (nullptr restores std::exit). The
// handler must not return; the fuzz targets throw from it so that a whole
// run, error paths included, can be repeated inside one process.
using ExitHandler = void (*)(int status);
void set_exit_handler(ExitHandler handler);

// What the process removes when it ends without running its destructors
// (std::_Exit, while other threads may still run): the unfinished file a
// writer would have removed at a normal exit. The handler must be
// async-signal-safe in spirit (no allocation, no lock): it may run when
// memory is exhausted. abandon_unfinished_files() calls it, once.
using AbandonHandler = void (*)();
void set_abandon_handler(AbandonHandler handler);
void abandon_unfinished_files();

// Makes every std::bad_alloc (or std::length_error from a container asked
// for more than it can hold) end the process as the allocation error
// "* Allocation Error :\"memory\", function \"operator new()\"" with status
// 1, wherever it is thrown: in `body` itself, or escaping any thread
// (through the terminate handler), never as an abort.
int run_with_allocation_guard(int (*body)(int, char**), int argc, char** argv);

// "* Allocation Error :\"<what>\", function \"<where>\"\n", then exit 1.
// Inside a captured search unit (core/diagnostics.h) this and fatal_error
// throw UnitFailure with the same text instead.
// `where` is printed as given, e.g. "int_directtable()".
[[noreturn]] void allocation_error(const char* what, const char* where);

// Prints `text` followed by " \n" on stderr and exits with status 1.
// Used for statistics errors and the grouping tree limit ("* Error : ...").
[[noreturn]] void fatal_error(const char* text);

// Prints `text`, exactly (its newline included), on stderr and exits with
// status 1; inside a capture it throws UnitFailure with that text instead.
[[noreturn]] void fatal_text(const std::string& text);

// Prints `text` followed by " \n" on stderr; processing goes on.
void warning(const char* text);

// Resizes `v` to `n` copies of `init`; on memory exhaustion reports the
// allocation error named by `what`/`where` and exits.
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
// zero-filled. Allocation failure prints the
// "itable"/"int_directtable()" message and exits.
struct IntTable {
  std::vector<int32_t> cells;
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t* operator[](int32_t r) { return cells.data() + static_cast<size_t>(r) * cols; }
  const int32_t* operator[](int32_t r) const { return cells.data() + static_cast<size_t>(r) * cols; }
};
IntTable int_directtable(int32_t rows, int32_t cols);

}  // namespace vorn
