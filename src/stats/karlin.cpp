// Karlin-Altschul lambda and K of the A C G T block of a score matrix under
// its pair probabilities, and the score / E-value / bit-score conversions.
#include "stats/karlin.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/common.h"

namespace vorn {

namespace {

constexpr const char* kLambdaMessage =
    "* Error : \"Lambda value cannot be computed\\n\" \" Most common reason is a strong AT/GC sequence bias "
    "...\\n\" \" Please fix it with the -L option, or change the scoring system with the -C parameter\\n\" \" "
    "Example : -C 5,-4\\n\"";

// Number of score sums of k = 1 .. kTerms scores held by the K arrays
// (one more than the number of series terms).
constexpr int64_t kSumSlots = 20;
constexpr int32_t kTerms = 19;
constexpr int64_t kMaxKArray = 4194304;

// f(x) = sum p_ij e^(x s_ij) over the pairs of positive probability.
double lambda_function(const ScoreTables& t, double x) {
  double f = 0.0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double p = t.pair_prob[i][j];
      if (p > 0.0) f += p * std::exp(x * t.matrix[i][j]);
    }
  }
  return f;
}

}  // namespace

double compute_lambda(const ScoreTables& t) {
  double expected = 0.0;
  bool positive_pair = false;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double p = t.pair_prob[i][j];
      expected += p * t.matrix[i][j];
      if (p > 0.0 && t.matrix[i][j] > 0) positive_pair = true;
    }
  }
  // Without a negative expected score there is no positive root; without a
  // positive score of positive probability f stays below 1 for ever.
  if (expected >= 0.0 || !positive_pair) fatal_error(kLambdaMessage);

  double lower = 0.0;
  double upper = 1.0;
  while (lambda_function(t, upper) < 1.0) {
    lower = upper;
    upper = 2.0 * upper;
    // With a positive score s of probability p > 0, f(x) >= p e^(x s) passes
    // 1 long before x reaches 1e6 (e^(x s) overflows at x s > 710).
    if (upper > 1e6) fatal_error(kLambdaMessage);
  }
  double mid = 0.5 * (lower + upper);
  while (upper - lower > 1e-9) {
    mid = (lower + upper) * 0.5;
    if (lambda_function(t, mid) > 1.0) {
      upper = mid;
    } else {
      lower = mid;
    }
  }
  return mid;
}

double computeK(const ScoreTables& t, double lambda) {
  int32_t smax = 0;
  int32_t smin = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (t.matrix[i][j] > smax) smax = t.matrix[i][j];
      if (t.matrix[i][j] < smin) smin = t.matrix[i][j];
    }
  }
  const int64_t range = static_cast<int64_t>(smax) - smin;
  const int64_t length = (range + 1) * kSumSlots + 1;
  if (length > kMaxKArray) {
    fatal_error(
        "* Error : \"compute K is not possible, because the scores given (-C parameter) are too large\\n\"");
  }
  const int64_t zero = -static_cast<int64_t>(smin) * kSumSlots;  // index of sum 0

  std::vector<double> pr;
  std::vector<double> pr_new;
  guarded_assign(pr, static_cast<size_t>(length), 0.0, "pr", "computeK()");
  guarded_assign(pr_new, static_cast<size_t>(length), 0.0, "pr_new", "computeK()");
  pr[static_cast<size_t>(zero)] = 1.0;

  // Pairs of positive probability; the others add nothing to any sum.
  int32_t score[16];
  double prob[16];
  int npairs = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (t.pair_prob[i][j] > 0.0) {
        score[npairs] = t.matrix[i][j];
        prob[npairs] = t.pair_prob[i][j];
        ++npairs;
      }
    }
  }

  double sigma = 0.0;
  // The sums of k - 1 scores lie in [lo, hi] (indices).
  int64_t lo = zero;
  int64_t hi = zero;
  for (int32_t k = 1; k <= kTerms; ++k) {
    for (int64_t t = lo; t <= hi; ++t) {
      const double old = pr[static_cast<size_t>(t)];
      if (old == 0.0) continue;
      for (int q = 0; q < npairs; ++q) pr_new[static_cast<size_t>(t + score[q])] += old * prob[q];
    }
    for (int64_t t = lo; t <= hi; ++t) pr[static_cast<size_t>(t)] = 0.0;
    pr.swap(pr_new);
    lo += smin;
    hi += smax;

    double negative = 0.0;
    double positive = 0.0;
    for (int64_t t = lo; t <= hi; ++t) {
      const double pk = pr[static_cast<size_t>(t)];
      const int64_t sum = t - zero;
      if (sum < 0) {
        const double e = std::exp(lambda * static_cast<double>(sum));
        if (e > 1e17) fatal_error("* Error : \"compute K,  exponent is too large\\n\"");
        negative += pk * e;
      } else {
        positive += pk;
      }
    }
    sigma += (negative + positive) / k;
  }

  double weighted = 0.0;  // sum p s e^(lambda s) = H / lambda
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const double s = t.matrix[i][j];
      weighted += t.pair_prob[i][j] * s * std::exp(lambda * s);
    }
  }
  return std::exp(-2.0 * sigma) / ((1.0 - std::exp(-lambda)) * weighted);
}

void set_karlin_parameters(const Settings& s, ScoreTables& t) {
  if (s.lambda < 0 && s.K < 0) {
    t.lambda = compute_lambda(t);
    t.K = computeK(t, t.lambda);
  } else {
    t.lambda = s.lambda;
    t.K = s.K;
  }
}

int32_t score_threshold(double K, double lambda, double m, double n, double E) {
  const double mn = m * n;
  const double t = std::floor((std::log(K * mn) - std::log(E)) / lambda);
  // Held inside the int range: given -L values can push the quotient far
  // beyond any reachable score.
  if (!(t < static_cast<double>(std::numeric_limits<int32_t>::max()))) return std::numeric_limits<int32_t>::max();
  if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(t);
}

double evalue(double K, double lambda, double m, double n, int64_t score) {
  return K * m * n * std::exp(-lambda * score);
}

double bit_score(double K, double lambda, int64_t score) {
  return (lambda * score - std::log(K)) / std::log(2.0);
}

}  // namespace vorn
