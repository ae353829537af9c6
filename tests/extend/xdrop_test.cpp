// Extension kernels: hop extensions, banded DP extensions and the join, on
// crafted sequences with the default scores (match 5, transition -3,
// transversion -4, gaps -16/-4) and delta 6. Expected values are derived by
// hand or from a plain full-rectangle dynamic program written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/scratch.h"
#include "extend/xdrop.h"
#include "sequence/letters.h"
#include "test_support.h"

namespace vorn {
namespace {

using vorn_test::encode;

constexpr int32_t kDelta = 6;

using vorn_test::random_letters;

// A copy of `s` with a substitution every 7th letter and two short indels.
std::string mutated(const std::string& s) {
  std::string t = s;
  for (size_t i = 3; i < t.size(); i += 7) t[i] = t[i] == 'A' ? 'C' : 'A';
  if (t.size() > 40) {
    t.erase(12, 2);
    t.insert(30, "GA");
  }
  return t;
}

// The kernels' costs of `cfg` as it stands, in `scratch`: the derived
// tables are built again, since the tests change cells in place.
ExtendCosts costs_of(const RunConfig& cfg, Scratch& scratch) {
  scratch.scores.source = nullptr;
  return extend_costs(cfg, scratch);
}

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg.tab.score = vorn_test::score_tables_from_costs(cfg.opt);
    cfg.tab.window.delta = kDelta;
    cfg.tab.window.rho = 60;
    cfg.tab.window.span = cfg.tab.window.rho + cfg.tab.window.delta + 1;
    scratch = NewScratch();
  }
  ExtendCosts costs() { return costs_of(cfg, *scratch); }
  RunConfig cfg;
  std::unique_ptr<Scratch> scratch;
};

ExtensionArgs args(const std::vector<uint8_t>& q, int32_t qa, int32_t rq, const std::vector<uint8_t>& s, int32_t sa,
                   int32_t rs, int32_t x) {
  ExtensionArgs a;
  a.query = q.data();
  a.query_anchor = qa;
  a.query_room = rq;
  a.second = s.data();
  a.second_anchor = sa;
  a.second_room = rs;
  a.xdrop = x;
  a.second_length = static_cast<int32_t>(s.size());
  return a;
}

constexpr int64_t kRefNegInf = -(int64_t{1} << 50);

// Full affine dynamic program over the rectangle of (m + 1) x (n + 1) cells
// (a query letters, b second letters consumed), limited to the diagonals
// a - b in [dlow, dhigh], without any pruning. q(a) and s(b) give the a-th and
// b-th letter (1-based) as pointers. Returns max(M, G) at (m, n); `best`
// receives the largest M and `best_cells` every cell that holds it.
template <class Q, class S>
int64_t reference_dp(const RunConfig& cfg, Q q, S s, int32_t m, int32_t n, int32_t dlow, int32_t dhigh,
                     int64_t* best = nullptr, std::vector<std::pair<int32_t, int32_t>>* best_cells = nullptr) {
  const int64_t open = cfg.opt.gap_open;
  const int64_t ext = cfg.opt.gap_extend;
  std::vector<int64_t> Mprev(m + 1, kRefNegInf), Gprev(m + 1, kRefNegInf), Mcur(m + 1), Gcur(m + 1);
  int64_t top = 0;
  std::vector<std::pair<int32_t, int32_t>> cells;
  for (int32_t b = 0; b <= n; ++b) {
    for (int32_t a = 0; a <= m; ++a) {
      if (a - b < dlow || a - b > dhigh) {
        Mcur[a] = Gcur[a] = kRefNegInf;
        continue;
      }
      if (a == 0 && b == 0) {
        Mcur[a] = 0;
        Gcur[a] = kRefNegInf;
        continue;
      }
      int64_t mv = kRefNegInf;
      if (a > 0 && b > 0 && q(a) != s(b)) {
        mv = std::max(Mprev[a - 1], Gprev[a - 1]) + cfg.tab.score.matrix[*q(a)][*s(b)];
        if (mv < kRefNegInf) mv = kRefNegInf;
      }
      const int64_t gl = a > 0 ? Gcur[a - 1] : kRefNegInf;
      const int64_t ml = a > 0 ? Mcur[a - 1] : kRefNegInf;
      const int64_t gu = b > 0 ? Gprev[a] : kRefNegInf;
      const int64_t mu = b > 0 ? Mprev[a] : kRefNegInf;
      Mcur[a] = mv;
      Gcur[a] = std::max(std::max(ext + std::max(gl, gu), open + std::max(ml, mu)), kRefNegInf);
      if (mv > top) {
        top = mv;
        cells.clear();
      }
      if (mv == top && mv > 0) cells.emplace_back(a, b);
    }
    std::swap(Mprev, Mcur);
    std::swap(Gprev, Gcur);
  }
  if (best != nullptr) *best = top;
  if (best_cells != nullptr) *best_cells = cells;
  return std::max(Mprev[m], Gprev[m]);
}

