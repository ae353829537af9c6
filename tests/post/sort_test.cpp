// Sorting and merging of MA lists: the criterion and chunk keys, the
// bit-partition sorts (records and blocks), the per-strand sort, the strand
// merge and the merge into the result list. Lists are hand-made records
// whose `score` (criterion 0) or other fields carry the keys; records are
// identified by pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/feature.h"
#include "core/config.h"
#include "core/data.h"
#include "core/ma.h"
#include "post/sort.h"

namespace vorn {
namespace {

// The order of the fields matters, because tests fill them by position: make({5, 0, 2}) is score
// 5, query chunk 0, subject chunk 2, forward strand.
struct RecordFields {
  int32_t score = 0;
  int32_t c1 = 0;
  int32_t c2 = 0;
  uint8_t reverse = 0;
};

// Holds the settings, the two chunk layouts and every record made by a test. Lists merely link
// these records, so one record can be used in several lists one after the other, but not in two at
// once.
class SortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The chunk sizes enter the keys: a forward record in query chunk 1 ending at 200 gets 1000 -
    // 200 = 800 under criterion 4.
    query_.nbchunks = 4;
    query_.chunksize = {1000, 1000, 1000, 1000};
    target_.nbchunks = 3;
    target_.chunksize = {500, 500, 500};
  }
  void TearDown() override {
    // Frees by ownership and not by walking lists, so a record that a merge dropped from its list
    // is freed too.
    for (MA* m : owned_) FreeMA(m);
  }

  // The last digit is the criterion and the rest is the chunk mode: 70 means mode 7 with criterion
  // 0, and 2 means mode 0 with criterion 2. Call it before order(), which builds its result from
  // the settings at that moment.
  void set_sort_code(int32_t code) {
    opt_.sort_code = code;
    opt_.sort_criterion = code % 10;
    opt_.sort_chunk_mode = code / 10;
  }
  // The order of the fixture's settings and records.
  SortOrder order() const { return sort_order(opt_, query_, target_); }

  // Sets just the four given fields; a test that needs others writes them into the returned
  // record.
  MA* make(const RecordFields& s) {
    MA* m = NewMA();
    m->score = s.score;
    m->query_chunk = s.c1;
    m->subject_chunk = s.c2;
    m->reverse = s.reverse;
    owned_.push_back(m);
    return m;
  }

  // Links the records into a list and returns head and tail.
  static void link(const std::vector<MA*>& v, MA*& head, MA*& tail) {
    head = tail = nullptr;
    for (MA* m : v) {
      // Clears the link left from an earlier list. Without this the last record could still point
      // into the old order and the walk would run on past the tail.
      m->next = nullptr;
      if (head == nullptr) {
        head = m;
      } else {
        tail->next = m;
      }
      tail = m;
    }
  }

  // The records of a list in order; checks that `tail` is its last record.
  static std::vector<MA*> walk(MA* head, MA* tail) {
    std::vector<MA*> v;
    for (MA* m = head; m != nullptr; m = m->next) {
      v.push_back(m);
      // The largest list made here has 300 records, so this count is reached only if the links
      // form a loop, which would otherwise hang the test.
      if (v.size() > 100000) break;  // a cycle
    }
    if (v.empty()) {
      EXPECT_EQ(tail, nullptr);
    } else {
      EXPECT_EQ(tail, v.back()) << "tail is not the last record";
    }
    return v;
  }

  Settings opt_;
  Data query_;
  Data target_;
  std::vector<MA*> owned_;
};

// Expected result of the bit-partition sort from `bit` down: a stable sort
// by the key bits from `bit` down (bit 31 never counts), highest first.
std::vector<MA*> expected_partition_order(const SortOrder& order, std::vector<MA*> v, uint32_t bit) {
  // Keeps `bit` and all bits below it: 8 gives 15, and 1073741824 gives 2147483647, which drops
  // the sign bit.
  const uint32_t mask = (bit << 1) - 1;
  // The comparison is strictly greater, so equal masked keys count as ties and stable_sort leaves
  // them in list order. The cast to unsigned turns -1 into all ones, which the mask then cuts to
  // the largest possible key.
  std::stable_sort(v.begin(), v.end(), [mask, &order](const MA* a, const MA* b) {
    return (static_cast<uint32_t>(sort_criterion_key(order, a)) & mask) >
           (static_cast<uint32_t>(sort_criterion_key(order, b)) & mask);
  });
  return v;
}

