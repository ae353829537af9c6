// The seed table: the default seeds, and the normalisation of patterns read
// from the command line (weights, spans, joker letters, span order).
#include "seed/motif.h"

#include <cmath>
#include <limits>
#include <utility>

namespace vorn {

MotifTable default_motifs() {
  MotifTable t;
  t.count = 2;
  t.pattern[0] = "###-#@-##@##";
  t.pattern[1] = "###--#-#--#-###";
  t.weight[0] = 18;
  t.weight[1] = 18;
  t.span[0] = 12;
  t.span[1] = 15;
  t.min_span = 12;
  t.max_span = 15;
  return t;
}

MotifTable normalised_motifs(MotifTable t) {
  int32_t min_span = std::numeric_limits<int32_t>::max();
  int32_t max_span = 0;
  for (int32_t s = 0; s < t.count; ++s) {
    int32_t weight = 0;
    int32_t span = 0;
    for (char& ch : t.pattern[s]) {
      if (ch == '#') {
        weight += 2;
      } else if (ch == '@') {
        weight += 1;
      } else {
        ch = '-';
      }
      ++span;
    }
    t.weight[s] = weight;
    t.span[s] = span;
    if (span > max_span) max_span = span;
    if (span < min_span) min_span = span;
  }
  t.min_span = min_span;
  t.max_span = max_span;

  // This exact exchange order decides the order of seeds of equal span,
  // which is the order the scan tries them and the report lists them.
  for (int32_t i = 1; i < t.count; ++i) {
    for (int32_t j = 0; j < i; ++j) {
      if (t.span[j] > t.span[i]) {
        std::swap(t.pattern[i], t.pattern[j]);
        std::swap(t.weight[i], t.weight[j]);
        std::swap(t.span[i], t.span[j]);
      }
    }
  }
  return t;
}

SeedCost seed_cost(const MotifTable& motif, const ChainWindow& window, double query_letters, double target_letters,
                   int strands) {
  double per_pair = 0;
  for (int32_t s = 0; s < motif.count; ++s) per_pair += std::ldexp(1.0, -motif.weight[s]);
  SeedCost cost;
  cost.random_hits = per_pair * query_letters * target_letters * strands;
  cost.hits_per_window = per_pair * window.rho * (2.0 * window.delta + 1);
  return cost;
}

bool seeds_are_light(const SeedCost& cost) {
  return cost.random_hits >= kLightSeedHits && cost.hits_per_window >= kLightSeedHitsPerWindow;
}

}  // namespace vorn