int64_t reference_join(const RunConfig& cfg, const uint8_t* q, int32_t qa, int32_t m, const uint8_t* s, int32_t sa,
                       int32_t n) {
  const int32_t lo = std::min(0, m - n) - (kDelta + 1);
  const int32_t hi = std::max(0, m - n) + kDelta + 1;
  return reference_dp(cfg, [&](int32_t a) { return q + qa + a - 1; }, [&](int32_t b) { return s + sa + b - 1; }, m, n,
                      lo, hi);
}

TEST_F(KernelTest, RunScoreSumsPairsAndIsZeroForEmptyRuns) {
  const auto q = encode("ACGTAG");
  const auto s = encode("ACGAAC");
  // A-A, C-C, G-G matches, T-A transversion, A-A match, G-C transversion.
  EXPECT_EQ(run_score(costs(), q.data(), 0, s.data(), 0, 6), 5 + 5 + 5 - 4 + 5 - 4);
  EXPECT_EQ(run_score(costs(), q.data(), 1, s.data(), 1, 2), 10);
  EXPECT_EQ(run_score(costs(), q.data(), 0, s.data(), 0, 0), 0);
  EXPECT_EQ(run_score(costs(), q.data(), 0, s.data(), 0, -3), 0);
}

// The run score takes sixteen pairs at a time while all letters are bases;
// against a plain sum over random runs: stretches of bases, of other codes
// and of both, every length around the block size, an asymmetric matrix,
// and one whose cells do not fit a byte (the plain loop alone then).
TEST_F(KernelTest, RunScoreOfEveryLetterCodeAndLength) {
  std::mt19937 rng(8);
  auto plain = [&](const std::vector<uint8_t>& q, int32_t qs, const std::vector<uint8_t>& s, int32_t ss, int32_t n) {
    int64_t sum = 0;
    for (int32_t k = 0; k < n; ++k) sum += cfg.tab.score.matrix[s[ss + k]][q[qs + k]];
    return sum;
  };
  for (int32_t big : {0, 1}) {
    std::uniform_int_distribution<int32_t> cell(big ? -300 : -9, big ? 300 : 7);
    for (auto& row : cfg.tab.score.matrix)
      for (int32_t& c : row) c = cell(rng);
    vorn_test::note_cells(cfg.tab.score);
    for (int trial = 0; trial < 400; ++trial) {
      const int kind = trial % 3;  // bases only, any code, bases with a rare other code
      std::uniform_int_distribution<int> base(0, 3), code(0, 31), pct(0, 99);
      auto letter = [&]() {
        if (kind == 0) return static_cast<uint8_t>(base(rng));
        if (kind == 1) return static_cast<uint8_t>(code(rng));
        return static_cast<uint8_t>(pct(rng) < 2 ? code(rng) : base(rng));
      };
      std::vector<uint8_t> q(200), t(200);
      for (auto& x : q) x = letter();
      for (auto& x : t) x = letter();
      const int32_t n = trial % 70;
      const int32_t qs = trial % 13, ss = trial % 7;
      ASSERT_EQ(run_score(costs(), q.data(), qs, t.data(), ss, n), plain(q, qs, t, ss, n)) << "trial " << trial;
    }
  }
}

// Twenty million matching A's at 127 each sum to 2.54e9: the blockwise sums
// must reach 64 bits without wrapping on the way.
TEST_F(KernelTest, RunScoreOfALongRunDoesNotWrap) {
  cfg.tab.score.matrix[kA][kA] = 127;
  vorn_test::note_cells(cfg.tab.score);
  const int32_t n = 20000000;
  const std::vector<uint8_t> a(static_cast<size_t>(n), kA);
  EXPECT_EQ(run_score(costs(), a.data(), 0, a.data(), 0, n), int64_t{n} * 127);
}

