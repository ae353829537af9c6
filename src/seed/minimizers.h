// Minimizer sampling of seed windows (--minimizers W): both the query index
// and the scan of the second sequence keep only the windows that are the
// minimizer of some W consecutive windows, so a hit needs a window kept on
// both sides with the same code.
//
// The rule, for one seed over one sequence of `length` letters: the windows
// are numbered by their 0-based start p = 0 .. n - 1, n = length - span + 1
// (no window when the sequence is shorter than the span). Window p has the
// seed code c_p, or none when it covers an excluded letter (N, lower case
// under -l) or its code has the sign bit. Every run of W consecutive
// windows [i, i + W), i = 0 .. n - W, or the single run [0, n) when n < W,
// selects among its windows with a code the one of smallest
// minimizer_order(c_p), the leftmost of equal ones; a run without a code
// selects none. A window is kept when some run selects it. The choice reads
// only the codes of the W - 1 windows on each side, so two sequences that
// share W + span - 1 letters keep the same windows there; the codes left out
// later (low complexity, -t trimming, -F) still take part in the choice.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "seed/seed_scan.h"

namespace vorn {

// The largest W: the selection keeps the last W windows of each seed.
constexpr int32_t kMaxMinimizerWindow = 256;

// The order of codes in the choice: a fixed invertible mix of the 32 bits
// (murmur3's finaliser), so that distinct codes never tie and the kept
// windows spread over the code space instead of favouring A-rich codes;
// the constant keeps code 0 (all A) from being the smallest of all.
inline uint32_t minimizer_order(uint32_t code) {
  uint32_t h = code ^ 0x9E3779B9u;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// The kept windows of several seeds over one sequence, for a walk over the
// window starts q = 0, 1, 2, ...: advance(q) decides window q of every seed
// (it reads the letters up to window q + W - 1) and lists the kept ones
// with their codes, seed by seed, in ascending start. The letters are the
// caller's and must outlive the sampler.
//
// The smallest of each run comes without a branch on the codes (van Herk's
// sliding minimum): the windows are cut in blocks of W, each window's key
// is (order << 32 | start), or all ones without a code, so that the
// smallest key is the smallest order and the leftmost of equal ones; the
// run [i, i + W) meets at most two blocks and its smallest key is the
// smaller of the suffix minimum of i's block from i and the prefix minimum
// of the next block up to i + W - 1.
class WindowSampler {
 public:
  WindowSampler(const std::vector<SeedPattern>& seeds, const uint8_t* letters, int32_t length, int32_t w,
                const int32_t (&excluded)[32])
      : patterns_(seeds), letters_(letters), length_(length), w_(w), packed_(letters, length),
        exclusion_(letters, length, excluded) {
    lanes_.resize(seeds.size());
    for (size_t s = 0; s < seeds.size(); ++s) lanes_[s].windows = std::max(0, length - seeds[s].span + 1);
  }

  void advance(int32_t q) {
    const int32_t lead = std::min(length_, q + w_);  // windows before it decided
    for (; next_ < lead; ++next_) feed(next_);
  }

  // The kept windows of seed s as a list, in ascending start: entry i of
  // the list (i = 0, 1, ... up to kept_count(s) - 1) is the i-th kept
  // window. After advance(q) the list holds every kept window up to q
  // (and some beyond, up to q + W - 1); an entry stays readable while
  // fewer than 3 kMaxMinimizerWindow entries follow it. A walk over the
  // list visits the kept windows only, a third of them at W = 5.
  struct Kept {
    int32_t start;
    int32_t code;
  };
  uint32_t kept_count(size_t s) const { return lanes_[s].listed; }
  Kept kept(size_t s, uint32_t i) const { return lanes_[s].list[i & kRingMask]; }

 private:
  static constexpr uint64_t kNone = ~uint64_t{0};
  // Above the largest W twice: a block's suffix minima outlive its runs;
  // and the list's entries stay readable a while after they are listed.
  static constexpr uint32_t kRing = 4 * static_cast<uint32_t>(kMaxMinimizerWindow);
  static constexpr uint32_t kRingMask = kRing - 1;
  struct Lane {
    int32_t windows = 0;  // n: the seed's window starts
    uint64_t key[kRing];
    uint64_t prefix[kRing];  // smallest key of the block up to the window
    uint64_t suffix[kRing];  // smallest key of the block from the window on
    int32_t codes[kRing];
    // The kept windows listed so far, the last of them in `last`: the
    // window a run selects never lies left of the one the run before
    // selected (the smallest key of [i, i + W) is still the smallest
    // while it stays in the run), so a window new to the list is one
    // unlike the last listed and the list comes out in ascending start.
    Kept list[kRing];
    uint32_t listed = 0;
    int32_t last = -1;

    // The window of the smallest key is kept (a run without one keeps
    // none). Without a branch: whether a run selects a new window is
    // unpredictable. The entry after the list is written either way.
    void mark(uint64_t smallest) {
      const int32_t start = static_cast<int32_t>(static_cast<uint32_t>(smallest));
      const bool fresh = smallest != kNone && start != last;
      list[listed & kRingMask] = {start, codes[static_cast<uint32_t>(smallest) & kRingMask]};
      listed += fresh ? 1u : 0u;
      last = fresh ? start : last;
    }
  };

  // Window p of every seed enters the choice (p ascending, one by one).
  void feed(int32_t p) {
    const int32_t room = std::min(length_, exclusion_.next(p)) - p;
    const uint64_t window = packed_.at(p);
    const uint32_t slot = static_cast<uint32_t>(p) & kRingMask;
    const bool block_start = block_at_ == 0;
    const bool block_end = block_at_ == w_ - 1;
    block_at_ = block_end ? 0 : block_at_ + 1;
    for (size_t s = 0; s < lanes_.size(); ++s) {
      Lane& l = lanes_[s];
      if (p >= l.windows) {
        l.codes[slot] = -1;
        continue;
      }
      const SeedPattern& seed = patterns_[s];
      const int32_t code = seed.span <= room ? seed.window_code(letters_ + p, window, extract_) : -1;
      l.codes[slot] = code;
      const uint64_t key =
          code < 0 ? kNone : uint64_t{minimizer_order(static_cast<uint32_t>(code))} << 32 | static_cast<uint32_t>(p);
      l.key[slot] = key;
      const uint64_t before = block_start ? kNone : l.prefix[(slot - 1) & kRingMask];
      l.prefix[slot] = std::min(before, key);
      if (block_end || p == l.windows - 1) {
        uint64_t smallest = kNone;
        const int32_t first = p - (block_end ? w_ - 1 : (p % w_));
        for (int32_t j = p; j >= first; --j) {
          const uint32_t at = static_cast<uint32_t>(j) & kRingMask;
          smallest = std::min(smallest, l.key[at]);
          l.suffix[at] = smallest;
        }
      }
      const int32_t run = p - w_ + 1;  // the run [run, p] ends here
      if (run >= 0) {
        l.mark(std::min(l.suffix[static_cast<uint32_t>(run) & kRingMask], l.prefix[slot]));
      } else if (p == l.windows - 1) {
        l.mark(l.prefix[slot]);  // fewer than W windows: the one run
      }
    }
  }

  const std::vector<SeedPattern>& patterns_;
  const uint8_t* letters_;
  int32_t length_;
  int32_t w_;
  PackedWindow packed_;
  ExclusionTracker exclusion_;
  bool extract_ = fast_bit_extract();
  std::vector<Lane> lanes_;
  int32_t next_ = 0;      // the next window start to feed
  int32_t block_at_ = 0;  // next_'s place in its block of W
};

// The window ends (start + span) that the rule keeps for one seed over one
// sequence, ascending (`excluded`: the run's seed exclusion table).
std::vector<int32_t> minimizer_window_ends(const SeedPattern& seed, const uint8_t* letters, int32_t length,
                                           int32_t w, const int32_t (&excluded)[32]);

}  // namespace vorn
