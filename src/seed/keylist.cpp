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

#include "core/common.h"
#include "core/settings.h"
#include "seed/seed_scan.h"

namespace vorn {

namespace {

constexpr int32_t kUnseen = -1;
constexpr int32_t kExcluded = -2;
// Windows ahead at which the per-code counter or cursor is prefetched.
constexpr int32_t kAhead = 16;

// Marks as excluded the code of every assignment of the letter values a or
// b to the coded positions from index i on, with `code` the bits so far.
// Positions where a and b give the same bit branch only once, so each leaf
// is a distinct code and the walk is linear in the number of codes.
void exclude_two_letter_codes(const SeedPattern& seed, size_t i, uint32_t code, uint32_t a, uint32_t b,
                              HugeVector<int32_t>& first) {
  if (i == seed.offset.size()) {
    if (!(code & 0x80000000u)) first[code] = kExcluded;
    return;
  }
  const uint32_t va = a & seed.mask[i];
  const uint32_t vb = b & seed.mask[i];
  exclude_two_letter_codes(seed, i + 1, (code << seed.shift[i]) | va, a, b, first);
  if (vb != va) exclude_two_letter_codes(seed, i + 1, (code << seed.shift[i]) | vb, a, b, first);
}

// Calls action(end, code) for every window with a code, in ascending end
// order, and fetch(code) for the window kAhead ends later (to prefetch
// what its action will touch).
template <class Action, class Fetch>
void walk_codes(const SeedPattern& pattern, const uint8_t* letters, int32_t length, Action action, Fetch fetch) {
  const int32_t span = pattern.span;
  ExclusionTracker exclusion(letters, length);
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

int CreateKeyList(const uint8_t* letters, int32_t length, int seed, KeyList& out, feature& f) {
  const SeedPattern pattern(seed);
  const size_t N = size_t{1} << pattern.weight;

  // bucklet: the write cursor of each code in listcompress (-1: not indexed).
  HugeVector<int32_t> bucklet;
  HugeVector<int32_t> count;
  guarded_assign(bucklet, N, int32_t{0}, "bucklet", "CreateKeyList()");
  guarded_assign(out.first, N + 1, kUnseen, "first", "CreateKeyList()");
  guarded_assign(count, N, int32_t{0}, "count", "CreateKeyList()");
  HugeVector<int32_t>& first = out.first;

  // Low-complexity codes.
  if (pattern.weight > 11) {
    for (uint32_t v = 0; v < 4; ++v) exclude_two_letter_codes(pattern, 0, 0, v, v, first);
  }
  if (pattern.weight > 15) {
    for (uint32_t k = 0; k < 4; ++k) {
      for (uint32_t j = k + 1; j < 4; ++j) exclude_two_letter_codes(pattern, 0, 0, k, j, first);
    }
  }

  // Collection: the occurrences per code. Excluded codes are counted too
  // and dropped below, which keeps these passes free of reads of the
  // exclusion marks. The counting pass fetches the counter of the window
  // kAhead positions on into the cache.
  int64_t total = 0;
  int32_t* const counts = count.data();
  walk_codes(
      pattern, letters, length,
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
  const double bound = static_cast<double>(N) * (1.0 - (gv_trim + 1e-32) / std::sqrt(static_cast<double>(N)));
  int cutoff = -1;
  int64_t cumulative = 0;
  for (int n = 0; n < 32; ++n) {
    cumulative += histogram[n];
    if (static_cast<double>(cumulative) > bound) {
      cutoff = n;
      break;
    }
  }

  // Trimming, and the range of every code in listcompress.
  const int64_t limit = cutoff >= 0 ? (int64_t{1} << (cutoff + 1)) - 1 : 0;
  int32_t written = 0;
  for (size_t c = 0; c < N; ++c) {
    first[c] = written;
    if (count[c] == 0) {
      bucklet[c] = -1;
    } else if (cutoff >= 0 && count[c] > limit) {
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
      pattern, letters, length,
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
