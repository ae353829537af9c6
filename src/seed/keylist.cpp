// Key list of one seed over a query chunk.
//
// Every window with a code is linked into its code's chain through a
// position-indexed array (list[e] = the next end position of the same code),
// then the chains are compacted into one array grouped by code. Before the
// collection, the codes of low-complexity windows (one letter, or above 15
// bits two letters, at every coded position) are marked as excluded; after
// it, the most frequent whole count classes are trimmed under the -t bound.
#include "seed/keylist.h"

#include <cmath>
#include <cstddef>

#include "driver/common.h"
#include "driver/settings.h"
#include "seed/seed_scan.h"

namespace vorn {

namespace {

constexpr int32_t kUnseen = -1;
constexpr int32_t kExcluded = -2;

// Marks as excluded the code of every assignment of the letter values a or
// b to the coded positions from index i on, with `code` the bits so far.
// Positions where a and b give the same bit branch only once, so each leaf
// is a distinct code and the walk is linear in the number of codes.
void exclude_two_letter_codes(const SeedPattern& seed, size_t i, uint32_t code, uint32_t a, uint32_t b,
                              std::vector<int32_t>& first) {
  if (i == seed.offset.size()) {
    if (!(code & 0x80000000u)) first[code] = kExcluded;
    return;
  }
  const uint32_t va = a & seed.mask[i];
  const uint32_t vb = b & seed.mask[i];
  exclude_two_letter_codes(seed, i + 1, (code << seed.shift[i]) | va, a, b, first);
  if (vb != va) exclude_two_letter_codes(seed, i + 1, (code << seed.shift[i]) | vb, a, b, first);
}

// Class of an occurrence count: the smallest n with c <= 2^(n+1) - 1.
int count_class(int32_t c) {
  int n = 0;
  while (n < 31 && static_cast<int64_t>(c) > (int64_t{1} << (n + 1)) - 1) ++n;
  return n;
}

}  // namespace

int CreateKeyList(const uint8_t* letters, int32_t length, int seed, KeyList& out, feature& f) {
  const SeedPattern pattern(seed);
  const size_t N = size_t{1} << pattern.weight;
  const int32_t span = pattern.span;
  const size_t list_size = static_cast<size_t>(length < 0 ? 0 : length) + 1;

  std::vector<int32_t> bucklet;
  std::vector<int32_t> count;
  std::vector<int32_t> list;
  guarded_assign(bucklet, N, int32_t{0}, "bucklet", "CreateKeyList()");
  guarded_assign(out.first, N + 1, kUnseen, "first", "CreateKeyList()");
  guarded_assign(count, N, int32_t{0}, "count", "CreateKeyList()");
  guarded_assign(list, list_size, int32_t{-1}, "list", "CreateKeyList()");
  std::vector<int32_t>& first = out.first;

  // Low-complexity codes.
  if (pattern.weight > 11) {
    for (uint32_t v = 0; v < 4; ++v) exclude_two_letter_codes(pattern, 0, 0, v, v, first);
  }
  if (pattern.weight > 15) {
    for (uint32_t k = 0; k < 4; ++k) {
      for (uint32_t j = k + 1; j < 4; ++j) exclude_two_letter_codes(pattern, 0, 0, k, j, first);
    }
  }

  // Collection: chains of window ends per code, in ascending order.
  int64_t total = 0;
  ExclusionTracker exclusion(letters, length);
  for (int32_t p = 0; p <= length - span; ++p) {
    if (exclusion.next(p) < p + span) continue;
    const int32_t code = pattern.code(letters + p);
    if (code < 0 || first[code] == kExcluded) continue;
    const int32_t e = p + span;
    if (first[code] == kUnseen) {
      first[code] = e;
    } else {
      list[bucklet[code]] = e;
    }
    bucklet[code] = e;
    ++count[code];
    ++total;
  }
  std::vector<int32_t>().swap(bucklet);

  // Frequency classes and the cut-off class of the trimming.
  int64_t histogram[32] = {};
  for (size_t c = 0; c < N; ++c) ++histogram[count_class(count[c])];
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

  // Trimming; afterwards every code without occurrences reads -1.
  const int64_t limit = cutoff >= 0 ? (int64_t{1} << (cutoff + 1)) - 1 : 0;
  for (size_t c = 0; c < N; ++c) {
    if (first[c] >= 0) {
      if (cutoff >= 0 && count[c] > limit) {
        first[c] = kUnseen;
        total -= count[c];
        ++f.keys_removed;
      }
    } else {
      first[c] = kUnseen;
    }
  }
  std::vector<int32_t>().swap(count);

  // Compaction into listcompress, grouped by ascending code.
  guarded_assign(out.listcompress, static_cast<size_t>(total) + 1, int32_t{0}, "listcompress", "CreateKeyList()");
  int32_t written = 0;
  for (size_t c = 0; c < N; ++c) {
    int32_t h = first[c];
    first[c] = written;
    while (h != -1) {
      out.listcompress[static_cast<size_t>(written++)] = h;
      h = list[static_cast<size_t>(h)];
    }
  }
  first[N] = written;
  return 0;
}

}  // namespace vorn
