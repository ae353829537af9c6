// Memory exhaustion ends the process as the house allocation error with
// status 1, wherever the std::bad_alloc comes from: the run itself, a
// container asked for more than it can hold, or a worker thread.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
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
    EXPECT_EXIT(run_with_allocation_guard(c.body, 0, nullptr), ::testing::ExitedWithCode(1), kMessage) << c.what;
  }
}

TEST(AllocationGuard, NormalEndKeepsTheBodysStatus) { EXPECT_EQ(run_with_allocation_guard(returns_three, 0, nullptr), 3); }

}  // namespace
}  // namespace vorn
