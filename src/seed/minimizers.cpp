// Minimizer sampling of seed windows (see minimizers.h).
#include "seed/minimizers.h"

namespace vorn {

std::vector<int32_t> minimizer_window_ends(const SeedPattern& seed, const uint8_t* letters, int32_t length,
                                           int32_t w, const int32_t (&excluded)[32]) {
  const std::vector<SeedPattern> seeds = {seed};
  WindowSampler sampler(seeds, letters, length, w, excluded);
  std::vector<int32_t> ends;
  uint32_t read = 0;
  for (int32_t q = 0; q + seed.span <= length; ++q) {
    sampler.advance(q);
    for (; read != sampler.kept_count(0); ++read) ends.push_back(sampler.kept(0, read).start + seed.span);
  }
  return ends;
}

}  // namespace vorn
