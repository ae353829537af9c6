// The grouping pass's data structures on their own: the AVL tree with its
// ordered chain and nearest-key lookup, the partner tables and the sorted
// element lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/common.h"
#include "post/grouping_tree.h"
#include "test_support.h"

namespace vorn {
namespace {

using ::testing::HasSubstr;

// Height of the subtree; checks order, the stored balance and |balance| <= 1.
int checked_height(const GroupEntry* n, int64_t lo, int64_t hi, std::vector<int32_t>& inorder) {
  // An empty subtree has height 0, so a leaf gets height 1 and must store balance 0.
  if (n == nullptr) return 0;
  // The bounds are exclusive, so a repeated key fails here as well as a misplaced one. They are 64
  // bits wide so that even the extreme 32-bit keys lie strictly inside the INT64_MIN and INT64_MAX
  // the callers start with.
  EXPECT_GT(n->key, lo);
  EXPECT_LT(n->key, hi);
  const int hl = checked_height(n->child[0], lo, n->key, inorder);
  inorder.push_back(n->key);
  const int hr = checked_height(n->child[1], n->key, hi, inorder);
  // The balance is the right height minus the left one: a node whose sole child is a right leaf
  // must store 1. Both heights are recomputed from the links, so a stale stored balance shows up
  // at the node that holds it.
  EXPECT_EQ(n->balance, hr - hl) << "key " << n->key;
  EXPECT_LE(std::abs(hr - hl), 1) << "key " << n->key;
  return 1 + std::max(hl, hr);
}

// Compares the tree with a std::map that received the same inserts and erases. A failed ASSERT
// leaves just this helper, not the calling test, which then goes on with its next step.
void expect_matches_model(const GroupTree& tree, const std::map<int32_t, GroupEntry*>& model) {
  std::vector<int32_t> inorder;
  checked_height(tree.root(), INT64_MIN, INT64_MAX, inorder);
  std::vector<int32_t> expected;
  // The map iterates in ascending key order, which is the order an in-order walk of the tree must
  // give.
  for (const auto& [k, e] : model) expected.push_back(k);
  ASSERT_EQ(inorder, expected);
  ASSERT_EQ(tree.size(), model.size());

  // The ordered chain visits the same keys both ways.
  std::vector<int32_t> up, down;
  // Trails one entry behind the walk, so the first entry must have a null `lower` and each later
  // one must point back at its predecessor. For an empty tree it stays null and the downward walk
  // does nothing.
  const GroupEntry* last = nullptr;
  for (const GroupEntry* e = tree.lowest(); e != nullptr; e = e->higher) {
    EXPECT_EQ(e->lower, last);
    up.push_back(e->key);
    last = e;
  }
  // Starts from the greatest entry and inserts at the front, which turns the descending walk back
  // into ascending order for the comparison.
  for (const GroupEntry* e = last; e != nullptr; e = e->lower) down.insert(down.begin(), e->key);
  EXPECT_EQ(up, expected);
  EXPECT_EQ(down, expected);
}

// The nearest entry as defined: equal key, else greatest smaller, else
// smallest greater.
GroupEntry* model_nearest(const std::map<int32_t, GroupEntry*>& model, int32_t key) {
  if (model.empty()) return nullptr;
  // upper_bound gives the first key greater than the wanted one, so its predecessor is the equal
  // key or the greatest smaller one. With keys 10 and 20, key 15 finds 20 and steps back to 10;
  // key 25 finds the end and steps back to 20; key -7 finds the first entry, which has no
  // predecessor and is itself the answer.
  auto it = model.upper_bound(key);
  if (it == model.begin()) return it->second;
  return std::prev(it)->second;
}

// Applies the same random operations to the tree and to a map from key to entry pointer, then
// compares them. The fixed seed makes a failure repeatable.
TEST(GroupTree, RandomInsertsAndDeletesKeepAvlShapeChainAndNearest) {
  std::mt19937 rng(12345);
  // Range 8 allows just 17 different keys, so most inserts there meet an existing one; range 5000
  // allows 10001.
  for (int32_t range : {8, 200, 5000}) {  // dense keys (many repeats) to sparse
    GroupTree tree;
    std::map<int32_t, GroupEntry*> model;
    std::uniform_int_distribution<int32_t> key(-range, range);
    for (int step = 0; step < 3000; ++step) {
      const int32_t k = key(rng);
      // About two steps in three insert, so the tree grows while deletions keep being mixed in.
      if (rng() % 3 != 0) {
        bool created = false;
        GroupEntry* e = tree.insert(k, &created);
        // Must come before the assignment to model[k] below, which adds the key and would make the
        // count 1.
        ASSERT_EQ(created, model.count(k) == 0);
        ASSERT_EQ(e->key, k);
        if (!created) {
          ASSERT_EQ(e, model[k]);  // the same node is found again
        }
        model[k] = e;
      } else if (!model.empty()) {
        // The random key need not be present, so the victim is the first key not below it,
        // wrapping round to the smallest. The erase is therefore handed an entry the tree holds
        // and has to succeed.
        auto it = model.lower_bound(k);
        if (it == model.end()) it = model.begin();
        // The erase takes the entry itself, not a key. The model keeps the pointers of all other
        // entries across this call, so a deletion that moved a key into another node would fail
        // the find() check below.
        ASSERT_TRUE(tree.erase(it->second));
        model.erase(it);
      }
      // The full comparison walks the whole tree, so the larger ranges get it every 50 steps; with
      // at most 17 entries it is cheap enough for every step.
      if (step % 50 == 0 || range == 8) expect_matches_model(tree, model);
      const int32_t probe = key(rng);
      ASSERT_EQ(nearest_entry(tree, probe), model_nearest(model, probe)) << "probe " << probe;
      // The count is tested first because model[probe] on a missing key would add a null entry and
      // spoil the model.
      ASSERT_EQ(tree.find(probe), model.count(probe) ? model[probe] : nullptr);
    }
    // Empty the tree completely.
    while (!model.empty()) {
      // Taking the smallest key each time shrinks the tree from its left edge, so the deletions
      // are one-sided, down to the last entry.
      ASSERT_TRUE(tree.erase(model.begin()->second));
      model.erase(model.begin());
    }
    expect_matches_model(tree, model);
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(tree.lowest(), nullptr);
  }
}

// Ascending keys are the worst case for a tree without rebalancing: each would go below the
// previous one and give a path of 4095 nodes.
TEST(GroupTree, AscendingInsertsStayLogarithmic) {
  GroupTree tree;
  std::map<int32_t, GroupEntry*> model;
  for (int32_t k = 0; k < 4095; ++k) {
    bool created = false;
    model[k] = tree.insert(k, &created);
  }
  std::vector<int32_t> inorder;
  // A perfectly filled AVL tree of 4095 keys has height 12; AVL allows a
  // little more, never anything near linear.
  EXPECT_LE(checked_height(tree.root(), INT64_MIN, INT64_MAX, inorder), 14);
  expect_matches_model(tree, model);
}

// Entries are compared by pointer, so a result with the right key but from another node would
// fail.
TEST(GroupTree, NearestEntryCases) {
  GroupTree tree;
  EXPECT_EQ(nearest_entry(tree, 5), nullptr);
  bool created = false;
  GroupEntry* e10 = tree.insert(10, &created);
  GroupEntry* e20 = tree.insert(20, &created);
  struct Case {
    int32_t key;
    GroupEntry* expected;
    const char* what;
  } cases[] = {
      {10, e10, "exact key"},
      {15, e10, "between: the smaller neighbour"},
      {25, e20, "above all: the greatest"},
      {-7, e10, "below all: the smallest greater"},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_entry(tree, c.key), c.expected) << c.what;
}

TEST(GroupTree, EraseOfUnknownEntryChangesNothing) {
  GroupTree tree;
  GroupTree other;
  bool created = false;
  tree.insert(1, &created);
  // The stranger has key 2, which the first tree does not hold, so the erase must report false and
  // leave the size at 1.
  GroupEntry* stranger = other.insert(2, &created);
  EXPECT_FALSE(tree.erase(stranger));
  EXPECT_EQ(tree.size(), 1u);
}

// EXPECT_EXIT runs the statement in a child process, so the fatal exit does not end the test run,
// and matches its stderr. This message has a backslash and an n inside its quotes; the deletion
// message has not, so each is spelled out in full.
TEST(GroupTreeDeathTest, InsertionPathLongerThanTheLimitIsFatal) {
  EXPECT_EXIT(
      vorn_test::exit_as_top([&] {
        GroupTree tree(3);  // a path of at most 3 nodes: 4 levels
        bool created = false;
        // Four levels hold at most 15 keys, so 100 inserts must pass the limit whatever shape the
        // tree takes.
        for (int32_t k = 0; k < 100; ++k) tree.insert(k, &created);
      }),
      ::testing::ExitedWithCode(kExitFailure),
      HasSubstr("* Error : \"maximal avl tree heigh exceeded, (try with -w 0 parameter)\\n\" \n"));
}

TEST(GroupTreeDeathTest, DeletionPathLongerThanTheLimitIsFatal) {
  EXPECT_EXIT(
      vorn_test::exit_as_top([&] {
        GroupTree tree;
        bool created = false;
        GroupEntry* deep = nullptr;
        // Ends up as the entry of key 99, the greatest, at the right edge of the tree.
        for (int32_t k = 0; k < 100; ++k) deep = tree.insert(k, &created);
        // The limit is lowered after the tree is built; set earlier, it would stop the insertions
        // and the deletion would never be reached.
        tree.set_max_path(2);
        tree.erase(deep);
      }),
      ::testing::ExitedWithCode(kExitFailure),
      HasSubstr("* Error : \"maximal avltree heigh exceeded, (try with -w 0 parameter)\" \n"));
}

TEST(GroupTree, DefaultLimitIsNeverReachedByRealisticSizes) {
  // The limit is the documented 255; 100000 keys need a path of about 20.
  GroupTree tree;
  bool created = false;
  // 100003 is prime, so multiplying by 7 modulo it gives a different key for each k below it, in a
  // scattered order. With no repeats, the size must equal the number of inserts.
  for (int32_t k = 0; k < 100000; ++k) tree.insert(k * 7 % 100003, &created);
  EXPECT_EQ(tree.size(), 100000u);
}

// --- tables -----------------------------------------------------------------

struct TableFixture : ::testing::Test {
  GroupingArena arena;
  std::vector<list_MA*> els;
  // Makes an element with both partner tables and records it for the destructor, so tests must not
  // free it themselves.
  list_MA* element() {
    list_MA* e = arena.new_element("test", "test");
    e->customer = arena.new_table("test", "test");
    e->producer = arena.new_table("test", "test");
    els.push_back(e);
    return e;
  }
  // The destructor body runs before the members are destroyed, so the arena still exists while the
  // elements go back to it.
  ~TableFixture() override {
    for (list_MA* e : els) arena.free_element(e);
  }
  // Copies just the first `count` slots, since whatever lies behind them is not part of the table.
  static std::vector<int32_t> scores(const table_MA* t) { return {t->score, t->score + t->count}; }
  static std::vector<list_MA*> members(const table_MA* t) { return {t->element, t->element + t->count}; }
};

TEST_F(TableFixture, InsertKeepsDescendingScoresAndTiesInArrivalOrder) {
  list_MA* owner = element();
  list_MA* a = element();
  list_MA* b = element();
  list_MA* c = element();
  list_MA* d = element();
  EXPECT_TRUE(table_MA_insert(owner->customer, a, 10, owner));
  EXPECT_TRUE(table_MA_insert(owner->customer, b, 30, owner));
  EXPECT_TRUE(table_MA_insert(owner->customer, c, 10, owner));  // tie with a: after a
  EXPECT_TRUE(table_MA_insert(owner->customer, d, 30, owner));  // tie with b: after b
  // b goes ahead of a, c lands behind a, and d lands behind b but still ahead of a, giving b d a
  // c. Four entries fill the table without evicting one.
  EXPECT_EQ(members(owner->customer), (std::vector<list_MA*>{b, d, a, c}));
  EXPECT_EQ(scores(owner->customer), (std::vector<int32_t>{30, 30, 10, 10}));
}

// A table holds four entries. Each pairing is entered twice, in the owner's table and in the
// partner's table of the opposite kind, and the test runs with the roles both ways round.
TEST_F(TableFixture, FullTableRefusesTheWeakestScoreAndEvictsForABetterOne) {
  for (bool as_producer : {false, true}) {
    list_MA* owner = element();
    list_MA* p[4];
    for (int i = 0; i < 4; ++i) {
      p[i] = element();
      table_MA* own = as_producer ? owner->producer : owner->customer;
      table_MA* theirs = as_producer ? p[i]->customer : p[i]->producer;
      table_MA_insert(own, p[i], 40 - 10 * i, owner);  // 40 30 20 10
      table_MA_insert(theirs, owner, 40 - 10 * i, p[i]);
    }
    table_MA* own = as_producer ? owner->producer : owner->customer;
    list_MA* newcomer = element();
    // A tie goes behind the entries already there, which would be a fifth place, so the newcomer
    // is refused and the table stays as it was.
    EXPECT_FALSE(table_MA_insert(own, newcomer, 10, owner)) << "equal to the weakest";
    EXPECT_EQ(members(own), (std::vector<list_MA*>{p[0], p[1], p[2], p[3]}));

    // 25 belongs between 30 and 20, which pushes p[3] with its 10 out of the last place.
    EXPECT_TRUE(table_MA_insert(own, newcomer, 25, owner));
    EXPECT_EQ(members(own), (std::vector<list_MA*>{p[0], p[1], newcomer, p[2]}));
    EXPECT_EQ(scores(own), (std::vector<int32_t>{40, 30, 25, 20}));
    // The evicted one lost its reciprocal entry; the others kept theirs.
    table_MA* evicted_side = as_producer ? p[3]->customer : p[3]->producer;
    EXPECT_EQ(evicted_side->count, 0);
    table_MA* kept_side = as_producer ? p[2]->customer : p[2]->producer;
    EXPECT_EQ(members(kept_side), (std::vector<list_MA*>{owner}));
  }
}

TEST_F(TableFixture, EvictionFromATableOfAnotherOwnerWarns) {
  list_MA* owner = element();
  list_MA* stranger = element();
  // Fills the table in one direction only: the partners get no entry for the owner, so an eviction
  // has nothing to remove on the other side.
  for (int i = 0; i < 4; ++i) table_MA_insert(owner->customer, element(), 10, owner);
  ::testing::internal::CaptureStderr();
  // The last argument names the element that eviction looks up in the evicted partner's table. The
  // lookup fails and gives a warning, but the insertion itself still succeeds.
  EXPECT_TRUE(table_MA_insert(owner->customer, element(), 20, stranger));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "* Warning : \"table_MA_insert() : missing l in concurrent list\" \n");
}

TEST_F(TableFixture, DeleteShiftsFollowersWithTheirScoresOrWarnsWhenAbsent) {
  list_MA* owner = element();
  list_MA* a = element();
  list_MA* b = element();
  list_MA* c = element();
  table_MA_insert(owner->customer, a, 30, owner);
  table_MA_insert(owner->customer, b, 20, owner);
  table_MA_insert(owner->customer, c, 10, owner);
  // Elements and scores lie in separate arrays and must move together; shifting the elements alone
  // would leave b with the 30 of a.
  table_MA_delete(owner->customer, a);
  EXPECT_EQ(members(owner->customer), (std::vector<list_MA*>{b, c}));
  EXPECT_EQ(scores(owner->customer), (std::vector<int32_t>{20, 10}));

  ::testing::internal::CaptureStderr();
  table_MA_delete(owner->customer, a);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "* Warning : \"table_MA_delete() element not found\" \n");
  EXPECT_EQ(members(owner->customer), (std::vector<list_MA*>{b, c}));
}

