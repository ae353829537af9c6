// Seed index of a batch of query chunks for one seed: for each seed code,
// the occurrences (window end position, chunk of the batch) ordered by
// chunk and, within a chunk, by ascending end position.
//
// Each chunk's occurrences are those of CreateKeyList (seed/keylist.h) for
// that chunk alone: the same low-complexity exclusion and the same trimming
// of the most frequent codes, counted in the chunk's own record. The cost
// follows the number of windows: a chunk whose windows are few next to the
// 2^weight codes is sorted instead of counted into a table of all codes,
// and the batch lookup is a table of all codes only while that table is
// small beside the occurrences; otherwise it is an open-addressing hash of
// the codes present.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/config.h"
#include "core/feature.h"
#include "core/pool.h"

namespace vorn {

class FrequentCodes;

// The occurrences of one chunk as sorted (code << 32 | end) keys for seed
// `seed` of cfg.tab.motif, after the exclusion and the trimming, without
// the codes of `frequent`; counts the trimmed codes in f.keys_removed.
void collect_chunk_keys(const RunConfig& cfg, const FrequentCodes& frequent, const uint8_t* letters, int32_t length,
                        int seed, std::vector<uint64_t>& out, feature& f);

// The number of bits set in x: the popcnt instruction where the build
// targets it, else a few shifts and a multiply (the generic build's
// __builtin_popcountll is a library call).
inline uint32_t bits_set(uint64_t x) {
#if defined(__POPCNT__)
  return static_cast<uint32_t>(__builtin_popcountll(x));
#else
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
#endif
}

class KeyIndex {
 public:
  struct Range {
    uint32_t begin;
    uint32_t end;
  };

  struct Chunk {
    const uint8_t* letters;
    int32_t length;
    feature* f;  // counts the chunk's trimmed codes
  };

  // Index of seed `seed` of cfg.tab.motif over the chunks of a batch (at
  // most kMaxChunks), without the codes of `frequent`; with a
  // minimizer_window W above 0, of the windows that the minimizer rule of W
  // windows keeps (seed/minimizers.h) only.
  void build(const RunConfig& cfg, const FrequentCodes& frequent, const std::vector<Chunk>& chunks, int seed,
             int32_t minimizer_window = 0);

  Range find(uint32_t code) const {
    if (direct_) {
      if (compact_) return range(lookup(static_cast<int32_t>(code)));
      return {static_cast<uint32_t>(first_[code]), static_cast<uint32_t>(first_[code + 1])};
    }
    uint32_t slot = hash(code);
    while (true) {
      const Slot& s = slots_[slot];
      if (s.code == code) return {s.begin, s.end};
      if (s.code == kEmpty) return {0, 0};
      slot = (slot + 1) & slot_mask_;
    }
  }
  // False when the code has no occurrence for sure: where most codes are
  // absent (a short query chunk), a bitmap of the codes present, small
  // enough to stay in the cache, is read before the table of all codes.
  // Always true for a hash index and for a table with most codes present.
  bool may_contain(uint32_t code) const {
    return !sparse_ || ((bitmap_word(code >> 6) >> (code & 63)) & 1u) != 0;
  }

  // A code's lookup as the walk carries it from the window to the
  // occurrence range, a few windows later: `at` is -1 when the code has no
  // occurrence for sure (or the window no code); otherwise the code, or in
  // a compact table the code's slot, with its group's first occurrence in
  // `base`.
  struct Lookup {
    int32_t at;
    uint32_t base;
  };
  // The lookup of code (-1 or a code of the index). Without branches on a
  // sparse index, where whether a window's code occurs is unpredictable.
  Lookup lookup(int32_t code) const {
    if (!sparse_) return {code, 0};
    const uint32_t none = static_cast<uint32_t>(code >> 31);  // all ones for -1
    const uint32_t c = static_cast<uint32_t>(code) & ~none;
    if (!compact_) {
      const uint64_t bits = present_[c >> 6];
      const uint32_t absent = (static_cast<uint32_t>((bits >> (c & 63)) & 1u) ^ 1u) | (none & 1u);
      return {static_cast<int32_t>(static_cast<uint32_t>(code) | (0u - absent)), 0};
    }
    const Group& g = groups_[c >> 6];
    const uint64_t bits = g.bits;
    const uint32_t absent = (static_cast<uint32_t>((bits >> (c & 63)) & 1u) ^ 1u) | (none & 1u);
    const uint64_t below = bits & ((uint64_t{1} << (c & 63)) - 1);
    const uint32_t slot = g.slot + bits_set(below);
    return {static_cast<int32_t>(slot | (0u - absent)), g.base};
  }
  // Fetches what lookup() reads for `code` (-1: nothing) into the cache.
  // (The fetches are forced inline: a call of them, free of side effects
  // to the compiler, would be dropped.)
  __attribute__((always_inline)) void prefetch_code(int32_t code) const {
    if (!sparse_ || code < 0) return;
    if (compact_) {
      __builtin_prefetch(groups_.data() + (code >> 6));
    } else {
      __builtin_prefetch(present_.data() + (code >> 6));
    }
  }
  // Fetches the entry that range() reads into the cache.
  __attribute__((always_inline)) void prefetch(const Lookup& l) const {
    const uint32_t at = static_cast<uint32_t>(std::max(l.at, 0));
    if (compact_) {
      __builtin_prefetch(offsets_.data() + at);
    } else if (direct_) {
      __builtin_prefetch(first_.data() + at);
    } else {
      __builtin_prefetch(slots_.data() + hash(at));
    }
  }
  // The occurrences of a lookup: an empty range for none, without a branch
  // in a table.
  Range range(const Lookup& l) const {
    if (!direct_) {
      if (l.at < 0) return {0, 0};
      return find(static_cast<uint32_t>(l.at));
    }
    const uint32_t none = static_cast<uint32_t>(l.at >> 31);
    const uint32_t at = static_cast<uint32_t>(l.at) & ~none;
    uint32_t begin;
    uint32_t end;
    if (compact_) {
      begin = l.base + offsets_[at];
      end = l.base + offsets_[at + 1];
    } else {
      begin = static_cast<uint32_t>(first_[at]);
      end = static_cast<uint32_t>(first_[at + 1]);
    }
    return {begin, begin + ((end - begin) & ~none)};
  }

