// Assembly of tuple lists into MA records, on crafted sequences: the query
// is all A and the second sequence all C except where a test paints letters,
// so nothing outside the painted stretches can extend an alignment. Scores
// are the defaults (match 5, transversion -4, gaps -16/-4), rho 30, delta 2.
// The lists are made in an arena as the search makes them; every test
// checks that each of its records came back to the arena and that the MAs
// hold pool copies of their tuples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/feature.h"
#include "extend/assemble.h"
#include "core/ma.h"
#include "core/tuple_arena.h"
#include "extend/xdrop.h"
#include "test_support.h"

namespace vorn {
namespace {

using vorn_test::encode;

using vorn_test::random_letters;

struct Letters {
  std::string q, s;
  Letters(size_t qn, size_t sn) : q(qn, 'A'), s(sn, 'C') {}
  // The same text at query position qp and second position sp.
  void paint(size_t qp, size_t sp, const std::string& text) {
    q.replace(qp, text.size(), text);
    s.replace(sp, text.size(), text);
  }
};

struct Span {
  int32_t qs, ss, size;  // query start, second start, letters
  bool operator==(const Span&) const = default;
};

struct Expected {
  int32_t score;
  int32_t qs, ss, qe, se;
  std::vector<Span> tuples;
};

class AssembleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg = RunConfig{};
    cfg.tab.score = vorn_test::score_tables_from_costs(cfg.opt);
    cfg.tab.window.rho = 30;
    cfg.tab.window.delta = 2;
    cfg.tab.window.span = cfg.tab.window.rho + cfg.tab.window.delta + 1;
    cfg.opt.min_entropy = 1.0;
    f = InitFeature();
    f->score_threshold = 50;
    arena = std::make_unique<TupleArena>();
    f->tuple_returns = &arena->returns();
    tuples_before = live_tuples();
    mas_before = live_MAs();
  }
  void TearDown() override {
    for (MA* m = f->ma_head; m != nullptr;) {
      MA* n = m->next;
      FreeMA(m);
      m = n;
    }
    f->ma_head = f->ma_tail = nullptr;
    EXPECT_EQ(arena->live_tuples(), 0);
    EXPECT_EQ(arena->live_lists(), 0);
    arena.reset();
    EXPECT_EQ(live_tuples(), tuples_before);
    EXPECT_EQ(live_MAs(), mas_before);
  }

  // Builds the tuple list (in the given order) with the strand's offset,
  // assembles it and checks that no tuple stayed in the list.
  void assemble(const Letters& l, const std::vector<Span>& runs, int32_t offset = 0) {
    q = encode(l.q);
    s = encode(l.s);
    f->diagonal_offset = offset;
    tuple_list* tl = arena->make_list();
    tuple** link = &tl->first;
    for (const Span& r : runs) {
      *link = arena->make_tuple(r.ss + r.size, r.ss - r.qs + offset, r.size);
      link = &(*link)->next;
    }
    const long pool_before = live_tuples();
    MA* const tail_before = f->ma_tail;
    AlignTupleList(cfg, tl, q.data(), static_cast<int32_t>(q.size()), s.data(), static_cast<int32_t>(s.size()), *f);
    EXPECT_EQ(tl->first, nullptr);
    EXPECT_EQ(arena->live_tuples(), 0);  // every tuple of the list came back, in an MA or not
    long copies = 0;
    for (const MA* m = tail_before != nullptr ? tail_before->next : f->ma_head; m != nullptr; m = m->next) {
      for (const tuple* t = m->tuples; t != nullptr; t = t->next) ++copies;
    }
    EXPECT_EQ(live_tuples() - pool_before, copies);  // the new MAs' tuples are pool copies
    f->tuple_returns->release_chain(tl->first);
    f->tuple_returns->release(tl);
  }

  std::vector<MA*> mas() const {
    std::vector<MA*> v;
    for (MA* m = f->ma_head; m != nullptr; m = m->next) v.push_back(m);
    return v;
  }

