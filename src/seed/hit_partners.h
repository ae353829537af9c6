// Partner marking of the seed hits of a scan, block by block of window
// starts: a hit is *partnered* when another hit of the same scan lies
// within `delta` diagonals of it and within `reach` positions of its end
// e2 (either way). With the two-hit criterion a hit without a partner can
// change nothing but the hit count (doc/design-scan.md proves it for the
// reach of partner_reach), so the scan may call the chaining only for
// partnered hits (set_hit_partners, seed/search_internal.h; off by
// default, as it did not pay on one thread).
//
// A block holds the hits of `width` consecutive window starts, in scan
// order, each with a sort key: its diagonal minus the block's first window
// start plus the width, plus a base that keeps the query chunks of a batch
// apart (the same diagonal's key is `width` larger in the block before).
// A block is sorted by key (LSD radix, in the cache) together with the
// previous block's hits of its last `tail` window starts, and one pass
// marks the pairs within delta diagonals whose ends are within the reach.
// With tail >= reach + (max_span - min_span) and width >= tail, every pair
// of partners meets in the block of its later hit. A false partner (a hit
// marked without need) costs only its chaining.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

// One seed hit as the chaining takes it: query end e1, window start q,
// seed span (e2 = q + span), and the batch chunk it belongs to.
struct GatheredHit {
  int32_t e1;
  int32_t q;
  int32_t span;
  uint32_t chunk;
  int32_t e2() const { return q + span; }
};

struct PartnerRules {
  int32_t reach;  // |e2 - e2'| at most this ...
  int32_t delta;  // ... and |d - d'| at most this
};

class HitBlock {
 public:
  // Empties the block for the window starts from `start` on. `previous`:
  // the block just before, `width` window starts earlier (nullptr for the
  // first); its hits of the last `tail` window starts (and a little more)
  // are sorted and marked with this block's.
  void begin(int32_t start, HitBlock* previous, int32_t tail, int32_t width);
  int32_t start() const { return start_; }
  const GatheredHit& hit(size_t i) const { return hits_[i]; }

  // Starts the next group of kGroupWidth window starts (the hits added from
  // now on); groups are the scan's sub-blocks, at whose starts it sweeps
  // and flushes.
  static constexpr int32_t kGroupWidth = 8;
  void begin_group() { sub_.push_back(static_cast<uint32_t>(hits_.size())); }
  size_t groups() const { return sub_.size(); }
  // Hits [group_begin(g), group_end(g)) belong to group g.
  size_t group_begin(size_t g) const { return sub_[g]; }
  size_t group_end(size_t g) const { return g + 1 < sub_.size() ? sub_[g + 1] : hits_.size(); }

  // Below 2^31 hits a block; the bit marks hits of the previous block in
  // the order.
  static constexpr uint32_t kPrevious = 0x80000000u;
  void add(const GatheredHit& h, uint32_t key) {
    order_.push_back(uint64_t{key} << 32 | static_cast<uint32_t>(hits_.size()));
    keys_.push_back(key);
    hits_.push_back(h);
  }

  // Sorts the hits by key (keys below 2^key_bits) and marks the partnered
  // ones within the block and between the previous block's tail and this
  // block.
  void mark(const PartnerRules& rules, uint32_t key_bits);

  // The partnered hits, in scan order.
  const std::vector<uint32_t>& partnered_hits();

 private:
  int32_t start_ = 0;
  HitBlock* previous_ = nullptr;
  std::vector<GatheredHit> hits_;
  std::vector<uint32_t> keys_;     // of hits_, in scan order
  std::vector<uint64_t> order_;    // key << 32 | hit index; sorted by mark()
  std::vector<uint64_t> scratch_;  // the radix sort's other buffer
  std::vector<uint8_t> partnered_;
  std::vector<uint32_t> sub_;      // first hit of each group
  std::vector<uint32_t> marked_;
};

// The reach of the partner test for seeds of these spans and chaining
// window rho: large enough that a hit without a partner never chains, is
// never chained to and never changes what a later hit reads
// (doc/design-scan.md).
int32_t partner_reach(int32_t rho, int32_t max_span);

}  // namespace vorn
