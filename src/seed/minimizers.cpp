// Minimizer sampling of seed windows (see minimizers.h).
#include "seed/minimizers.h"

namespace vorn {

std::vector<int32_t> minimizer_window_ends(const SeedPattern& seed, const uint8_t* letters, int32_t length,
                                           int32_t w, const int32_t (&excluded)[32]) {
  const std::vector<SeedPattern> seeds = {seed};
  WindowSampler sampler(seeds, letters, length, w, excluded);
  std::vector<int32_t> ends;
  for (int32_t q = 0; q + seed.span <= length; ++q) {
    sampler.advance(q);
    if (sampler.code(0, q) >= 0) ends.push_back(q + seed.span);
  }
  return ends;
}

}  // namespace vorn