TEST_F(SortTest, CriterionKeysFollowTheirDefinitions) {
  struct Case {
    const char* what;
    int criterion;
    void (*fill)(MA&);
    int32_t key;
  };
  // Truncation is towards zero throughout: -12.5 becomes -12 where rounding down would give -13,
  // and 151.5 becomes 151. The expected keys take the fields a case leaves alone as zero.
  const Case cases[] = {
      {"score", 0, [](MA& m) { m.score = -77; }, -77},
      {"entropy per mille", 1, [](MA& m) { m.entropy = 2.5f; }, 2500},
      {"mutual information truncated towards zero", 2, [](MA& m) { m.mutual_information = -0.0125f; }, -12},
      {"score x entropy truncated", 3, [](MA& m) { m.score = 101; m.entropy = 1.5f; }, 151},
      {"forward: chunk size - query end", 4, [](MA& m) { m.query_chunk = 1; m.query_end = 200; }, 800},
      {"reverse: query start", 4, [](MA& m) { m.reverse = 1; m.query_start = 100; m.query_end = 200; }, 100},
      {"max int - subject start", 5, [](MA& m) { m.subject_start = 10; }, 2147483637},
      // 1000 - 1000 * (3 + 2 + 5) / (90 + 10) = 900
      {"alignment identity", 6,
       [](MA& m) { m.ts = 3; m.tv = 2; m.gap_columns = 5; m.subject_start = 10; m.subject_end = 100; m.gaps1 = 10; },
       900},
      // 1000 - 1000 * (3 + 2 + 4) / 90 = 900
      {"first-sequence identity", 7,
       [](MA& m) { m.ts = 3; m.tv = 2; m.gaps1 = 4; m.query_start = 10; m.query_end = 100; }, 900},
      // 1000 - 3000 / 7 = 1000 - 428 = 572 (division truncated)
      {"second-sequence identity", 8,
       [](MA& m) { m.ts = 1; m.gaps2 = 2; m.subject_start = 3; m.subject_end = 10; }, 572},
      // Empty intervals: nothing measurable, so no difference (1000) and no
      // division by zero.
      {"identity over no columns", 6, [](MA& m) { m.ts = 1; m.subject_start = 5; m.subject_end = 5; }, 1000},
      {"identity over no first letters", 7, [](MA& m) { m.ts = 1; m.query_start = 5; m.query_end = 5; }, 1000},
      {"identity over no second letters", 8, [](MA& m) { m.gaps2 = 1; m.subject_start = 5; m.subject_end = 5; },
       1000},
  };
  for (const Case& c : cases) {
    // A code below 10 has chunk mode 0, so this selects the criterion alone.
    set_sort_code(c.criterion);
    MA* m = make({});
    c.fill(*m);
    EXPECT_EQ(sort_criterion_key(order(), m), c.key) << c.what;
  }
}

TEST_F(SortTest, ChunkKeysFollowTheChunkMode) {
  // Query chunk 2 and subject chunk 1 differ, so the key shows which of them a mode uses. Modes 4
  // and 6 give 2, modes 5 and 7 give 1, and mode 8 combines them into 1 * 3 + 2 = 5.
  MA* m = make({0, 2, 1, 0});
  const struct {
    int mode;
    int64_t key;
  } cases[] = {{0, 0}, {3, 0}, {4, 2}, {6, 2}, {5, 1}, {7, 1}, {8, 1 * 3 + 2}};
  for (const auto& c : cases) {
    set_sort_code(c.mode * 10);
    EXPECT_EQ(sort_chunk_key(order(), m), c.key) << "mode " << c.mode;
  }
}

