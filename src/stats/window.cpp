// rho: the waiting time, in alignment positions, until the first run of w
// consecutive matches (a seed hit) is complete, taken at quantile 1 - alpha.
// delta: the diagonal drift of a +-1/0 random walk of rho steps at the same
// quantile. The delta-shift table lists the diagonal offsets 0, -1, 1, ...
#include "stats/window.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/common.h"

namespace vorn {

namespace {

// Largest accepted rho. The walk behind delta costs O(rho^2 log rho) time,
// and a rho beyond this would only come from settings under which seeds
// practically never hit (a high mutation rate with a heavy first seed).
constexpr int32_t kMaxRho = 8192;

double integer_power(double base, int32_t exponent) {
  double result = 1.0;
  while (exponent > 0) {
    if (exponent & 1) result *= base;
    base *= base;
    exponent >>= 1;
  }
  return result;
}

// out = (a * b) truncated to its first `cap` coefficients; `la`, `lb` are
// the numbers of coefficients of a and b. Returns the number in out.
size_t truncated_product(const std::vector<double>& a, size_t la, const std::vector<double>& b, size_t lb,
                         std::vector<double>& out, size_t cap) {
  const size_t lo = std::min(la + lb - 1, cap);
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lo), 0.0);
  for (size_t i = 0; i < la && i < lo; ++i) {
    const double ai = a[i];
    const size_t jend = std::min(lb, lo - i);
    double* o = out.data() + i;
    for (size_t j = 0; j < jend; ++j) o[j] += ai * b[j];
  }
  return lo;
}

}  // namespace

int32_t waiting_time_distrib_2(double p, int32_t w, double alpha) {
  const double c = integer_power(p, w);
  const double e = (1.0 - p) * c;
  const double limit = 1.0 - alpha;

  std::vector<double> last_k_prob;
  guarded_assign(last_k_prob, static_cast<size_t>(w) + 1, 0.0, "last_k_prob", "waiting_time_distrib_2()");
  const int64_t ring = static_cast<int64_t>(w) + 1;
  double left = 0.0;  // F(t - w - 1): the probabilities that left the ring
  double total = 0.0;
  int64_t t = 0;
  while (total < limit) {
    if (t >= kMaxRho) {
      const std::string text = "* Error : \"the seed waiting distance rho exceeds " + std::to_string(kMaxRho) +
                               " positions with these settings : lower the mutation rate (-m), raise alpha (-a)"
                               " or choose a first seed of smaller weight (-p)\"";
      fatal_error(text.c_str());
    }
    double& slot = last_k_prob[static_cast<size_t>(t % ring)];
    double prob;
    if (t < w) {
      prob = 0.0;
    } else if (t == w) {
      prob = c;
    } else {
      left += slot;  // P(T = t - w - 1), about to be overwritten
      prob = e * (1.0 - left);
    }
    slot = prob;
    total += prob;
    ++t;
  }
  return static_cast<int32_t>(t);
}

std::vector<double> randomwalk_probability_of_pos3(double x, int32_t n) {
  const size_t cap = 2 * static_cast<size_t>(n > 0 ? n : 0) + 1;
  std::vector<double> u;  // the step polynomial raised to 1, 2, 4, ...
  std::vector<double> f;  // the result so far
  std::vector<double> t;  // scratch
  guarded_assign(u, cap < 3 ? 3 : cap, 0.0, "u", "randomwalk_probability_of_pos3()");
  guarded_assign(f, cap, 0.0, "f", "randomwalk_probability_of_pos3()");
  guarded_assign(t, cap < 3 ? 3 : cap, 0.0, "t", "randomwalk_probability_of_pos3()");

  u[0] = x / 2;
  u[1] = 1.0 - x;
  u[2] = x / 2;
  size_t lu = 3;
  f[0] = 1.0;
  size_t lf = 1;
  for (uint32_t rest = static_cast<uint32_t>(n > 0 ? n : 0); rest > 0;) {
    if (rest & 1u) {
      lf = truncated_product(f, lf, u, lu, t, cap);
      f.swap(t);
    }
    rest >>= 1;
    if (rest > 0) {
      lu = truncated_product(u, lu, u, lu, t, cap);
      u.swap(t);
    }
  }
  f.resize(cap);
  return f;
}

int32_t compute_delta(double x, int32_t rho, double alpha) {
  if (rho <= 0) return 0;
  const std::vector<double> walk = randomwalk_probability_of_pos3(x, rho);
  const double limit = 1.0 - alpha;
  const size_t zero = static_cast<size_t>(rho);
  if (walk[zero] >= limit) return 0;
  int32_t f = 1;
  double g = walk[zero - 1] + walk[zero] + walk[zero + 1];
  while (g < limit && f < rho) {
    ++f;
    g += walk[zero - static_cast<size_t>(f)] + walk[zero + static_cast<size_t>(f)];
  }
  return f;
}

std::vector<int32_t> delta_shift_table(int32_t delta) {
  if (delta < 0) delta = 0;
  std::vector<int32_t> shift;
  // The allocation message keeps the name the table has always had in it.
  guarded_assign(shift, 2 * static_cast<size_t>(delta) + 1, int32_t{0}, "gv_delta_shift", "\"initialise_deltashift\"()");
  for (int32_t k = 1; k <= 2 * delta; ++k) shift[static_cast<size_t>(k)] = (k & 1) ? -(k + 1) / 2 : k / 2;
  return shift;
}

ChainWindow build_chain_window(const ScoreTables& rates, const MotifTable& motif) {
  ChainWindow w;
  w.rho = waiting_time_distrib_2(1.0 - rates.mutation_rate, motif.weight[0] / 2, rates.alpha);
  w.delta = compute_delta(rates.indel_rate, w.rho, rates.alpha);
  w.span = w.rho + w.delta + 1;
  w.delta_shift = delta_shift_table(w.delta);
  return w;
}

}  // namespace vorn
