// Seed codes too frequent in the target to be worth a hit (--repeat-limit):
// for each seed, the codes whose windows occur on the target file's forward
// letters more than max(kMinLimit, factor x the windows counted / 2^weight)
// times, that is more than `factor` times as often as a code of random
// letters would; the floor keeps every code of a small target. The batch index (seed/key_index.h)
// leaves their query occurrences out, so a query window whose code stands
// in hundreds of repeat copies of the target gives no hit at all, as a
// mapper drops its over-frequent minimizers.
//
// The count walks the windows the scan walks (the same exclusion of N and,
// with -l, of lower-case letters) once per seed at start-up, in saturating
// 16-bit counters, one per code: seeds of at most kMaxWeight bits.
//
// The codes are a table of the run: the driver counts them once per run,
// before the first search, and hands them to every index build as a const
// reference (an inactive table when --repeat-limit is not given).
#pragma once

#include <cstdint>
#include <vector>

#include "core/config.h"
#include "core/data.h"

namespace vorn {

class FrequentCodes {
 public:
  // Most code bits a seed may have under a limit: 2^26 counters of two
  // bytes are counted at a time (128 MiB), kept as a bitmap of 8 MiB.
  static constexpr int32_t kMaxWeight = 26;

  // A code seen at most this many times is always kept.
  static constexpr double kMinLimit = 16;

  // Counts every seed's codes of `motif` over every chunk of `target`
  // (windows without a letter of `excluded`, RunTables::seed_excluded) and
  // keeps those seen more often than the limit of `factor` (above 0).
  void count(const MotifTable& motif, const int32_t (&excluded)[32], const Data& target, double factor);
  // The limit of one seed: the most occurrences a kept code may have.
  static uint32_t limit(double factor, uint64_t windows, int32_t weight);
  void clear() { bits_.clear(); }

  bool active() const { return !bits_.empty(); }
  bool frequent(int32_t seed, uint32_t code) const {
    const std::vector<uint64_t>& b = bits_[static_cast<size_t>(seed)];
    return ((b[code >> 6] >> (code & 63)) & 1u) != 0;
  }
  // The codes of one seed kept as frequent.
  uint64_t frequent_count(int32_t seed) const;

 private:
  std::vector<std::vector<uint64_t>> bits_;  // per seed, bit c: code c is frequent
};

}  // namespace vorn
