// Every join kernel against the 64-bit scalar one: all must return the same
// value for every input they accept. Random rectangles of related sequences
// of every letter code are joined under several score matrices (one
// asymmetric, so that a swapped orientation shows), gap costs from free to
// the option limits, band widths from 1 to a few hundred diagonals and
// thresholds from 0 to "never pruned"; dedicated cases cover empty rooms,
// self comparisons, band death, a join whose rows do not fit the strand's
// buffer, scores beyond the 32-bit range, and joins captured from a run of
// the bundled virus genomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <random>
#include <vector>

#include "core/config.h"
#include "core/scratch.h"
#include "extend/xdrop.h"
#include "test_support.h"

namespace vorn {
namespace {

class JoinKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg.tab.score = vorn_test::score_tables_from_costs(cfg.opt);
    cfg.tab.window.delta = 6;
    scratch = NewScratch();
  }

  // The kernels' costs of cfg as it stands: the derived tables are built
  // again, since the tests change the matrix in place.
  ExtendCosts costs() {
    scratch->scores.source = nullptr;
    return extend_costs(cfg, *scratch);
  }

  // Every kernel that accepts the join against the 64-bit scalar one;
  // reports the arguments on a difference and counts the joins each ran.
  void expect_same(const JoinArgs& j, const char* what) {
    const ExtendCosts c = costs();
    int64_t oracle = 0;
    ASSERT_TRUE(join_score_with(c, JoinKernel::kScalar64, j, *scratch, oracle));
    for (JoinKernel k : kKernels) {
      int64_t v = 0;
      if (!join_score_with(c, k, j, *scratch, v)) continue;
      ++ran[static_cast<int>(k)];
      EXPECT_EQ(v, oracle) << join_kernel_name(k) << ", " << what << ": qpos " << j.query_pos << " m "
                           << j.query_gap << " spos " << j.second_pos << " n " << j.second_gap << " X' " << j.xdrop
                           << " delta " << c.delta << " open " << c.gap_open << " ext " << c.gap_extend;
    }
  }

  // A differential run that never reached a vector kernel would prove
  // nothing about it: where the processor has one, it must have run.
  void expect_vector_kernels_ran(const char* what) {
    for (JoinKernel k : {JoinKernel::kWide32, JoinKernel::kNarrow16, JoinKernel::kWide16, JoinKernel::kLanes16}) {
      if (join_kernel_available(costs(), k)) {
        EXPECT_GT(ran[static_cast<int>(k)], 0) << join_kernel_name(k) << ", " << what;
      }
    }
  }

  static constexpr JoinKernel kKernels[] = {JoinKernel::kScalar, JoinKernel::kWide32,  JoinKernel::kNarrow16,
                                            JoinKernel::kWide16, JoinKernel::kLanes16, JoinKernel::kAuto};
  RunConfig cfg;
  std::unique_ptr<Scratch> scratch;
  long ran[7] = {};
};

// Letters 0..3 mostly, with a few other codes; `related` derives a copy with
// substitutions and short indels so that joins survive long enough to matter.
std::vector<uint8_t> random_codes(std::mt19937& rng, size_t n, int32_t alphabet) {
  std::vector<uint8_t> v(n);
  std::uniform_int_distribution<int> letter(0, 3), other(0, alphabet - 1), pct(0, 99);
  for (auto& x : v) x = static_cast<uint8_t>(pct(rng) < 3 ? other(rng) : letter(rng));
  return v;
}

std::vector<uint8_t> related(std::mt19937& rng, const std::vector<uint8_t>& s, int32_t alphabet) {
  std::vector<uint8_t> t;
  std::uniform_int_distribution<int> pct(0, 99), letter(0, alphabet - 1), len(1, 4);
  for (size_t i = 0; i < s.size(); ++i) {
    const int p = pct(rng);
    if (p < 8) {
      t.push_back(static_cast<uint8_t>(letter(rng) & 3));
    } else if (p < 10) {
      i += static_cast<size_t>(len(rng));  // deletion
    } else if (p < 12) {
      for (int k = len(rng); k > 0; --k) t.push_back(static_cast<uint8_t>(letter(rng) & 3));
      t.push_back(s[i]);
    } else {
      t.push_back(s[i]);
    }
  }
  return t;
}