  void expect_mas(const std::vector<Expected>& want) const {
    const auto got = mas();
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(f->ma_tail, want.empty() ? nullptr : got.back());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "MA " << i);
      const MA* m = got[i];
      EXPECT_EQ(m->score, want[i].score);
      EXPECT_EQ(m->query_start, want[i].qs);
      EXPECT_EQ(m->subject_start, want[i].ss);
      EXPECT_EQ(m->query_end, want[i].qe);
      EXPECT_EQ(m->subject_end, want[i].se);
      std::vector<Span> runs;
      for (const tuple* t = m->tuples; t != nullptr; t = t->next) {
        // After CreateMA the diagonal is the true one.
        runs.push_back({t->end - t->diagonal - t->size, t->end - t->size, t->size});
      }
      EXPECT_EQ(runs, want[i].tuples);
    }
  }

  // The kernels' costs of cfg in the record's scratch.
  ExtendCosts costs() { return extend_costs(cfg, *f->scratch); }

  RunConfig cfg;
  std::unique_ptr<feature> f;
  std::unique_ptr<TupleArena> arena;  // where the lists' records come from
  std::vector<uint8_t> q, s;
  long tuples_before = 0;
  long mas_before = 0;
};

const std::string kPeriod2 = "GTGTGTGTGTGT";

struct Scenario {
  const char* what;
  std::function<void(Letters&)> paint;
  std::vector<Span> list;
  int32_t threshold;
  std::vector<Expected> want;
};

// The grouping decisions, each on a small fixture; expected scores are the
// sums of run scores and gap scores worked out in the comments.
std::vector<Scenario> scenarios() {
  const std::string r1 = random_letters(30, 1), r2 = random_letters(30, 2);
  return {
      {"one tuple above the threshold: an MA of its own run",
       [=](Letters& l) { l.paint(10, 10, r1.substr(0, 20)); },
       {{10, 10, 20}}, 99, {{100, 10, 10, 30, 30, {{10, 10, 20}}}}},
      {"one tuple at the threshold: nothing", [=](Letters& l) { l.paint(10, 10, r1.substr(0, 20)); },
       {{10, 10, 20}}, 100, {}},
      {"two tuples 3 mismatches apart join: 100 - 12 + 100",
       [=](Letters& l) {
         l.paint(10, 10, r1.substr(0, 20));
         l.paint(33, 33, r2.substr(0, 20));
       },
       {{10, 10, 20}, {33, 33, 20}}, 50, {{188, 10, 10, 53, 53, {{10, 10, 20}, {33, 33, 20}}}}},
      {"overlapping tuples lose the larger overlap (5) each: 100 - 49 + 115",
       [=](Letters& l) {
         std::string a = r1.substr(0, 20);
         a[17] = a[15];
         a[18] = a[16];
         a[19] = a[17];
         l.paint(10, 10, a);
         l.paint(30, 30, r2.substr(0, 18));  // second [30, 48)
         l.q.replace(30, 20, l.s.substr(28, 20));  // query [30, 50) = second [28, 48)
       },
       {{10, 10, 20}, {27, 25, 23}}, 50, {{166, 10, 10, 50, 48, {{10, 10, 15}, {32, 30, 18}}}}},
      {"look-ahead skips a detour for a better tuple: 100 + 0 + 150",
       [=](Letters& l) {
         l.paint(10, 10, r1.substr(0, 20));
         l.s.replace(30, 12, kPeriod2);       // detour (30, 32, 10) on diagonal +2
         l.q.replace(30, 10, kPeriod2.substr(0, 10));
         l.paint(40, 40, "GT" + r2.substr(0, 18));  // (30, 30, 30) on diagonal 0
       },
       {{10, 10, 20}, {30, 32, 10}, {30, 30, 30}}, 50, {{250, 10, 10, 60, 60, {{10, 10, 20}, {30, 30, 30}}}}},
      {"a tuple that does not join replaces the last one: 100 + 0 + 50",
       [=](Letters& l) {
         l.paint(10, 10, r1.substr(0, 20));
         l.s.replace(30, 12, kPeriod2);
         l.q.replace(30, 10, kPeriod2.substr(0, 10));
       },
       {{10, 10, 20}, {30, 32, 10}, {30, 30, 10}}, 50, {{150, 10, 10, 40, 40, {{10, 10, 20}, {30, 30, 10}}}}},
      {"a tuple that does not join is skipped for the next one: 100 + 0 + 150",
       [=](Letters& l) {
         // Query [20, 40) repeats at [40, 60); the second sequence follows the
         // query from 10 to 60, so (20, 40, 20) is a strong but misplaced run.
         const std::string x = r2.substr(0, 10);
         l.paint(10, 10, r1.substr(0, 20) + x + r1.substr(10, 10) + x);
       },
       {{10, 10, 20}, {20, 40, 20}, {30, 30, 30}}, 50, {{250, 10, 10, 60, 60, {{10, 10, 20}, {30, 30, 30}}}}},
      {"a weaker far tuple is an MA of its own, made first",
       [=](Letters& l) {
         l.paint(10, 10, r1.substr(0, 30));
         l.paint(80, 80, r2.substr(0, 20));
       },
       {{10, 10, 30}, {80, 80, 20}}, 50,
       {{100, 80, 80, 100, 100, {{80, 80, 20}}}, {150, 10, 10, 40, 40, {{10, 10, 30}}}}},
      {"a weaker far tuple at the threshold is dropped",
       [=](Letters& l) {
         l.paint(10, 10, r1.substr(0, 30));
         l.paint(80, 80, r2.substr(0, 20));
       },
       {{10, 10, 30}, {80, 80, 20}}, 100, {{150, 10, 10, 40, 40, {{10, 10, 30}}}}},
      {"the look-ahead stops at the first tuple out of reach: 100 - 20 + 50 + 120 + 150",
       [=](Letters& l) {
         // One similarity from 10 to 100 on diagonal 0, covered by (10, 10, 20)
         // and (70, 70, 30), with a detour (30, 32, 10) on diagonal +2. The
         // join (40, 42) -> (70, 70) drops 2 query letters and matches 28.
         l.paint(10, 10, r1.substr(0, 20) + kPeriod2 + r2 + random_letters(28, 3));
         l.q.replace(30, 10, kPeriod2.substr(0, 10));
       },
       {{10, 10, 20}, {30, 32, 10}, {70, 70, 30}}, 50,
       {{400, 10, 10, 100, 100, {{10, 10, 20}, {30, 32, 10}, {70, 70, 30}}}}},
      {"an equal far tuple closes the group and starts a new one",
       [=](Letters& l) {
         l.paint(10, 10, r1.substr(0, 20));
         l.paint(80, 80, r2.substr(0, 20));
       },
       {{10, 10, 20}, {80, 80, 20}}, 50,
       {{100, 10, 10, 30, 30, {{10, 10, 20}}}, {100, 80, 80, 100, 100, {{80, 80, 20}}}}},
  };
}

