// Seed codes frequent in the target (see frequent_codes.h).
#include "seed/frequent_codes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/common.h"
#include "seed/seed_scan.h"

namespace vorn {

uint32_t FrequentCodes::limit(double factor, uint64_t windows, int32_t weight) {
  const double expected = static_cast<double>(windows) / std::ldexp(1.0, weight);
  const double bound = std::max(kMinLimit, std::floor(factor * expected));
  // Counters saturate at 65535: a code seen that often is frequent whatever the limit.
  return static_cast<uint32_t>(std::min(bound, 65534.0));
}

void FrequentCodes::count(const MotifTable& motif, const int32_t (&excluded)[32], const Data& target, double factor) {
  bits_.assign(static_cast<size_t>(motif.count), {});
  std::vector<uint16_t> counts;
  const bool extract = fast_bit_extract();
  for (int32_t s = 0; s < motif.count; ++s) {
    const SeedPattern pattern(motif, s);
    const size_t codes = size_t{1} << pattern.weight;
    try {
      counts.assign(codes, 0);
      bits_[static_cast<size_t>(s)].assign((codes + 63) / 64, 0);
    } catch (const std::bad_alloc&) {
      allocation_error("repeat-limit counts", "FrequentCodes::count()");
    }
    const bool by_fields = !pattern.fields.empty();
    uint64_t windows = 0;
    for (int32_t c = 0; c < target.nbchunks; ++c) {
      const uint8_t* letters = target.data + target.chunkstart[static_cast<size_t>(c)];
      const int32_t length = target.chunksize[static_cast<size_t>(c)];
      ExclusionTracker exclusion(letters, length, excluded);
      PackedWindow packed(letters, length);
      // In blocks of kBlock windows: the codes first, their counters
      // fetched into the cache, then the counts (a table of 2^weight
      // counters misses the cache at every window; saturating counts
      // come out the same in any order).
      constexpr int32_t kBlock = 64;
      int32_t block[kBlock];
      const int32_t last = length - pattern.span;  // the last window start
      for (int32_t from = 0; from <= last; from += kBlock) {
        const int32_t n = std::min(kBlock, last - from + 1);
        int32_t kept = 0;
        for (int32_t i = 0; i < n; ++i) {
          const int32_t p = from + i;
          if (exclusion.next(p) < p + pattern.span) continue;
          const int32_t code = pattern.window_code(letters + p, by_fields ? packed.at(p) : 0, extract);
          if (code < 0) continue;
          __builtin_prefetch(counts.data() + code, 1);
          block[kept++] = code;
        }
        windows += static_cast<uint64_t>(kept);
        for (int32_t i = 0; i < kept; ++i) {
          uint16_t& c = counts[static_cast<size_t>(block[i])];
          c = static_cast<uint16_t>(c + (c != std::numeric_limits<uint16_t>::max()));
        }
      }
    }
    const uint32_t most = limit(factor, windows, pattern.weight);
    std::vector<uint64_t>& b = bits_[static_cast<size_t>(s)];
    for (size_t code = 0; code < codes; ++code) {
      if (counts[code] > most) b[code >> 6] |= uint64_t{1} << (code & 63);
    }
  }
}

uint64_t FrequentCodes::frequent_count(int32_t seed) const {
  uint64_t n = 0;
  for (const uint64_t w : bits_[static_cast<size_t>(seed)]) n += static_cast<uint64_t>(__builtin_popcountll(w));
  return n;
}

}  // namespace vorn