void random_matrix(std::mt19937& rng, bool symmetric, ScoreTables& t) {
  auto& matrix = t.matrix;
  std::uniform_int_distribution<int> score(-9, 7);
  for (int a = 0; a < 32; ++a)
    for (int b = 0; b < 32; ++b) matrix[a][b] = score(rng);
  for (int a = 0; a < 4; ++a) matrix[a][a] = 5 + (a & 1);
  if (symmetric)
    for (int a = 0; a < 32; ++a)
      for (int b = 0; b < a; ++b) matrix[a][b] = matrix[b][a];
  vorn_test::note_cells(t);
}

struct Setting {
  const char* name;
  int32_t delta;
  int32_t open;
  int32_t ext;
  bool default_matrix;
  bool symmetric;
};

TEST_F(JoinKernelTest, RandomJoinsMatchScalarKernel) {
  const Setting settings[] = {
      {"defaults", 6, -16, -4, true, true},
      {"narrow band", 0, -16, -4, true, true},
      {"wide band", 13, -10, -2, true, true},
      {"free extension", 4, -7, 0, false, true},
      {"free gaps", 3, 0, 0, false, true},
      {"asymmetric matrix", 6, -16, -4, false, false},
      {"asymmetric, odd band", 9, -3, -1, false, false},
  };
  std::mt19937 rng(20240611);
  for (const Setting& st : settings) {
    cfg.tab.window.delta = st.delta;
    cfg.opt.gap_open = st.open;
    cfg.opt.gap_extend = st.ext;
    if (st.default_matrix) {
      cfg.tab.score = vorn_test::score_tables_from_costs(cfg.opt);
    } else {
      random_matrix(rng, st.symmetric, cfg.tab.score);
    }
    for (int trial = 0; trial < 600; ++trial) {
      const auto q = random_codes(rng, 160, 32);
      const auto s = trial % 5 == 0 ? random_codes(rng, 160, 32) : related(rng, q, 32);
      std::uniform_int_distribution<int32_t> pos(0, 20), gap(0, trial % 3 == 0 ? 130 : 40), x(0, 80);
      const int32_t qpos = pos(rng);
      const int32_t spos = pos(rng);
      int32_t m = gap(rng);
      int32_t n = gap(rng);
      // Every kind of rectangle edge: empty rooms, equal rooms, tall, flat.
      if (trial % 17 == 0) m = 0;
      if (trial % 19 == 0) n = 0;
      if (trial % 23 == 0) n = m;
      m = std::min<int32_t>(m, static_cast<int32_t>(q.size()) - qpos);
      n = std::min<int32_t>(n, static_cast<int32_t>(s.size()) - spos);
      // Thresholds from "dies at once" to "never pruned".
      const int32_t xd = trial % 11 == 0 ? 100000 : x(rng);
      JoinArgs j{q.data(), qpos, m, s.data(), spos, n, xd};
      expect_same(j, st.name);
      if (HasFailure()) return;
    }
  }
  expect_vector_kernels_ran("random joins");
}

