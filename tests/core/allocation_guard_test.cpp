// The top of the process: a run error thrown anywhere in the run ends it
// with its exact text and status; memory exhaustion ends it as the house
// allocation error with status 1, wherever the std::bad_alloc comes from:
// the run itself, a container asked for more than it can hold, or a worker
// thread.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/common.h"

namespace vorn {
namespace {

constexpr const char* kMessage = "^\\* Allocation Error :\"memory\", function \"operator new\\(\\)\"\n$";

int throws_bad_alloc(int, char**) { throw std::bad_alloc(); }

int oversized_vector(int, char**) {
  std::vector<int> v;
  v.reserve(v.max_size() + 1);  // length_error: more than a container can hold
  return 0;
}

int exception_escaping_a_thread(int, char**) {
  std::thread t([] { throw std::bad_alloc(); });
  t.join();
  return 0;
}

#if !defined(__SANITIZE_ADDRESS__)
char* volatile g_sink = nullptr;

// A real failing request: 4 GB asked for under a 1 GB address-space limit
// (set in the death test's child only). AddressSanitizer reserves far more
// address space than that and reports failed requests itself, so this case
// runs in the plain builds.
int huge_request(int, char**) {
  const rlimit limit{size_t{1} << 30, size_t{1} << 30};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  g_sink = new char[size_t{1} << 32];  // kept, so the request cannot be optimised away
  g_sink[0] = 1;
  return 0;
}
#endif

int returns_three(int, char**) { return 3; }

TEST(AllocationGuardDeathTest, EveryExhaustionEndsWithTheAllocationError) {
  struct Case {
    const char* what;
    int (*body)(int, char**);
  } cases[] = {
      {"std::bad_alloc thrown by the run", throws_bad_alloc},
      {"a container asked for too much", oversized_vector},
      {"std::bad_alloc escaping a worker thread", exception_escaping_a_thread},
#if !defined(__SANITIZE_ADDRESS__)
      {"operator new refused", huge_request},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(std::exit(run_to_exit_status(c.body, 0, nullptr)), ::testing::ExitedWithCode(1), kMessage) << c.what;
  }
}

TEST(AllocationGuard, NormalEndKeepsTheBodysStatus) { EXPECT_EQ(run_to_exit_status(returns_three, 0, nullptr), 3); }

int statistics_error(int, char**) { fatal_error("* Error : \"lambda\""); }
int allocation_failure(int, char**) { allocation_error("itable", "int_directtable()"); }
int help_screen(int, char**) {
  std::fputs("usage\n", stderr);
  vorn_exit(0);
}
int failure_on_a_worker(int, char**) {
  std::exception_ptr carried;
  std::thread t([&] {
    try {
      fatal_text("* Error : on a worker\n");
    } catch (...) {
      carried = std::current_exception();
    }
  });
  t.join();
  std::rethrow_exception(carried);
}

// A fault: a run error let escape a thread ends the process there, with
// its text and status all the same.
int failure_escaping_a_thread(int, char**) {
  std::thread t([] { fatal_text("* Error : escaped\n"); });
  t.join();
  return 0;
}

// A run error reaches the top with its text printed once, exactly, and its
// status: nothing is printed where it was met.
TEST(RunErrorDeathTest, TheTopPrintsTheTextAndExitsWithTheStatus) {
  struct Case {
    const char* what;
    int (*body)(int, char**);
    int status;
    const char* stderr_pattern;
  } cases[] = {
      {"fatal_error adds \" \\n\"", statistics_error, 1, "^\\* Error : \"lambda\" \n$"},
      {"allocation_error names what and where", allocation_failure, 1,
       "^\\* Allocation Error :\"itable\", function \"int_directtable\\(\\)\"\n$"},
      {"vorn_exit after its own message keeps status 0", help_screen, 0, "^usage\n$"},
      {"carried from a worker and rethrown", failure_on_a_worker, 1, "^\\* Error : on a worker\n$"},
      {"escaping a thread", failure_escaping_a_thread, 1, "^\\* Error : escaped\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(std::exit(run_to_exit_status(c.body, 0, nullptr)), ::testing::ExitedWithCode(c.status),
                c.stderr_pattern)
        << c.what;
  }
}

}  // namespace
}  // namespace vorn
