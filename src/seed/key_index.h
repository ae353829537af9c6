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

#include <cstdint>
#include <vector>

#include "core/feature.h"
#include "core/pool.h"

namespace vorn {

// The occurrences of one chunk as sorted (code << 32 | end) keys, after the
// exclusion and the trimming; counts the trimmed codes in f.keys_removed.
void collect_chunk_keys(const uint8_t* letters, int32_t length, int seed, std::vector<uint64_t>& out, feature& f);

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

  // Index of seed `seed` over the chunks of a batch (at most kMaxChunks).
  void build(const std::vector<Chunk>& chunks, int seed);

  Range find(uint32_t code) const {
    if (direct_) return {static_cast<uint32_t>(first_[code]), static_cast<uint32_t>(first_[code + 1])};
    uint32_t slot = hash(code);
    while (true) {
      const Slot& s = slots_[slot];
      if (s.code == code) return {s.begin, s.end};
      if (s.code == kEmpty) return {0, 0};
      slot = (slot + 1) & slot_mask_;
    }
  }
  // find() for a code of -1 too (no code: an empty range), without a
  // branch on the code in a direct index: the walk calls it for every
  // window and seed, and whether a window has a code is unpredictable.
  Range find_or_empty(int32_t code) const {
    if (direct_) {
      const uint32_t none = static_cast<uint32_t>(code >> 31);  // all ones for -1
      const uint32_t c = static_cast<uint32_t>(code) & ~none;
      const uint32_t begin = static_cast<uint32_t>(first_[c]);
      const uint32_t end = static_cast<uint32_t>(first_[c + 1]);
      return {begin, begin + ((end - begin) & ~none)};
    }
    if (code < 0) return {0, 0};
    return find(static_cast<uint32_t>(code));
  }
  // False when the code has no occurrence for sure: where most codes are
  // absent (a short query chunk), a bitmap of the codes present, small
  // enough to stay in the cache, is read before the table of all codes.
  // Always true for a hash index and for a table with most codes present.
  bool may_contain(uint32_t code) const {
    return !sparse_ || ((present_[code >> 6] >> (code & 63)) & 1u) != 0;
  }
  // The code when it may occur (may_contain), else -1; code is -1 or a
  // code of the index. Without branches on a sparse index, where whether a
  // window's code occurs is unpredictable.
  int32_t code_if_present(int32_t code) const {
    if (!sparse_) return code;
    const uint32_t none = static_cast<uint32_t>(code >> 31);
    const uint32_t c = static_cast<uint32_t>(code) & ~none;
    const uint32_t absent = static_cast<uint32_t>(((present_[c >> 6] >> (c & 63)) & 1u) ^ 1u);
    return static_cast<int32_t>(static_cast<uint32_t>(code) | (0u - absent));
  }
  // Fetches the lookup entry of a code into the cache.
  void prefetch_lookup(uint32_t code) const {
    if (direct_) {
      __builtin_prefetch(first_.data() + code);
    } else {
      __builtin_prefetch(slots_.data() + hash(code));
    }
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

  bool direct_ = true;
  HugeVector<int32_t> first_;   // direct: 2^weight + 1 offsets into pos_
  std::vector<Slot> slots_;      // hash: codes present
  uint32_t slot_mask_ = 0;
  uint32_t hash_shift_ = 31;
  std::vector<uint64_t> present_;  // sparse direct index: bit c set when code c occurs
  bool sparse_ = false;
  bool packed_ = false;
  void mark_present();
  // The bitmap of the codes present stays only when most codes are absent.
  void keep_bitmap_if_sparse(size_t present, size_t codes);
  HugeVector<int32_t> pos_;
  HugeVector<uint16_t> chunk_;
};

}  // namespace vorn