TEST_F(SortTest, PartitionSortIsAStableSortOnTheLow31Bits) {
  set_sort_code(0);
  std::mt19937 rng(7);
  std::vector<MA*> v;
  // Few distinct keys so that ties abound; negative keys sort by their low
  // 31 bits (-1 is the largest of all).
  const int32_t pool[] = {0, 1, 2, 3, 17, 1000, 65536, 2147483647, -1, -2, -1000};
  // 300 records share 11 key values, so a sort that is not stable would almost surely be noticed.
  for (int i = 0; i < 300; ++i) v.push_back(make({pool[rng() % std::size(pool)]}));
  // Starting at a lower bit ignores the bits above it. From 8 down, 1000 counts as 8 and 17 as 1;
  // from 1 down, the keys fall into odd ones first and even ones after.
  for (const uint32_t bit : {1073741824u, 8u, 1u}) {
    std::shuffle(v.begin(), v.end(), rng);
    // Computed from the order in v just before linking; the sort changes the links of the records
    // but not the vector.
    const std::vector<MA*> expected = expected_partition_order(order(), v, bit);
    MA* head;
    MA* tail;
    link(v, head, tail);
    partition_sort(order(), head, tail, bit);
    EXPECT_EQ(walk(head, tail), expected) << "start bit " << bit;
  }
  // Concretely: -1 before 2147483647 before 0 (ties in list order).
  MA* a = make({0});
  MA* b = make({-1});
  MA* c = make({2147483647});
  MA* d = make({0});
  MA* head;
  MA* tail;
  link({a, b, c, d}, head, tail);
  // -1 and 2147483647 have the same low 31 bits, so b and c are a tie and b comes first merely
  // because it stood first in the list.
  partition_sort(order(), head, tail, 1073741824u);
  EXPECT_EQ(walk(head, tail), (std::vector<MA*>{b, c, a, d}));
}

TEST_F(SortTest, PartitionSortHandlesEmptyAndSingleLists) {
  MA* head = nullptr;
  MA* tail = nullptr;
  // An empty list is a null head with a null tail, and both must stay null.
  partition_sort(order(), head, tail, 1073741824u);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(tail, nullptr);
  MA* one = make({5});
  link({one}, head, tail);
  partition_sort(order(), head, tail, 1073741824u);
  EXPECT_EQ(walk(head, tail), std::vector<MA*>{one});
}

// The two steps order the same keys differently: the sort looks at the low 31 bits, the merge at
// the signed value. A change that makes them agree would alter the order of results.
TEST_F(SortTest, MutualInformationZeroSortsLastButMergesAsLargest) {
  set_sort_code(2);
  MA* zero = make({});
  MA* neg_small = make({});
  MA* neg_big = make({});
  zero->mutual_information = 0.0f;
  neg_small->mutual_information = -0.001f;  // key -1
  neg_big->mutual_information = -0.5f;      // key -500
  MA* head;
  MA* tail;
  link({zero, neg_big, neg_small}, head, tail);
  // Without the sign bit, -1 becomes 2147483647, -500 becomes 2147483148 and 0 stays 0, so the
  // zero record goes last.
  partition_sort(order(), head, tail, 1073741824u);
  // Low 31 bits: -1 > -500 > 0.
  EXPECT_EQ(walk(head, tail), (std::vector<MA*>{neg_small, neg_big, zero}));

  // The strand merge compares signed keys: 0 wins over -1.
  auto fw = InitFeature();
  auto rv = InitFeature();
  // The merge expects each input already in descending signed order, so zero stands alone in one
  // list and -1 comes before -500 in the other.
  link({zero}, fw->ma_head, fw->ma_tail);
  link({neg_small, neg_big}, rv->ma_head, rv->ma_tail);
  merge_strand_lists(order(), *fw, *rv, head, tail);
  EXPECT_EQ(walk(head, tail), (std::vector<MA*>{zero, neg_small, neg_big}));
}

TEST_F(SortTest, SortMAListWholeListBelowCode20) {
  set_sort_code(10);
  auto f = InitFeature();
  MA* a = make({5, 0, 2});
  MA* b = make({9, 0, 0});
  MA* c = make({5, 0, 1});
  MA* d = make({7, 0, 2});
  link({a, b, c, d}, f->ma_head, f->ma_tail);
  // Mode 1 sorts across subject chunks: the scores 5 9 5 7 become 9 7 5 5 although the chunks are
  // mixed, and a stays ahead of c in the tie.
  sort_MA_list(order(), *f);
  EXPECT_EQ(walk(f->ma_head, f->ma_tail), (std::vector<MA*>{b, d, a, c}));
}

