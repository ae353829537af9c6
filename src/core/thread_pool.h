// A fixed set of worker threads that run numbered units 0..n-1, taken in
// index order, while the caller collects them in index order. Workers run
// at most `lookahead` units beyond the one the caller waits for, so the
// results held for collection stay bounded. A unit whose work throws fails
// the pool: the other workers stop at their next unit (no later unit
// starts) and the waiting thread gets the exception.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/test_seams.h"

namespace vorn {

class OrderedUnits {
 public:
  // work(worker, unit) runs unit `unit` on worker `worker` (0..threads-1).
  // What it throws is kept for wait(); the earliest failed unit counts.
  using Work = std::function<void(int worker, size_t unit)>;

  // Throws std::system_error when the system refuses a thread (the ones
  // started are stopped and joined first).
  OrderedUnits(int threads, size_t units, size_t lookahead, Work work);
  // Units not started are dropped; running ones are waited for.
  ~OrderedUnits();
  OrderedUnits(const OrderedUnits&) = delete;
  OrderedUnits& operator=(const OrderedUnits&) = delete;

  // Blocks until `unit` has finished; the units before it count as
  // collected. Its work happens-before the return. When `unit` is at or
  // after the earliest unit whose work threw, rethrows that exception
  // instead (a unit after it may never start).
  void wait(size_t unit);

 private:
  void worker_loop(int worker);
  void stop_and_join();

  Work work_;
  size_t units_;
  size_t lookahead_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char> done_;
  size_t next_ = 0;       // next unit to start
  size_t collected_ = 0;  // units before this one are collected
  bool stop_ = false;
  std::exception_ptr failure_;  // of the earliest failed unit
  size_t failed_unit_ = 0;
  std::vector<std::thread> threads_;
};

// A thread running f(args...); throws std::system_error when the system
// refuses it (the test build can refuse it on request, test_seams.h).
template <class F, class... Args>
std::thread start_thread(F&& f, Args&&... args) {
  if (thread_start_refused()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
}

// The number of cores this process may run on (its CPU affinity mask).
int available_cores();

// The threads of a run given `threads` (-j): 0 for every core available.
int run_threads(int32_t threads);

}  // namespace vorn
