// rho (seed waiting time), the random walk behind delta, delta and the
// delta-shift table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "stats/window.h"
#include "test_support.h"

namespace {

class Window : public testing::Test {};
using WindowDeathTest = Window;

// P(T <= t) for the first run of w matches, by a direct dynamic program over
// the length of the current run of matches (independent of the ring buffer).
int32_t reference_rho(double p, int w, double alpha) {
  std::vector<double> run(static_cast<size_t>(w) + 1, 0.0);  // run[k]: current run k < w, not yet hit
  run[0] = 1.0;
  double done = w == 0 ? 1.0 : 0.0;
  int32_t t = 1;
  while (done < 1.0 - alpha) {
    std::vector<double> next(run.size(), 0.0);
    for (int k = 0; k < w; ++k) {
      next[0] += run[k] * (1 - p);
      if (k + 1 == w) {
        done += run[k] * p;
      } else {
        next[k + 1] += run[k] * p;
      }
    }
    run.swap(next);
    ++t;
  }
  // t - 1 positions read when the quantile is reached; rho counts t = 0 too.
  return t;
}

TEST_F(Window, RhoAndDeltaOfTheSettings) {
  struct Case {
    const char* what;
    double mutation, indel, alpha;
    int32_t weight_bits;
    int32_t rho, delta;
  };
  const std::vector<Case> cases = {
      {"defaults: 25 % mutations, 8 % indels, alpha 5 %, weight 18", 0.25, 0.08, 0.05, 18, 135, 6},
      {"10 % mutations", 0.10, 0.08, 0.05, 18, 36, 3},
      {"alpha 1 %", 0.25, 0.08, 0.01, 18, 204, 10},
      {"a single '@': w = 0, the first position is a hit", 0.25, 0.08, 0.05, 1, 1, 1},
      {"no indels: the walk never moves", 0.25, 0.0, 0.05, 18, 135, 0},
      {"no mutations: the first w positions hit", 0.0, 0.08, 0.05, 18, 10, 2},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const int32_t rho = vorn::waiting_time_distrib_2(1.0 - tc.mutation, tc.weight_bits / 2, tc.alpha);
    EXPECT_EQ(rho, tc.rho);
    EXPECT_EQ(rho, reference_rho(1.0 - tc.mutation, tc.weight_bits / 2, tc.alpha));
    EXPECT_EQ(vorn::compute_delta(tc.indel, rho, tc.alpha), tc.delta);

    // The window of a run with these rates and a first seed of this weight.
    vorn::ScoreTables rates;
    rates.mutation_rate = tc.mutation;
    rates.indel_rate = tc.indel;
    rates.alpha = tc.alpha;
    vorn::MotifTable motif;
    motif.count = 2;
    motif.weight[0] = tc.weight_bits;
    motif.weight[1] = 2;  // only the first seed counts
    const vorn::ChainWindow w = vorn::build_chain_window(rates, motif);
    EXPECT_EQ(w.rho, tc.rho);
    EXPECT_EQ(w.delta, tc.delta);
    EXPECT_EQ(w.span, tc.rho + tc.delta + 1);
    EXPECT_EQ(w.delta_shift, vorn::delta_shift_table(tc.delta));
    EXPECT_EQ(w.delta_shift.size(), 2 * static_cast<size_t>(tc.delta) + 1);
  }
  EXPECT_EQ(vorn::compute_delta(0.5, 0, 0.05), 0);  // rho 0: no drift
}

TEST_F(Window, RandomWalkIsTheTrinomialDistribution) {
  const double x = 0.3;
  for (int32_t n : {0, 1, 2, 5, 13, 64}) {
    SCOPED_TRACE(n);
    const std::vector<double> walk = vorn::randomwalk_probability_of_pos3(x, n);
    ASSERT_EQ(walk.size(), static_cast<size_t>(2 * n + 1));
    // P(D = d) = sum over u up-steps and v = u - d down-steps of
    // n! / (u! v! (n-u-v)!) (x/2)^(u+v) (1-x)^(n-u-v).
    double total = 0.0;
    for (int32_t d = -n; d <= n; ++d) {
      double expected = 0.0;
      for (int32_t u = std::max(0, d); u <= n; ++u) {
        const int32_t v = u - d;
        if (v < 0 || u + v > n) continue;
        const double log_coef = std::lgamma(n + 1.0) - std::lgamma(u + 1.0) - std::lgamma(v + 1.0) -
                                std::lgamma(n - u - v + 1.0);
        expected += std::exp(log_coef + (u + v) * std::log(x / 2) + (n - u - v) * std::log(1 - x));
      }
      EXPECT_NEAR(walk[static_cast<size_t>(n + d)], expected, 1e-12) << "d = " << d;
      total += walk[static_cast<size_t>(n + d)];
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
  }
}

TEST_F(Window, DeltaShiftTableAlternatesAroundZero) {
  const std::vector<int32_t> six = {0, -1, 1, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6};
  EXPECT_EQ(vorn::delta_shift_table(6), six);
  EXPECT_EQ(vorn::delta_shift_table(0), std::vector<int32_t>{0});  // no drift: the diagonal itself
  EXPECT_EQ(vorn::delta_shift_table(-3), std::vector<int32_t>{0});  // a negative drift counts as none
}

TEST_F(WindowDeathTest, RhoBeyondTheCapIsAnError) {
  // 70 % mutations with the default first seed (w = 9): p^9 = 2e-5, so a
  // seed hit is expected only every ~50000 positions.
  EXPECT_EXIT(vorn_test::exit_as_top([&] { vorn::waiting_time_distrib_2(0.3, 9, 0.05); }), testing::ExitedWithCode(1),
              "^\\* Error : \"the seed waiting distance rho exceeds [0-9]+ positions.*-m.*\" \n$");
  // 99 % mutations: p^9 is about 1e-18, total would creep up for ever.
  EXPECT_EXIT(vorn_test::exit_as_top([&] { vorn::waiting_time_distrib_2(0.01, 9, 0.05); }), testing::ExitedWithCode(1), "rho exceeds");
}

// P(D = d) after n steps from the trinomial formula, for the delta of a
// long walk.
double trinomial(double x, int32_t n, int32_t d) {
  double p = 0.0;
  for (int32_t v = 0; 2 * v + d <= n; ++v) {
    const int32_t u = v + d;
    if (u < 0) continue;
    const double log_coef =
        std::lgamma(n + 1.0) - std::lgamma(u + 1.0) - std::lgamma(v + 1.0) - std::lgamma(n - u - v + 1.0);
    p += std::exp(log_coef + (u + v) * std::log(x / 2) + (n - u - v) * std::log(1 - x));
  }
  return p;
}

TEST_F(Window, LongWaitsStillGiveExactRhoAndDelta) {
  // 50 % mutations, w = 9: a hit every ~1000 positions, rho in the thousands.
  const int32_t rho = vorn::waiting_time_distrib_2(0.5, 9, 0.05);
  EXPECT_EQ(rho, reference_rho(0.5, 9, 0.05));
  EXPECT_GT(rho, 2000);
  double g = trinomial(0.08, rho, 0);
  int32_t f = 0;
  while (g < 0.95) {
    ++f;
    g += trinomial(0.08, rho, -f) + trinomial(0.08, rho, f);
  }
  EXPECT_EQ(vorn::compute_delta(0.08, rho, 0.05), f);
}

}  // namespace