TEST_F(SortTest, SortMAListSortsEachSecondChunkRunInPlace) {
  set_sort_code(70);
  auto f = InitFeature();
  // Runs by c2: [0: 1 3 3 2] [1: 4] [0: 1 8] [2: 6 6 9]; equal keys keep order.
  MA* r0a = make({1, 0, 0});
  MA* r0b = make({3, 0, 0});
  MA* r0c = make({3, 0, 0});
  MA* r0d = make({2, 0, 0});
  MA* r1 = make({4, 0, 1});
  MA* r2a = make({1, 0, 0});
  MA* r2b = make({8, 0, 0});
  MA* r3a = make({6, 0, 2});
  MA* r3b = make({6, 0, 2});
  MA* r3c = make({9, 0, 2});
  link({r0a, r0b, r0c, r0d, r1, r2a, r2b, r3a, r3b, r3c}, f->ma_head, f->ma_tail);
  // A run ends where the subject chunk changes, so the two runs of chunk 0 on either side of chunk
  // 1 are sorted separately and not joined. The head moves from r0a to r0b and the tail from r3c
  // to r3b, so both ends of the feature's list must be updated.
  sort_MA_list(order(), *f);
  EXPECT_EQ(walk(f->ma_head, f->ma_tail),
            (std::vector<MA*>{r0b, r0c, r0d, r0a, r1, r2b, r2a, r3c, r3a, r3b}));
}

TEST_F(SortTest, StrandMergeByKeyPutsReverseFirstOnTies) {
  set_sort_code(0);
  auto fw = InitFeature();
  auto rv = InitFeature();
  MA* f1 = make({9});
  MA* f2 = make({5});
  MA* f3 = make({1});
  MA* r1 = make({9, 0, 0, 1});
  MA* r2 = make({4, 0, 0, 1});
  link({f1, f2, f3}, fw->ma_head, fw->ma_tail);
  link({r1, r2}, rv->ma_head, rv->ma_tail);
  MA* head;
  MA* tail;
  // Step by step: 9 against 9 takes the reverse record, then f1 follows; 5 beats 4, 4 beats 1, and
  // f3 is left over.
  merge_strand_lists(order(), *fw, *rv, head, tail);
  EXPECT_EQ(walk(head, tail), (std::vector<MA*>{r1, f1, f2, r2, f3}));
}

TEST_F(SortTest, StrandMergeByChunkThenKey) {
  // In mode 7 the subject chunk decides first, in ascending order, and the score matters only
  // within a chunk. That is why r1b with score 1 comes before f2 with score 2.
  set_sort_code(70);
  auto fw = InitFeature();
  auto rv = InitFeature();
  MA* f0 = make({3, 0, 0});
  MA* f1 = make({9, 0, 1});
  MA* f2 = make({2, 0, 2});
  MA* r0 = make({8, 0, 0, 1});
  MA* r1 = make({9, 0, 1, 1});
  MA* r1b = make({1, 0, 1, 1});
  link({f0, f1, f2}, fw->ma_head, fw->ma_tail);
  link({r0, r1, r1b}, rv->ma_head, rv->ma_tail);
  MA* head;
  MA* tail;
  merge_strand_lists(order(), *fw, *rv, head, tail);
  // c2 0: r0 (8) before f0 (3); c2 1: tie 9/9 -> reverse first; then f2.
  EXPECT_EQ(walk(head, tail), (std::vector<MA*>{r0, f0, r1, f1, r1b, f2}));
}

TEST_F(SortTest, StrandMergeWithOneEmptyList) {
  set_sort_code(0);
  auto fw = InitFeature();
  auto rv = InitFeature();
  MA* a = make({1});
  MA* b = make({2});
  link({a, b}, rv->ma_head, rv->ma_tail);
  MA* head = nullptr;
  MA* tail = nullptr;
  // The remaining list is passed through as it stands: scores 1 and 2 are in ascending order and
  // are not re-sorted.
  merge_strand_lists(order(), *fw, *rv, head, tail);
  EXPECT_EQ(walk(head, tail), (std::vector<MA*>{a, b}));
  // The reverse list is emptied before its records are linked into the forward one, since a record
  // has a single `next` and cannot be in both.
  link({}, rv->ma_head, rv->ma_tail);
  link({b, a}, fw->ma_head, fw->ma_tail);
  merge_strand_lists(order(), *fw, *rv, head, tail);
  EXPECT_EQ(walk(head, tail), (std::vector<MA*>{b, a}));
  link({}, fw->ma_head, fw->ma_tail);
  // Head and tail still hold the previous result here, so the merge must overwrite them with null
  // when both inputs are empty.
  merge_strand_lists(order(), *fw, *rv, head, tail);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(tail, nullptr);
}