// The run score reads the matrix [second][query], every other kernel
// [query][second]; an asymmetric matrix tells them apart.
TEST_F(KernelTest, MatrixOrientationOfEachKernel) {
  cfg.tab.score.matrix[kA][kC] = 7;   // query A against second C
  cfg.tab.score.matrix[kC][kA] = -2;  // query C against second A
  vorn_test::note_cells(cfg.tab.score);
  std::vector<uint8_t> q(8, kA), s(8, kC);
  EXPECT_EQ(run_score(costs(), q.data(), 0, s.data(), 0, 1), -2);

  JoinArgs j{q.data(), 0, 1, s.data(), 0, 1, 25};
  EXPECT_EQ(join_score(costs(), j, *scratch), 7);

  ExtensionBest dp{0, 0, 0};
  right_dp(costs(), args(q, 0, 1, s, 0, 1, 25), dp, *scratch);
  EXPECT_EQ(dp.best, 7);

  ExtensionBest hop{0, 0, 0};
  right_hop(costs(), args(q, 0, kDelta + 1, s, 0, kDelta + 1, 25), hop);
  EXPECT_EQ(hop.best, 7);  // L = 1: exactly the first pair
}

// One scratch lent in turn to two configurations with different matrices
// (the defaults and every score doubled): the tables the vector kernels
// derive in the scratch must follow the matrix of each, so the run score
// of 40 bases (byte shuffles) and a join (16-bit profiles or byte tables)
// give each configuration its own scores, as the plain sum and the 64-bit
// scalar join (which read the matrix itself) do.
TEST_F(KernelTest, DerivedTablesFollowTheConfigurationTheScratchIsLentTo) {
  RunConfig doubled = cfg;
  for (auto& row : doubled.tab.score.matrix)
    for (int32_t& cell : row) cell *= 2;
  vorn_test::note_cells(doubled.tab.score);
  const auto q = encode(random_letters(120, 5));
  const auto s = encode(mutated(random_letters(120, 5)));
  const JoinArgs j{q.data(), 10, 30, s.data(), 10, 33, 100};
  auto plain = [&](const RunConfig& c) {
    int64_t sum = 0;
    for (int32_t k = 0; k < 40; ++k) sum += c.tab.score.matrix[s[k]][q[k]];
    return sum;
  };
  for (const RunConfig* c : {&cfg, &doubled, &cfg, &doubled}) {
    const ExtendCosts k = extend_costs(*c, *scratch);
    EXPECT_EQ(run_score(k, q.data(), 0, s.data(), 0, 40), plain(*c));
    int64_t oracle = 0;
    ASSERT_TRUE(join_score_with(k, JoinKernel::kScalar64, j, *scratch, oracle));
    EXPECT_EQ(join_score(k, j, *scratch), oracle);
    for (JoinKernel kernel : {JoinKernel::kNarrow16, JoinKernel::kWide16}) {
      int64_t v = 0;
      if (join_score_with(k, kernel, j, *scratch, v)) {
        EXPECT_EQ(v, oracle) << join_kernel_name(kernel);
      }
    }
  }
}

// A hop needs more room than delta on both sides; otherwise nothing moves.
TEST_F(KernelTest, HopWithoutRoomBeyondDeltaDoesNothing) {
  const auto q = encode(std::string(100, 'G'));
  const auto s = encode(std::string(100, 'G'));
  struct Case {
    int32_t rq, rs;
  } cases[] = {{kDelta, 50}, {50, kDelta}, {3, 3}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rooms " << c.rq << "," << c.rs);
    ExtensionBest r{0, 50, 50};
    right_hop(costs(), args(q, 50, c.rq, s, 50, c.rs, 25), r);
    EXPECT_EQ(r.best, 0);
    EXPECT_EQ(r.query_pos, 50);
    EXPECT_EQ(r.second_pos, 50);
    ExtensionBest l{0, 50, 50};
    left_hop(costs(), args(q, 50, c.rq, s, 50, c.rs, 25), l);
    EXPECT_EQ(l.best, 0);
    EXPECT_EQ(l.query_pos, 50);
    EXPECT_EQ(l.second_pos, 50);
  }
  // Beyond delta, on identical letters: the right hop takes min(rooms) - delta
  // pairs, the left hop one pair fewer.
  struct Room {
    int32_t room, right_pairs, left_pairs;
  } more[] = {{kDelta + 1, 1, 0}, {kDelta + 2, 2, 1}, {kDelta + 10, 10, 9}};
  for (const Room& m : more) {
    SCOPED_TRACE(testing::Message() << "room " << m.room);
    ExtensionBest r{0, 50, 50};
    right_hop(costs(), args(q, 50, m.room, s, 50, m.room, 25), r);
    EXPECT_EQ(r.best, 5 * m.right_pairs);
    EXPECT_EQ(r.query_pos, 50 + m.right_pairs);
    EXPECT_EQ(r.second_pos, 50 + m.right_pairs);
    ExtensionBest l{0, 50, 50};
    left_hop(costs(), args(q, 50, m.room, s, 50, m.room, 25), l);
    EXPECT_EQ(l.best, 5 * m.left_pairs);
    EXPECT_EQ(l.query_pos, 50 - m.left_pairs);
    EXPECT_EQ(l.second_pos, 50 - m.left_pairs);
  }
}

