// Fast seed codes for walks over every window of a sequence, shared by the
// key list build and the scan. A SeedPattern keeps only the coded positions
// of one seed (offset, bit shift and value mask), and ExclusionTracker knows
// the next letter excluded from seeds at or after the current window start,
// so a window's code costs one step per coded position. The codes are those
// of seed_code() (seed/motif.h), bit for bit; windows are visited with
// non-decreasing start positions.
#pragma once

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "sequence/letters.h"

namespace vorn {

struct SeedPattern {
  int32_t span = 0;
  int32_t weight = 0;
  std::vector<int32_t> offset;  // coded pattern positions, in pattern order
  std::vector<uint8_t> shift;   // 2 for '#', 1 for '@'
  std::vector<uint8_t> mask;    // 3 for '#', 1 for '@'

  explicit SeedPattern(int s) : span(gp_motif.span[s]), weight(gp_motif.weight[s]) {
    const std::string& p = gp_motif.pattern[s];
    for (int32_t k = 0; k < span && k < static_cast<int32_t>(p.size()); ++k) {
      if (p[k] == '#' || p[k] == '@') {
        offset.push_back(k);
        shift.push_back(p[k] == '#' ? 2 : 1);
        mask.push_back(p[k] == '#' ? 3 : 1);
      }
    }
  }

  // Code of the window starting at w, which holds no excluded letter;
  // -1 when the sign bit is set (weights of 32 bits and more).
  int32_t code(const uint8_t* w) const {
    uint32_t c = 0;
    const size_t n = offset.size();
    for (size_t i = 0; i < n; ++i) {
      const uint32_t v = static_cast<uint32_t>(kNucleotideValue[w[offset[i]]]);
      c = (c << shift[i]) | (v & mask[i]);
    }
    if (c & 0x80000000u) return -1;
    return static_cast<int32_t>(c);
  }
};

// The first excluded letter at or after a window start; the window
// [p, p + span) has a code exactly when next(p) >= p + span.
class ExclusionTracker {
 public:
  ExclusionTracker(const uint8_t* letters, int32_t length) : letters_(letters), length_(length) {
    for (int c = 0; c < 32; ++c) excluded_[c] = gv_seed_exclusion[c] != 0;
  }

  // p must not decrease between calls.
  int32_t next(int32_t p) {
    if (next_ < p) {
      int32_t i = p;
      while (i < length_ && !excluded_[letters_[i]]) ++i;
      next_ = i;
    }
    return next_;
  }

 private:
  const uint8_t* letters_;
  int32_t length_;
  int32_t next_ = -1;
  bool excluded_[32] = {};
};

}  // namespace vorn