TEST_F(SortTest, ResultMergeKeepsTheEarlierRecordFirst) {
  set_sort_code(0);
  MA* e1 = make({9, 0});
  MA* e2 = make({5, 0});
  MA* n1 = make({9, 1});
  MA* n2 = make({7, 1});
  MA* n3 = make({1, 1});
  MA* rh;
  MA* rt;
  MA* ch;
  MA* ct;
  link({e1, e2}, rh, rt);
  link({n1, n2, n3}, ch, ct);
  // The new chunk list comes first in the arguments, then the result list, whose head and tail are
  // updated in place. On the tie at 9 the record already in the result stays ahead, so earlier
  // query chunks keep their place.
  MergeSort_MALists(order(), ch, ct, rh, rt);
  EXPECT_EQ(walk(rh, rt), (std::vector<MA*>{e1, n1, n2, e2, n3}));
}

TEST_F(SortTest, ResultMergeByChunkThenKey) {
  // Modes 2 and 5 order by subject chunk before the score, so n1 with score 1 still precedes n2
  // with 10. In chunk 0 the tie 3/3 keeps e0 first, and in chunk 2 the newcomer's 10 beats 9.
  for (const int32_t code : {20, 50}) {
    set_sort_code(code);
    MA* e0 = make({3, 0, 0});
    MA* e2 = make({9, 0, 2});
    MA* n0 = make({3, 1, 0});
    MA* n1 = make({1, 1, 1});
    MA* n2 = make({10, 1, 2});
    MA* rh;
    MA* rt;
    MA* ch;
    MA* ct;
    link({e0, e2}, rh, rt);
    link({n0, n1, n2}, ch, ct);
    MergeSort_MALists(order(), ch, ct, rh, rt);
    EXPECT_EQ(walk(rh, rt), (std::vector<MA*>{e0, n0, n1, n2, e2})) << "code " << code;
  }
}

TEST_F(SortTest, ResultInsertionByQueryChunk) {
  // In these modes a chunk list is inserted as one piece at the place of its query chunk and the
  // scores are not compared.
  for (const int32_t code : {10, 30, 40, 60, 70, 80}) {
    set_sort_code(code);
    // A null head and tail stand for an empty result list, which the first insertion has to fill.
    MA* rh = nullptr;
    MA* rt = nullptr;
    // Chunk lists arrive out of order: 2, 0, 3, 1; each holds two records.
    std::vector<std::vector<MA*>> chunks(4);
    // The order covers each position: 2 goes into the empty list, 0 before the head, 3 after the
    // tail, and 1 between 0 and 2.
    for (int c1 : {2, 0, 3, 1}) {
      // Score 1 stands before 100 on purpose: a merge by score would swap them.
      chunks[c1] = {make({1, c1}), make({100, c1})};
      MA* ch;
      MA* ct;
      link(chunks[c1], ch, ct);
      MergeSort_MALists(order(), ch, ct, rh, rt);
    }
    std::vector<MA*> expected;
    for (const auto& c : chunks) expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(walk(rh, rt), expected) << "code " << code;
  }
}

TEST_F(SortTest, ResultInsertionWarnsAboutACorruptChunkList) {
  set_sort_code(70);
  MA* r0 = make({1, 0});
  MA* c1 = make({2, 1});
  MA* stray = make({3, 1});
  MA* rh;
  MA* rt;
  link({r0}, rh, rt);
  c1->next = stray;  // the tail has a successor
  testing::internal::CaptureStderr();
  // c1 is passed as both head and tail although it has a successor. The merge warns and ends the
  // list at the given tail, so the stray record does not reach the result.
  MergeSort_MALists(order(), c1, c1, rh, rt);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "* Warning : \"MergeSort_MALists() : \\\"query chunk sorted\\\" list is corrupted\" \n");
  EXPECT_EQ(walk(rh, rt), (std::vector<MA*>{r0, c1}));
}