// Band widths from 1 diagonal (delta 0, a square: 3 diagonals, the least a
// band holds) up to a few hundred, across the width limits of the narrow
// kernel (16 below the anchor, 32 above), with the gap costs at their
// extremes: free gaps, the defaults, and the option limit -100000.
TEST_F(JoinKernelTest, BandWidthsAndGapCostsAtTheirExtremes) {
  struct Gaps {
    int32_t open, ext;
  };
  const Gaps gaps[] = {{0, 0}, {-16, -4}, {-1, 0}, {0, -1}, {-100000, -100000}, {-100000, -1}, {-5, -250}};
  std::mt19937 rng(4242);
  const auto q = random_codes(rng, 900, 32);
  const auto s = related(rng, q, 32);
  for (int32_t delta : {0, 1, 6, 14, 15, 16, 40, 150}) {
    cfg.tab.window.delta = delta;
    for (const Gaps& g : gaps) {
      cfg.opt.gap_open = g.open;
      cfg.opt.gap_extend = g.ext;
      for (int32_t diff : {0, 1, 5, 9, 10, 16, 17, 25, 26, 31, 32, 33, 120, 300}) {
        for (int32_t rows : {1, 2, 9, 40, 150}) {
          for (int64_t xd : {int64_t{0}, int64_t{25}, int64_t{125}, int64_t{100000}}) {
            JoinArgs tall{q.data(), 3, rows, s.data(), 2, rows + diff, xd};
            JoinArgs flat{q.data(), 2, rows + diff, s.data(), 3, rows, xd};
            expect_same(tall, "tall");
            expect_same(flat, "flat");
            if (HasFailure()) return;
          }
        }
      }
    }
  }
  expect_vector_kernels_ran("band widths");
}

// One buffer on both sides, with the anchors placed so that the diagonal on
// which letters meet themselves crosses the band at every offset, on both
// sides of the anchor diagonal and at the band edges.
TEST_F(JoinKernelTest, SelfComparisonsMatchScalarKernel) {
  std::mt19937 rng(77);
  const auto base = random_codes(rng, 100, 4);
  std::vector<uint8_t> buf = base;
  const auto copy = related(rng, base, 4);
  buf.insert(buf.end(), copy.begin(), copy.end());  // a repeat within one buffer
  for (int32_t delta : {0, 3, 6, 11}) {
    cfg.tab.window.delta = delta;
    for (int32_t shift = -30; shift <= 30; ++shift) {
      for (int32_t m : {0, 1, 7, 20, 45}) {
        for (int32_t n : {0, 1, 9, 20, 38}) {
          const int32_t qpos = 40;
          const int32_t spos = qpos + shift;
          for (int32_t xd : {5, 40, 100000}) {
            JoinArgs j{buf.data(), qpos, m, buf.data(), spos, n, xd};
            expect_same(j, "self");
            JoinArgs far{buf.data(), 10, m, buf.data(), 10 + 100 + shift, n, xd};
            expect_same(far, "self repeat");
            if (HasFailure()) return;
          }
        }
      }
    }
  }
  expect_vector_kernels_ran("self comparisons");
}

// Cases where the result is known as well, so that both kernels are held to
// it and not only to each other.
TEST_F(JoinKernelTest, KnownValuesOfEveryKernel) {
  const std::vector<uint8_t> q(64, 0), s(64, 0);  // all A
  struct Case {
    const char* name;
    int32_t m, n, xdrop, expected;
  };
  const Case cases[] = {
      {"no second letters: one gap run", 5, 0, 25, -16 - 4 * 4},
      {"no query letters: one gap run", 0, 9, 25, -16 - 8 * 4},
      {"nothing to join", 0, 0, 25, 0},
      {"square of matches", 3, 3, 25, 15},
      {"matches then a gap", 20, 30, 100000, 20 * 5 - 16 - 9 * 4},
      {"a gap too costly for X'", 20, 30, 25, -25},
  };
  for (const Case& c : cases) {
    JoinArgs j{q.data(), 0, c.m, s.data(), 0, c.n, c.xdrop};
    EXPECT_EQ(join_score(costs(), j, *scratch), c.expected) << c.name;
    int64_t oracle = 0;
    ASSERT_TRUE(join_score_with(costs(), JoinKernel::kScalar64, j, *scratch, oracle));
    EXPECT_EQ(oracle, c.expected) << c.name;
  }
  // Mismatches only: the band dies and the threshold comes back negated.
  const std::vector<uint8_t> t(64, 3);  // all T
  JoinArgs dead{q.data(), 0, 30, t.data(), 0, 30, 10};
  EXPECT_EQ(join_score(costs(), dead, *scratch), -10);
  expect_same(dead, "dead band");
}