// Hop restart cost against the DP gap cost: after 8 matches the second
// sequence has 2 extra letters, then 40 more matches. The hop pays
// open + 2 ext = -24 for the switch to offset 2, the DP open + ext = -20.
// The tail has period 4 so that offsets 0, 1 and -1 find nothing.
TEST_F(KernelTest, DiagonalSwitchCostsMoreThanTheSameGapInTheDp) {
  std::string tail;
  for (int i = 0; i < 10; ++i) tail += "ACGT";
  const std::string head = "GTTAGCAG";
  const auto q = encode(head + tail);
  const auto s = encode(head + "TT" + tail);
  const int32_t qlen = static_cast<int32_t>(q.size());
  const int32_t slen = static_cast<int32_t>(s.size());

  // Hop: L = min(rooms) - delta pairs; the offset-2 run covers k = 8 .. L-1.
  const int32_t L = qlen - kDelta;
  ExtensionBest hop{0, 0, 0};
  right_hop(costs(), args(q, 0, qlen, s, 0, slen, 25), hop);
  EXPECT_EQ(hop.best, 5 * 8 + (cfg.opt.gap_open + 2 * cfg.opt.gap_extend) + 5 * (L - 8));
  EXPECT_EQ(hop.query_pos, L);
  EXPECT_EQ(hop.second_pos, L + 2);

  ExtensionBest dp{0, 0, 0};
  right_dp(costs(), args(q, 0, qlen, s, 0, slen, 25), dp, *scratch);
  EXPECT_EQ(dp.best, 5 * 8 + (cfg.opt.gap_open + cfg.opt.gap_extend) + 5 * 40);
  EXPECT_EQ(dp.query_pos, qlen);
  EXPECT_EQ(dp.second_pos, slen);

  // The same insertion seen from the other end by the left kernels.
  ExtensionBest lhop{0, qlen, slen};
  left_hop(costs(), args(q, qlen, qlen, s, slen, slen, 25), lhop);
  ExtensionBest ldp{0, qlen, slen};
  left_dp(costs(), args(q, qlen, qlen, s, slen, slen, 25), ldp, *scratch);
  EXPECT_EQ(ldp.best, dp.best);
  EXPECT_EQ(ldp.query_pos, 0);
  EXPECT_EQ(ldp.second_pos, 0);
  EXPECT_LT(lhop.best, ldp.best);
}

// In a self comparison the hop stops at the main diagonal: a letter is never
// paired with itself. With a copy of the same letters (another buffer) the
// main diagonal wins.
TEST_F(KernelTest, HopInSelfComparisonStopsAtTheMainDiagonal) {
  std::string text = random_letters(120, 7);
  for (int k = 10; k < 15; ++k) text[k + 2] = text[k];  // diagonal +2 matches at 10..14
  const auto buf = encode(text);
  const auto copy = buf;
  ExtensionArgs self = args(buf, 10, 60, buf, 12, 60, 0);
  ExtensionArgs other = args(buf, 10, 60, copy, 12, 60, 0);

  ExtensionBest with_copy{0, 10, 12};
  right_hop(costs(), other, with_copy);
  EXPECT_EQ(with_copy.second_pos - with_copy.query_pos, 0);  // switched to offset -2
  EXPECT_GT(with_copy.best, 100);

  ExtensionBest in_self{0, 10, 12};
  right_hop(costs(), self, in_self);
  EXPECT_NE(in_self.second_pos - in_self.query_pos, 0);
  EXPECT_LT(in_self.best, with_copy.best);
  EXPECT_GE(in_self.best, 25);  // the five matches before the stop
}

