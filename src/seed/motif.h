// The seed table of a run (MotifTable, core/config.h) and the seed code of
// a window. '#' must match (2 code bits), '@' match or transition (1 bit),
// '-' any. The tables are values: the driver stores the one it builds in
// the run's RunTables, and every function here reads the table it is given.
#pragma once

#include <cstdint>

#include "core/config.h"
#include "sequence/letters.h"

namespace vorn {

// The two default seeds "###-#@-##@##" and "###--#-#--#-###".
MotifTable default_motifs();
// The table of the raw patterns of `raw` (count and pattern as the command
// line gave them): weights, spans, normalised text, min/max span and span
// order.
MotifTable normalised_motifs(MotifTable raw);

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
SeedCost seed_cost(const MotifTable& motif, const ChainWindow& window, double query_letters, double target_letters,
                   int strands);

// Seeds this light for a search this large get a start-up warning: random
// hits at least kLightSeedHits and one in ten chaining windows or more (the
// default seeds expect 0.013 per window whatever the sequences).
constexpr double kLightSeedHits = 1e8;
constexpr double kLightSeedHitsPerWindow = 0.1;
bool seeds_are_light(const SeedCost& cost);

// Code of the window w[0 .. span-1] for seed s of tab.motif, or -1 when it
// has none (a letter of tab.seed_excluded, or the sign bit set).
inline int32_t seed_code(const RunTables& tab, int s, const uint8_t* w) {
  const std::string& p = tab.motif.pattern[s];
  const int32_t span = tab.motif.span[s];
  uint32_t code = 0;
  for (int32_t k = 0; k < span; ++k) {
    const uint8_t c = w[k];
    if (tab.seed_excluded[c]) return -1;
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
