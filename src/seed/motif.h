// The seed table gp_motif and the seed code of a window.
// '#' must match (2 code bits), '@' match or transition (1 bit), '-' any.
#pragma once

#include <cstdint>

#include "core/settings.h"
#include "sequence/letters.h"

namespace vorn {

// The two default seeds "###-#@-##@##" and "###--#-#--#-###".
void set_default_motifs();
// Weights, spans, normalised text, min/max span and span order.
void normalise_motifs();

// What the seeds cost on random letters. A random pair of letters agrees
// at a '#' with probability 1/4 and at a '@' with 1/2, so seed s of weight
// w_s bits gives a random hit at a pair of positions with probability
// 2^-w_s. The expected random hits of a search of `query_letters` against
// `target_letters` on `strands` strands:
//   sum over seeds of query_letters x target_letters x strands / 2^w_s;
// the random hits expected in the chaining window of a hit (rho positions,
// 2 delta + 1 diagonals):
//   sum over seeds of 2^-w_s x rho x (2 delta + 1).
struct SeedCost {
  double random_hits = 0;
  double hits_per_window = 0;
};
SeedCost seed_cost(double query_letters, double target_letters, int strands);

// Seeds this light for a search this large get a start-up warning: random
// hits at least kLightSeedHits and one in ten chaining windows or more (the
// default seeds expect 0.013 per window whatever the sequences).
constexpr double kLightSeedHits = 1e8;
constexpr double kLightSeedHitsPerWindow = 0.1;
bool seeds_are_light(const SeedCost& cost);

// Code of the window w[0 .. span-1] for seed s, or -1 when it has none.
inline int32_t seed_code(int s, const uint8_t* w) {
  const std::string& p = gp_motif.pattern[s];
  const int32_t span = gp_motif.span[s];
  uint32_t code = 0;
  for (int32_t k = 0; k < span; ++k) {
    const uint8_t c = w[k];
    if (gv_seed_exclusion[c]) return -1;
    if (p[k] == '#') {
      code = code * 4 + static_cast<uint32_t>(kNucleotideValue[c]);
    } else if (p[k] == '@') {
      code = code * 2 + (static_cast<uint32_t>(kNucleotideValue[c]) & 1u);
    }
  }
  if (code & 0x80000000u) return -1;
  return static_cast<int32_t>(code);
}

}  // namespace vorn