TEST_F(KernelTest, JoinOfSmallRectangles) {
  struct Case {
    const char* what;
    std::string q, s;  // the letters between the two tuples
    int32_t expected;
  } cases[] = {
      {"adjacent tuples", "", "", 0},
      {"5 query letters, 0 second letters", "ACGTA", "", -16 + 4 * -4},
      {"0 query letters, 5 second letters", "", "ACGTA", -16 + 4 * -4},
      {"1 query letter", "G", "", -16},
      {"3x3 all matches", "ACG", "ACG", 15},
      {"3x3 transversions", "AAA", "CCC", -12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Flanking letters stand for the tuples around the gap.
    const auto q = encode("TT" + c.q + "TT");
    const auto s = encode("GG" + c.s + "GG");
    JoinArgs j{q.data(), 2, static_cast<int32_t>(c.q.size()), s.data(), 2, static_cast<int32_t>(c.s.size()), 25};
    EXPECT_EQ(join_score(costs(), j, *scratch), c.expected);
  }
}

TEST_F(KernelTest, JoinReturnsMinusThresholdWhenTheBandDies) {
  const auto q = encode(std::string(60, 'A'));
  const auto s = encode(std::string(60, 'C'));
  JoinArgs j{q.data(), 0, 50, s.data(), 0, 50, 40};
  EXPECT_EQ(join_score(costs(), j, *scratch), -40);
  // With a generous threshold the same rectangle is crossed: 50 mismatches.
  j.xdrop = 1000;
  EXPECT_EQ(join_score(costs(), j, *scratch), 50 * -4);
}

// Without effective pruning the join equals a plain band-limited dynamic
// program, in both orientations, in a self comparison, and for a rectangle
// whose rows do not fit the strand's buffer.
TEST_F(KernelTest, JoinMatchesFullDynamicProgram) {
  struct Case {
    int32_t m, n;
    bool self;
  } cases[] = {{7, 3, false},  {3, 7, false},  {20, 20, false}, {40, 25, false},
               {25, 40, false}, {30, 30, true}, {1, 12, false},  {12, 1, false}};
  const auto q = encode(random_letters(200, 11));
  const auto s = encode(mutated(random_letters(200, 11)));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << (c.self ? " self" : ""));
    const uint8_t* second = c.self ? q.data() : s.data();
    const int32_t sa = c.self ? 7 : 5;  // self: diagonal +2 from query 5
    JoinArgs j{q.data(), 5, c.m, second, sa, c.n, 1000000000};
    EXPECT_EQ(join_score(costs(), j, *scratch), reference_join(cfg, q.data(), 5, c.m, second, sa, c.n));
  }
}

TEST_F(KernelTest, JoinWiderThanTheBufferIsStillExact) {
  const int32_t wide = 1100000;
  ASSERT_GT(4 * (static_cast<size_t>(wide) + 2 * kDelta + 3), scratch->buffer01.size());
  const auto a = encode(random_letters(wide + 10, 3));
  const auto b = encode(random_letters(wide + 10, 5));
  struct Case {
    int32_t m, n;
  } cases[] = {{wide, 3}, {2, wide}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n);
    JoinArgs j{a.data(), 4, c.m, b.data(), 6, c.n, 1000000000};
    const int64_t expected = reference_join(cfg, a.data(), 4, c.m, b.data(), 6, c.n);
    EXPECT_LT(expected, -4000000);  // a real path value, not the band-died result
    EXPECT_EQ(join_score(costs(), j, *scratch), expected);
  }
}

// Right DP reports exclusive ends, left DP inclusive starts, whichever
// sequence carries the rows (the smaller room, the second one on a tie).
TEST_F(KernelTest, DpExtensionsReportStartsAndEnds) {
  const std::string core = random_letters(16, 21);
  // Query: 30 A, core, 30 A; second: 20 C, core, 40 C. Flanks never match.
  const auto q = encode(std::string(30, 'A') + core + std::string(30, 'A'));
  const auto s = encode(std::string(20, 'C') + core + std::string(40, 'C'));
  struct Case {
    int32_t rq, rs;
  } rooms[] = {{20, 30}, {30, 20}, {25, 25}};
  for (const Case& r : rooms) {
    SCOPED_TRACE(testing::Message() << "rooms " << r.rq << "," << r.rs);
    ExtensionBest right{0, 30, 20};
    right_dp(costs(), args(q, 30, r.rq, s, 20, r.rs, 25), right, *scratch);
    EXPECT_EQ(right.best, 5 * 16);
    EXPECT_EQ(right.query_pos, 46);
    EXPECT_EQ(right.second_pos, 36);

    ExtensionBest left{0, 46, 36};
    left_dp(costs(), args(q, 46, r.rq, s, 36, r.rs, 25), left, *scratch);
    EXPECT_EQ(left.best, 5 * 16);
    EXPECT_EQ(left.query_pos, 30);
    EXPECT_EQ(left.second_pos, 20);
  }
}

