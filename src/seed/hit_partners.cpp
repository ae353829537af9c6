// Sorting and marking of a block of gathered hits (seed/hit_partners.h).
#include "seed/hit_partners.h"

#include <algorithm>

namespace vorn {

namespace {

// Below this many hits a comparison sort beats the radix sort's counts.
constexpr size_t kRadixFrom = 256;
constexpr uint32_t kMaxDigitBits = 12;

// Sorts `v` by its upper 32 bits (all below 2^key_bits), stably, with `tmp`
// as the other buffer of the LSD radix sort.
void sort_by_key(std::vector<uint64_t>& v, std::vector<uint64_t>& tmp, uint32_t key_bits) {
  const size_t n = v.size();
  if (n < 2 || key_bits == 0) return;
  if (n < kRadixFrom) {
    // The index in the low half keeps equal keys in scan order.
    std::sort(v.begin(), v.end());
    return;
  }
  const uint32_t passes = (key_bits + kMaxDigitBits - 1) / kMaxDigitBits;
  const uint32_t bits = (key_bits + passes - 1) / passes;
  const uint32_t buckets = uint32_t{1} << bits;
  const uint64_t digit_mask = buckets - 1;
  tmp.resize(n);
  // The counts of every digit in one read of the keys.
  thread_local std::vector<uint32_t> counts;
  counts.assign(size_t{passes} * buckets, 0u);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key = v[i] >> 32;
    for (uint32_t pass = 0; pass < passes; ++pass) ++counts[pass * buckets + ((key >> (pass * bits)) & digit_mask)];
  }
  for (uint32_t pass = 0; pass < passes; ++pass) {
    uint32_t* const count = counts.data() + size_t{pass} * buckets;
    uint32_t at = 0;
    for (uint32_t b = 0; b < buckets; ++b) {
      const uint32_t c = count[b];
      count[b] = at;
      at += c;
    }
    const uint32_t shift = 32 + pass * bits;
    for (size_t i = 0; i < n; ++i) tmp[count[(v[i] >> shift) & digit_mask]++] = v[i];
    v.swap(tmp);
  }
}

uint32_t key_of(uint64_t o) { return static_cast<uint32_t>(o >> 32); }
uint32_t index_of(uint64_t o) { return static_cast<uint32_t>(o); }

}  // namespace

void HitBlock::begin(int32_t start, HitBlock* previous, int32_t tail, int32_t width) {
  start_ = start;
  hits_.clear();
  keys_.clear();
  order_.clear();
  sub_.clear();
  previous_ = previous;
  if (previous == nullptr || previous->hits_.empty()) return;
  // The previous block's hits from the group of window start start - tail
  // on, with their keys moved into this block's frame.
  const int64_t from = std::max<int64_t>(0, (int64_t{start} - tail - previous->start_) / kGroupWidth);
  if (static_cast<size_t>(from) >= previous->sub_.size()) return;
  const uint32_t first = previous->sub_[static_cast<size_t>(from)];
  const uint32_t n = static_cast<uint32_t>(previous->hits_.size());
  for (uint32_t i = first; i < n; ++i) {
    order_.push_back(uint64_t{previous->keys_[i] - static_cast<uint32_t>(width)} << 32 | (kPrevious | i));
  }
}

void HitBlock::mark(const PartnerRules& rules, uint32_t key_bits) {
  const size_t n = hits_.size();
  partnered_.assign(n, 0);
  sort_by_key(order_, scratch_, key_bits);
  // A hit needs one partner to be marked: each hit not yet marked looks
  // for one among the hits at most delta diagonals after it in key order,
  // then before it, and stops at the first (in a run of hits along one
  // diagonal that is the next one, so the pass stays linear where all
  // pairs would be quadratic). A hit whose partner marked it earlier needs
  // no search: hits whose only partner it is find it themselves.
  HitBlock* const previous = previous_;
  const std::vector<uint64_t>& v = order_;
  const size_t count = v.size();
  const uint64_t delta = static_cast<uint64_t>(rules.delta);
  const int64_t reach = rules.reach;
  auto hit_of = [&](uint32_t x) -> const GatheredHit& {
    return (x & kPrevious) != 0 ? previous->hits_[x & ~kPrevious] : hits_[x];
  };
  auto flag_of = [&](uint32_t x) -> uint8_t& {
    return (x & kPrevious) != 0 ? previous->partnered_[x & ~kPrevious] : partnered_[x];
  };
  auto partners = [&](int64_t ea, uint32_t b) {
    const int64_t gap = ea - hit_of(b).e2();
    return gap <= reach && -gap <= reach;
  };
  for (size_t i = 0; i < count; ++i) {
    const uint64_t ki = key_of(v[i]);
    const bool after = i + 1 < count && key_of(v[i + 1]) - ki <= delta;
    const bool before = i > 0 && ki - key_of(v[i - 1]) <= delta;
    if (!after && !before) [[likely]] {
      continue;
    }
    const uint32_t a = index_of(v[i]);
    uint8_t& mine = flag_of(a);
    if (mine != 0) continue;
    const int64_t ea = hit_of(a).e2();
    for (size_t j = i + 1; mine == 0 && j < count && key_of(v[j]) - ki <= delta; ++j) {
      if (partners(ea, index_of(v[j]))) {
        mine = 1;
        flag_of(index_of(v[j])) = 1;
      }
    }
    for (size_t j = i; mine == 0 && j-- > 0 && ki - key_of(v[j]) <= delta;) {
      if (partners(ea, index_of(v[j]))) {
        mine = 1;
        flag_of(index_of(v[j])) = 1;
      }
    }
  }
}

const std::vector<uint32_t>& HitBlock::partnered_hits() {
  const size_t n = hits_.size();
  marked_.resize(n);
  size_t m = 0;
  for (size_t i = 0; i < n; ++i) {
    marked_[m] = static_cast<uint32_t>(i);
    m += partnered_[i];
  }
  marked_.resize(m);
  return marked_;
}

int32_t partner_reach(int32_t rho, int32_t max_span) {
  // The proof needs max(rho, max_span - min_span, (max_span + 1) / 2 rounded
  // up); one more seed span and a letter on top are margin, at the cost of
  // a few false partners.
  return std::max(rho, max_span + 1) + max_span + 1;
}

}  // namespace vorn