// Each scenario runs with the forward-self offset 0 and with the offset of a
// two-sequence search, which CreateMA must remove from every tuple.
TEST_F(AssembleTest, GroupingDecisions) {
  for (int32_t offset : {0, 140}) {
    for (const Scenario& sc : scenarios()) {
      SCOPED_TRACE(testing::Message() << sc.what << ", offset " << offset);
      Letters l(140, 140);
      sc.paint(l);
      f->score_threshold = sc.threshold;
      const int64_t detected = f->align_detected;
      assemble(l, sc.list, offset);
      expect_mas(sc.want);
      EXPECT_EQ(f->align_detected - detected, static_cast<int64_t>(sc.want.size()));
      // Every group above the threshold was a candidate of the output limit.
      int32_t candidates = 0;
      for (int32_t n : f->MAcount) candidates += n;
      EXPECT_EQ(candidates, static_cast<int32_t>(sc.want.size()));
      for (MA* m : mas()) {
        EXPECT_EQ(m->reverse, 0);
        EXPECT_EQ(m->subject_chunk, f->second_chunk);
      }
      TearDown();
      SetUp();
    }
  }
}

TEST_F(AssembleTest, MACopiesStrandAndChunkIndices) {
  Letters l(60, 60);
  l.paint(10, 10, random_letters(20, 9));
  f->reverse = 1;
  f->second_chunk = 3;
  f->query_chunk = 2;
  assemble(l, {{10, 10, 20}}, 60);
  const auto got = mas();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->reverse, 1);
  EXPECT_EQ(got[0]->subject_chunk, 3);
  EXPECT_EQ(got[0]->query_chunk, 2);
  EXPECT_EQ(got[0]->tuples->diagonal, 0);
}

