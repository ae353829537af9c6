// The neighbour window of a hit in the scan's diagonal tables.
#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

// The neighbour test of a hit on diagonal d: which of the 2 delta + 1
// diagonal-table entries w[0..2 delta] (diagonals d - delta .. d + delta)
// hold a candidate to chain to. An entry holds (end + 1) << 1 | flag; with
// e = end + 1 (0: nothing on the diagonal), entry j qualifies when
// e >= max(1, base + max(0, j - delta)), base being the hit's end minus rho
// plus one. As e >= 0 that is e > 0 and e > base - 1 + max(0, j - delta),
// tested four entries at a time in 32-bit lanes, the last four ending at
// the window's last entry (they overlap the ones before), so that no cache
// line past the window is read: the caller keeps base + 64 within 32 bits
// and `reads` entries (the window, at least four) readable from w.
// For delta up to 31 (the window fits one 64-bit mask).
struct NeighbourWindow {
  int32_t width = 0;  // 2 delta + 1
  int32_t reads = 0;
  uint64_t window = 0;
  int32_t offset[64] = {};  // max(0, j - delta)

  explicit NeighbourWindow(int32_t delta) {
    delta = std::clamp(delta, 0, 31);
    width = 2 * delta + 1;
    reads = std::max(width, 4);
    window = (uint64_t{1} << width) - 1;
    for (int32_t j = 0; j < 64; ++j) offset[j] = std::max(0, j - delta);
  }

  __attribute__((always_inline)) uint64_t test(const uint32_t* w, int64_t base) const {
    uint64_t bits = 0;
#if defined(__SSE2__)
    const __m128i floor = _mm_set1_epi32(static_cast<int32_t>(base - 1));
    const __m128i zero = _mm_setzero_si128();
    auto block = [&](int32_t g) {
      const __m128i e = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + g)), 1);
      const __m128i limit = _mm_add_epi32(floor, _mm_loadu_si128(reinterpret_cast<const __m128i*>(offset + g)));
      const __m128i ok = _mm_and_si128(_mm_cmpgt_epi32(e, zero), _mm_cmpgt_epi32(e, limit));
      bits |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(ok))) << g;
    };
    const int32_t last_block = reads - 4;  // the last four entries
    for (int32_t g = 0; g < last_block; g += 4) block(g);
    block(last_block);
    return bits & window;
#else
    return test_each(w, base);
#endif
  }

  // test() for a window of the live-diagonal store (seed/live_diagonals.h):
  // entry j qualifies only where ids[j] names diagonal first + j, and
  // `moved` tells whether an id of the window carries the moved flag (bit
  // 31: a diagonal of that slot lives elsewhere), when the caller must ask
  // the store diagonal by diagonal instead. Reads `reads` entries of w and
  // of ids; first + 63 stays within 31 bits.
  __attribute__((always_inline)) uint64_t test_owned(const uint32_t* w, const uint32_t* ids, int32_t first,
                                                     int64_t base, bool& moved) const {
#if defined(__SSE2__)
    uint64_t bits = 0;
    uint64_t flagged = 0;
    const __m128i floor = _mm_set1_epi32(static_cast<int32_t>(base - 1));
    const __m128i zero = _mm_setzero_si128();
    const __m128i start = _mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3));
    auto block = [&](int32_t g) __attribute__((always_inline)) {
      const __m128i id = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ids + g));
      const __m128i same = _mm_cmpeq_epi32(id, _mm_add_epi32(start, _mm_set1_epi32(g)));
      const __m128i e = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + g)), 1);
      const __m128i limit = _mm_add_epi32(floor, _mm_loadu_si128(reinterpret_cast<const __m128i*>(offset + g)));
      const __m128i ok = _mm_and_si128(same, _mm_and_si128(_mm_cmpgt_epi32(e, zero), _mm_cmpgt_epi32(e, limit)));
      bits |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(ok))) << g;
      flagged |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(id))) << g;
    };
    const int32_t last_block = reads - 4;
    for (int32_t g = 0; g < last_block; g += 4) block(g);
    block(last_block);
    // Lanes read past the window may carry a flag of no concern.
    moved = (flagged & window) != 0;
    return bits & window;
#else
    uint64_t owned = 0;
    bool any = false;
    for (int32_t j = 0; j < width; ++j) {
      any |= (ids[j] >> 31) != 0;
      owned |= static_cast<uint64_t>(ids[j] == static_cast<uint32_t>(first + j)) << j;
    }
    moved = any;
    return test_each(w, base) & owned;
#endif
  }

  // The same test one entry at a time, reading the window's 2 delta + 1
  // entries only (for a window that ends at the last entry of a table).
  uint64_t test_each(const uint32_t* w, int64_t base) const {
    uint64_t bits = 0;
    for (int32_t j = 0; j < width; ++j) {
      const int64_t e = static_cast<int64_t>(w[j] >> 1);
      bits |= static_cast<uint64_t>(e > 0 && e > base - 1 + offset[j]) << j;
    }
    return bits;
  }
};

}  // namespace vorn
