// Karlin-Altschul lambda and K, and the score / E-value / bit-score
// conversions. Expected values are recomputed here from their definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "stats/karlin.h"
#include "stats/scoring.h"
#include "test_support.h"

namespace {

class Karlin : public testing::Test {
 protected:
  vorn::Settings s;
  vorn::ScoreTables t;

  void set_frequencies(const double q[4], const double f[4]) {
    for (int b = 0; b < 4; ++b) {
      t.base_freq[0][b] = q[b];
      t.base_freq[1][b] = f[b];
    }
    vorn::compute_pair_probabilities(t);
  }
  void build_from_costs() { vorn::build_score_matrix(s, t); }
  void build_from_values(const int32_t (&v)[16]) {
    std::copy(v, v + 16, s.matrix_values);
    s.full_matrix = 1;
    vorn::build_score_matrix(s, t);
  }
};
using KarlinDeathTest = Karlin;

constexpr double kEven[4] = {0.25, 0.25, 0.25, 0.25};
constexpr double kGcRich[4] = {0.15, 0.35, 0.35, 0.15};
constexpr double kAtRichTarget[4] = {0.4, 0.1, 0.1, 0.4};

double f_of(const vorn::ScoreTables& t, double x) {
  double f = 0.0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) f += t.pair_prob[i][j] * std::exp(x * t.matrix[i][j]);
  }
  return f;
}

// K from its series, with the distribution of score sums kept as a map from
// sum to probability and built by adding one score at a time.
double reference_K(const vorn::ScoreTables& tab, double lambda) {
  std::map<int, double> step;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) step[tab.matrix[i][j]] += tab.pair_prob[i][j];
  }
  std::map<int, double> dist = {{0, 1.0}};
  double sigma = 0.0;
  for (int k = 1; k <= 19; ++k) {
    std::map<int, double> next;
    for (const auto& [s, p] : dist) {
      for (const auto& [t, q] : step) next[s + t] += p * q;
    }
    dist.swap(next);
    double term = 0.0;
    for (auto it = dist.rbegin(); it != dist.rend(); ++it) {
      term += it->first < 0 ? it->second * std::exp(lambda * it->first) : it->second;
    }
    sigma += term / k;
  }
  double h_over_lambda = 0.0;
  for (const auto& [s, p] : step) h_over_lambda += p * s * std::exp(lambda * s);
  return std::exp(-2.0 * sigma) / ((1.0 - std::exp(-lambda)) * h_over_lambda);
}

TEST_F(Karlin, LambdaIsThePositiveRootAndKMatchesTheSeries) {
  struct Case {
    const char* what;
    const double* query;
    const double* target;
  };
  const std::vector<Case> cases = {
      {"equal frequencies, expected score -1.5", kEven, kEven},
      {"GC-rich against GC-rich", kGcRich, kGcRich},
      {"GC-rich against AT-rich", kGcRich, kAtRichTarget},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    build_from_costs();
    set_frequencies(tc.query, tc.target);
    const double lambda = vorn::compute_lambda(t);
    ASSERT_GT(lambda, 0.0);
    EXPECT_NEAR(f_of(t, lambda), 1.0, 1e-8);
    // The root is bracketed tightly: f is below 1 just under it, above just over.
    EXPECT_LT(f_of(t, lambda - 1e-6), 1.0);
    EXPECT_GT(f_of(t, lambda + 1e-6), 1.0);
    const double K = vorn::computeK(t, lambda);
    EXPECT_NEAR(K, reference_K(t, lambda), 1e-12 * K);
    EXPECT_GT(K, 0.0);
    EXPECT_LT(K, 1.0);
  }
}

TEST_F(Karlin, EqualFrequencyLambdaSolvesTheDefaultScoreEquation) {
  // (4 e^(5l) + 4 e^(-3l) + 8 e^(-4l)) / 16 = 1, solved here by Newton's method.
  build_from_costs();
  set_frequencies(kEven, kEven);
  double l = 1.0;
  for (int it = 0; it < 100; ++it) {
    const double g = (4 * std::exp(5 * l) + 4 * std::exp(-3 * l) + 8 * std::exp(-4 * l)) / 16 - 1;
    const double dg = (20 * std::exp(5 * l) - 12 * std::exp(-3 * l) - 32 * std::exp(-4 * l)) / 16;
    l -= g / dg;
  }
  EXPECT_NEAR(vorn::compute_lambda(t), l, 2e-9);
}

TEST_F(Karlin, RunParametersAreTheGivenOnesOrComputed) {
  build_from_costs();
  set_frequencies(kGcRich, kAtRichTarget);
  vorn::set_karlin_parameters(s, t);  // no -L: computed
  EXPECT_EQ(t.lambda, vorn::compute_lambda(t));
  EXPECT_EQ(t.K, vorn::computeK(t, t.lambda));
  EXPECT_EQ(s.lambda, -1.0);  // the settings keep what -L gave

  s.lambda = 0.5;  // -L 0.5,0.01
  s.K = 0.01;
  vorn::set_karlin_parameters(s, t);
  EXPECT_EQ(t.lambda, 0.5);
  EXPECT_EQ(t.K, 0.01);
}

