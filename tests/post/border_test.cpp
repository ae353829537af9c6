// The banded border alignment: region paths and their tie-breaks, the
// statistics of columns and triplets, the self-comparison rule, the
// warnings with their way out, and a cross-check of the banded scores
// against an independent full dynamic programme.
#include "post/border.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "border_test_util.h"
#include "core/feature.h"
#include "output/alignment_text.h"
#include "output/psl.h"
#include "sequence/letters.h"
#include "test_support.h"

namespace {

using border_test::CollectAction;
using border_test::Column;
using border_test::default_scores;
using border_test::make_MA;
using vorn::BorderKind;
using vorn::BorderRegion;
using vorn::BorderTables;
using vorn::BorderTexts;
using vorn_test::encode;

const BorderTexts kTestTexts = {"* Warning : \"test 1\"", "* Warning : \"test 2\"", "* Warning : \"test 3\"",
                                "test()"};

std::vector<Column> walk(const vorn::RunConfig& cfg, BorderKind kind, const BorderRegion& r) {
  CollectAction a;
  vorn::walk_border_region(vorn::border_costs(cfg), kind, r, kTestTexts, a);
  return a.columns;
}

// --- region paths -----------------------------------------------------------

struct PathCase {
  const char* what;
  std::string first;
  int32_t first_offset;
  int32_t len1;
  std::string second;
  int32_t second_offset;
  int32_t len2;
  std::vector<Column> expected;
};

TEST(BorderPath, MiddleRegionPaths) {
  const std::vector<PathCase> cases = {
      // Three second-sequence letters against nothing: one opening, two extensions.
      {"L1=0 L2=3", "ACGT", 2, 0, "TTTT", 0, 3, {{4, 2, 0}, {6, 2, 1}, {6, 2, 2}}},
      // Two first-sequence letters against nothing.
      {"L1=2 L2=0", "ACGT", 1, 2, "TTTT", 1, 0, {{3, 1, 1}, {5, 2, 1}}},
      {"L1=L2=0", "ACGT", 1, 0, "TTTT", 1, 0, {}},
      // AC against ACG: two pairs, then the G against a gap.
      {"AC/ACG", "AC", 0, 2, "ACG", 0, 3, {{1, 0, 0}, {1, 1, 1}, {4, 2, 2}}},
      // A single letter inside a run of identical letters on the first sequence.
      {"one insertion", "ACGTTACGT", 0, 9, "ACGTACGT", 0, 8,
       // Either T may face the gap; the traceback prefers code 1 in state mt,
       // which keeps the right-hand T paired and puts the gap on the left one.
       {{1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {3, 3, 3}, {2, 4, 3}, {1, 5, 4}, {1, 6, 5}, {1, 7, 6}, {1, 8, 7}}},
  };
  for (const PathCase& c : cases) {
    const vorn::RunConfig cfg = default_scores();
    const auto a = encode(c.first);
    const auto b = encode(c.second);
    EXPECT_EQ(walk(cfg, BorderKind::kMiddle, {a.data(), c.first_offset, c.len1, b.data(), c.second_offset, c.len2}),
              c.expected)
        << c.what;
  }
}

TEST(BorderPath, LeftRegionRunsFromTheBorderToTheAnchor) {
  vorn::RunConfig cfg = default_scores();
  // The anchor is offset 5 on the first sequence and 4 on the second; the
  // left region holds "CGTTA" / "CGTA": the extra T becomes a gap column.
  const auto a = encode("CGTTA");
  const auto b = encode("CGTA");
  const auto cols = walk(cfg, BorderKind::kLeft, {a.data(), 5, 5, b.data(), 4, 4});
  ASSERT_FALSE(cols.empty());
  EXPECT_EQ(cols.front(), (Column{1, 0, 0}));  // the border letters are paired first
  int32_t p = 0;
  int32_t q = 0;
  int gaps = 0;
  for (const Column& c : cols) {
    EXPECT_EQ(c.p, p);
    EXPECT_EQ(c.q, q);
    if (c.code <= 2) {
      ++p;
      ++q;
    } else if (c.code == 3 || c.code == 5) {
      ++p;
      ++gaps;
    } else {
      ++q;
      ++gaps;
    }
  }
  EXPECT_EQ(p, 5);
  EXPECT_EQ(q, 4);
  EXPECT_EQ(gaps, 1);
}

TEST(BorderPath, OneSidedLeftRegionIsNotAligned) {
  vorn::RunConfig cfg = default_scores();
  const auto a = encode("ACGT");
  EXPECT_TRUE(walk(cfg, BorderKind::kLeft, {a.data(), 2, 0, a.data() + 1, 3, 3}).empty());
  EXPECT_TRUE(walk(cfg, BorderKind::kLeft, {a.data(), 3, 3, a.data() + 1, 2, 0}).empty());
}

// Ties are resolved as: corner mt over in, code 1 over code 2, an opening
// over an extension, the longer region's letter (the first when equal) over
// the shorter one's.
TEST(BorderPath, TieBreaks) {
  struct TieCase {
    const char* what;
    std::function<void(vorn::RunConfig&)> setup;
    std::string first;
    std::string second;
    std::vector<Column> expected;
  };
  const std::vector<TieCase> cases = {
      // A/C scores -20 = o + e: mt and in tie at the corner, mt wins: one pair.
      {"corner tie",
       [](vorn::RunConfig& cfg) { cfg.tab.score.matrix[vorn::kA][vorn::kC] = -20; },
       "A",
       "C",
       {{1, 0, 0}}},
      // Without the tie in wins; both extensions reproduce it and the first
      // (longer when equal) letter's one is taken, so the first letter ends the run.
      {"corner in, first letter last",
       [](vorn::RunConfig& cfg) { cfg.tab.score.matrix[vorn::kA][vorn::kC] = -21; },
       "A",
       "C",
       {{4, 0, 0}, {5, 0, 1}}},
      // mt(1,1) = in(1,1) = -20: in state mt both candidates fit, code 1 is taken.
      {"state mt",
       [](vorn::RunConfig& cfg) { cfg.tab.score.matrix[vorn::kA][vorn::kC] = -20; },
       "AA",
       "CA",
       {{1, 0, 0}, {1, 1, 1}}},
      // o = e: at the corner an opening (a) and two extensions (c), (d) all fit;
      // the opening wins and the walk goes back to a pair.
      {"state in",
       [](vorn::RunConfig& cfg) {
         cfg.opt.gap_open = -4;
         cfg.opt.gap_extend = -4;
         cfg.tab.score.matrix[vorn::kA][vorn::kC] = -8;
         cfg.tab.score.matrix[vorn::kG][vorn::kC] = -20;
       },
       "AG",
       "C",
       {{1, 0, 0}, {3, 1, 1}}},
  };
  for (const TieCase& c : cases) {
    vorn::RunConfig cfg = default_scores();
    c.setup(cfg);
    const auto a = encode(c.first);
    const auto b = encode(c.second);
    EXPECT_EQ(walk(cfg, BorderKind::kMiddle,
                   {a.data(), 0, static_cast<int32_t>(a.size()), b.data(), 0, static_cast<int32_t>(b.size())}),
              c.expected)
        << c.what;
  }
}

// --- statistics of columns ---------------------------------------------------

TEST(BorderStats, PairClassification) {
  struct PairCase {
    const char* x;
    const char* y;
    int mismatch;
    int ts;
    int tv;
  };
  const std::vector<PairCase> cases = {
      {"N", "N", 0, 0, 0},  // identical ambiguity letters
      {"a", "A", 0, 0, 0},  // case is ignored
      {"U", "T", 0, 0, 0},  // U is T
      {"u", "t", 0, 0, 0},
      {"R", "N", 1, 1, 0},  // 4 xor 6 = 2: a transition
      {"A", "G", 1, 1, 0},
      {"c", "T", 1, 1, 0},
      {"A", "C", 1, 0, 1},
      {"G", "T", 1, 0, 1},
      {"K", "A", 1, 0, 1},
  };
  for (const PairCase& c : cases) {
    const vorn::RunConfig cfg = default_scores();
    auto f = vorn::InitFeature();
    vorn::MA ma;
    // Pad so that the pair sits at first offset 4 and second offset 2.
    const auto a = encode(std::string("CCCC") + c.x);
    const auto b = encode(std::string("GG") + c.y);
    uint32_t r1 = vorn::kTripletEmpty, r2 = vorn::kTripletEmpty, r3 = vorn::kTripletEmpty;
    vorn::stats_ungapped(a.data(), 4, b.data(), 2, 1, r1, r2, r3, &ma, *f);
    EXPECT_EQ(ma.mutations1[1], c.mismatch) << c.x << "/" << c.y;
    EXPECT_EQ(ma.mutations2[2], c.mismatch) << c.x << "/" << c.y;
    EXPECT_EQ(ma.mutations1[0] + ma.mutations1[2] + ma.mutations2[0] + ma.mutations2[1], 0);
    EXPECT_EQ(ma.ts, c.ts) << c.x << "/" << c.y;
    EXPECT_EQ(ma.tv, c.tv) << c.x << "/" << c.y;
    EXPECT_EQ(ma.gap_columns, 0);
  }
}

int32_t triplet_code(const std::string& s, size_t k) {
  auto v = [](char c) {
    switch (c) {
      case 'C': return 1;
      case 'G': return 2;
      case 'T': return 3;
      default: return 0;
    }
  };
  return 16 * v(s[k]) + 4 * v(s[k + 1]) + v(s[k + 2]);
}

std::vector<int32_t> sliding_triplets(const std::string& s) {
  std::vector<int32_t> counts(64, 0);
  for (size_t k = 0; k + 3 <= s.size(); ++k) ++counts[triplet_code(s, k)];
  return counts;
}

std::vector<int32_t> as_vector(const int32_t* t) { return std::vector<int32_t>(t, t + 64); }

TEST(BorderStats, ConservedRegisterRestartsAfterAMismatch) {
  struct RegCase {
    std::string x;
    std::string y;
    std::vector<int32_t> conserved;  // expected conserved triplet counts as codes
  };
  // ACG (code 6) is counted before the mismatch; afterwards three identical
  // pairs are needed again.
  const std::vector<RegCase> cases = {
      {"ACGTAC", "ACGAAC", {6}},
      {"ACGTACG", "ACGAACG", {6, 6}},
      {"ACACAC", "ACACAC", {17, 4, 17, 4}},  // ACA CAC ACA CAC
      {"ATATAT", "AGATAT", {51, 12}},        // TAT ATA after the mismatch at offset 1
  };
  for (const RegCase& c : cases) {
    const vorn::RunConfig cfg = default_scores();
    auto f = vorn::InitFeature();
    vorn::MA ma;
    const auto a = encode(c.x);
    const auto b = encode(c.y);
    uint32_t r1 = vorn::kTripletEmpty, r2 = vorn::kTripletEmpty, r3 = vorn::kTripletEmpty;
    vorn::stats_ungapped(a.data(), 0, b.data(), 0, static_cast<int32_t>(a.size()), r1, r2, r3, &ma, *f);
    std::vector<int32_t> expected(64, 0);
    for (int32_t code : c.conserved) ++expected[code];
    EXPECT_EQ(as_vector(f->scratch->triplet_conserved), expected) << c.x;
    EXPECT_EQ(as_vector(f->scratch->triplet1), sliding_triplets(c.x)) << c.x;
    EXPECT_EQ(as_vector(f->scratch->triplet2), sliding_triplets(c.y)) << c.x;
  }
}

TEST(BorderStats, AAAIsCountedButNeverPaired) {
  vorn::RunConfig cfg = default_scores();
  auto f = vorn::InitFeature();
  vorn::MA ma;
  const auto aaa = encode("AAACCC");
  uint32_t r1 = vorn::kTripletEmpty, r2 = vorn::kTripletEmpty, r3 = vorn::kTripletEmpty;
  vorn::stats_ungapped(aaa.data(), 0, aaa.data() + 0, 0, 3, r1, r2, r3, &ma, *f);
  EXPECT_EQ(f->scratch->triplet1[0], 1);
  EXPECT_EQ(f->scratch->triplet2[0], 1);
  EXPECT_EQ(f->scratch->triplet_conserved[0], 1);
  EXPECT_EQ(std::count(f->scratch->triplet_pair.begin(), f->scratch->triplet_pair.end(), 0), 64 * 64);

  // The registers continue: CCC (code 21) completes three letters later
  // and does enter the pair table.
  vorn::stats_ungapped(aaa.data(), 3, aaa.data(), 3, 3, r1, r2, r3, &ma, *f);
  EXPECT_EQ(f->scratch->triplet_pair[21 * 64 + 21], 1);
  EXPECT_EQ(std::count(f->scratch->triplet_pair.begin(), f->scratch->triplet_pair.end(), 0), 64 * 64 - 3);  // AAC ACC CCC
}

// A whole MA: identical left region, a three-letter gap between the tuples,
// a right region with one transversion.
TEST(BorderStats, WholeRecord) {
  vorn::RunConfig cfg = default_scores();
  auto f = vorn::InitFeature();
  const std::string q = "GCA" "ACGTTGCA" "GATTACA" "CTGA";
  const std::string s = "GCA" "ACGTTGCA" "TTT" "GATTACA" "CAGA";
  const auto a = encode(q);
  const auto b = encode(s);
  vorn::MA* ma = make_MA(0, 0, 22, 25, {{3, 3, 8}, {11, 14, 7}});
  vorn::alignment_stats_MA(vorn::border_costs(cfg), a.data(), b.data(), ma, *f);

  EXPECT_EQ(ma->gap_columns, 3);
  EXPECT_EQ(ma->gaps1, 0);
  EXPECT_EQ(ma->gaps2, 3);
  EXPECT_EQ(ma->gap_opens1, 0);
  EXPECT_EQ(ma->gap_opens2, 1);
  EXPECT_EQ(ma->ts, 0);
  EXPECT_EQ(ma->tv, 1);  // T/A at query offset 19, subject offset 22
  EXPECT_EQ(std::vector<int32_t>(ma->mutations1, ma->mutations1 + 3), (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(std::vector<int32_t>(ma->mutations2, ma->mutations2 + 3), (std::vector<int32_t>{0, 1, 0}));

  // Letters against a gap are left out of the compositions; the registers
  // run across the gap.
  const std::string s_paired = "GCA" "ACGTTGCA" "GATTACA" "CAGA";
  EXPECT_EQ(as_vector(f->scratch->triplet1), sliding_triplets(q));
  EXPECT_EQ(as_vector(f->scratch->triplet2), sliding_triplets(s_paired));
  // Conserved runs: 11 identical pairs, the gap, 8 identical pairs, the
  // mismatch, 2 identical pairs.
  std::vector<int32_t> conserved = sliding_triplets(q.substr(0, 11));
  const auto run2 = sliding_triplets(q.substr(11, 8));
  for (int k = 0; k < 64; ++k) conserved[k] += run2[k];
  EXPECT_EQ(as_vector(f->scratch->triplet_conserved), conserved);
  std::vector<int32_t> pairs(64 * 64, 0);
  for (size_t k = 0; k + 3 <= q.size(); ++k) {
    const int32_t t1 = triplet_code(q, k);
    const int32_t t2 = triplet_code(s_paired, k);
    if (t1 != 0 && t2 != 0) ++pairs[t1 * 64 + t2];
  }
  EXPECT_EQ(f->scratch->triplet_pair, pairs);
  vorn::FreeMA(ma);
}

TEST(BorderStats, LeftRegionEmptyOnOneSequenceIsSkipped) {
  vorn::RunConfig cfg = default_scores();
  auto f = vorn::InitFeature();
  // The first tuple starts at the query start but 3 letters after the
  // subject start: those letters are counted nowhere.
  const auto a = encode("ACGTACGT");
  const auto b = encode("TTTACGTACGT");
  vorn::MA* ma = make_MA(0, 0, 8, 11, {{0, 3, 8}});
  vorn::alignment_stats_MA(vorn::border_costs(cfg), a.data(), b.data(), ma, *f);
  EXPECT_EQ(ma->gap_columns, 0);
  EXPECT_EQ(ma->ts + ma->tv, 0);
  EXPECT_EQ(as_vector(f->scratch->triplet2), sliding_triplets("ACGTACGT"));
  vorn::FreeMA(ma);
}

// --- self comparison ---------------------------------------------------------

TEST(BorderSelf, ALetterIsNeverPairedWithItself) {
  const vorn::RunConfig cfg = default_scores(3);
  const auto seq = encode("GATTACAGATTACAGG");
  for (BorderKind kind : {BorderKind::kMiddle, BorderKind::kRight, BorderKind::kLeft}) {
    // The region covers offsets 4..10 of the same array on both sides.
    const int32_t off = kind == BorderKind::kLeft ? 11 : 4;
    const BorderRegion self{seq.data(), off, 7, seq.data(), off, 7};
    testing::internal::CaptureStderr();
    const auto cols = walk(cfg, kind, self);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(cols.empty());
    for (size_t k = 0; k < cols.size(); ++k) {
      // The left region's border column is paired whatever the tables hold.
      if (kind == BorderKind::kLeft && k == 0) continue;
      if (cols[k].code <= 2) {
        EXPECT_NE(cols[k].p, cols[k].q) << "column " << k;
      }
    }
    // A copy of the same letters is not a self comparison: the diagonal wins.
    const auto copy = seq;
    const auto plain = walk(cfg, kind, {seq.data(), off, 7, copy.data(), off, 7});
    ASSERT_EQ(plain.size(), 7u);
    for (const Column& c : plain) EXPECT_EQ(c.p, c.q);
  }
}

// --- warnings and the way out ------------------------------------------------

// A region whose only pair is a letter against itself (one buffer, one
// offset), with gap costs of -1.07e9 each, far past the option limit: two
// gap columns cost -2.14e9, still far above the self pair's minus infinity
// in 64-bit cells, so every variant aligns the region by its gap columns and
// none warns. (In 32-bit cells the gap path fell below minus infinity and
// the walk ended on the self pair with warning 1.) Each case names the
// variant's warning-1 text, which must not appear.
TEST(BorderWarnings, HugeGapCostsNeverPairALetterWithItself) {
  using Costs = vorn::BorderCosts;
  struct WarnCase {
    const char* text;
    std::function<void(const Costs&, FILE*, const uint8_t*, vorn::MA*, vorn::feature&)> run;
    bool left;
  };
  uint32_t r1 = 0, r2 = 0, r3 = 0;
  vorn::PslCursor cursor;
  // The aligned text of one region of each kind, on the same record.
  const auto display = [](const Costs& costs, FILE* out, const uint8_t* s, BorderKind kind, int32_t offset,
                          int32_t length) {
    vorn::AlignedText text(out);
    vorn::display_border_region(text, costs, vorn::ShownRecord{s, s, 0, 0}, kind,
                                BorderRegion{s, offset, length, s, offset, length});
    text.flush();
  };
  const std::vector<WarnCase> cases = {
      {"* Warning : \"alignment_SG_stats_Border_noflush() 1\" \n",
       [&](const Costs& c, FILE*, const uint8_t* s, vorn::MA* ma, vorn::feature& f) {
         vorn::alignment_SG_stats_Border_noflush(c, s, 3, 1, s, 3, 1, r1, r2, r3, ma, f);
       },
       false},
      {"* Warning : \"right_alignment_SG_stats_Border() 1\" \n",
       [&](const Costs& c, FILE*, const uint8_t* s, vorn::MA* ma, vorn::feature& f) {
         vorn::right_alignment_SG_stats_Border(c, s, 3, 1, s, 3, 1, r1, r2, r3, ma, f);
       },
       false},
      {"* Warning : \"left_alignment_SG_stats_Border() 1\" \n",
       [&](const Costs& c, FILE*, const uint8_t* s, vorn::MA* ma, vorn::feature& f) {
         vorn::left_alignment_SG_stats_Border(c, s, 5, 2, s, 5, 2, r1, r2, r3, ma, f);
       },
       true},
      {"* Warning : \"alignment_SG_PSL_Border_noflush() 1\" \n",
       [&](const Costs& c, FILE* out, const uint8_t* s, vorn::MA*, vorn::feature&) {
         vorn::alignment_SG_PSL_Border_noflush(out, c, s, 3, 1, s, 3, 1, cursor, 3);
       },
       false},
      {"* Warning : \"right_alignment_SG_PSL_Border() 1\" \n",
       [&](const Costs& c, FILE* out, const uint8_t* s, vorn::MA*, vorn::feature&) {
         vorn::right_alignment_SG_PSL_Border(out, c, s, 3, 1, s, 3, 1, cursor, 3);
       },
       false},
      {"* Warning : \"left_alignment_SG_PSL_Border() 1\" \n",
       [&](const Costs& c, FILE* out, const uint8_t* s, vorn::MA*, vorn::feature&) {
         vorn::left_alignment_SG_PSL_Border(out, c, s, 5, 2, s, 5, 2, cursor, 3);
       },
       true},
      {"* Warning : \"display_alignment_SG_Border_noflush() 1\" \n",
       [&](const Costs& c, FILE* out, const uint8_t* s, vorn::MA*, vorn::feature&) {
         display(c, out, s, BorderKind::kMiddle, 3, 1);
       },
       false},
      {"* Warning : \"display_right_alignment_SG_Border_noflush() 1\" \n",
       [&](const Costs& c, FILE* out, const uint8_t* s, vorn::MA*, vorn::feature&) {
         display(c, out, s, BorderKind::kRight, 3, 1);
       },
       false},
      {"* Warning : \"display_left_alignment_SG_Border_noflush() 1\" \n",
       [&](const Costs& c, FILE* out, const uint8_t* s, vorn::MA*, vorn::feature&) {
         display(c, out, s, BorderKind::kLeft, 5, 2);
       },
       true},
  };
  for (const WarnCase& c : cases) {
    vorn::RunConfig cfg = default_scores();
    cfg.opt.gap_open = -1070000000;
    cfg.opt.gap_extend = -1070000000;
    auto f = vorn::InitFeature();
    vorn::MA ma;
    cursor = vorn::PslCursor{};
    r1 = r2 = r3 = vorn::kTripletEmpty;
    const auto seq = encode("ACGTACGT");
    border_test::OutputCapture out;
    testing::internal::CaptureStderr();
    c.run(vorn::border_costs(cfg), out.file(), seq.data(), &ma, *f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.text;
    const std::string family = c.text;
    const std::string text = out.text();
    if (family.find("stats") != std::string::npos) {
      EXPECT_EQ(ma.mutations1[0] + ma.mutations1[1] + ma.mutations1[2], 0) << c.text;
      EXPECT_EQ(ma.gap_columns, 2) << c.text;
    } else if (family.find("display") != std::string::npos && !c.left) {
      EXPECT_EQ(text, "  \n-T\n  \nT-\n  \n\n") << c.text;
    }
  }
}

TEST(BorderWarnings, Warning2LeavesTheRegionAtOnce) {
  vorn::RunConfig cfg = default_scores();
  const auto a = encode("AC");
  const auto b = encode("ACG");
  const BorderRegion middle{a.data(), 0, 2, b.data(), 0, 3};
  BorderTables t;
  t.fill(vorn::border_costs(cfg), BorderKind::kMiddle, middle);
  // A corner value that no candidate reproduces.
  t.in(t.corner_row(), t.corner_diagonal()) = 1000;
  CollectAction action;
  testing::internal::CaptureStderr();
  vorn::trace_border_region(t, BorderKind::kMiddle, middle, kTestTexts, action);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "* Warning : \"test 2\" \n");
  EXPECT_TRUE(action.columns.empty());

  // Left region: the border column is accounted, then the corner's state
  // (in) is carried to a cell whose in value was spoiled.
  const auto c = encode("GACGT");
  const BorderRegion left{c.data(), 5, 3, c.data() + 1, 4, 3};  // "CGT" / "CGT" before the anchors
  BorderTables l;
  l.fill(vorn::border_costs(cfg), BorderKind::kLeft, left);
  l.in(l.corner_row(), l.corner_diagonal()) = 1000;
  l.in(l.corner_row() - 1, l.corner_diagonal()) = 999;
  CollectAction la;
  testing::internal::CaptureStderr();
  vorn::trace_border_region(l, BorderKind::kLeft, left, kTestTexts, la);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "* Warning : \"test 2\" \n");
  EXPECT_EQ(la.columns, (std::vector<Column>{{1, 2, 1}}));
}

TEST(BorderWarnings, UnknownCodesArePassedOver) {
  vorn::RunConfig cfg = default_scores();
  const auto a = encode("A");
  const auto b = encode("CA");
  const BorderRegion r{a.data(), 0, 1, b.data(), 0, 2};
  // Read from the last entry back to entry 1: 4, then the unknown 9, then 1.
  const std::vector<int32_t> bk = {1, 1, 9, 4};
  CollectAction action;
  testing::internal::CaptureStderr();
  vorn::walk_border_codes(bk.data(), 3, r, kTestTexts, action);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "* Warning : \"test 3\" \n");
  EXPECT_EQ(action.columns, (std::vector<Column>{{4, 0, 0}, {1, 0, 1}}));

  // Reading stops once both cursors are at the region's ends.
  const std::vector<int32_t> extra = {1, 3, 1};
  CollectAction stop;
  vorn::walk_border_codes(extra.data(), 2, BorderRegion{a.data(), 0, 1, b.data(), 0, 1}, kTestTexts, stop);
  EXPECT_EQ(stop.columns, (std::vector<Column>{{1, 0, 0}}));
}

// --- cross-check with a full dynamic programme -------------------------------

constexpr int64_t kNeg = -1000000000000LL;

// Best affine score over all alignments of a and b (given in table order)
// whose cells stay on the diagonals lo..hi, written without any band layout.
int64_t full_affine(const vorn::RunConfig& cfg, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                    int32_t lo, int32_t hi) {
  const int32_t n = static_cast<int32_t>(a.size());
  const int32_t m = static_cast<int32_t>(b.size());
  const bool first_longer = n >= m;
  const int64_t o = cfg.opt.gap_open;
  const int64_t e = cfg.opt.gap_extend;
  auto inside = [&](int32_t i, int32_t j) {
    const int32_t d = first_longer ? i - j : j - i;
    return d >= lo && d <= hi;
  };
  std::vector<std::vector<int64_t>> M(n + 1, std::vector<int64_t>(m + 1, kNeg));
  std::vector<std::vector<int64_t>> G(n + 1, std::vector<int64_t>(m + 1, kNeg));
  for (int32_t i = 0; i <= n; ++i) {
    for (int32_t j = 0; j <= m; ++j) {
      if (!inside(i, j)) continue;
      if (i == 0 && j == 0) {
        M[0][0] = 0;
        continue;
      }
      if (i == 0 || j == 0) {
        G[i][j] = o + e * (i + j - 1);
        continue;
      }
      M[i][j] = std::max(M[i - 1][j - 1], G[i - 1][j - 1]) + cfg.tab.score.matrix[a[i - 1]][b[j - 1]];
      int64_t g = kNeg;
      if (inside(i - 1, j)) g = std::max({g, G[i - 1][j] + e, M[i - 1][j] + o});
      if (inside(i, j - 1)) g = std::max({g, G[i][j - 1] + e, M[i][j - 1] + o});
      G[i][j] = g;
    }
  }
  return std::max(M[n][m], G[n][m]);
}

// Score of a walked path in table order (for the left region: from the anchor).
int64_t path_score(const vorn::RunConfig& cfg, const std::vector<Column>& cols, const std::vector<uint8_t>& x,
                   const std::vector<uint8_t>& y) {
  int64_t s = 0;
  bool after_gap = false;
  for (const Column& c : cols) {
    if (c.code <= 2) {
      s += cfg.tab.score.matrix[x[c.p]][y[c.q]];
      after_gap = false;
    } else {
      s += after_gap ? cfg.opt.gap_extend : cfg.opt.gap_open;
      after_gap = true;
    }
  }
  return s;
}

std::vector<uint8_t> random_letters(std::mt19937& rng, int32_t n) {
  static const std::string alphabet = "ACGTACGTACGTacgtNR";
  std::string s;
  for (int32_t k = 0; k < n; ++k) s += alphabet[rng() % alphabet.size()];
  return encode(s);
}

// A region of l1 letters of x and l2 of y from offset kRegionOffset (the
// anchor of a left region lies l1 / l2 letters further), and its letters
// in table order (a left region's read backwards from the anchor).
constexpr int32_t kRegionOffset = 2;
struct TestRegion {
  BorderRegion r;
  std::vector<uint8_t> a;
  std::vector<uint8_t> b;
};
TestRegion test_region(BorderKind kind, const std::vector<uint8_t>& x, const std::vector<uint8_t>& y, int32_t l1,
                       int32_t l2) {
  const int32_t o = kRegionOffset;
  TestRegion t;
  t.r = kind == BorderKind::kLeft ? BorderRegion{x.data(), o + l1, l1, y.data(), o + l2, l2}
                                  : BorderRegion{x.data(), o, l1, y.data(), o, l2};
  for (int32_t i = 1; i <= l1; ++i) t.a.push_back(kind == BorderKind::kLeft ? x[o + l1 - i] : x[o + i - 1]);
  for (int32_t j = 1; j <= l2; ++j) t.b.push_back(kind == BorderKind::kLeft ? y[o + l2 - j] : y[o + j - 1]);
  return t;
}

TEST(BorderCrossCheck, BandedScoresMatchAFullDynamicProgramme) {
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 600; ++trial) {
    const int32_t delta = std::vector<int32_t>{0, 1, 2, 4, 30}[rng() % 5];
    const vorn::RunConfig cfg = default_scores(delta);
    const int32_t w = delta + 1;
    const int kind_index = trial % 3;
    const BorderKind kind = kind_index == 0 ? BorderKind::kMiddle : kind_index == 1 ? BorderKind::kRight
                                                                                    : BorderKind::kLeft;
    int32_t l1 = static_cast<int32_t>(rng() % 11);
    int32_t l2 = static_cast<int32_t>(rng() % 11);
    if (kind != BorderKind::kMiddle) {
      // Side regions are non-empty on both sequences and end within the band.
      l1 = std::max(l1, 1);
      l2 = std::max(l2, 1);
      if (std::abs(l1 - l2) > w) l2 = l1 + (l2 > l1 ? w : -w);
      if (l2 < 1) l2 = 1;
    }
    if (l1 == 0 && l2 == 0) l1 = 1;
    const auto x = random_letters(rng, l1 + 4);
    const auto y = random_letters(rng, l2 + 4);
    const int32_t o1 = kRegionOffset, o2 = kRegionOffset;
    const TestRegion region = test_region(kind, x, y, l1, l2);
    const BorderRegion& r = region.r;
    const std::vector<uint8_t>& a = region.a;
    const std::vector<uint8_t>& b = region.b;
    const int32_t far = std::abs(l1 - l2);
    const int32_t hi = kind == BorderKind::kMiddle ? far + w : w;

    BorderTables t;
    t.fill(vorn::border_costs(cfg), kind, r);
    const int64_t expected = full_affine(cfg, a, b, -w, hi);
    ASSERT_EQ(t.corner_score(), expected) << "trial " << trial;

    CollectAction action;
    testing::internal::CaptureStderr();
    vorn::trace_border_region(t, kind, r, kTestTexts, action);
    ASSERT_EQ(testing::internal::GetCapturedStderr(), "") << "trial " << trial;
    // The path is complete and in sequence order.
    int32_t p = kind == BorderKind::kLeft ? o1 : o1;
    int32_t q = o2;
    for (const Column& c : action.columns) {
      ASSERT_EQ(c.p, p);
      ASSERT_EQ(c.q, q);
      if (c.code <= 2) {
        ++p;
        ++q;
      } else if (c.code == 3 || c.code == 5) {
        ++p;
      } else {
        ++q;
      }
    }
    ASSERT_EQ(p, o1 + l1) << "trial " << trial;
    ASSERT_EQ(q, o2 + l2) << "trial " << trial;

    // Codes: an opening marks the gap run's end next to the previous pair
    // (its first column left to right; its last column for a left region),
    // code 2 a pair next to a gap run.
    std::vector<Column> order = action.columns;
    if (kind == BorderKind::kLeft) std::reverse(order.begin(), order.end());
    for (size_t k = 0; k < order.size(); ++k) {
      const bool gap = order[k].code >= 3;
      const bool prev_gap = k > 0 && order[k - 1].code >= 3;
      if (gap) {
        const bool open = order[k].code == 3 || order[k].code == 4;
        ASSERT_EQ(open, !prev_gap) << "trial " << trial << " column " << k;
      } else if (kind != BorderKind::kLeft) {
        ASSERT_EQ(order[k].code == 2, prev_gap) << "trial " << trial << " column " << k;
      }
    }
    if (kind == BorderKind::kLeft) {
      // Read from the anchor, the walk is an alignment inside the band: it
      // cannot beat the optimum.
      std::vector<Column> from_anchor = order;
      EXPECT_LE(path_score(cfg, from_anchor, x, y), expected) << "trial " << trial;
    } else {
      EXPECT_EQ(path_score(cfg, action.columns, x, y), expected) << "trial " << trial;
    }
  }
}

// The fill's rows are specialised by letter step and by which region is the
// longer, and the two sides of a row's gap scan run in one loop: regions up
// to 60 letters under cheap and free gaps (long gap runs on both sides of
// the anchor, many ties) must still give the full programme's score, and
// the walk a path of that score.
TEST(BorderCrossCheck, CheapGapsAndLongRegions) {
  struct Costs {
    int32_t open;
    int32_t extend;
    int32_t max_length;
  };
  const std::vector<Costs> costs = {
      {-16, -4, 60},  // the defaults
      {-3, -1, 60},   // gap runs cheaper than a mismatch
      {-1, -1, 40},   // open = extend
      {-6, -2, 30},
      {0, 0, 20},     // free gaps: ties everywhere
  };
  std::mt19937 rng(31337);
  for (const Costs& c : costs) {
    for (int trial = 0; trial < 200; ++trial) {
      const int32_t delta = std::vector<int32_t>{0, 1, 3, 6, 12}[rng() % 5];
      vorn::RunConfig cfg = default_scores(delta);
      cfg.opt.gap_open = c.open;
      cfg.opt.gap_extend = c.extend;
      const int32_t w = delta + 1;
      const BorderKind kind = trial % 3 == 0 ? BorderKind::kMiddle : trial % 3 == 1 ? BorderKind::kRight
                                                                                    : BorderKind::kLeft;
      int32_t l1 = 1 + static_cast<int32_t>(rng() % c.max_length);
      int32_t l2 = 1 + static_cast<int32_t>(rng() % c.max_length);
      if (kind != BorderKind::kMiddle && std::abs(l1 - l2) > w) l2 = std::max(1, l1 + (l2 > l1 ? w : -w));
      // The second region: the first with substitutions and indels, or unrelated.
      const auto x = random_letters(rng, l1 + 4);
      std::vector<uint8_t> y = random_letters(rng, l2 + 4);
      if (trial % 2 == 0) {
        for (int32_t j = 0; j < l2 + 4; ++j) {
          const int32_t i = std::min<int32_t>(j + static_cast<int32_t>(rng() % 3) - 1, l1 + 3);
          if (rng() % 4 != 0) y[j] = x[std::max(i, 0)];
        }
      }
      const TestRegion region = test_region(kind, x, y, l1, l2);
      const BorderRegion& r = region.r;
      const std::vector<uint8_t>& a = region.a;
      const std::vector<uint8_t>& b = region.b;
      const int32_t far = std::abs(l1 - l2);
      const int32_t hi = kind == BorderKind::kMiddle ? far + w : std::max(w, far);

      BorderTables t;
      t.fill(vorn::border_costs(cfg), kind, r);
      const int64_t expected = full_affine(cfg, a, b, -w, hi);
      ASSERT_EQ(t.corner_score(), expected) << "costs " << c.open << "/" << c.extend << " trial " << trial;
      CollectAction action;
      testing::internal::CaptureStderr();
      vorn::trace_border_region(t, kind, r, kTestTexts, action);
      ASSERT_EQ(testing::internal::GetCapturedStderr(), "") << "trial " << trial;
      if (kind != BorderKind::kLeft) {
        EXPECT_EQ(path_score(cfg, action.columns, x, y), expected)
            << "costs " << c.open << "/" << c.extend << " trial " << trial;
      }
    }
  }
}

// The tables keep their storage from one region to the next and do not
// clear it: a region must read only cells it wrote itself. One table is
// first filled with a large region under huge match scores, so that every
// stale cell would win a maximum, and then refilled with random regions of
// every kind and shape (self comparisons included); its corner and its walk
// must be those of a fresh table each time.
TEST(BorderCrossCheck, ReusedTablesGiveTheResultsOfFreshOnes) {
  std::mt19937 rng(777);
  vorn::RunConfig cfg = default_scores(4);
  for (auto& row : cfg.tab.score.matrix)
    for (int32_t& cell : row) cell = 1000000;
  const auto big = random_letters(rng, 400);
  BorderTables reused;
  reused.fill(vorn::border_costs(cfg), BorderKind::kMiddle, BorderRegion{big.data(), 0, 200, big.data() + 200, 0, 150});
  for (int trial = 0; trial < 400; ++trial) {
    const int32_t delta = std::vector<int32_t>{0, 1, 3, 6, 20}[rng() % 5];
    cfg = default_scores(delta);
    const BorderKind kind = trial % 3 == 0 ? BorderKind::kMiddle : trial % 3 == 1 ? BorderKind::kRight
                                                                                  : BorderKind::kLeft;
    const int32_t l1 = 1 + static_cast<int32_t>(rng() % 40);
    const int32_t l2 = 1 + static_cast<int32_t>(rng() % 40);
    const auto x = random_letters(rng, 100);
    const auto y = random_letters(rng, 100);
    // Every fourth region compares one buffer with itself, a few letters apart.
    const bool self = trial % 4 == 3;
    const uint8_t* second = self ? x.data() : y.data();
    const int32_t o1 = 45;
    const int32_t o2 = self ? o1 + static_cast<int32_t>(rng() % 9) - 4 : 45;
    const BorderRegion r{x.data(), o1, l1, second, o2, l2};
    BorderTables fresh;
    fresh.fill(vorn::border_costs(cfg), kind, r);
    reused.fill(vorn::border_costs(cfg), kind, r);
    ASSERT_EQ(reused.corner_score(), fresh.corner_score()) << "trial " << trial;
    CollectAction a, b;
    testing::internal::CaptureStderr();
    vorn::trace_border_region(fresh, kind, r, kTestTexts, a);
    vorn::trace_border_region(reused, kind, r, kTestTexts, b);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_EQ(a.columns.size(), b.columns.size()) << "trial " << trial;
    for (size_t k = 0; k < a.columns.size(); ++k) {
      ASSERT_EQ(a.columns[k].code, b.columns[k].code) << "trial " << trial << " column " << k;
      ASSERT_EQ(a.columns[k].p, b.columns[k].p) << "trial " << trial << " column " << k;
      ASSERT_EQ(a.columns[k].q, b.columns[k].q) << "trial " << trial << " column " << k;
    }
    if (kind == BorderKind::kMiddle && !self) {
      EXPECT_EQ(warnings, "") << "trial " << trial;
    }
  }
}

TEST(BorderCrossCheck, NarrowBandCostsScore) {
  // One extra letter on each side of a long identical run: with the band
  // wide enough the two gaps are used, with w = 1 they must be.
  vorn::RunConfig cfg = default_scores(0);
  const auto a = encode("TTTTGATTACAGCCTAGG");
  const auto b = encode("GATTACAGCCTAGGCCCC");
  const BorderRegion r{a.data(), 0, 18, b.data(), 0, 18};
  BorderTables narrow;
  narrow.fill(vorn::border_costs(cfg), BorderKind::kMiddle, r);
  cfg = default_scores(10);
  BorderTables wide;
  wide.fill(vorn::border_costs(cfg), BorderKind::kMiddle, r);
  EXPECT_EQ(wide.corner_score(), full_affine(cfg, std::vector<uint8_t>(a.begin(), a.end()),
                                             std::vector<uint8_t>(b.begin(), b.end()), -11, 11));
  cfg = default_scores(0);
  EXPECT_EQ(narrow.corner_score(), full_affine(cfg, std::vector<uint8_t>(a.begin(), a.end()),
                                               std::vector<uint8_t>(b.begin(), b.end()), -1, 1));
  EXPECT_LT(narrow.corner_score(), wide.corner_score());
}

// Border tables past the 32-bit range: the largest substitution score over
// 3000 matching letters (3e9) and a gap run whose cost passes -2^31. The
// corner must hold the true score and the walk must still find its path.
TEST(BorderCrossCheck, ScoresBeyondThirtyTwoBits) {
  vorn::RunConfig cfg = default_scores();
  for (auto& row : cfg.tab.score.matrix)
    for (int32_t& cell : row) cell = cell > 0 ? 1000000 : -1000000;
  cfg.opt.gap_open = -100000;
  cfg.opt.gap_extend = -100000;
  const auto x = encode(vorn_test::random_letters(3000, 8));
  const std::vector<uint8_t> copy(x);
  const BorderRegion region{x.data(), 0, 3000, copy.data(), 0, 3000};
  BorderTables t;
  t.fill(vorn::border_costs(cfg), BorderKind::kMiddle, region);
  EXPECT_EQ(t.corner_score(), int64_t{3000} * 1000000);
  CollectAction action;
  testing::internal::CaptureStderr();
  vorn::trace_border_region(t, BorderKind::kMiddle, region, kTestTexts, action);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(action.columns.size(), 3000u);

  // 25000 letters against none: one gap run of open + 24999 ext.
  const auto y = encode(vorn_test::random_letters(25000, 9));
  const BorderRegion gap{y.data(), 0, 25000, copy.data(), 0, 0};
  BorderTables g;
  g.fill(vorn::border_costs(cfg), BorderKind::kMiddle, gap);
  EXPECT_EQ(g.corner_score(), -100000 - int64_t{24999} * 100000);
}

}  // namespace
