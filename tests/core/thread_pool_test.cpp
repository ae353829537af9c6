// The pieces under a multi-threaded run: ordered units, per-thread record
// pools and captured diagnostics.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/common.h"
#include "core/diagnostics.h"
#include "core/ma.h"
#include "core/thread_pool.h"
#include "core/tuple.h"

namespace {

using namespace vorn;

// Each unit checks its index against the unit being collected, squares it into its own slot and
// counts its run; the test collects in index order and reads the slot after wait().
TEST(OrderedUnits, EveryUnitRunsOnceAndIsCollectedInOrderWithinTheLookahead) {
  struct Case {
    int threads;
    size_t units;
    size_t lookahead;
  };
  for (const Case& c : {Case{1, 7, 1}, Case{3, 50, 2}, Case{8, 200, 16}, Case{4, 1, 4}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.units << " units");
    std::vector<std::atomic<int>> runs(c.units);
    std::atomic<size_t> collected{0};
    std::atomic<bool> beyond_lookahead{false};
    std::vector<size_t> value(c.units, 0);
    {
      OrderedUnits pool(c.threads, c.units, c.lookahead, [&](int, size_t k) {
        // With collected at 5 and a lookahead of 2, units 5 and 6 may run, while unit 7 would set
        // the flag.
        if (k >= collected.load() + c.lookahead) beyond_lookahead = true;
        // Later units finish first, so collection order is not completion order.
        std::this_thread::sleep_for(std::chrono::microseconds((c.units - k) % 5 * 200));
        // A plain, non-atomic write: the read after wait(k) is free of a data race only if wait
        // synchronises with the unit's end.
        value[k] = k * k;
        ++runs[k];
      });
      for (size_t k = 0; k < c.units; ++k) {
        // Stored before wait(k), which may let further units start; stored after it, those units
        // could compare against the old bound and set the flag.
        collected = k;
        pool.wait(k);
        EXPECT_EQ(value[k], k * k);  // the unit's writes are visible after wait
      }
    }
    for (size_t k = 0; k < c.units; ++k) EXPECT_EQ(runs[k].load(), 1) << k;
    EXPECT_FALSE(beyond_lookahead);
  }
}

TEST(OrderedUnits, DestroyingThePoolEarlyDropsTheUnitsNotStarted) {
  std::atomic<int> started{0};
  {
    OrderedUnits pool(2, 1000, 2, [&](int, size_t) { ++started; });
    pool.wait(0);
  }
  // Only the units within the lookahead of unit 0 may have started.
  EXPECT_GE(started.load(), 1);
  // Waiting for unit 0 guarantees one start; unit 1 may or may not have begun, so both counts
  // pass.
  EXPECT_LE(started.load(), 2);
}

TEST(PerThreadPools, RecordsMadeOnAWorkerOutliveItAndMayBeFreedElsewhere) {
  // Only differences from these counts are compared, so records already live before the test do
  // not matter.
  const long tuples_before = live_tuples();
  const long mas_before = live_MAs();
  std::vector<MA*> made;
  std::thread worker([&] {
    for (int i = 0; i < 5000; ++i) {  // more than one pool block
      MA* ma = NewMA();
      ma->tuples = CreateTuple(i + 10, i, 10);
      ma->score = i;
      made.push_back(ma);
    }
  });
  worker.join();
  EXPECT_EQ(live_MAs() - mas_before, 5000);
  EXPECT_EQ(live_tuples() - tuples_before, 5000);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(made[static_cast<size_t>(i)]->score, i);
    ASSERT_EQ(made[static_cast<size_t>(i)]->tuples->end, i + 10);
  }
  // The tuples are not freed separately: the check on live_tuples() below expects FreeMA to
  // release them too.
  for (MA* ma : made) FreeMA(ma);
  EXPECT_EQ(live_MAs(), mas_before);
  EXPECT_EQ(live_tuples(), tuples_before);
}

// A unit whose work throws fails the pool: the units before it are
// collected as usual, waiting for it or for any later unit rethrows its
// exception (never blocks on a unit that will not start), and no worker
// starts a unit once the failure is known. With two failures the earlier
// unit's counts, whichever failed first.
TEST(OrderedUnits, AFailedUnitIsRethrownToTheWaiterAndStopsTheOthers) {
  struct Case {
    int threads;
    std::vector<size_t> failing;
    size_t reported;  // the unit whose exception wait() rethrows
  };
  for (const Case& c : {Case{1, {5}, 5}, Case{3, {5}, 5}, Case{4, {9, 6}, 6}, Case{8, {0}, 0}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, first failing unit " << c.reported);
    constexpr size_t kUnits = 400;
    constexpr size_t kLookahead = 4;
    std::vector<std::atomic<int>> runs(kUnits);
    {
      OrderedUnits pool(c.threads, kUnits, kLookahead, [&](int, size_t k) {
        ++runs[k];
        for (const size_t f : c.failing) {
          if (k != f) continue;
          // The reported unit fails last, after a later one has failed.
          std::this_thread::sleep_for(std::chrono::milliseconds(f == c.reported ? 20 : 0));
          throw RunError{"* Error : unit " + std::to_string(k) + "\n"};
        }
      });
      for (size_t k = 0; k < c.reported; ++k) EXPECT_NO_THROW(pool.wait(k)) << k;
      // Waiting for the last unit lifts the lookahead: only the stop keeps
      // the workers from running every unit.
      for (const size_t k : {c.reported, c.reported + 1, kUnits - 1}) {
        try {
          pool.wait(k);
          ADD_FAILURE() << "wait(" << k << ") returned";
        } catch (const RunError& e) {
          EXPECT_EQ(e.text, "* Error : unit " + std::to_string(c.reported) + "\n") << k;
        }
      }
    }
    // Before the failure the lookahead held the workers below reported +
    // kLookahead; after it none started.
    for (size_t k = c.reported + kLookahead; k < kUnits; ++k) ASSERT_EQ(runs[k].load(), 0) << k;
  }
}

TEST(Diagnostics, CaptureTakesWarningsWhileRunErrorsCarryTheirText) {
  EXPECT_EQ(diagnostics_stream(), stderr);
  std::string text;
  std::string failure;
  std::thread worker([&] {
    DiagnosticsCapture capture;
    EXPECT_TRUE(diagnostics_captured());
    warning("* Warning : \"first\"");
    std::fputs(".", diagnostics_stream());
    try {
      allocation_error("what", "where()");
    } catch (const RunError& f) {
      failure = f.text;
    }
    try {
      fatal_error("* Error : \"limit\"");
    } catch (const RunError& f) {
      failure += f.text;
    }
    text = capture.text();
  });
  worker.join();
  EXPECT_FALSE(diagnostics_captured());
  EXPECT_EQ(text, "* Warning : \"first\" \n.");
  EXPECT_EQ(failure, "* Allocation Error :\"what\", function \"where()\"\n* Error : \"limit\" \n");
}

// Outside a capture too, a failure is thrown, never printed where it is met:
// the top prints it once.
TEST(Diagnostics, OutsideACaptureAFailureIsThrownUnprinted) {
  testing::internal::CaptureStderr();
  std::string text;
  try {
    allocation_error("what", "where()");
  } catch (const RunError& e) {
    text = e.text;
    EXPECT_EQ(e.status, kExitFailure);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(text, "* Allocation Error :\"what\", function \"where()\"\n");
}

}  // namespace