TEST_F(SortTest, EmptyChunkListChangesNothing) {
  set_sort_code(0);
  MA* a = make({1});
  MA* rh;
  MA* rt;
  link({a}, rh, rt);
  // A null chunk list must leave the head, the tail and the links of the result as they were.
  MergeSort_MALists(order(), nullptr, nullptr, rh, rt);
  EXPECT_EQ(walk(rh, rt), std::vector<MA*>{a});
}

TEST_F(SortTest, BlockSortOrdersBlocksByTheirFirstRecord) {
  set_sort_code(50);  // blocks of equal c2, score criterion
  // Block c2=0 starts low (5) but holds the best record (100); block c2=1
  // starts at 50; block c2=2 starts at 50 too (tie: keeps its place after 1).
  MA* a1 = make({5, 0, 0});
  MA* a2 = make({100, 0, 0});
  MA* b1 = make({50, 0, 1});
  MA* b2 = make({40, 0, 1});
  MA* c1 = make({50, 0, 2});
  MA* d1 = make({70, 0, 0});  // c2 0 again, not adjacent to a2: its own block
  MA* head;
  MA* tail;
  link({a1, a2, b1, b2, c1, d1}, head, tail);
  // A block moves as a unit under the key of its first record: 5, 50, 50 and 70 give d1, then b,
  // then c, then a. The record with 100 stays behind a1 and does not lift its block.
  partition_sort_blocks(order(), head, tail, 1073741824u, 1);
  EXPECT_EQ(walk(head, tail), (std::vector<MA*>{d1, b1, b2, c1, a1, a2}));
}

TEST_F(SortTest, BlockSortKeepsEqualBlocksInOrder) {
  set_sort_code(40);  // blocks of equal c1
  std::vector<MA*> v;
  for (int c1 = 0; c1 < 6; ++c1) {
    // Every block starts with score 7, so all are ties; the second records differ and must have no
    // influence on the order.
    v.push_back(make({7, c1}));
    v.push_back(make({c1, c1}));
  }
  MA* head;
  MA* tail;
  link(v, head, tail);
  partition_sort_blocks(order(), head, tail, 1073741824u, 1);
  EXPECT_EQ(walk(head, tail), v);
}

TEST_F(SortTest, BlockSortInModeEightSeparatesQueryChunksWithEqualChunkKeys) {
  set_sort_code(80);
  // Three second-file chunks: (c1 0, c2 1) and (c1 3, c2 0) both have the
  // chunk key 3, yet they are different blocks.
  MA* a1 = make({1, 0, 1});
  MA* a2 = make({1000, 0, 1});
  MA* b1 = make({10, 3, 0});
  MA* b2 = make({5, 3, 0});
  // Confirms the collision the test depends on: 1 * 3 + 0 and 0 * 3 + 3 are both 3.
  ASSERT_EQ(sort_chunk_key(order(), a1), sort_chunk_key(order(), b1));
  MA* head;
  MA* tail;
  link({a1, a2, b1, b2}, head, tail);
  partition_sort_blocks(order(), head, tail, 1073741824u, 1);
  // Taken as one block by the chunk key alone, the list would stay a1 a2 b1 b2. As two blocks they
  // start with 1 and 10, so the b records go first.
  EXPECT_EQ(walk(head, tail), (std::vector<MA*>{b1, b2, a1, a2}));
}

TEST_F(SortTest, BlockSortMatchesARecordSortOnSingletonBlocks) {
  set_sort_code(50);
  std::mt19937 rng(3);
  std::vector<MA*> v;
  // The subject chunk is the loop index, so neighbours never share it and each record is a block
  // of its own. With 20 possible scores among 200 records there are many ties, which tests
  // stability too.
  for (int i = 0; i < 200; ++i) v.push_back(make({static_cast<int32_t>(rng() % 20), 0, i}));
  const std::vector<MA*> expected = expected_partition_order(order(), v, 1073741824u);
  MA* head;
  MA* tail;
  link(v, head, tail);
  partition_sort_blocks(order(), head, tail, 1073741824u, 1);
  EXPECT_EQ(walk(head, tail), expected);
}

}  // namespace
}  // namespace vorn