TEST_F(KarlinDeathTest, LambdaFailsWithoutANegativeExpectedScoreOrAPositiveScore) {
  // Match 1, every mismatch 0: expected score 0.25.
  s.match = 1;
  s.transversion = s.transition = s.other = 0;
  build_from_costs();
  set_frequencies(kEven, kEven);
  const char* message =
      "^\\* Error : \"Lambda value cannot be computed\\\\n\" \" Most common reason is a strong AT/GC sequence "
      "bias \\.\\.\\.\\\\n\" \" Please fix it with the -L option, or change the scoring system with the -C "
      "parameter\\\\n\" \" Example : -C 5,-4\\\\n\" \n$";
  EXPECT_EXIT(vorn_test::exit_as_top([&] { vorn::compute_lambda(t); }), testing::ExitedWithCode(1), message);

  // Only A-A scores positively, and the target has no A: f stays below 1 for
  // every x, which must end with the same message instead of looping.
  const int32_t only_aa[16] = {5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  build_from_values(only_aa);
  const double no_a[4] = {0.0, 1.0 / 3, 1.0 / 3, 1.0 / 3};
  set_frequencies(kEven, no_a);
  EXPECT_EXIT(vorn_test::exit_as_top([&] { vorn::compute_lambda(t); }), testing::ExitedWithCode(1), message);

  // No positive entry at all.
  const int32_t all_negative[16] = {-1, -2, -2, -2, -2, -1, -2, -2, -2, -2, -1, -2, -2, -2, -2, -1};
  build_from_values(all_negative);
  set_frequencies(kEven, kEven);
  EXPECT_EXIT(vorn_test::exit_as_top([&] { vorn::compute_lambda(t); }), testing::ExitedWithCode(1), message);
}

TEST_F(KarlinDeathTest, KRejectsAScoreRangeBeyondTheArrayLimit) {
  set_frequencies(kEven, kEven);
  // Largest and smallest score differ by 209714: (209714 + 1) x 20 + 1 =
  // 4194301 entries, accepted.
  const int32_t accepted[16] = {104857, -104857, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  build_from_values(accepted);
  const double K = vorn::computeK(t, 1e-7);
  EXPECT_TRUE(std::isfinite(K));
  EXPECT_NEAR(K, reference_K(t, 1e-7), 1e-9 * std::fabs(K));

  // A difference of 209715 needs 4194321 entries: rejected.
  const int32_t rejected[16] = {104857, -104858, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  build_from_values(rejected);
  EXPECT_EXIT(vorn_test::exit_as_top([&] { vorn::computeK(t, 1e-7); }), testing::ExitedWithCode(1),
              "^\\* Error : \"compute K is not possible, because the scores given \\(-C parameter\\) are too "
              "large\\\\n\" \n$");
}

TEST(ScoreConversions, ThresholdIsTheLargestScoreWhoseEvalueReachesE) {
  struct Case {
    double K, lambda, m, n, E;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {0.1, 0.5, 1000, 1000, 10, 18},     // floor((ln 1e5 - ln 10) / 0.5) = floor(18.42)
      {0.2, 1.0, 100, 100, 1, 7},         // floor(ln 2000) = floor(7.60)
      {0.1, 0.5, 1000, 1000, 1e10, -24},  // floor((ln 1e5 - ln 1e10) / 0.5) = floor(-23.03)
      // m x n = 1e10 does not fit 32 bits: it is formed in floating point.
      {0.1, 0.2, 100000, 100000, 1, 103},  // floor(ln 1e9 / 0.2) = floor(103.6)
  };
  for (const auto& tc : cases) {
    const int32_t t = vorn::score_threshold(tc.K, tc.lambda, tc.m, tc.n, tc.E);
    EXPECT_EQ(t, tc.expected);
    // At the threshold the E-value is still at least E, one point above it is below.
    EXPECT_GE(vorn::evalue(tc.K, tc.lambda, tc.m, tc.n, t), tc.E * (1 - 1e-12));
    EXPECT_LT(vorn::evalue(tc.K, tc.lambda, tc.m, tc.n, t + 1), tc.E);
  }
  // Extreme given parameters stay inside the int range instead of wrapping.
  EXPECT_EQ(vorn::score_threshold(1e9, 1e-9, 1e9, 1e9, 1e-100), INT32_MAX);
  EXPECT_EQ(vorn::score_threshold(1e-9, 1e-9, 1, 1, 1e10), INT32_MIN);
}

TEST(ScoreConversions, EvalueAndBitScore) {
  const double ln2 = std::log(2.0);
  // K m n e^(-lambda S) = 0.5 x 16 / 8.
  EXPECT_DOUBLE_EQ(vorn::evalue(0.5, ln2, 4, 4, 3), 1.0);
  EXPECT_DOUBLE_EQ(vorn::evalue(0.1, 0.5, 1000, 1000, 0), 1e5);
  // (lambda S - ln K) / ln 2 = (3 ln 2 + 2 ln 2) / ln 2.
  EXPECT_DOUBLE_EQ(vorn::bit_score(0.25, ln2, 3), 5.0);
  EXPECT_DOUBLE_EQ(vorn::bit_score(1.0, ln2, -4), -4.0);
}

}  // namespace
