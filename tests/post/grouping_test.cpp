// Grouping of hand-made MA lists: which pairs merge, with which score, borders
// and spliced tuple chain; the window passes; runs of subject chunks; the
// consistency of the list afterwards (nothing lost, nothing freed twice).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/feature.h"
#include "core/config.h"
#include "core/ma.h"
#include "post/grouping.h"
#include "core/tuple.h"
#include "test_support.h"

namespace vorn {
namespace {

constexpr int32_t kSecondSize = 100000;

// An ungapped run by its query start, subject start and length.
struct Seg {
  int32_t q, s, size;
  bool operator==(const Seg&) const = default;
};

// What the tests compare of an MA.
struct Shape {
  int32_t qs, ss, qe, se;
  int64_t score;
  std::vector<Seg> tuples;
  bool operator==(const Shape&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shape& m) {
  os << "{q[" << m.qs << "," << m.qe << ") s[" << m.ss << "," << m.se << ") score " << m.score << " tuples";
  for (const Seg& t : m.tuples) os << " (" << t.q << "," << t.s << "," << t.size << ")";
  return os << "}";
}

// A shape whose borders are those of its first and last tuple.
Shape span_of(std::vector<Seg> tuples, int64_t score) {
  const Seg& a = tuples.front();
  const Seg& z = tuples.back();
  return {a.q, a.s, z.q + z.size, z.s + z.size, score, std::move(tuples)};
}

Shape shape_of(const MA* m) {
  Shape sh{m->query_start, m->subject_start, m->query_end, m->subject_end, m->score, {}};
  for (const tuple* t = m->tuples; t != nullptr; t = t->next) {
    sh.tuples.push_back({t->end - t->diagonal - t->size, t->end - t->size, t->size});
  }
  return sh;
}

class Grouping : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg.tab.window.delta = 6;  // the default statistics: pair bound 131072 / 13 = 10082
    cfg.tab.score.max_abs_score = 5;
    cfg.opt.gap_open = -16;
    cfg.opt.gap_extend = -4;
    base_mas_ = live_MAs();
    base_tuples_ = live_tuples();
  }

  void TearDown() override {
    for (MA* m = f.ma_head; m != nullptr;) {
      MA* n = m->next;
      FreeMA(m);
      m = n;
    }
    f.ma_head = f.ma_tail = nullptr;
    // Absorbed MAs and discarded tuples were freed by grouping, the rest now.
    EXPECT_EQ(live_MAs(), base_mas_);
    EXPECT_EQ(live_tuples(), base_tuples_);
  }

  // Appends an MA with the borders, score and tuples of `sh`.
  MA* add(const Shape& sh, int32_t chunk = 0) {
    MA* m = NewMA();
    tuple* last = nullptr;
    for (const Seg& t : sh.tuples) {
      tuple* n = CreateTuple(t.s + t.size, t.s - t.q, t.size);
      (last != nullptr ? last->next : m->tuples) = n;
      last = n;
    }
    m->query_start = sh.qs;
    m->subject_start = sh.ss;
    m->query_end = sh.qe;
    m->subject_end = sh.se;
    m->score = sh.score;
    m->subject_chunk = chunk;
    (f.ma_tail != nullptr ? f.ma_tail->next : f.ma_head) = m;
    f.ma_tail = m;
    return m;
  }

  // The list after grouping, checked for consistency on the way.
  std::vector<Shape> shapes() {
    std::vector<Shape> out;
    const MA* last = nullptr;
    for (const MA* m = f.ma_head; m != nullptr; m = m->next) {
      out.push_back(shape_of(m));
      last = m;
    }
    EXPECT_EQ(f.ma_tail, last);
    return out;
  }

  void group() { group_MA_list(cfg, f, kSecondSize); }