// With X large enough never to prune a live cell, the extensions find the
// best pair cell of the whole band, in both directions and orientations. The
// right extension starts at (qa, sa), the left one at (qa + 60, sa + 60).
TEST_F(KernelTest, DpExtensionsMatchFullDynamicProgram) {
  const std::string text = random_letters(150, 31);
  const auto q = encode(text);
  const auto s = encode(mutated(text));
  struct Case {
    int32_t qa, sa, rq, rs;
  } cases[] = {{10, 10, 60, 60}, {10, 10, 45, 60}, {10, 10, 60, 45}, {70, 70, 50, 50}, {70, 69, 40, 55}};
  const int32_t lo = -(kDelta + 1), hi = kDelta + 1;
  // Checks one extension against the reference: same best, reached at one
  // of the cells that hold it (or the anchor when nothing is positive).
  auto check = [&](const ExtensionBest& got, int32_t qa, int32_t sa, bool right, int64_t best,
                   const std::vector<std::pair<int32_t, int32_t>>& cells) {
    EXPECT_EQ(got.best, best);
    ASSERT_GT(best, 0);
    const auto used = right ? std::make_pair(got.query_pos - qa, got.second_pos - sa)
                            : std::make_pair(qa - got.query_pos, sa - got.second_pos);
    EXPECT_NE(std::find(cells.begin(), cells.end(), used), cells.end());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.qa << "," << c.sa << " rooms " << c.rq << "," << c.rs);
    int64_t best = 0;
    std::vector<std::pair<int32_t, int32_t>> cells;
    reference_dp(cfg, [&](int32_t a) { return q.data() + c.qa + a - 1; },
                 [&](int32_t b) { return s.data() + c.sa + b - 1; }, c.rq, c.rs, lo, hi, &best, &cells);
    ExtensionBest right{0, c.qa, c.sa};
    right_dp(costs(), args(q, c.qa, c.rq, s, c.sa, c.rs, 100000), right, *scratch);
    check(right, c.qa, c.sa, true, best, cells);

    const int32_t qe = c.qa + 60, se = c.sa + 60;
    reference_dp(cfg, [&](int32_t a) { return q.data() + qe - a; }, [&](int32_t b) { return s.data() + se - b; }, c.rq,
                 c.rs, lo, hi, &best, &cells);
    ExtensionBest left{0, qe, se};
    left_dp(costs(), args(q, qe, c.rq, s, se, c.rs, 100000), left, *scratch);
    check(left, qe, se, false, best, cells);
  }
}

// X-drop pruning: 10 matches, 40 mismatches, 50 matches. With X = 25 the band
// dies in the mismatches and the best stays at the first stretch; with a large
// X the extension crosses them and finds the plain DP's best.
TEST_F(KernelTest, DpExtensionStopsWhenTheBandFallsBelowX) {
  const std::string m1 = "GATTACAGGT", m2 = random_letters(50, 41);
  const auto q = encode(m1 + std::string(40, 'A') + m2);
  const auto s = encode(m1 + std::string(40, 'C') + m2);
  const int32_t n = static_cast<int32_t>(q.size());
  ExtensionBest pruned{0, 0, 0};
  right_dp(costs(), args(q, 0, n, s, 0, n, 25), pruned, *scratch);
  EXPECT_EQ(pruned.best, 50);
  EXPECT_EQ(pruned.query_pos, 10);
  EXPECT_EQ(pruned.second_pos, 10);

  int64_t best = 0;
  reference_dp(cfg, [&](int32_t a) { return q.data() + a - 1; }, [&](int32_t b) { return s.data() + b - 1; }, n, n,
               -(kDelta + 1), kDelta + 1, &best);
  ASSERT_GE(best, 50 - 4 * 40 + 5 * 50);
  ExtensionBest open_band{0, 0, 0};
  right_dp(costs(), args(q, 0, n, s, 0, n, 1000), open_band, *scratch);
  EXPECT_EQ(open_band.best, best);
}