// A group over one repeated letter has triplet entropy 0 and is dropped even
// with -e 0, whichever of its two intervals it is; the same group over mixed
// letters is kept. (G against A is a transition: the mixed run still scores
// 14 x 5 - 6 x 3 = 52.)
TEST_F(AssembleTest, LowEntropyGroupsAreDropped) {
  cfg.opt.min_entropy = 0.0;
  const std::string mixed = "GGAGGAGGAGGAGGAGGAGG";
  struct Case {
    const char* what;
    std::string q, s;
    size_t mas;
  } cases[] = {{"single letter in both", std::string(20, 'G'), std::string(20, 'G'), 0},
               {"single letter in the query", std::string(20, 'G'), mixed, 0},
               {"single letter in the second sequence", mixed, std::string(20, 'G'), 0},
               {"mixed letters", mixed, mixed, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Letters l(60, 60);
    l.q.replace(10, 20, c.q);
    l.s.replace(10, 20, c.s);
    assemble(l, {{10, 10, 20}});
    EXPECT_EQ(mas().size(), c.mas);
    TearDown();
    SetUp();
    cfg.opt.min_entropy = 0.0;
  }
}

int score_class(int32_t score) {
  int c = 0;
  while (score >= (int32_t{1} << c)) ++c;
  return c;
}

// An extension of a group near the end of a sequence uses the DP at once;
// with full room the cheaper hop scores the candidate (seen in the
// output-limit histogram) and the DP redoes it for the stored MA. Beside the
// 9-letter tuple (8 matches, 1 transversion: 36): 8 matches, 2 letters that
// only the second sequence has, 40 matches. The hop charges the switch -24,
// the DP the gap -20, which moves the candidate across 256. The left cases
// are the right ones read backwards.
TEST_F(AssembleTest, ExtensionKernelDependsOnTheRoomLeft) {
  cfg.tab.window.rho = 60;
  cfg.tab.window.span = cfg.tab.window.rho + cfg.tab.window.delta + 1;
  std::string tail;
  for (int i = 0; i < 10; ++i) tail += "ACGT";
  const std::string head = "GTTAGCAG";
  const std::string qcore = "GATTACAGG" + head + tail, score = "GATTCCAGG" + head + "TT" + tail;  // 57, 59
  struct Case {
    const char* what;
    size_t room;  // flank letters beyond the similarity
    bool hop, right;
  } cases[] = {{"right, near the end: DP at once", 0, false, true},
               {"right, full room: hop, then DP", 63, true, true},
               {"left, near the start: DP at once", 0, false, false},
               {"left, full room: hop, then DP", 63, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Letters l(57 + c.room, 59 + c.room);
    ExtensionArgs a;
    a.xdrop = cfg.opt.xdrop;
    Span tuple;
    if (c.right) {
      l.q.replace(0, 57, qcore);
      l.s.replace(0, 59, score);
      tuple = {0, 0, 9};
      a.query_anchor = a.second_anchor = 9;
      a.query_room = std::min<int32_t>(static_cast<int32_t>(l.q.size()) - 9, cfg.tab.window.span);
      a.second_room = std::min<int32_t>(static_cast<int32_t>(l.s.size()) - 9, cfg.tab.window.span);
    } else {
      l.q.replace(c.room, 57, std::string(qcore.rbegin(), qcore.rend()));
      l.s.replace(c.room, 59, std::string(score.rbegin(), score.rend()));
      tuple = {static_cast<int32_t>(c.room) + 48, static_cast<int32_t>(c.room) + 50, 9};
      a.query_anchor = tuple.qs;
      a.second_anchor = tuple.ss;
      a.query_room = std::min(tuple.qs, cfg.tab.window.span);
      a.second_room = std::min(tuple.ss, cfg.tab.window.span);
    }
    const auto qv = encode(l.q), sv = encode(l.s);
    a.query = qv.data();
    a.second = sv.data();
    a.second_length = static_cast<int32_t>(sv.size());
    ASSERT_EQ(a.query_room == cfg.tab.window.span && a.second_room == cfg.tab.window.span, c.hop);
    ExtensionBest hop{0, a.query_anchor, a.second_anchor}, dp = hop;
    if (c.right) {
      right_hop(costs(), a, hop);
      right_dp(costs(), a, dp, *f->scratch);
    } else {
      left_hop(costs(), a, hop);
      left_dp(costs(), a, dp, *f->scratch);
    }
    ASSERT_EQ(dp.best, 40 - 20 + 200);
    ASSERT_LT(score_class(36 + hop.best), score_class(36 + dp.best));

    f->score_threshold = 30;
    assemble(l, {tuple});
    const int used = score_class(36 + (c.hop ? hop.best : dp.best));
    EXPECT_EQ(f->MAcount[used], 1);
    EXPECT_EQ(f->MAcount[score_class(36 + (c.hop ? dp.best : hop.best))], 0);
    const auto got = mas();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->score, 36 + dp.best);
    if (c.right) {
      EXPECT_EQ(got[0]->query_end, 57);
      EXPECT_EQ(got[0]->subject_end, 59);
    } else {
      EXPECT_EQ(got[0]->query_start, static_cast<int32_t>(c.room));
      EXPECT_EQ(got[0]->subject_start, static_cast<int32_t>(c.room));
    }
    TearDown();
    SetUp();
    cfg.tab.window.rho = 60;
    cfg.tab.window.span = cfg.tab.window.rho + cfg.tab.window.delta + 1;
  }
}

// With -O 1 the second candidate of a score class raises the threshold to the
// top of the class (warning once); a later group of that class is then below
// the threshold and never becomes a candidate. A higher class passes until it
// too has a second candidate. The counters are the strand's.
TEST_F(AssembleTest, OutputLimitRaisesTheThresholdOncePerClass) {
  cfg.opt.max_alignments = 1;
  Letters l(400, 400);
  const int32_t sizes[] = {20, 20, 20, 30, 30};  // scores 100 (class 7) and 150 (class 8)
  for (int i = 0; i < 5; ++i) l.paint(10 + 70 * i, 10 + 70 * i, random_letters(sizes[i], 100 + i));
  const size_t expected_mas[] = {1, 1, 1, 2, 2};
  const int32_t expected_threshold[] = {50, 127, 127, 127, 255};
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) {
    assemble(l, {{10 + 70 * i, 10 + 70 * i, sizes[i]}});
    EXPECT_EQ(mas().size(), expected_mas[i]) << "list " << i;
    EXPECT_EQ(f->score_threshold, expected_threshold[i]) << "list " << i;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string warn = "\n* Warning : \"-O limit reached => increasing score threshold\" \n";
  EXPECT_EQ(err, warn + "the score threshold is now = 127\n" + warn + "the score threshold is now = 255\n");
  EXPECT_EQ(f->MAcount[7], 2);
  EXPECT_EQ(f->MAcount[8], 2);
}

// A tuple that lies wholly before the one it follows cannot be made disjoint:
// the warning and both tuples (as stored, offset included) go to stderr and
// nothing to the result stream. A zero bound for unaligned stretches makes
// the overlap cheap enough for the two to be grouped at all.
TEST_F(AssembleTest, UnresolvableOverlapIsReportedOnStderr) {
  cfg.tab.score.max_abs_score = 0;
  Letters l(100, 100);
  l.paint(50, 50, random_letters(20, 3));
  l.paint(10, 10, random_letters(20, 4));
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  assemble(l, {{50, 50, 20}, {10, 10, 20}}, 1000);
  std::fflush(nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err,
            "* Warning : \"negative tuple size in RESOLVE_OVERLAPS\" \n"
            "\t tuple : [(     -950,     -930),(       50,       70)] \t diag :      1000 \t size :        20 \n"
            "\t tuple : [(     -990,     -970),(       10,       30)] \t diag :      1000 \t size :        20 \n");
  EXPECT_TRUE(mas().empty());  // the group's borders are inverted: entropy 0
}

// A de Bruijn sequence holds each of the 64 triplets once.
std::string de_bruijn_triplets() {
  std::string out;
  std::vector<int> a(3 * 4, 0);
  std::function<void(int, int)> db = [&](int t, int p) {
    if (t > 3) {
      if (3 % p == 0)
        for (int j = 1; j <= p; ++j) out += "ACGT"[a[j]];
      return;
    }
    a[t] = a[t - p];
    db(t + 1, p);
    for (int j = a[t - p] + 1; j < 4; ++j) {
      a[t] = j;
      db(t + 1, t);
    }
  };
  db(1, 1);
  return out + out.substr(0, 2);
}

TEST(EntropyTest, TripletEntropyInBits) {
  const double third = 1.0 / 3, sixth = 1.0 / 6;
  struct Case {
    std::string letters;
    int32_t start, length;
    double expected;
  } cases[] = {
      {"", 0, 0, 0.0},
      {"AC", 0, 2, 0.0},                       // no complete word
      {"AAAAAA", 0, 6, 0.0},
      {"ACGACGA", 0, 7, -(0.8 * std::log2(0.4) + 0.2 * std::log2(0.2))},  // ACG 2, CGA 2, GAC 1
      {"TTACGTACGT", 2, 8, -(2 * third * std::log2(third) + 2 * sixth * std::log2(sixth))},
      {"acgtacgt", 0, 8, -(2 * third * std::log2(third) + 2 * sixth * std::log2(sixth))},  // case ignored
      {"ACGUACGU", 0, 8, -(2 * third * std::log2(third) + 2 * sixth * std::log2(sixth))},  // U as T
      {de_bruijn_triplets(), 0, 66, 6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    const auto v = encode(c.letters);
    EXPECT_NEAR(Entropy(v.data(), c.start, c.length, 3), c.expected, 1e-12);
  }
}

}  // namespace
}  // namespace vorn