// --- element lists ----------------------------------------------------------

TEST(ElementLists, SortedBySubjectEndWithEqualEndsInArrivalOrder) {
  GroupingArena arena;
  MAQueue q;
  MA ma[5];
  const int32_t ends[5] = {50, 20, 50, 10, 60};
  std::vector<list_MA*> made;
  for (int i = 0; i < 5; ++i) {
    ma[i].subject_end = ends[i];
    // Each new element goes behind those with an equal end: 50, 20, 50, 10, 60 becomes 10, 20,
    // first 50, second 50, 60. The list refers to the MA records by pointer, so the array has to
    // outlive it.
    made.push_back(queue_push_and_sort_MA(arena, q, &ma[i], nullptr));
  }
  std::vector<MA*> forward, backward;
  for (list_MA* e = q.head; e != nullptr; e = e->next) forward.push_back(e->ma);
  for (list_MA* e = q.tail; e != nullptr; e = e->prev) backward.insert(backward.begin(), e->ma);
  const std::vector<MA*> expected{&ma[3], &ma[1], &ma[0], &ma[2], &ma[4]};
  EXPECT_EQ(forward, expected);
  // The backward walk checks the `prev` links and the tail, which a forward walk does not touch.
  EXPECT_EQ(backward, expected);

  // Extraction unlinks the element and hands it to the caller without freeing it; the caller
  // returns it to the arena, or the count of live elements at the end would not be 0.
  list_MA* got = queue_extract_MA(q, &ma[0]);
  EXPECT_EQ(got, made[0]);
  arena.free_element(got);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(queue_extract_MA(q, &ma[0]), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "* Warning : \"queue_extract_MA() : missing MA in the queue\" \n");

  while (!q.empty()) arena.free_element(queue_extract_MA(q, q.head->ma));
  // Taking out the last element must clear the tail as well as the head, or a later push would
  // link to a freed element.
  EXPECT_EQ(q.tail, nullptr);
  EXPECT_EQ(arena.live_elements(), 0);
}

TEST(ElementLists, NewDataGivesTheEntryOneElementWithEmptyTables) {
  GroupingArena arena;
  GroupTree tree;
  bool created = false;
  GroupEntry* entry = tree.insert(3, &created);
  MA ma;
  list_MA q;
  // One call creates the element with both tables, links it as the sole member of the entry's list
  // and stores the address of the given queue element.
  list_MA* e = new_data(arena, entry, &ma, &q);
  EXPECT_EQ(entry->elements.head, e);
  EXPECT_EQ(entry->elements.tail, e);
  EXPECT_EQ(e->queue_link, &q);
  ASSERT_NE(e->customer, nullptr);
  ASSERT_NE(e->producer, nullptr);
  EXPECT_EQ(e->customer->count, 0);
  EXPECT_EQ(e->producer->count, 0);
  // Freeing the element also gives back its two tables, which the count below confirms.
  arena.free_element(e);
  EXPECT_EQ(arena.live_tables(), 0);
}

}  // namespace
}  // namespace vorn