// A diagonal pruned at a band edge never comes back: 20 matches, then 3
// letters that only one sequence has, then 30 matches. The diagonal of the
// gap path falls below -X near the anchor and is pruned there, so with X = 25
// the extension cannot take the gap that a wide-open band (X = 1000) takes.
// Equal rooms put the rows on the second sequence, so extra query letters
// are on the high edge of the band and extra second letters on the low edge.
TEST_F(KernelTest, PrunedEdgeDiagonalsStayPruned) {
  const std::string m1 = random_letters(20, 51), m2 = random_letters(30, 52);
  struct Case {
    const char* what;
    std::string q, s;
  } cases[] = {{"extra query letters", m1 + "GGG" + m2, m1 + m2 + "CCC"},
               {"extra second letters", m1 + m2 + "AAA", m1 + "GGG" + m2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto q = encode(c.q), s = encode(c.s);
    const int32_t rq = static_cast<int32_t>(q.size()), rs = static_cast<int32_t>(s.size());
    ExtensionBest open_band{0, 0, 0};
    right_dp(costs(), args(q, 0, rq, s, 0, rs, 1000), open_band, *scratch);
    EXPECT_EQ(open_band.best, 5 * 20 + (cfg.opt.gap_open + 2 * cfg.opt.gap_extend) + 5 * 30);
    ExtensionBest pruned{0, 0, 0};
    right_dp(costs(), args(q, 0, rq, s, 0, rs, 25), pruned, *scratch);
    EXPECT_GE(pruned.best, 5 * 20);
    EXPECT_LT(pruned.best, open_band.best);
  }
}

// A DP extension that falls below -X on its first two rows stops there with a
// best of 0 and the anchors unchanged, although matches follow. (The anchor
// cell itself is 0, so the anchor diagonal always lives through row 1.)
TEST_F(KernelTest, DpExtensionBelowXFromTheStartKeepsTheAnchors) {
  const std::string tail(20, 'G');
  struct Case {
    const char* what;
    std::string q, s;
    bool right;
  } cases[] = {
      {"right", "AA" + tail, "CC" + tail, true},
      {"left", tail + "AA", tail + "CC", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto q = encode(c.q);
    const auto s = encode(c.s);
    const int32_t n = static_cast<int32_t>(q.size());
    const int32_t anchor = c.right ? 0 : n;
    ExtensionBest r{0, anchor, anchor};
    if (c.right) {
      right_dp(costs(), args(q, anchor, n, s, anchor, n, 0), r, *scratch);
    } else {
      left_dp(costs(), args(q, anchor, n, s, anchor, n, 0), r, *scratch);
    }
    EXPECT_EQ(r.best, 0);
    EXPECT_EQ(r.query_pos, anchor);
    EXPECT_EQ(r.second_pos, anchor);
    // Control: with room for the mismatches the tail is reached.
    ExtensionBest open_band{0, anchor, anchor};
    if (c.right) {
      right_dp(costs(), args(q, anchor, n, s, anchor, n, 25), open_band, *scratch);
    } else {
      left_dp(costs(), args(q, anchor, n, s, anchor, n, 25), open_band, *scratch);
    }
    EXPECT_EQ(open_band.best, -8 + 5 * 20);
  }
}

// In a self comparison the DP never pairs a letter with itself: extending a
// run of one letter from the main diagonal must step off it with a gap,
// whereas a copy of the letters in another buffer allows all 30 matches.
TEST_F(KernelTest, DpExtensionInSelfComparisonAvoidsTheMainDiagonal) {
  const auto buf = encode(std::string(40, 'T'));
  const auto copy = buf;
  ExtensionBest self{0, 0, 0};
  right_dp(costs(), args(buf, 0, 30, buf, 0, 30, 25), self, *scratch);
  EXPECT_EQ(self.best, -16 + 5 * 29);
  // Both sides of the main diagonal score the same; the first computed wins:
  // rows run along the second sequence on a tie, and within a step the
  // diagonals where the query is ahead come first.
  EXPECT_EQ(self.query_pos, 30);
  EXPECT_EQ(self.second_pos, 29);

  ExtensionBest other{0, 0, 0};
  right_dp(costs(), args(buf, 0, 30, copy, 0, 30, 25), other, *scratch);
  EXPECT_EQ(other.best, 5 * 30);
  EXPECT_EQ(other.query_pos, 30);
  EXPECT_EQ(other.second_pos, 30);

  // The join over the main diagonal of one buffer also has to leave it.
  JoinArgs j{buf.data(), 0, 10, buf.data(), 0, 10, 1000};
  EXPECT_EQ(join_score(costs(), j, *scratch), reference_join(cfg, buf.data(), 0, 10, buf.data(), 0, 10));
  EXPECT_LT(join_score(costs(), j, *scratch), 5 * 10);
}


// --- past the 32-bit range ---------------------------------------------------
// With the largest substitution score the options allow (1000000) and gap
// costs at their limit (100000), a few thousand letters sum past 2^31. Every
// kernel must return the true 64-bit score (known here in closed form) where
// a 32-bit sum would wrap.

constexpr int64_t kMatch = 1000000;
constexpr int64_t kInt32Max = 2147483647;

class ScoreRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg.opt.match = static_cast<int32_t>(kMatch);
    cfg.opt.transversion = cfg.opt.transition = cfg.opt.other = -static_cast<int32_t>(kMatch);
    cfg.opt.gap_open = -100000;
    cfg.opt.gap_extend = -100000;
    cfg.tab.score = vorn_test::score_tables_from_costs(cfg.opt);
    cfg.tab.window.delta = 6;
    scratch = NewScratch();
    q = encode(random_letters(kLetters, 17));
    s = q;  // a copy: equal letters, two buffers
  }

  ExtensionArgs both(int32_t anchor, int32_t room) const { return args(q, anchor, room, s, anchor, room, 100); }
  ExtendCosts costs() { return costs_of(cfg, *scratch); }

  static constexpr int32_t kLetters = 9000;
  RunConfig cfg;
  std::unique_ptr<Scratch> scratch;
  std::vector<uint8_t> q, s;
};

