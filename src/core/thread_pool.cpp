/*
 * Worker threads take unit numbers in ascending order while the caller collects results through
 * wait(). One mutex guards the shared counters and flags, and one condition variable signals each
 * change to workers and caller alike. A failure stops further units from being handed out and is
 * rethrown to the caller from wait().
 */
#include "core/thread_pool.h"

#include <sched.h>

#include <algorithm>

#include "core/test_seams.h"

namespace vorn {

OrderedUnits::OrderedUnits(int threads, size_t units, size_t lookahead, Work work)
    : work_(std::move(work)), units_(units), lookahead_(std::max<size_t>(lookahead, 1)), done_(units, 0) {
  const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), std::max<size_t>(units, 1)));
  threads_.reserve(static_cast<size_t>(n));
  try {
    for (int w = 0; w < n; ++w) threads_.push_back(start_thread(&OrderedUnits::worker_loop, this, w));
  } catch (...) {
    // The workers started stop after the unit they run, and are joined.
    stop_and_join();
    throw;
  }
}

OrderedUnits::~OrderedUnits() { stop_and_join(); }

void OrderedUnits::stop_and_join() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void OrderedUnits::wait(size_t unit) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (unit > collected_) {
    collected_ = unit;
    changed_.notify_all();
  }
  // After a failure, a unit not yet handed out will never be done, so waiting for it must end too.
  // Units below the failed one were handed out earlier and still finish normally.
  changed_.wait(lock, [&] { return done_[unit] != 0 || (failure_ && unit >= failed_unit_ && unit >= next_); });
  if (failure_ && unit >= failed_unit_) std::rethrow_exception(failure_);
}

void OrderedUnits::worker_loop(int worker) {
  for (;;) {
    size_t unit = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Bounds how far workers run ahead: with lookahead_ 4 and collected_ 3, units up to 6 may
      // start.
      changed_.wait(lock, [&] { return stop_ || failure_ || next_ >= units_ || next_ < collected_ + lookahead_; });
      if (stop_ || failure_ || next_ >= units_) return;
      unit = next_++;
    }
    std::exception_ptr failure;
    try {
      work_(worker, unit);
    } catch (...) {
      failure = std::current_exception();
    }
    unit_completion_delay(unit);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_[unit] = 1;
      // Keeps the lowest failed unit whatever the finishing order: if 5 fails before 3, 3 replaces
      // it.
      if (failure && (!failure_ || unit < failed_unit_)) {
        failure_ = failure;
        failed_unit_ = unit;
      }
    }
    changed_.notify_all();
  }
}

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return std::max(CPU_COUNT(&set), 1);
}

int run_threads(int32_t threads) { return threads == 0 ? available_cores() : threads; }

}  // namespace vorn