  // The occurrences as the walk reads them. A batch whose chunks all have
  // fewer than 2^16 letters keeps each occurrence in one word (chunk << 16 |
  // end), so that a range's chunks and ends come in the same cache lines;
  // otherwise the ends and the chunks are two arrays (no chunks for a
  // one-chunk index).
  struct Occurrences {
    const int32_t* words;
    const uint16_t* chunks;  // nullptr: packed, or one chunk
    bool packed;
    int32_t end(uint32_t i) const { return packed ? words[i] & 0xFFFF : words[i]; }
    uint32_t chunk(uint32_t i) const {
      if (packed) return static_cast<uint32_t>(words[i]) >> 16;
      return chunks != nullptr ? chunks[i] : 0;
    }
  };
  Occurrences occurrences() const { return {pos_.data(), chunk_.empty() ? nullptr : chunk_.data(), packed_}; }
  bool direct() const { return direct_; }
  bool packed() const { return packed_; }
  bool compact() const { return compact_; }

  // Most chunks a batch may hold (the chunk field is 16 bits).
  static constexpr size_t kMaxChunks = 65535;
  // Chunks shorter than this have their window ends in 16 bits.
  static constexpr int32_t kPackedLength = int32_t{1} << 16;

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    uint32_t code = kEmpty;
    uint32_t begin = 0;
    uint32_t end = 0;
  };
  uint32_t hash(uint32_t code) const { return (code * 0x9E3779B1u) >> hash_shift_; }

  // A sparse table keeps, for each group of 64 codes, its word of the
  // bitmap, the first occurrence of its codes and the slot of its first
  // present code in offsets_, where each present code has its first
  // occurrence less the group's, and each group one more entry, its end:
  // two bytes a present code instead of four bytes a code, so that a
  // batch of short chunks has a directory that stays in the cache. The
  // word and the group's fields share one record of 16 bytes, so that a
  // lookup meets one cache line before its offsets (the bitmap of
  // present_ then goes).
  struct Group {
    uint64_t bits;
    uint32_t base;
    uint32_t slot;
  };
  // Word w of the bitmap of a sparse index.
  uint64_t bitmap_word(uint32_t w) const { return compact_ ? groups_[w].bits : present_[w]; }

  bool direct_ = true;
  HugeVector<int32_t> first_;   // direct, not compact: 2^weight + 1 offsets into pos_
  HugeVector<Group> groups_;       // compact
  HugeVector<uint16_t> offsets_;   // compact
  bool compact_ = false;
  std::vector<Slot> slots_;      // hash: codes present
  uint32_t slot_mask_ = 0;
  uint32_t hash_shift_ = 31;
  std::vector<uint64_t> present_;  // sparse direct index, not compact: bit c set when code c occurs
  bool sparse_ = false;
  bool packed_ = false;
  void mark_present();
  // The bitmap of the codes present stays only when most codes are absent,
  // and the table of such a sparse index becomes compact.
  void keep_bitmap_if_sparse(size_t present, size_t codes);
  // The table made compact, unless a group of 64 codes holds 2^16
  // occurrences or more (its offsets would not fit in two bytes).
  void make_compact(size_t present, size_t codes);
  HugeVector<int32_t> pos_;
  HugeVector<uint16_t> chunk_;
};

}  // namespace vorn