TEST_F(ScoreRangeTest, RunScoreSumsInSixtyFourBits) {
  EXPECT_EQ(run_score(costs(), q.data(), 0, s.data(), 0, kLetters), kLetters * kMatch);
  EXPECT_GT(run_score(costs(), q.data(), 0, s.data(), 0, kLetters), kInt32Max);
}

// Extensions over 3000 and 8000 matching letters, both directions, both
// kinds (hops need more room than delta; the DP is used near the ends).
TEST_F(ScoreRangeTest, ExtensionsReachTheirTrueBest) {
  struct Case {
    int32_t room;
  } cases[] = {{3000}, {8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    // Right of anchor 0: `room` letters; the hop pairs room - delta of them.
    ExtensionBest rdp{0, 0, 0};
    right_dp(costs(), both(0, c.room), rdp, *scratch);
    EXPECT_EQ(rdp.best, c.room * kMatch);
    EXPECT_EQ(rdp.query_pos, c.room);
    ExtensionBest rhop{0, 0, 0};
    right_hop(costs(), both(0, c.room), rhop);
    EXPECT_EQ(rhop.best, (c.room - cfg.tab.window.delta) * kMatch);
    // Left of the anchor at `room`: the same letters backwards.
    ExtensionBest ldp{0, c.room, c.room};
    left_dp(costs(), both(c.room, c.room), ldp, *scratch);
    EXPECT_EQ(ldp.best, c.room * kMatch);
    EXPECT_EQ(ldp.query_pos, 0);
    ExtensionBest lhop{0, c.room, c.room};
    left_hop(costs(), both(c.room, c.room), lhop);
    EXPECT_EQ(lhop.best, (c.room - cfg.tab.window.delta - 1) * kMatch);
  }
}

// Joins whose gap run or whose matches (and threshold) pass 32 bits.
TEST_F(ScoreRangeTest, JoinAndGapRunsBeyondThirtyTwoBits) {
  // Long gap runs: one gap of 30000 letters costs -100000 - 29999 x 100000.
  std::vector<uint8_t> longer = encode(random_letters(30010, 5));
  JoinArgs gap_only{longer.data(), 0, 30000, s.data(), 0, 0, 100};
  EXPECT_EQ(join_score(costs(), gap_only, *scratch), -100000 - int64_t{29999} * 100000);
  // 8000 matches: far past 2^31, with a threshold past it too.
  JoinArgs matches{q.data(), 0, 8000, s.data(), 0, 8000, int64_t{9000} * kMatch};
  EXPECT_EQ(join_score(costs(), matches, *scratch), 8000 * kMatch);
}

}  // namespace
}  // namespace vorn
