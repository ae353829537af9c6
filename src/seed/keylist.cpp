// Key list of one seed over a query chunk.
//
// A counting sort: one pass over the windows counts the occurrences per
// code, the counts give every code's range, and a second pass in position
// order (the codes computed again, which costs less than keeping four bytes
// per letter between the passes) fills the ranges, so each code's
// positions come out ascending. Before the collection, the
// codes of low-complexity windows (one letter, or above 15 bits two letters,
// at every coded position) are marked as excluded; after it, the most
// frequent whole count classes are trimmed under the -t bound.
#include "seed/keylist.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "core/common.h"
#include "seed/seed_scan.h"

namespace vorn {

namespace {

constexpr int32_t kUnseen = -1;
constexpr int32_t kExcluded = -2;
// Windows ahead at which the per-code counter or cursor is prefetched.
constexpr int32_t kAhead = 16;

// Calls action(end, code) for every window with a code, in ascending end
// order, and fetch(code) for the window kAhead ends later (to prefetch
// what its action will touch).
template <class Action, class Fetch>
void walk_codes(const SeedPattern& pattern, const int32_t (&excluded)[32], const uint8_t* letters, int32_t length,
                Action action, Fetch fetch) {
  const int32_t span = pattern.span;
  ExclusionTracker exclusion(letters, length, excluded);
  // The code of the window ending at e (-1: excluded letters or a sign bit).
  auto code_at = [&](int32_t e) {
    const int32_t p = e - span;
    return exclusion.next(p) < p + span ? -1 : pattern.code(letters + p);
  };
  constexpr int32_t kRing = 2 * kAhead;
  static_assert((kRing & (kRing - 1)) == 0 && kRing > kAhead);
  int32_t ring[kRing];
  for (int32_t e = span; e < span + kAhead && e <= length; ++e) ring[e & (kRing - 1)] = code_at(e);
  for (int32_t e = span; e <= length; ++e) {
    if (e + kAhead <= length) {
      const int32_t ahead = code_at(e + kAhead);
      ring[(e + kAhead) & (kRing - 1)] = ahead;
      if (ahead >= 0) fetch(ahead);
    }
    const int32_t code = ring[e & (kRing - 1)];
    if (code >= 0) action(e, code);
  }
}

}  // namespace

int key_count_class(int32_t c) {
  int n = 0;
  while (n < 31 && static_cast<int64_t>(c) > (int64_t{1} << (n + 1)) - 1) ++n;
  return n;
}

LowComplexity::LowComplexity(const SeedPattern& p) : weight_(p.weight), shift_(p.shift), mask_(p.mask) {
  uint32_t bit = 0;
  for (size_t i = p.offset.size(); i-- > 0;) {
    const uint32_t mask = p.mask[i];
    for (uint32_t v = 0; v < 4; ++v) rep_[v] |= (v & mask) << bit;
    low_ |= uint32_t{1} << bit;
    if (p.shift[i] == 2) high_ |= uint32_t{2} << bit;
    bit += p.shift[i];
  }
}

int64_t trim_limit(const int64_t (&histogram)[32], int32_t weight, double trim) {
  const double codes = std::ldexp(1.0, weight);
  const double bound = codes * (1.0 - (trim + 1e-32) / std::sqrt(codes));
  int64_t cumulative = 0;
  for (int n = 0; n < 32; ++n) {
    cumulative += histogram[n];
    if (static_cast<double>(cumulative) > bound) return (int64_t{1} << (n + 1)) - 1;
  }
  return std::numeric_limits<int64_t>::max();
}

int CreateKeyList(const RunConfig& cfg, const uint8_t* letters, int32_t length, int seed, KeyList& out, feature& f) {
  const SeedPattern pattern(cfg.tab.motif, seed);
  const int32_t (&excluded)[32] = cfg.tab.seed_excluded;
  const size_t N = size_t{1} << pattern.weight;

  // bucklet: the write cursor of each code in listcompress (-1: not indexed).
  HugeVector<int32_t> bucklet;
  HugeVector<int32_t> count;
  guarded_assign(bucklet, N, int32_t{0}, "bucklet", "CreateKeyList()");
  guarded_assign(out.first, N + 1, kUnseen, "first", "CreateKeyList()");
  guarded_assign(count, N, int32_t{0}, "count", "CreateKeyList()");
  HugeVector<int32_t>& first = out.first;

  // Low-complexity codes.
  LowComplexity(pattern).for_each([&first](uint32_t code) { first[code] = kExcluded; });

  // Collection: the occurrences per code. Excluded codes are counted too
  // and dropped below, which keeps these passes free of reads of the
  // exclusion marks. The counting pass fetches the counter of the window
  // kAhead positions on into the cache.
  int64_t total = 0;
  int32_t* const counts = count.data();
  walk_codes(
      pattern, excluded, letters, length,
      [&](int32_t, int32_t code) {
        ++counts[code];
        ++total;
      },
      [&](int32_t code) { __builtin_prefetch(counts + code, 1); });

  // Frequency classes (excluded codes count as empty) and the cut-off
  // class of the trimming.
  int64_t histogram[32] = {};
  for (size_t c = 0; c < N; ++c) {
    if (first[c] == kExcluded) {
      total -= count[c];
      count[c] = 0;
    }
    ++histogram[key_count_class(count[c])];
  }
  const int64_t limit = trim_limit(histogram, pattern.weight, cfg.opt.trim);

  // Trimming, and the range of every code in listcompress.
  int32_t written = 0;
  for (size_t c = 0; c < N; ++c) {
    first[c] = written;
    if (count[c] == 0) {
      bucklet[c] = -1;
    } else if (count[c] > limit) {
      total -= count[c];
      ++f.keys_removed;
      bucklet[c] = -1;
    } else {
      bucklet[c] = written;
      written += count[c];
    }
  }
  first[N] = written;
  HugeVector<int32_t>().swap(count);

  // Placement: window ends in ascending order, so each code's range comes
  // out ascending.
  guarded_assign(out.listcompress, static_cast<size_t>(total) + 1, int32_t{0}, "listcompress", "CreateKeyList()");
  int32_t* const dest = out.listcompress.data();
  int32_t* const cursor = bucklet.data();
  walk_codes(
      pattern, excluded, letters, length,
      [&](int32_t e, int32_t code) {
        const int32_t at = cursor[code];
        if (at < 0) return;
        dest[at] = e;
        cursor[code] = at + 1;
      },
      [&](int32_t code) { __builtin_prefetch(cursor + code, 1); });
  return 0;
}

}  // namespace vorn