// Very unequal rooms: a band of about a million diagonals does not fit the
// strand's buffer and lives in the separate scratch rows; a band of a few
// hundred spans many vectors per step.
TEST_F(JoinKernelTest, WideBandsMatchScalarKernel) {
  std::mt19937 rng(5);
  const auto q = random_codes(rng, 1200100, 4);
  const auto s = related(rng, q, 4);
  struct Case {
    int32_t m, n, xdrop;
  };
  const Case cases[] = {{3, 1100000, 100000}, {1100000, 2, 100000}, {4, 1100000, 30},
                        {150, 400, 100000}, {400, 150, 60},        {300, 301, 100000}};
  for (const Case& c : cases) {
    JoinArgs j{q.data(), 0, c.m, s.data(), 0, c.n, c.xdrop};
    expect_same(j, "wide");
  }
}

// Scores beyond the 32-bit range: with a match worth 1000000 (the -C
// limit), 3000 matching letters already sum past 2^31. The 32-bit kernels
// must step aside and every kernel that accepts the join must give the true
// 64-bit score; the threshold itself may exceed 32 bits too.
TEST_F(JoinKernelTest, ScoresBeyondThirtyTwoBitsAreExact) {
  cfg.opt.match = 1000000;
  cfg.opt.transversion = cfg.opt.transition = cfg.opt.other = -1000000;
  cfg.opt.gap_open = -100000;
  cfg.opt.gap_extend = -100000;
  cfg.tab.score = vorn_test::score_tables_from_costs(cfg.opt);
  std::mt19937 rng(99);
  const auto q = random_codes(rng, 5000, 4);
  struct Case {
    int32_t m, n;
    int64_t xdrop, expected;
  };
  const Case cases[] = {
      {3000, 3000, 100, int64_t{3000} * 1000000},
      {4500, 4500, int64_t{5000} * 1000000, int64_t{4500} * 1000000},
      {4500, 4503, int64_t{5000} * 1000000, int64_t{4500} * 1000000 - 100000 - 2 * 100000},
      {0, 4000, 100, -100000 - int64_t{3999} * 100000},
  };
  for (const Case& c : cases) {
    JoinArgs j{q.data(), 0, c.m, q.data() + 0, 0, c.n, c.xdrop};
    // Two copies of the same letters, not one buffer: no self diagonal.
    const std::vector<uint8_t> copy(q);
    j.second = copy.data();
    EXPECT_EQ(join_score(costs(), j, *scratch), c.expected) << c.m << "x" << c.n;
    expect_same(j, "beyond 32 bits");
    int64_t v = 0;
    EXPECT_FALSE(join_score_with(costs(), JoinKernel::kWide32, j, *scratch, v)) << c.m << "x" << c.n;
    EXPECT_FALSE(join_score_with(costs(), JoinKernel::kNarrow16, j, *scratch, v)) << c.m << "x" << c.n;
    EXPECT_FALSE(join_score_with(costs(), JoinKernel::kWide16, j, *scratch, v)) << c.m << "x" << c.n;
  }
}

