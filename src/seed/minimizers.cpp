// Minimizer sampling of seed windows (see minimizers.h).
#include "seed/minimizers.h"

#include <algorithm>

namespace vorn {

std::vector<int32_t> minimizer_window_ends(const SeedPattern& seed, const uint8_t* letters, int32_t length,
                                           int32_t w, const int32_t (&excluded)[32]) {
  const std::vector<SeedPattern> seeds = {seed};
  WindowSampler sampler(seeds, letters, length, w, excluded);
  std::vector<int32_t> ends;
  // In steps of kStep window starts: each lists at most kStep + W - 1
  // windows, fewer than the sampler's list holds.
  constexpr int32_t kStep = 256;
  const int32_t windows = length - seed.span + 1;
  uint32_t read = 0;
  for (int32_t q = 0; q < windows; q += kStep) {
    sampler.advance(std::min(q + kStep, windows) - 1);
    for (; read != sampler.kept_count(0); ++read) ends.push_back(sampler.kept(0, read).start + seed.span);
  }
  return ends;
}

}  // namespace vorn
