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
