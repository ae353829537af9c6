// Score matrix builders, background tables and the composition correction,
// each on a Settings and ScoreTables value of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sequence/letters.h"
#include "stats/scoring.h"

namespace {

int code(char letter) { return std::string(vorn::kLetterTable).find(letter); }

struct Cell {
  char query;
  char target;
  int expected;
  const char* why;
};

class Scoring : public testing::Test {
 protected:
  vorn::Settings s;
  vorn::ScoreTables t;

  void build() { vorn::build_score_matrix(s, t); }
  int cell(char query, char target) const { return t.matrix[code(query)][code(target)]; }
  // As the option parser gives a new matrix: the one it replaces is folded
  // into the running maximum first.
  void give_costs(int32_t match, int32_t transversion, int32_t transition, int32_t other) {
    vorn::fold_replaced_matrix(s);
    s.match = match;
    s.transversion = transversion;
    s.transition = transition;
    s.other = other;
    s.full_matrix = 0;
  }
  void give_values(const int32_t (&v)[16]) {
    vorn::fold_replaced_matrix(s);
    std::copy(v, v + 16, s.matrix_values);
    s.full_matrix = 1;
  }
  void expect_cells(const std::vector<Cell>& cells) const;
};

void Scoring::expect_cells(const std::vector<Cell>& cells) const {
  for (const auto& c : cells) {
    EXPECT_EQ(cell(c.query, c.target), c.expected) << c.query << "-" << c.target << ": " << c.why;
  }
}

TEST_F(Scoring, DefaultCostMatrix) {
  build();
  expect_cells({
      {'A', 'A', 5, "match"},
      {'A', 'G', -3, "transition"},
      {'C', 'T', -3, "transition"},
      {'A', 'C', -4, "transversion"},
      {'A', 'N', -4, "other"},
      {'N', 'N', -4, "N against itself is other"},
      {'U', 'A', -4, "U as T"},
      {'U', 'U', 5, "U against U is the T-T match"},
      {'u', 'T', 5, "u as T"},
      {'a', 'A', 5, "case does not matter"},
      {'g', 'a', -3, "case does not matter"},
      {'R', 'G', -3, "R with a purine is a transition"},
      {'R', 'Y', -4, "R with Y is a transversion"},
      {'R', 'R', 5, "R with itself is a match"},
      {'Y', 'T', -3, "Y with a pyrimidine is a transition"},
      {'r', 'R', 5, "case does not matter for R either"},
      {'K', 'K', -4, "other ambiguity letters are other"},
  });
  EXPECT_EQ(t.max_abs_score, 5);
}

TEST_F(Scoring, CostMatrixUsesEachCostForItsClass) {
  s.match = 2;
  s.transversion = -7;
  s.transition = -1;
  s.other = -9;
  build();
  expect_cells({
      {'C', 'C', 2, "match"},
      {'T', 'C', -1, "transition"},
      {'G', 'T', -7, "transversion"},
      {'G', 'W', -9, "other"},
      {'U', 'C', -1, "U-C as T-C"},
      {'B', 'U', -9, "other against U"},
  });
  EXPECT_EQ(t.max_abs_score, 9);
}

TEST_F(Scoring, MaxAbsScoreIsNeverLowered) {
  give_costs(1, -1, -1, -1);  // replaces the default matrix (largest 5)
  build();
  EXPECT_EQ(cell('A', 'A'), 1);
  EXPECT_EQ(t.max_abs_score, 5);
  EXPECT_EQ(t.max_abs_cell, 1);  // the matrix as it stands
  // Without a replaced matrix the maximum is the matrix's own.
  s.replaced_max_abs_score = 0;
  build();
  EXPECT_EQ(t.max_abs_score, 1);
}

// Row-major A C G T matrix with distinct values, so that every lookup shows
// which entry it took.
constexpr int32_t kDistinct[16] = {
    4, -1, -2, -3,   // A row
    -4, 3, -1, -2,   // C row
    -3, -4, 2, -1,   // G row
    -2, -3, -4, 1,   // T row
};

TEST_F(Scoring, SixteenValueMatrixReadsRowsAsQueryLetters) {
  give_values(kDistinct);  // replaces the default matrix: maximum 5
  build();
  expect_cells({
      {'A', 'C', -1, "A row, C column"},
      {'C', 'A', -4, "not symmetric: C row, A column"},
      {'G', 'T', -1, "G row, T column"},
      {'T', 'T', 1, "T-T"},
      {'R', 'C', -1, "R is scored as A"},
      {'C', 'Y', 3, "Y is scored as C"},
      {'y', 'r', -4, "lower-case y and r as C and A"},
      {'g', 'G', 2, "case does not matter"},
      {'u', 'C', -3, "u scored as t"},
      {'G', 'U', -1, "U column as T column"},
      {'U', 'U', 1, "U-U as T-T"},
      {'A', 'N', -5, "ambiguous cells: minus the start-up maximum"},
      {'N', 'A', -5, "ambiguous cells: minus the start-up maximum"},
      {'k', 'a', -5, "lower-case ambiguous cells too"},
  });
  EXPECT_EQ(t.max_abs_score, 5);
}

TEST_F(Scoring, SixteenValueAmbiguousCellsTakeTheRunningMaximum) {
  // 7 is in the A row, met before the A-N cell: every ambiguous cell is -7.
  const int32_t a_row_seven[16] = {7, -1, -1, -1, -1, 5, -1, -1, -1, -1, 5, -1, -1, -1, -1, 5};
  give_values(a_row_seven);  // replaces the default matrix: maximum 5
  build();
  expect_cells({{'A', 'N', -7, "7 already met"}, {'a', 'n', -7, "7 already met"}, {'N', 'T', -7, "7 met"}});
  EXPECT_EQ(t.max_abs_score, 7);

  // A later matrix of small values keeps the 7 as the maximum.
  const int32_t small[16] = {2, -1, -1, -1, -1, 2, -1, -1, -1, -1, 2, -1, -1, -1, -1, 2};
  give_values(small);
  build();
  expect_cells({{'A', 'N', -7, "the maximum is never lowered"}, {'A', 'A', 2, "new value"}});

  // 9 only in the T row: the A row and the R, Y rows were written while the
  // maximum was still 7; the rows from T on see 9.
  s = vorn::Settings{};
  const int32_t t_row_nine[16] = {1, -1, -1, -1, -1, 1, -1, -1, -1, -1, 1, -1, -9, -1, -1, 1};
  give_values(t_row_nine);
  build();
  expect_cells({
      {'A', 'N', -5, "before the T row"},
      {'G', 'S', -5, "before the T row"},
      {'T', 'N', -9, "T row, after T-A"},
      {'U', 'N', -9, "U row copies T row"},
      {'R', 'N', -9, "the R row comes after the T row"},
      {'a', 'n', -9, "the lower-case rows come last"},
      {'T', 'A', -9, "the value itself"},
  });
  EXPECT_EQ(t.max_abs_score, 9);
}

TEST_F(Scoring, SixteenSmallValuesGiveMinusFiveForAmbiguousLetters) {
  const int32_t v[16] = {4, -3, -2, -1, -1, 4, -3, -2, -2, -1, 4, -3, -3, -2, -1, 4};
  give_values(v);
  build();
  for (int r = 0; r < 32; ++r) {
    for (int c = 0; c < 32; ++c) {
      const bool ambiguous = ((r & 15) > 5 && (r & 15) != vorn::kU) || ((c & 15) > 5 && (c & 15) != vorn::kU);
      if (ambiguous) {
        EXPECT_EQ(t.matrix[r][c], -5) << r << "," << c;
      }
    }
  }
}

void set_frequencies(const double q[4], const double f[4], vorn::ScoreTables& t) {
  for (int b = 0; b < 4; ++b) {
    t.base_freq[0][b] = q[b];
    t.base_freq[1][b] = f[b];
  }
  vorn::compute_pair_probabilities(t);
}

TEST_F(Scoring, CompositionCorrectionOfAGcRichPair) {
  build();
  const double gc_rich[4] = {0.1, 0.4, 0.4, 0.1};
  set_frequencies(gc_rich, gc_rich, t);
  EXPECT_TRUE(vorn::composition_correction(t));
  // q = |ln(p + 0.01)| / ln 16. A-A: p = 0.01, q = 1.411, 5q + 0.5 = 7.55.
  // G-G: p = 0.16, q = 0.639, 5q + 0.5 = 3.70. G-C: -4/0.639 - 0.5 = -6.76.
  // A-G: p = 0.04, q = 1.080, -3/1.080 - 0.5 = -3.28. A-T: -4/1.411 - 0.5 = -3.33.
  expect_cells({
      {'A', 'A', 7, "rare pair: raised"},
      {'T', 'T', 7, "rare pair: raised"},
      {'G', 'G', 3, "common pair: lowered"},
      {'C', 'C', 3, "common pair: lowered"},
      {'G', 'C', -6, "common mismatch: lowered"},
      {'A', 'G', -3, "transition"},
      {'A', 'T', -3, "rare transversion: raised"},
      {'a', 'A', 7, "lower-case blocks corrected too"},
      {'g', 'c', -6, "lower-case blocks corrected too"},
      {'U', 'U', 7, "U mirrors T"},
      {'u', 'a', -3, "u mirrors t"},
      {'G', 'u', -4, "u column mirrors t column: G-T p = 0.04, -4/1.080 - 0.5"},
      {'R', 'R', 5, "R is not corrected"},
      {'A', 'N', -4, "N is not corrected"},
  });
  EXPECT_EQ(t.max_abs_score, 5);  // the correction does not touch it
  EXPECT_EQ(t.max_abs_cell, 7);   // but the matrix's bound follows it
}

TEST_F(Scoring, CompositionCorrectionLeavesBalancedScoresAlone) {
  build();
  const double even[4] = {0.25, 0.25, 0.25, 0.25};
  set_frequencies(even, even, t);
  int32_t before[32][32];
  std::copy(&t.matrix[0][0], &t.matrix[0][0] + 32 * 32, &before[0][0]);
  EXPECT_FALSE(vorn::composition_correction(t));
  EXPECT_TRUE(std::equal(&before[0][0], &before[0][0] + 32 * 32, &t.matrix[0][0]));
}

TEST_F(Scoring, CompositionCorrectionKeepsAMismatchWhoseQIsZero) {
  build();
  for (auto& row : t.pair_prob) {
    for (double& p : row) p = 0.0;
  }
  t.pair_prob[0][1] = 0.99;  // p + 0.01 = 1: q = 0
  t.pair_prob[1][0] = 0.01;
  vorn::composition_correction(t);
  EXPECT_EQ(cell('A', 'C'), -4);
  EXPECT_EQ(cell('c', 'A'), -3);  // p = 0.01: -4/1.411 - 0.5 = -3.33
}

TEST_F(Scoring, BaseFrequenciesAndPairProbabilities) {
  const int64_t query[4] = {1, 2, 3, 4};
  const int64_t none[4] = {0, 0, 0, 0};  // a file of N only
  vorn::compute_base_frequencies(query, none, t);
  vorn::compute_pair_probabilities(t);
  const double expected_query[4] = {0.1, 0.2, 0.3, 0.4};
  for (int b = 0; b < 4; ++b) {
    EXPECT_DOUBLE_EQ(t.base_freq[0][b], expected_query[b]);
    EXPECT_DOUBLE_EQ(t.base_freq[1][b], 0.25);
    for (int f = 0; f < 4; ++f) EXPECT_DOUBLE_EQ(t.pair_prob[b][f], expected_query[b] * 0.25);
  }
  // Counts of a file above 2^31 letters are taken whole.
  const int64_t big[4] = {int64_t{3} << 30, int64_t{1} << 30, 0, 0};
  vorn::compute_base_frequencies(big, big, t);
  EXPECT_DOUBLE_EQ(t.base_freq[0][0], 0.75);
  EXPECT_DOUBLE_EQ(t.base_freq[1][1], 0.25);
}

TEST_F(Scoring, TripletPairProbabilities) {
  int64_t query[64] = {};
  int64_t target[64] = {};
  query[0] = 3;   // AAA
  query[63] = 1;  // TTT
  target[6] = 2;  // ACG
  target[27] = 2; // CGT
  vorn::computeWordMutationProbabilities(query, target, t);
  EXPECT_DOUBLE_EQ(t.triplet_prob[0][6], 3.0 * 2 / (4 * 4));
  EXPECT_DOUBLE_EQ(t.triplet_prob[63][27], 1.0 * 2 / (4 * 4));
  EXPECT_EQ(t.triplet_prob[6][0], 0.0);
  double sum = 0.0;
  for (auto& row : t.triplet_prob) {
    for (double p : row) sum += p;
  }
  EXPECT_DOUBLE_EQ(sum, 1.0);

  // A file without a complete trinucleotide: the table is all zeros.
  const int64_t empty[64] = {};
  vorn::computeWordMutationProbabilities(query, empty, t);
  for (auto& row : t.triplet_prob) {
    for (double p : row) ASSERT_EQ(p, 0.0);
  }
}

}  // namespace
