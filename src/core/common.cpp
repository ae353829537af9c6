#include "core/common.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/diagnostics.h"
#include "core/settings.h"

namespace vorn {

void vorn_exit(int status) {
  std::fflush(nullptr);
  std::exit(status);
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

void fatal_error(const char* text) {
  if (diagnostics_captured()) throw UnitFailure{std::string(text) + " \n"};
  std::fprintf(stderr, "%s \n", text);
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
