// Key list index of one seed over a query chunk: for each seed code, the
// ascending window end positions (window start + span) where it occurs.
// Also the two rules that both index builds (this one and the sorted one of
// seed/key_index.h) apply to a chunk's codes, written once here: the
// low-complexity codes left out, and the -t trimming of the most frequent
// count classes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/config.h"
#include "core/feature.h"
#include "core/pool.h"
#include "seed/seed_scan.h"

namespace vorn {

struct KeyList {
  // first[c] .. first[c+1]-1 index the occurrences of code c in listcompress;
  // first has 2^weight + 1 entries, the last one the total.
  HugeVector<int32_t> first;
  HugeVector<int32_t> listcompress;  // total + 1 entries
};

// Class of an occurrence count in the trimming histogram: the smallest n
// with c <= 2^(n+1) - 1.
int key_count_class(int32_t c);

// The -t trimming of a chunk's codes: `histogram` counts the 2^weight codes
// of a seed by class of their occurrence count (key_count_class; codes
// absent from the chunk and low-complexity codes count in class 0). The
// cut-off class is the first at which the cumulated codes exceed
// 2^weight (1 - trim / 2^(weight/2)); a code occurring more often than
// the top of that class is trimmed. Returns the most occurrences a kept
// code may have (INT64_MAX when no class reaches the bound).
int64_t trim_limit(const int64_t (&histogram)[32], int32_t weight, double trim);

// The low-complexity codes of a seed: those made, at every coded position,
// of one letter (seeds above 11 bits) or of two letters (above 15 bits).
// Both index builds leave their occurrences out. for_each() lists them (a
// code may come more than once), excluded() tests one code; they agree by
// construction on the same fields of the pattern.
class LowComplexity {
 public:
  explicit LowComplexity(const SeedPattern& p);

  bool excluded(uint32_t code) const {
    if (weight_ <= 11) return false;
    for (uint32_t v = 0; v < 4; ++v) {
      if (code == rep_[v]) return true;
    }
    if (weight_ <= 15) return false;
    uint32_t differs[4];
    for (uint32_t v = 0; v < 4; ++v) {
      const uint32_t x = code ^ rep_[v];
      differs[v] = (x & low_) | ((x & high_) >> 1);  // one bit per field: field differs from v's
    }
    for (uint32_t a = 0; a < 4; ++a) {
      for (uint32_t b = a + 1; b < 4; ++b) {
        if ((differs[a] & differs[b]) == 0) return true;
      }
    }
    return false;
  }

  // Calls visit(code) for every low-complexity code (without the sign bit).
  template <class Visit>
  void for_each(Visit visit) const {
    if (weight_ <= 11) return;
    for (uint32_t v = 0; v < 4; ++v) walk(0, 0, v, v, visit);
    if (weight_ <= 15) return;
    for (uint32_t a = 0; a < 4; ++a) {
      for (uint32_t b = a + 1; b < 4; ++b) walk(0, 0, a, b, visit);
    }
  }

 private:
  // Every assignment of the letter values a or b to the coded positions
  // from index i on, with `code` the bits so far. Positions where a and b
  // give the same bit branch only once, so each leaf is a distinct code
  // and the walk is linear in the number of codes.
  template <class Visit>
  void walk(size_t i, uint32_t code, uint32_t a, uint32_t b, Visit& visit) const {
    if (i == mask_.size()) {
      if (!(code & 0x80000000u)) visit(code);
      return;
    }
    const uint32_t va = a & mask_[i];
    const uint32_t vb = b & mask_[i];
    walk(i + 1, (code << shift_[i]) | va, a, b, visit);
    if (vb != va) walk(i + 1, (code << shift_[i]) | vb, a, b, visit);
  }

  int32_t weight_;
  std::vector<uint8_t> shift_;  // the pattern's coded positions, in order
  std::vector<uint8_t> mask_;
  uint32_t rep_[4] = {};  // the code of letter v at every coded position
  uint32_t low_ = 0;      // the lowest bit of every field
  uint32_t high_ = 0;     // the upper bit of every two-bit field
};

// Builds the key list of seed `seed` of cfg.tab.motif over a chunk, with
// the run's seed exclusion (cfg.tab.seed_excluded) and trimming (-t,
// cfg.opt.trim); the trimmed codes are counted in f.keys_removed.
int CreateKeyList(const RunConfig& cfg, const uint8_t* letters, int32_t length, int seed, KeyList& out, feature& f);

}  // namespace vorn