  RunConfig cfg;
  feature f;
  long base_mas_ = 0;
  long base_tuples_ = 0;
};

// Score of joining a (ending first) and b over the gaps g1 (query) and g2
// (subject), with o = -16, e = -4 and the largest substitution score 5.
int32_t joined(int32_t a, int32_t b, int32_t g1, int32_t g2) {
  return a + b - 16 - 4 * std::abs(g1 - g2) - std::abs(std::min(g1, g2) * 5);
}

TEST(GroupingWindowSizes, SizesOfThePasses) {
  struct Case {
    int32_t min, max;
    double coef;
    std::vector<int32_t> expected;
    const char* what;
  } cases[] = {
      {64, 65536, 16, {64, 1025, 16401}, "the defaults"},
      {0, 10, 2, {0, 1, 3, 7}, "a minimum of 0"},
      {64, 65536, 1, {}, "coefficient 1 switches grouping off"},
      {64, 65536, 0, {}, "coefficient 0 too"},
      {100, 50, 16, {}, "minimum above the maximum"},
      {5, 5, 16, {5}, "minimum equal to the maximum"},
      {1, 2147483647, 1e16, {1}, "a huge coefficient ends after one pass"},
      {2147483647, 2147483647, 1e16, {2147483647}, "the largest window"},
      {64, 65536, 1.5, {64, 97, 146, 220, 331, 497, 746, 1120, 1681, 2522, 3784, 5677, 8516, 12775, 19163, 28745,
                        43118, 64678},
       "a fractional coefficient truncates"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grouping_window_sizes(c.min, c.max, c.coef), c.expected) << c.what;
  }
  // Doubling up to the largest int: 0, 1, 3, ..., 2^31 - 1 without overflow.
  const std::vector<int32_t> doubling = grouping_window_sizes(0, 2147483647, 2);
  ASSERT_EQ(doubling.size(), 32u);
  EXPECT_EQ(doubling.back(), 2147483647);
}

TEST_F(Grouping, PassesPerRunFollowTheWindowSettings) {
  struct Case {
    int32_t min, max;
    double coef;
    int64_t postpros;  // two runs of one MA each
    const char* what;
  } cases[] = {
      {64, 65536, 16, 2 * 3, "three passes per run with the defaults"},
      {64, 65536, 1, 0, "-w 1: no pass"},
      {64, 65536, 0.5, 0, "-w 0.5: no pass"},
      {70000, 65536, 16, 0, "minimum above the maximum: no pass"},
      {0, 2147483647, 1e16, 2 * 2, "huge coefficient and maximum: passes 0 and 1"},
  };
  const Shape a = span_of({{100, 100, 100}}, 500);
  const Shape b = span_of({{250, 250, 100}}, 500);  // would merge with a in one chunk
  add(a, 0);
  add(b, 1);
  MA* stray = NewMA();
  for (const Case& c : cases) {
    cfg.opt.window_min = c.min;
    cfg.opt.window_max = c.max;
    cfg.opt.window_coef = c.coef;
    f.align_postpros = 0;
    f.ma_tail->next = stray;  // the tail's successor is always cleared
    group();
    EXPECT_EQ(f.align_postpros, c.postpros) << c.what;
    EXPECT_EQ(f.ma_tail->next, nullptr) << c.what;
    EXPECT_EQ(shapes(), (std::vector<Shape>{a, b})) << c.what;
    EXPECT_EQ(f.align_linked, 0) << c.what;
  }
  FreeMA(stray);
}

TEST_F(Grouping, PairsThatAreEachOthersBestPartnerMerge) {
  struct Case {
    const char* what;
    Shape first, second;
    std::vector<Shape> expected;
  } cases[] = {
      {"same diagonal, gap of 50",
       span_of({{100, 100, 100}}, 500),
       span_of({{250, 250, 100}}, 500),
       {span_of({{100, 100, 100}, {250, 250, 100}}, joined(500, 500, 50, 50))}},
      {"diagonal shift of 3",
       span_of({{100, 100, 100}}, 500),
       span_of({{250, 253, 100}}, 500),
       {span_of({{100, 100, 100}, {250, 253, 100}}, joined(500, 500, 50, 53))}},
      {"overlapping chains: the junction tuple loses its first 20 letters",
       span_of({{100, 100, 100}}, 500),
       span_of({{180, 180, 120}}, 600),
       {span_of({{100, 100, 100}, {200, 200, 100}}, joined(500, 600, -20, -20))}},
      {"junction tuple shortened to length 0",
       span_of({{100, 100, 100}}, 500),
       span_of({{150, 150, 50}, {210, 210, 50}}, 500),
       {span_of({{100, 100, 100}, {200, 200, 0}, {210, 210, 50}}, joined(500, 500, -50, -50))}},
      {"of several junctions of area 0 the last one is used",
       span_of({{0, 0, 50}, {60, 60, 50}, {120, 120, 50}}, 850),
       span_of({{40, 40, 40}, {100, 100, 40}, {150, 150, 50}}, 800),
       {span_of({{0, 0, 50}, {60, 60, 50}, {120, 120, 50}, {170, 170, 30}}, joined(850, 800, -130, -130))}},
      {"second chain starting inside the first: the first tuple ending after the first one's is used",
       span_of({{0, 0, 1000}}, 5000),
       span_of({{500, 500, 300}, {1725, 1725, 75}}, 5000),
       {span_of({{0, 0, 1000}, {1725, 1725, 75}}, joined(5000, 5000, -500, -500))}},
      {"junction area just below 524288 (gap 724)",
       span_of({{0, 0, 1000}}, 5000),
       span_of({{1724, 1724, 1000}}, 5000),
       {span_of({{0, 0, 1000}, {1724, 1724, 1000}}, joined(5000, 5000, 724, 724))}},
      {"overlap just inside the pair bound 10082",
       span_of({{0, 0, 20000}}, 100000),
       span_of({{9919, 9919, 20000}}, 100000),
       {span_of({{0, 0, 20000}, {20000, 20000, 9919}}, joined(100000, 100000, -10081, -10081))}},
      {"diagonal shift 2000: banded area 2013 x 50 within 131072",
       span_of({{0, 0, 1000}}, 20000),
       span_of({{1050, 3050, 1000}}, 20000),
       {span_of({{0, 0, 1000}, {1050, 3050, 1000}}, joined(20000, 20000, 50, 2050))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    f.align_linked = 0;
    add(c.first);
    add(c.second);
    group();
    EXPECT_EQ(shapes(), c.expected);
    EXPECT_EQ(f.align_linked, 1);
  }
}

TEST_F(Grouping, PairsOutsideTheBoundsStaySeparate) {
  struct Case {
    const char* what;
    Shape first, second;
  } cases[] = {
      {"link score not above both scores", span_of({{100, 100, 100}}, 500), span_of({{300, 300, 100}}, 500)},
      {"link score above the second's score only", span_of({{0, 0, 1000}}, 5000), span_of({{1010, 1010, 10}}, 50)},
      {"link score above the first's score only", span_of({{990, 990, 10}}, 50), span_of({{1010, 1010, 1000}}, 5000)},
      {"junction area 525625 not below 524288 (gap 725)",
       span_of({{0, 0, 1000}}, 5000),
       span_of({{1725, 1725, 1000}}, 5000)},
      {"overlap of 10082 reaches the pair bound",
       span_of({{0, 0, 20000}}, 100000),
       span_of({{9918, 9918, 20000}}, 100000)},
      {"diagonal shift 3000: banded area 3013 x 50 above 131072",
       span_of({{0, 0, 1000}}, 20000),
       span_of({{1050, 4050, 1000}}, 20000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    f.align_linked = 0;
    add(c.first);
    add(c.second);
    group();
    EXPECT_EQ(shapes(), (std::vector<Shape>{c.first, c.second}));
    EXPECT_EQ(f.align_linked, 0);
  }
}

TEST_F(Grouping, LeavingMaWhoseBestCustomerPrefersAnotherProducerMergesWithNone) {
  // a2 enters first, then a, then b. Both a and a2 may precede b; b prefers
  // a2 (gap 10 against 100). a leaves the window first (W = 64, b starts at
  // 200) and must give b up; a2 later merges with b.
  const Shape a2 = span_of({{150, 150, 40}}, 600);
  const Shape a = span_of({{0, 0, 100}}, 600);
  const Shape b = span_of({{200, 200, 100}}, 600);
  add(a2);
  add(a);
  add(b);
  group();
  EXPECT_EQ(shapes(), (std::vector<Shape>{span_of({{150, 150, 40}, {200, 200, 100}}, joined(600, 600, 10, 10)), a}));
  EXPECT_EQ(f.align_linked, 1);
}

TEST_F(Grouping, EquallyNearDiagonalsAreSearchedLowerFirst) {
  // x has two producers with equal link scores on the end diagonals 5 below
  // and 5 above its start diagonal. The lower one is found first and so ranks
  // first; the upper one leaves the window first, finds that x prefers the
  // lower one and gives x up.
  const Shape low = span_of({{850, 855, 95}}, 500);  // end key -5
  const Shape up = span_of({{855, 850, 95}}, 500);   // end key +5
  const Shape x = span_of({{1000, 1000, 100}}, 500);
  ASSERT_EQ(joined(500, 500, 55, 50), joined(500, 500, 50, 55));
  add(low);
  add(up);
  add(x);
  group();
  EXPECT_EQ(shapes(), (std::vector<Shape>{span_of({{850, 855, 95}, {1000, 1000, 100}}, joined(500, 500, 55, 50)), up}));
  EXPECT_EQ(f.align_linked, 1);
}

TEST_F(Grouping, ChainsOfSeveralMasFormInOnePass) {
  const std::vector<Seg> t = {{0, 0, 200}, {230, 230, 200}, {460, 460, 200}};
  add(span_of({t[0]}, 1000));
  add(span_of({t[1]}, 1000));
  add(span_of({t[2]}, 1000));
  group();
  const int32_t two = joined(1000, 1000, 30, 30);
  EXPECT_EQ(shapes(), (std::vector<Shape>{span_of(t, joined(two, 1000, 30, 30))}));
  EXPECT_EQ(f.align_linked, 2);
}

TEST_F(Grouping, MasOfDifferentSubjectChunksNeverGroup) {
  const Shape a = span_of({{100, 100, 100}}, 500);
  const Shape b = span_of({{250, 250, 100}}, 500);
  const Shape c = span_of({{400, 400, 100}}, 500);
  // a and c share chunk 0 but are separate runs: b of chunk 1 stands between.
  add(a, 0);
  add(b, 1);
  add(c, 0);
  group();
  EXPECT_EQ(shapes(), (std::vector<Shape>{a, b, c}));
  EXPECT_EQ(f.align_linked, 0);
  EXPECT_EQ(f.align_postpros, 9);
}

// The first MA of a run (r1) merges with x1 and is then absorbed by z, a long
// MA that entered after it: the sweep warns, unlinks r1 wherever it stands and
// the later passes start from z.
class FirstOfRunAbsorbed : public Grouping, public ::testing::WithParamInterface<bool> {};

TEST_P(FirstOfRunAbsorbed, IsUnlinkedAndTheListStaysConsistent) {
  const bool after_other_run = GetParam();
  const Shape p = span_of({{50000, 50000, 100}}, 500);
  if (after_other_run) add(p, 0);
  add(span_of({{1000, 1000, 100}}, 500), 1);    // r1
  add(span_of({{1150, 1150, 100}}, 500), 1);    // x1, customer of r1
  add(span_of({{0, 0, 1110}}, 5550), 1);        // z, ends just after r1
  const Shape m4 = span_of({{5170, 1170, 10}}, 50);  // far diagonal; moves the window limit to 1106
  add(m4, 1);

  ::testing::internal::CaptureStderr();
  group();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "* Warning : \"main_regroup() : prev_MA undefined\" \n");

  const int32_t r1x1 = joined(500, 500, 50, 50);
  const Shape z = span_of({{0, 0, 1110}, {1150, 1150, 100}}, joined(5550, r1x1, -110, -110));
  std::vector<Shape> expected{z, m4};
  if (after_other_run) expected.insert(expected.begin(), p);
  EXPECT_EQ(shapes(), expected);
  EXPECT_EQ(f.align_linked, 2);
  EXPECT_EQ(f.ma_tail->next, nullptr);
  // Pass 1 saw four MAs of the run, passes 2 and 3 the two that are left.
  EXPECT_EQ(f.align_postpros, 4 + 2 + 2 + (after_other_run ? 3 : 0));
}

INSTANTIATE_TEST_SUITE_P(AtHeadOrAfterAnotherRun, FirstOfRunAbsorbed, ::testing::Bool());

TEST_F(Grouping, GroupingTestsCountEveryVisitedElement) {
  // One entry per diagonal: b visits its own element and a's (same end
  // diagonal); c, far away on another diagonal, visits only its own.
  add(span_of({{100, 100, 100}}, 500));
  add(span_of({{250, 250, 100}}, 500));
  add(span_of({{9000, 300, 10}}, 50));
  cfg.opt.window_coef = 1000000;  // a single pass with W = 64
  group();
  // a: 1, b: 2 (a and b), c: 1; the merged ab re-enters: its own element.
  EXPECT_EQ(f.grouping_tests, 1 + 2 + 1 + 1);
  EXPECT_EQ(f.align_linked, 1);
}

// --- consistency warnings of broken window states ----------------------------

class BrokenWindow : public Grouping {
 protected:
  // Puts `m` into Q and T as a pass does and registers its producers.
  list_MA* enter(GroupingState& g, MA* m) {
    list_MA* q = queue_push_and_sort_MA(g.arena, g.queue, m, nullptr);
    bool created = false;
    GroupEntry* entry = g.tree.insert(m->query_end - m->subject_end, &created);
    list_MA* e;
    if (created) {
      e = new_data(g.arena, entry, m, q);
    } else {
      e = queue_push_and_sort_MA(g.arena, entry->elements, m, q);
      e->customer = g.arena.new_table("t", "t");
      e->producer = g.arena.new_table("t", "t");
    }
    for (e->last_tuple = m->tuples; e->last_tuple->next != nullptr;) e->last_tuple = e->last_tuple->next;
    grouping_test(e, g);
    return e;
  }
  std::string drained(GroupingState& g, bool through_window) {
    ::testing::internal::CaptureStderr();
    if (through_window) window_deleter(kSecondSize, g);
    clear_tree(g);
    EXPECT_TRUE(g.tree.empty());
    EXPECT_TRUE(g.queue.empty());
    EXPECT_EQ(g.arena.live_elements(), 0);
    EXPECT_EQ(g.arena.live_tables(), 0);
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(BrokenWindow, TreeElementWithoutQueueElement) {
  GroupingState g(grouping_costs(cfg), f, kSecondSize);
  MA* a = add(span_of({{100, 100, 100}}, 500));
  list_MA* e = enter(g, a);
  queue_unlink(g.queue, e->queue_link);
  g.arena.free_element(e->queue_link);
  e->queue_link = nullptr;
  EXPECT_EQ(drained(g, false), "* Warning : \"clear_tree() : missing prod_and_cust in Q \" \n");
}

TEST_F(BrokenWindow, MaWhoseEndMovedWhileInTheWindow) {
  GroupingState g(grouping_costs(cfg), f, kSecondSize);
  MA* a = add(span_of({{100, 100, 100}}, 500));
  enter(g, a);
  a->query_end += 7;  // its key no longer names any entry
  EXPECT_EQ(drained(g, false), "* Warning : \"tree_q_delete() searched element not found : data empty\" \n");
}

TEST_F(BrokenWindow, MaWhoseKeyNowNamesAnotherEntry) {
  GroupingState g(grouping_costs(cfg), f, kSecondSize);
  MA* a = add(span_of({{100, 100, 100}}, 500));
  MA* b = add(span_of({{5000, 100, 100}}, 500));
  enter(g, a);
  enter(g, b);
  GroupEntry* root = g.tree.root();
  MA* root_ma = root->elements.head->ma;
  MA* other = root_ma == a ? b : a;
  root_ma->query_end = other->query_end;  // now points into the other entry
  root_ma->subject_end = other->subject_end;
  EXPECT_EQ(drained(g, false), "* Warning : \"clear_tree() : missing prod_and_cust in T \" \n");
}

TEST_F(BrokenWindow, QueuedMaMissingFromTheTree) {
  GroupingState g(grouping_costs(cfg), f, kSecondSize);
  MA* a = add(span_of({{100, 100, 100}}, 500));
  queue_push_and_sort_MA(g.arena, g.queue, a, nullptr);
  EXPECT_EQ(drained(g, true),
            "* Warning : \"tree_q_delete() searched element not found : data empty\" \n"
            "* Warning : \"window_deleter : missing list_MA_left in T \" \n");
}

TEST_F(BrokenWindow, QueueElementOfAnAbsorbedMaHoldingTables) {
  GroupingState g(grouping_costs(cfg), f, kSecondSize);
  MA* a = add(span_of({{100, 100, 100}}, 500));
  MA* b = add(span_of({{250, 250, 100}}, 500));
  enter(g, a);
  list_MA* eb = enter(g, b);
  eb->queue_link->customer = g.arena.new_table("t", "t");
  eb->queue_link->producer = g.arena.new_table("t", "t");
  const std::string warn = "* Warning : \"window_deleter : list_MA_pac->customer is not empty\" \n";
  EXPECT_EQ(drained(g, true), warn + warn);
  EXPECT_EQ(f.align_linked, 1);
  EXPECT_EQ(b->tuples, nullptr);  // absorbed: the sweep of a pass would free it
  EXPECT_EQ(a->subject_end, 350);
}

// --- random lists -------------------------------------------------------------

// Pieces of a few long gapped similarities, shuffled locally, in several
// subject chunks, plus unrelated short MAs: whatever grouping does, the list
// must stay a consistent list of well-formed MAs and no record may be lost.
TEST_F(Grouping, RandomListsStayConsistent) {
  struct Settings {
    const char* what;
    int32_t delta, gap_extend, window_min, window_max;
    double coef;
    int32_t score_per_letter;  // realistic scores stay below 5 per letter
  } settings[] = {
      {"defaults", 6, -4, 64, 65536, 16, 4},
      {"delta 0", 0, -4, 64, 65536, 16, 4},
      {"no gap extension cost", 6, 0, 64, 65536, 16, 4},
      {"many passes", 6, -4, 0, 2147483647, 2, 4},
      {"slowly growing window", 3, -1, 10, 100000, 1.5, 4},
      // Scores far above what the letters allow let MAs pair across large
      // overlaps, in both directions and with MAs still in the window.
      {"inflated scores", 6, -4, 64, 65536, 16, 60},
  };
  std::mt19937 rng(2024);
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (const Settings& st : settings) {
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(std::string(st.what) + " round " + std::to_string(round));
      TearDown();
      cfg = RunConfig{};
      cfg.tab.score.max_abs_score = 5;
      cfg.opt.gap_open = -16;
      cfg.tab.window.delta = st.delta;
      cfg.opt.gap_extend = st.gap_extend;
      cfg.opt.window_min = st.window_min;
      cfg.opt.window_max = st.window_max;
      cfg.opt.window_coef = st.coef;
      f.align_linked = 0;

      std::vector<std::pair<Shape, int32_t>> mas;  // shape, chunk
      for (int32_t chunk = 0; chunk < 3; ++chunk) {
        for (int path = 0; path < 4; ++path) {
          int32_t q = rnd(0, 20000), s = rnd(0, 20000);
          std::vector<Seg> piece;
          for (int k = 0; k < 60; ++k) {
            const Seg t{q, s, rnd(1, 60)};
            piece.push_back(t);
            q = t.q + t.size;
            s = t.s + t.size;
            switch (rnd(0, 3)) {
              case 0: q += rnd(1, 4); break;
              case 1: s += rnd(1, 4); break;
              default: { const int d = rnd(1, 5); q += d; s += d; }
            }
            if (rnd(0, 4) == 0 || k == 59) {
              int32_t len = 0;
              for (const Seg& x : piece) len += x.size;
              mas.push_back({span_of(piece, std::max(20, st.score_per_letter * len - rnd(0, 40))), chunk});
              piece.clear();
              q += rnd(0, 300);
              s += rnd(0, 300);
            }
          }
        }
        for (int k = 0; k < 30; ++k) {
          const int32_t q = rnd(0, 30000), s = rnd(0, 30000), len = rnd(5, 400);
          mas.push_back({span_of({{q, s, len}}, rnd(20, st.score_per_letter * len)), chunk});
        }
      }
      // Local shuffles within each chunk keep the chunks contiguous.
      for (size_t i = 0; i + 1 < mas.size(); ++i) {
        if (mas[i].second == mas[i + 1].second && rnd(0, 2) == 0) std::swap(mas[i], mas[i + 1]);
      }
      std::map<const MA*, size_t> order;
      for (const auto& [sh, chunk] : mas) order[add(sh, chunk)] = order.size();

      ::testing::internal::CaptureStderr();
      group();
      const std::string err = ::testing::internal::GetCapturedStderr();
      // The only message such lists may cause: a run's first MA absorbed.
      for (const std::string& line : vorn_test::split_lines(err)) {
        EXPECT_EQ(line, "* Warning : \"main_regroup() : prev_MA undefined\" ");
      }

      size_t count = 0;
      long tuples = 0;
      size_t last_order = 0;
      int32_t last_chunk = -1;
      const MA* last = nullptr;
      for (const MA* m = f.ma_head; m != nullptr; m = m->next, ++count) {
        ASSERT_TRUE(order.count(m)) << "an MA that was not in the list";
        if (count > 0) {
          EXPECT_GT(order[m], last_order) << "survivors keep their order";
        }
        last_order = order[m];
        EXPECT_GE(m->subject_chunk, last_chunk);
        last_chunk = m->subject_chunk;
        const Shape sh = shape_of(m);
        ASSERT_FALSE(sh.tuples.empty());
        EXPECT_LE(sh.qs, sh.tuples.front().q);
        EXPECT_LE(sh.ss, sh.tuples.front().s);
        EXPECT_GE(sh.qe, sh.tuples.back().q + sh.tuples.back().size);
        EXPECT_GE(sh.se, sh.tuples.back().s + sh.tuples.back().size);
        for (size_t i = 0; i < sh.tuples.size(); ++i) {
          EXPECT_GE(sh.tuples[i].size, 0);
          if (i > 0) {
            EXPECT_GE(sh.tuples[i].q, sh.tuples[i - 1].q + sh.tuples[i - 1].size) << sh;
            EXPECT_GE(sh.tuples[i].s, sh.tuples[i - 1].s + sh.tuples[i - 1].size) << sh;
          }
        }
        tuples += static_cast<long>(sh.tuples.size());
        last = m;
      }
      EXPECT_EQ(f.ma_tail, last);
      EXPECT_EQ(static_cast<int64_t>(count), static_cast<int64_t>(mas.size()) - f.align_linked);
      EXPECT_EQ(live_MAs() - base_mas_, static_cast<long>(count));
      EXPECT_EQ(live_tuples() - base_tuples_, tuples);
      if (st.gap_extend != 0) {
        EXPECT_GT(f.align_linked, 0) << "pieces of one similarity are joined";
      }
    }
  }
}

// --- passes that repeat ---------------------------------------------------------

// The count of the passes still due, against stepping through every size.
TEST(GroupingWindowCount, EqualsTheNumberOfSizesStepped) {
  struct Case {
    double w;
    int32_t max;
    double coef;
  } cases[] = {
      {64, 65536, 16},        {0, 2147483647, 2},          {0, 2147483647, 1.5},
      {3, 2147483647, 1.9999999}, {0, 20000000, 1.0000001}, {0, 30000000, 1.000000001},
      {1000, 2147483647, 1.001},  {0, 2147483647, 1.0000037}, {5, 5, 1.1},
      {10, 5, 1.1},           {0, 100, 1.0},               {2147483647, 2147483647, 1.0000001},
  };
  for (const Case& c : cases) {
    int64_t stepped = 0;
    if (c.coef > 1.0) {
      for (double w = c.w; w <= c.max; w = next_grouping_window(w, c.coef)) ++stepped;
    }
    EXPECT_EQ(count_grouping_windows(c.w, c.max, c.coef), stepped) << c.w << " " << c.max << " " << c.coef;
  }
}

// Grouping with its shortcut for passes that repeat gives exactly what one
// pass per window size gives: the same list and the same counters.
TEST_F(Grouping, SkippedRepeatPassesCountAsIfRun) {
  struct Settings {
    const char* what;
    int32_t window_min, window_max;
    double coef;
  } settings[] = {
      {"defaults", 64, 65536, 16},
      {"every size from 0 up, then growing slowly", 0, 2147483647, 1.001},
      {"windows above every start from the first pass", 40000, 2147483647, 1.01},
      {"doubling", 0, 2147483647, 2},
  };
  std::mt19937 rng(77);
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (const Settings& st : settings) {
    SCOPED_TRACE(st.what);
    cfg.opt.window_min = st.window_min;
    cfg.opt.window_max = st.window_max;
    cfg.opt.window_coef = st.coef;
    // Pieces of similarities on nearby diagonals with gaps of a few to a few
    // thousand letters, in two subject chunks.
    std::vector<std::pair<Shape, int32_t>> mas;
    for (int32_t chunk = 0; chunk < 2; ++chunk) {
      int32_t q = rnd(0, 500), s = rnd(0, 500);
      for (int k = 0; k < 25; ++k) {
        const int32_t len = rnd(20, 200);
        mas.push_back({span_of({{q, s, len}}, 4 * len), chunk});
        const int32_t gap = rnd(0, 3) == 0 ? rnd(500, 3000) : rnd(1, 40);
        q += len + gap + rnd(0, 3);
        s += len + gap + rnd(0, 3);
      }
    }
    auto build = [&] {
      TearDown();
      f.grouping_tests = f.align_postpros = f.align_linked = 0;
      for (const auto& [sh, chunk] : mas) add(sh, chunk);
    };

    build();
    ::testing::internal::CaptureStderr();
    group();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const std::vector<Shape> grouped = shapes();
    const int64_t counted[3] = {f.grouping_tests, f.align_postpros, f.align_linked};

    // One main_regroup per window size, as the passes are defined.
    build();
    const std::vector<int32_t> sizes = grouping_window_sizes(st.window_min, st.window_max, st.coef);
    {
      GroupingState g(grouping_costs(cfg), f, kSecondSize);
      MA* prev = nullptr;
      MA* first = f.ma_head;
      while (first != nullptr) {
        MA* next_run = first;
        for (int32_t w : sizes) {
          f.window_W = w;
          next_run = main_regroup(prev, first, g);
          if (first == next_run) break;
        }
        prev = f.ma_tail;
        first = next_run;
      }
    }
    EXPECT_EQ(shapes(), grouped);
    EXPECT_EQ(counted[0], f.grouping_tests);
    EXPECT_EQ(counted[1], f.align_postpros);
    EXPECT_EQ(counted[2], f.align_linked);
    EXPECT_GT(f.align_linked, 0) << "the fixture must link pieces, or it shows nothing";
  }
}

}  // namespace
}  // namespace vorn
