// The seed table: the default seeds, and the normalisation of patterns read
// from the command line (weights, spans, joker letters, span order).
#include "seed/motif.h"

#include <cmath>
#include <limits>
#include <utility>

namespace vorn {

void set_default_motifs() {
  gp_motif = MotifTable{};
  gp_motif.count = 2;
  gp_motif.pattern[0] = "###-#@-##@##";
  gp_motif.pattern[1] = "###--#-#--#-###";
  gp_motif.weight[0] = 18;
  gp_motif.weight[1] = 18;
  gp_motif.span[0] = 12;
  gp_motif.span[1] = 15;
  gp_motif.min_span = 12;
  gp_motif.max_span = 15;
}

void normalise_motifs() {
  int32_t min_span = std::numeric_limits<int32_t>::max();
  int32_t max_span = 0;
  for (int32_t s = 0; s < gp_motif.count; ++s) {
    int32_t weight = 0;
    int32_t span = 0;
    for (char& ch : gp_motif.pattern[s]) {
      if (ch == '#') {
        weight += 2;
      } else if (ch == '@') {
        weight += 1;
      } else {
        ch = '-';
      }
      ++span;
    }
    gp_motif.weight[s] = weight;
    gp_motif.span[s] = span;
    if (span > max_span) max_span = span;
    if (span < min_span) min_span = span;
  }
  gp_motif.min_span = min_span;
  gp_motif.max_span = max_span;

  // This exact exchange order decides the order of seeds of equal span,
  // which is the order the scan tries them and the report lists them.
  for (int32_t i = 1; i < gp_motif.count; ++i) {
    for (int32_t j = 0; j < i; ++j) {
      if (gp_motif.span[j] > gp_motif.span[i]) {
        std::swap(gp_motif.pattern[i], gp_motif.pattern[j]);
        std::swap(gp_motif.weight[i], gp_motif.weight[j]);
        std::swap(gp_motif.span[i], gp_motif.span[j]);
      }
    }
  }
}

SeedCost seed_cost(double query_letters, double target_letters, int strands) {
  double per_pair = 0;
  for (int32_t s = 0; s < gp_motif.count; ++s) per_pair += std::ldexp(1.0, -gp_motif.weight[s]);
  SeedCost cost;
  cost.random_hits = per_pair * query_letters * target_letters * strands;
  cost.hits_per_window = per_pair * gv_rho * (2.0 * gv_delta + 1);
  return cost;
}

bool seeds_are_light(const SeedCost& cost) {
  return cost.random_hits >= kLightSeedHits && cost.hits_per_window >= kLightSeedHitsPerWindow;
}

}  // namespace vorn
