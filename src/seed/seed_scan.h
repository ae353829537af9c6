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

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "core/config.h"
#include "sequence/letters.h"

namespace vorn {

struct SeedPattern {
  int32_t span = 0;
  int32_t weight = 0;
  std::vector<int32_t> offset;  // coded pattern positions, in pattern order
  std::vector<uint8_t> shift;   // 2 for '#', 1 for '@'
  std::vector<uint8_t> mask;    // 3 for '#', 1 for '@'

  // Seed s of `motif`.
  SeedPattern(const MotifTable& motif, int s) : span(motif.span[s]), weight(motif.weight[s]) {
    const std::string& p = motif.pattern[s];
    for (int32_t k = 0; k < span && k < static_cast<int32_t>(p.size()); ++k) {
      if (p[k] == '#' || p[k] == '@') {
        offset.push_back(k);
        shift.push_back(p[k] == '#' ? 2 : 1);
        mask.push_back(p[k] == '#' ? 3 : 1);
      }
    }
    pack_fields(p);
  }

  // The coded positions as runs of the packed window (see PackedWindow):
  // a run of '#' is one field of 2 bits per letter, an '@' one field of
  // the low bit. Empty when the span is above PackedWindow::kLetters.
  struct Field {
    uint8_t shift;  // of the field's lowest bit in the packed window
    uint8_t width;  // bits
  };
  std::vector<Field> fields;
  uint64_t extract = 0;  // every bit of the fields in the packed window

  void pack_fields(const std::string& p) {
    if (span > 32 || static_cast<size_t>(span) > p.size()) return;
    for (int32_t k = 0; k < span;) {
      if (p[static_cast<size_t>(k)] == '@') {
        fields.push_back({static_cast<uint8_t>(2 * (31 - k)), 1});
        extract |= uint64_t{1} << (2 * (31 - k));
        ++k;
      } else if (p[static_cast<size_t>(k)] == '#') {
        int32_t last = k;
        while (last + 1 < span && p[static_cast<size_t>(last) + 1] == '#') ++last;
        fields.push_back({static_cast<uint8_t>(2 * (31 - last)), static_cast<uint8_t>(2 * (last - k + 1))});
        const int width = 2 * (last - k + 1);
        extract |= (width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1) << (2 * (31 - last));
        k = last + 1;
      } else {
        ++k;
      }
    }
  }

  // code() from the packed letters of the window: the same value.
  int32_t code_packed(uint64_t window) const {
    uint64_t c = 0;
    for (const Field& f : fields) c = (c << f.width) | ((window >> f.shift) & ((uint64_t{1} << f.width) - 1));
    const uint32_t low = static_cast<uint32_t>(c);
    if (low & 0x80000000u) return -1;
    return static_cast<int32_t>(low);
  }

  // code_packed() in one parallel bit extract (the fields, in window order,
  // are the code's bits from the highest down); only where
  // fast_bit_extract() holds.
  int32_t code_extracted(uint64_t window) const {
    uint64_t c = window;
#if defined(__x86_64__)
    __asm__("pextq %2, %1, %0" : "=r"(c) : "r"(window), "r"(extract));
#endif
    const uint32_t low = static_cast<uint32_t>(c);
    if (low & 0x80000000u) return -1;
    return static_cast<int32_t>(low);
  }

  // The code of the window starting at w (its packed letters `window`,
  // read only when the pattern has fields), by the fastest way there is:
  // `extract` is fast_bit_extract().
  int32_t window_code(const uint8_t* w, uint64_t window, bool extract) const {
    return fields.empty() ? code(w) : extract ? code_extracted(window) : code_packed(window);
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

// Whether this processor extracts bits (BMI2 pext) in a few cycles: Intel
// processors with BMI2 and AMD ones from family 19h on (earlier AMD
// processors run it in microcode, far slower than the shifts it replaces).
inline bool fast_bit_extract() {
#if defined(__x86_64__)
  static const bool fast = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    if ((b & (1u << 8)) == 0) return false;  // no BMI2
    __cpuid(0, a, b, c, d);
    const bool intel = b == 0x756e6547u && d == 0x49656e69u && c == 0x6c65746eu;  // GenuineIntel
    const bool amd = b == 0x68747541u && d == 0x69746e65u && c == 0x444d4163u;    // AuthenticAMD
    if (intel) return true;
    if (!amd) return false;
    __cpuid(1, a, b, c, d);
    const unsigned family = ((a >> 8) & 0xfu) + (((a >> 8) & 0xfu) == 0xfu ? ((a >> 20) & 0xffu) : 0u);
    return family >= 0x19;
  }();
  return fast;
#else
  return false;
#endif
}

// The two-bit letter values of the 32 letters from a window start, the
// first letter in the highest bits, moved on one letter at a time: the
// codes of all seeds of a window come from it with a few shifts and masks
// instead of one table read per coded position.
class PackedWindow {
 public:
  static constexpr int32_t kLetters = 32;

  PackedWindow(const uint8_t* letters, int32_t length) : letters_(letters), length_(length) {}

  // The letters from q on; q must grow by one between calls, or restart.
  uint64_t at(int32_t q) {
    if (q == start_ + 1) {
      bits_ = (bits_ << 2) | value(static_cast<int64_t>(q) + kLetters - 1);
    } else if (q != start_) {
      bits_ = 0;
      for (int32_t k = 0; k < kLetters; ++k) bits_ = (bits_ << 2) | value(static_cast<int64_t>(q) + k);
    }
    start_ = q;
    return bits_;
  }

 private:
  uint64_t value(int64_t i) const {
    return i < length_ ? static_cast<uint64_t>(kNucleotideValue[letters_[i]]) & 3u : 0;
  }
  const uint8_t* letters_;
  int32_t length_;
  int32_t start_ = -2;
  uint64_t bits_ = 0;
};

// The first excluded letter at or after a window start; the window
// [p, p + span) has a code exactly when next(p) >= p + span. `excluded` is
// the run's seed exclusion table (RunTables::seed_excluded).
class ExclusionTracker {
 public:
  ExclusionTracker(const uint8_t* letters, int32_t length, const int32_t (&excluded)[32])
      : letters_(letters), length_(length) {
    for (int c = 0; c < 32; ++c) excluded_[c] = excluded[c] != 0;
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