// The 16-bit limits of the wide kernel. With cells of 127 and -128 (the
// byte limits), rows of 127 matching pairs reach a gain of 16129 and 130
// rows pass 2^14; with open -8000 and ext -250 (their limits) a gap run of
// 34 letters costs -16250, so the corner of a join with 34 letters more on
// one side and a mismatching pair or two sits just above or below -2^14.
// Thresholds run from 0 to beyond 2^15 - gain. Every kernel that accepts a
// join must give the 64-bit value; the wide kernel must accept some joins
// at the edge and refuse those past it.
TEST_F(JoinKernelTest, SixteenBitLimitsOfTheWideKernel) {
  if (!join_kernel_available(costs(), JoinKernel::kWide16)) GTEST_SKIP() << "no AVX2 here";
  for (int a = 0; a < 32; ++a) {
    for (int b = 0; b < 32; ++b) {
      const bool same = (a & 15) < 4 && (a & 15) == (b & 15);
      cfg.tab.score.matrix[a][b] = same ? 127 : -128;
    }
  }
  vorn_test::note_cells(cfg.tab.score);
  std::mt19937 rng(31);
  const auto q = random_codes(rng, 600, 4);
  const std::vector<uint8_t> copy(q);                 // all pairs match
  const std::vector<uint8_t> other = related(rng, q, 4);  // some mismatch
  struct Gaps {
    int32_t open, ext;
  };
  long accepted = 0, refused = 0;
  for (const Gaps& gp : {Gaps{-16, -4}, Gaps{-8000, -250}}) {
    cfg.opt.gap_open = gp.open;
    cfg.opt.gap_extend = gp.ext;
    for (int32_t delta : {6, 15, 40}) {
      cfg.tab.window.delta = delta;
      for (int32_t rows : {0, 1, 2, 3, 100, 126, 127, 128, 129, 130, 131, 200, 255}) {
        for (int32_t diff : {0, 1, 20, 33, 34, 35, 60}) {
          const int64_t gain = int64_t{rows} * 127;
          for (int64_t xd : {int64_t{0}, int64_t{100}, 16383 - gain, 16384 - gain, 32767 - gain, 32768 - gain,
                             int64_t{40000}}) {
            if (xd < 0) continue;
            for (const std::vector<uint8_t>* s : {&copy, &other}) {
              for (const bool flat : {false, true}) {
                const JoinArgs j = flat ? JoinArgs{q.data(), 5, rows + diff, s->data(), 5, rows, xd}
                                        : JoinArgs{q.data(), 5, rows, s->data(), 5, rows + diff, xd};
                expect_same(j, "16-bit limits");
                int64_t v = 0;
                if (join_score_with(costs(), JoinKernel::kWide16, j, *scratch, v)) {
                  ++accepted;
                  EXPECT_LT(gain, 16384) << "rows " << rows;
                } else {
                  ++refused;
                }
                if (HasFailure()) return;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
  // A square of matching pairs just inside the limits (gain 16129, floor
  // -16256): the gain itself.
  cfg.opt.gap_open = -16;
  cfg.opt.gap_extend = -4;
  cfg.tab.window.delta = 6;
  const JoinArgs square{q.data(), 0, 127, copy.data(), 0, 127, 100};
  int64_t v = 0;
  ASSERT_TRUE(join_score_with(costs(), JoinKernel::kWide16, square, *scratch, v));
  EXPECT_EQ(v, 127 * 127);
}

// Many joins at once, as the assembly of a flush computes them ahead: the
// lanes take joins of every shape in turn (rows from 1 to a few hundred,
// bands of every width up to and past the lanes' limit, thresholds from
// "dies at once" to "never pruned", self comparisons in one buffer, lower
// case, the odd letter outside A C G T that keeps a join out of the lanes),
// so that a lane takes its next join at every stage of the others. Every
// request must get the 64-bit kernel's value, most of them from the kept
// results; a request that differs from a kept join in one input only must
// be computed for its own inputs.
TEST_F(JoinKernelTest, JoinsComputedAheadMatchScalarKernel) {
  if (!join_kernel_available(costs(), JoinKernel::kLanes16)) GTEST_SKIP() << "no AVX2 here";
  struct Gaps {
    const char* name;
    int32_t delta, open, ext;
  };
  std::mt19937 rng(5150);
  for (const Gaps& st : {Gaps{"defaults", 6, -16, -4}, Gaps{"sensitive band", 15, -16, -4},
                         Gaps{"free gaps", 3, 0, 0}, Gaps{"dear gaps", 2, -400, -200}}) {
    SCOPED_TRACE(st.name);
    cfg.tab.window.delta = st.delta;
    cfg.opt.gap_open = st.open;
    cfg.opt.gap_extend = st.ext;
    cfg.tab.score = vorn_test::score_tables_from_costs(cfg.opt);
    // Two related sequences, and one buffer holding a sequence and a copy
    // of it (self comparisons); a few letters in lower case or outside ACGT.
    auto q = random_codes(rng, 3000, 4);
    auto s = related(rng, q, 4);
    std::uniform_int_distribution<int> pct(0, 999);
    for (auto* v : {&q, &s}) {
      for (auto& x : *v) {
        const int p = pct(rng);
        if (p < 20) x = static_cast<uint8_t>(x + 16);  // lower case
        if (p == 999) x = 6;                          // N
      }
    }
    std::vector<uint8_t> self_buf(q.begin(), q.begin() + 1500);
    self_buf.insert(self_buf.end(), s.begin(), s.begin() + 1500);
    std::vector<JoinArgs> joins;
    std::uniform_int_distribution<int32_t> pos(0, 1200), rows(1, 400), diff(0, 50), x(0, 300);
    for (int k = 0; k < 1500; ++k) {
      const int32_t r = k % 7 == 0 ? rows(rng) : 1 + rows(rng) % 80;
      const int32_t d = k % 5 == 0 ? diff(rng) : diff(rng) % 8;
      const int32_t m = k % 2 ? r : r + d;
      const int32_t n = k % 2 ? r + d : r;
      const int64_t xd = k % 13 == 0 ? 100000 : x(rng);
      if (k % 9 == 0) {
        // One buffer, the second room starting up to 40 letters off the
        // first: the self diagonal crosses the band, or not.
        const int32_t qp = 50 + pos(rng);
        const int32_t sp = std::max(0, qp + (k % 81) - 40);
        joins.push_back(JoinArgs{self_buf.data(), qp, m, self_buf.data(), sp, n, xd});
      } else {
        joins.push_back(JoinArgs{q.data(), pos(rng), m, s.data(), pos(rng), n, xd});
      }
    }
    const ExtendCosts c = costs();
    std::vector<int64_t> oracle(joins.size());
    for (size_t i = 0; i < joins.size(); ++i) {
      ASSERT_TRUE(join_score_with(c, JoinKernel::kScalar64, joins[i], *scratch, oracle[i]));
    }
    compute_joins_ahead(c, joins, *scratch);
    const size_t kept = scratch->joins_ahead.entries.size();
    EXPECT_GT(kept, joins.size() / 2);
    EXPECT_LT(kept, joins.size());  // some joins stay outside the lanes
    const int64_t taken_before = scratch->joins_ahead.taken;
    for (size_t i = 0; i < joins.size(); ++i) {
      const JoinArgs& j = joins[i];
      EXPECT_EQ(join_score(c, j, *scratch), oracle[i])
          << "join " << i << ": qpos " << j.query_pos << " m " << j.query_gap << " spos " << j.second_pos << " n "
          << j.second_gap << " X' " << j.xdrop << (j.query == j.second ? " (one buffer)" : "");
      if (HasFailure()) return;
    }
    EXPECT_EQ(scratch->joins_ahead.taken - taken_before, static_cast<int64_t>(kept));
    // One input changed: computed for itself, not taken from the kept ones.
    for (size_t i = 0; i < 200; ++i) {
      JoinArgs j = joins[i];
      switch (i % 4) {
        case 0: j.xdrop += 1; break;
        case 1: j.query_gap += 1; break;
        case 2: j.second_pos += 1; break;
        default: j.second = j.query == j.second ? q.data() : self_buf.data(); break;
      }
      int64_t want = 0;
      ASSERT_TRUE(join_score_with(c, JoinKernel::kScalar64, j, *scratch, want));
      const int64_t taken = scratch->joins_ahead.taken;
      const int64_t got = join_score(c, j, *scratch);
      // A changed join may equal another join of the batch; it is then
      // taken with that join's (equal) inputs.
      if (scratch->joins_ahead.taken != taken) {
        const bool listed = std::any_of(joins.begin(), joins.end(), [&](const JoinArgs& o) {
          return o.query == j.query && o.second == j.second && o.query_pos == j.query_pos &&
                 o.second_pos == j.second_pos && o.query_gap == j.query_gap && o.second_gap == j.second_gap &&
                 o.xdrop == j.xdrop;
        });
        EXPECT_TRUE(listed) << "changed join " << i << " taken from the kept results";
      }
      EXPECT_EQ(got, want) << "changed join " << i;
    }
    // Forgotten: every request is computed again.
    forget_joins_ahead(*scratch);
    const int64_t taken_after = scratch->joins_ahead.taken;
    for (size_t i = 0; i < 50; ++i) EXPECT_EQ(join_score(c, joins[i], *scratch), oracle[i]);
    EXPECT_EQ(scratch->joins_ahead.taken, taken_after);
  }
}

// The test seam: with the joins ahead switched off nothing is kept, and
// every result is still the kernel's.
TEST_F(JoinKernelTest, JoinsAheadSwitchedOffKeepNothing) {
  std::mt19937 rng(8);
  const auto q = random_codes(rng, 400, 4);
  const auto s = related(rng, q, 4);
  std::vector<JoinArgs> joins;
  for (int32_t k = 0; k < 40; ++k) joins.push_back(JoinArgs{q.data(), 5 * k, 30 + k % 5, s.data(), 5 * k, 30, 60});
  const ExtendCosts c = costs();
  set_joins_ahead(false);
  compute_joins_ahead(c, joins, *scratch);
  set_joins_ahead(true);
  EXPECT_TRUE(scratch->joins_ahead.entries.empty());
  for (const JoinArgs& j : joins) {
    int64_t want = 0;
    ASSERT_TRUE(join_score_with(c, JoinKernel::kScalar64, j, *scratch, want));
    EXPECT_EQ(join_score(c, j, *scratch), want);
  }
}

// Joins captured from real runs (bench/join_kernel_bench capture, then
// text): the virus pair and the lambda genome against itself, with the
// scores and settings of those runs. Each captured result is what the
// kernels gave then; every kernel must still give it.
TEST_F(JoinKernelTest, CapturedJoinsKeepTheirScores) {
  for (const char* name : {"dwv_vdv1.txt", "lambda_self.txt"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(VORN_FIXTURES) + "/joins/" + name);
    ASSERT_TRUE(in) << "missing fixture";
    in >> cfg.tab.window.delta >> cfg.opt.gap_open >> cfg.opt.gap_extend;
    for (auto& row : cfg.tab.score.matrix)
      for (int32_t& cell : row) in >> cell;
    vorn_test::note_cells(cfg.tab.score);
    auto decode = [](const std::string& text) {
      std::vector<uint8_t> v;
      for (char ch : text.substr(1)) v.push_back(static_cast<uint8_t>(ch <= '9' ? ch - '0' : ch - 'a' + 10));
      return v;
    };
    int joins = 0;
    int32_t m, n, qpos, spos;
    int64_t xdrop, result;
    std::string qtext, stext;
    while (in >> m >> n >> xdrop >> result >> qpos >> spos >> qtext >> stext) {
      const std::vector<uint8_t> qv = decode(qtext);
      const std::vector<uint8_t> sv = stext == "=" ? std::vector<uint8_t>() : decode(stext);
      const uint8_t* second = stext == "=" ? qv.data() : sv.data();
      JoinArgs j{qv.data(), qpos, m, second, spos, n, xdrop};
      EXPECT_EQ(join_score(costs(), j, *scratch), result) << "join " << joins;
      expect_same(j, name);
      if (HasFailure()) return;
      ++joins;
    }
    EXPECT_GT(joins, 300);  // the whole fixture was read
  }
  expect_vector_kernels_ran("captured joins");
}

}  // namespace
}  // namespace vorn
