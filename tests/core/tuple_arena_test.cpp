// The search's arena of tuples and lists: records carry what they were made
// with and are counted until they come back; a block whose records have all
// come back is handed out again (so that an arena whose records keep coming
// back stays at its first slab), a block with one record out is not; a
// tally kept on another thread frees nothing until the arena takes it
// back; what an arena lost shows in the process-wide leak counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "core/tuple.h"
#include "core/tuple_arena.h"

namespace {

using namespace vorn;

TEST(TupleArena, RecordsHoldTheirValuesAndAreCountedUntilTheyComeBack) {
  TupleArena arena;
  std::vector<tuple*> tuples;
  std::vector<tuple_list*> lists;
  for (int32_t i = 0; i < 20000; ++i) {  // several blocks, both kinds interleaved
    tuples.push_back(arena.make_tuple(i, -i, i % 7));
    if (i % 3 == 0) lists.push_back(arena.make_list());
  }
  EXPECT_EQ(arena.live_tuples(), 20000);
  EXPECT_EQ(arena.live_lists(), static_cast<int64_t>(lists.size()));
  std::set<uintptr_t> distinct;
  for (int32_t i = 0; i < 20000; ++i) {
    const tuple* t = tuples[static_cast<size_t>(i)];
    ASSERT_EQ(t->next, nullptr);
    ASSERT_EQ(t->end, i);
    ASSERT_EQ(t->diagonal, -i);
    ASSERT_EQ(t->size, i % 7);
    distinct.insert(reinterpret_cast<uintptr_t>(t));
  }
  for (const tuple_list* tl : lists) {
    ASSERT_EQ(tl->next, nullptr);
    ASSERT_EQ(tl->first, nullptr);
    distinct.insert(reinterpret_cast<uintptr_t>(tl));
  }
  EXPECT_EQ(distinct.size(), tuples.size() + lists.size());

  // A chain goes back whole, the rest one by one.
  for (size_t i = 1; i < 100; ++i) tuples[i - 1]->next = tuples[i];
  arena.returns().release_chain(tuples[0]);
  for (size_t i = 100; i < tuples.size(); ++i) arena.returns().release(tuples[i]);
  for (tuple_list* tl : lists) arena.returns().release(tl);
  EXPECT_EQ(arena.live_tuples(), 0);
  EXPECT_EQ(arena.live_lists(), 0);
}

#ifndef VORN_NO_POOL
TEST(TupleArena, RecordsFollowEachOtherInTheOrderTheyAreMade) {
  // A list node made after a tuple lies right behind it: the flush that
  // walks a list and its first tuple reads one stretch of memory.
  TupleArena arena;
  tuple* t = arena.make_tuple(1, 2, 3);
  tuple_list* tl = arena.make_list();
  tuple* u = arena.make_tuple(4, 5, 6);
  EXPECT_EQ(reinterpret_cast<char*>(tl), reinterpret_cast<char*>(t) + sizeof(tuple));
  EXPECT_EQ(reinterpret_cast<char*>(u), reinterpret_cast<char*>(tl) + sizeof(tuple_list));
  arena.returns().release(t);
  arena.returns().release(tl);
  arena.returns().release(u);
}

TEST(TupleArena, BlocksWhoseRecordsCameBackAreHandedOutAgain) {
  // Rounds of a search's life: many records made, all but a few released.
  // Without the reuse of emptied blocks every round would take new ones.
  TupleArena arena;
  std::vector<tuple*> kept;
  for (int round = 0; round < 200; ++round) {
    std::vector<tuple*> made;
    for (int i = 0; i < 20000; ++i) made.push_back(arena.make_tuple(round, i, 1));
    // One record of the round stays out (a chain still growing): its block
    // must not be handed out again while it is.
    kept.push_back(made[static_cast<size_t>(round * 97 % 20000)]);
    for (tuple* t : made) {
      if (t != kept.back()) arena.returns().release(t);
    }
  }
  // 200 rounds of 20000 records (92 MiB made) in the first slabs: at most
  // one block per kept record beside the blocks of one round.
  EXPECT_LE(arena.mapped_bytes(), size_t{16} << 20);
  for (int round = 0; round < 200; ++round) {
    const tuple* t = kept[static_cast<size_t>(round)];
    EXPECT_EQ(t->end, round);  // never overwritten by a later round
    EXPECT_EQ(t->diagonal, round * 97 % 20000);
  }
  for (tuple* t : kept) arena.returns().release(t);
  EXPECT_EQ(arena.live_tuples(), 0);
}
#endif

TEST(TupleArena, ATallyFromAnotherThreadIsTakenBackWhole) {
  TupleArena arena;
  std::vector<tuple*> chains;
  for (int c = 0; c < 300; ++c) {
    tuple* first = arena.make_tuple(c, 0, 1);
    tuple* t = first;
    for (int i = 1; i < 50; ++i) t = t->next = arena.make_tuple(c, i, 1);
    chains.push_back(first);
  }
  tuple_list* node = arena.make_list();
  ArenaReturns tally;
  std::thread other([&] {
    for (tuple* first : chains) tally.release_chain(first);
    tally.release(node);
  });
  other.join();
  // Nothing comes back before the take-back.
  EXPECT_EQ(arena.live_tuples(), 300 * 50);
  EXPECT_EQ(arena.live_lists(), 1);
  EXPECT_FALSE(tally.empty());
  ArenaReturns bulk;
  bulk.absorb(tally);  // tallies move between owners whole
  EXPECT_TRUE(tally.empty());
  arena.take_back(bulk);
  EXPECT_TRUE(bulk.empty());
  EXPECT_EQ(arena.live_tuples(), 0);
  EXPECT_EQ(arena.live_lists(), 0);
#ifndef VORN_NO_POOL
  // Its blocks are free again: as many records again fit in the same slab.
  const size_t mapped = arena.mapped_bytes();
  std::vector<tuple*> again;
  for (int i = 0; i < 300 * 50; ++i) again.push_back(arena.make_tuple(i, 0, 0));
  EXPECT_EQ(arena.mapped_bytes(), mapped);
  for (tuple* t : again) arena.returns().release(t);
#endif
}

TEST(TupleArena, RecordsNotGivenBackCountAsLeaks) {
#ifdef VORN_NO_POOL
  // There every record is a heap object of its own, and one not given back
  // is a leak that the leak sanitizer reports at the end of the process.
  GTEST_SKIP() << "records are heap objects: the leak sanitizer sees a lost one";
#endif
  const long tuples_before = live_tuples();
  const long lists_before = live_tuple_lists();
  {
    TupleArena arena;
    tuple* a = arena.make_tuple(1, 1, 1);
    arena.make_tuple(2, 2, 2);
    arena.make_tuple(3, 3, 3);
    arena.make_list();
    arena.make_list();
    arena.returns().release(a);
    EXPECT_EQ(live_tuples(), tuples_before);  // counted only once the arena is gone
  }
  EXPECT_EQ(live_tuples() - tuples_before, 2);
  EXPECT_EQ(live_tuple_lists() - lists_before, 2);
}

}  // namespace
