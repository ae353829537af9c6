// Border alignment: the banded affine-gap alignment of the unstored regions
// of an MA (left: start borders to first tuple; middle: between consecutive
// tuples; right: last tuple to end borders) and the column-by-column walk of
// its best path. The first sequence is the strand's query chunk, the second
// the MA's subject chunk; offsets are 0-based within each chunk. The walk is
// written once; the statistics, PSL and text variants differ only in the
// Action that receives the columns, so all three see the same columns.
//
// Column codes: 1 pair, 2 pair whose left neighbour is a gap column, 3/5 a
// first-sequence letter against a gap (opening / extension), 4/6 a
// second-sequence letter against a gap. An Action has
//   void column(int32_t code, int32_t p, int32_t q);
// where p and q are the first- and second-sequence offsets of the column
// (for a gap column, the offset of the letter and the other cursor).
// Costs (BorderCosts): a gap column costs gap_open after a pair column or
// the start corner and gap_extend after any gap column. When both letter pointers
// are the same array (a self comparison), a letter is never paired with
// itself: such a pair scores minus infinity in the fill.
#pragma once

#include <cstdint>
#include <vector>

#include "core/common.h"
#include "core/config.h"
#include "core/feature.h"
#include "core/ma.h"

namespace vorn {

enum BorderCode : int32_t {
  kBorderPair = 1,
  kBorderPairAfterGap = 2,
  kBorderGap1Open = 3,
  kBorderGap2Open = 4,
  kBorderGap1Extend = 5,
  kBorderGap2Extend = 6,
};

enum class BorderKind { kLeft, kMiddle, kRight };

// What a border alignment scores with: the run's matrix (row = first
// sequence letter code), the gap costs (negative) and the chaining window's
// delta, which sets the band's half width (delta + 1).
struct BorderCosts {
  const int32_t (*matrix)[32] = nullptr;
  int32_t gap_open = 0;
  int32_t gap_extend = 0;
  int32_t delta = 0;
};

// The costs of a run's configuration.
inline BorderCosts border_costs(const RunConfig& cfg) {
  return BorderCosts{cfg.tab.score.matrix, cfg.opt.gap_open, cfg.opt.gap_extend, cfg.tab.window.delta};
}

// One region. For a left region the offsets are the anchor (the first
// tuple's starts) and the letters lie before them; for middle and right
// regions the offsets are the region's starts.
struct BorderRegion {
  const uint8_t* first = nullptr;
  int32_t first_offset = 0;
  int32_t len1 = 0;
  const uint8_t* second = nullptr;
  int32_t second_offset = 0;
  int32_t len2 = 0;
};

// The texts a variant prints: warnings 1 to 3 (without the trailing " \n")
// and the function named when its traceback buffer cannot be allocated.
struct BorderTexts {
  const char* warning1;
  const char* warning2;
  const char* warning3;  // unused by left regions
  const char* bk_function;  // unused by left regions
};

// Cells of the border tables: 64 bits, so that no path score of a region
// (at most 2^31 letters of cells of at most 2^29, below 2^60) can wrap, and
// a minus infinity below every such score that no run of costs can wrap.
using BorderCell = int64_t;
constexpr BorderCell kBorderMinusInfinity = INT64_MIN / 4;

// One score table of a region; allocated as the house tables are.
struct BorderTable {
  std::vector<BorderCell> cells;
  int32_t cols = 0;
  BorderCell* operator[](int32_t r) { return cells.data() + static_cast<size_t>(r) * cols; }
  const BorderCell* operator[](int32_t r) const { return cells.data() + static_cast<size_t>(r) * cols; }
};

// The two score tables of one region, stored by band: row r holds the cells
// whose smaller coordinate is r, column d + w the cell on diagonal d
// (longer-region coordinate minus shorter-region coordinate). The region is
// the longer one on the first sequence when len1 >= len2.
class BorderTables {
 public:
  // Traceback state of a cell.
  enum State { kStateMt = 1, kStateIn = 2 };
  // Returned by step() when no predecessor reproduces the cell.
  static constexpr int32_t kNoPairPredecessor = -1;  // warning 1
  static constexpr int32_t kNoGapPredecessor = -2;   // warning 2

  // Allocates and fills both tables for the region (the left region
  // reversed, counted backwards from the anchor).
  void fill(const BorderCosts& costs, BorderKind kind, const BorderRegion& region);

  // Band row and diagonal of the far corner (len1, len2).
  int32_t corner_row() const { return short_len_; }
  int32_t corner_diagonal() const { return long_len_ - short_len_; }
  // Best score at the far corner, max(mt, in).
  BorderCell corner_score() const;
  // The state the traceback starts in at the far corner (ties give mt).
  State corner_state() const;

  // One traceback step from the cell (row, diagonal) in `state` (row >= 1):
  // returns the column code and moves to the predecessor, or returns
  // kNoPairPredecessor / kNoGapPredecessor and leaves everything unchanged.
  int32_t step(State& state, int32_t& row, int32_t& diagonal) const;

  // Letter of the region that a gap at diagonal d (row 0) leaves over:
  // true for the first sequence.
  bool leftover_is_first(int32_t diagonal) const {
    return (diagonal > 0) == first_longer_;
  }
  // Code of a gap column of the longer (or shorter) region.
  int32_t gap_code(bool longer, bool open) const {
    const bool first = (longer == first_longer_);
    return first ? (open ? kBorderGap1Open : kBorderGap1Extend) : (open ? kBorderGap2Open : kBorderGap2Extend);
  }

  // Cells, addressed by band row and diagonal; valid only inside the band
  // and the region.
  BorderCell& mt(int32_t row, int32_t d) { return mt_[row][d + w_]; }
  BorderCell& in(int32_t row, int32_t d) { return in_[row][d + w_]; }
  BorderCell mt(int32_t row, int32_t d) const { return mt_[row][d + w_]; }
  BorderCell in(int32_t row, int32_t d) const { return in_[row][d + w_]; }

 private:
  int32_t letter_first(int32_t i) const { return first_[first_base_ + first_step_ * i]; }
  int32_t letter_second(int32_t j) const { return second_[second_base_ + second_step_ * j]; }
  // First- and second-region coordinates (i, j) of a band cell.
  void cell(int32_t row, int32_t d, int32_t& i, int32_t& j) const;
  int32_t plain_score(int32_t i, int32_t j) const;
  // The rows of a fill whose letters step by kStep (1, or -1 for a left
  // region) on both sequences, the first region the longer when kFirstLonger.
  template <int kStep, bool kFirstLonger>
  void fill_rows(const BorderCosts& costs);

  BorderCosts costs_;  // the costs of the last fill
  BorderTable mt_;
  BorderTable in_;
  const uint8_t* first_ = nullptr;
  const uint8_t* second_ = nullptr;
  int64_t first_base_ = 0;
  int64_t second_base_ = 0;
  int32_t first_step_ = 1;
  int32_t second_step_ = 1;
  bool self_ = false;        // same letter array: pairs on self_diag_ score -inf
  int64_t self_diag_ = 0;    // j - i of the pairs of two letters at one offset
  bool first_longer_ = true;
  int32_t long_len_ = 0;
  int32_t short_len_ = 0;
  int32_t w_ = 1;
  int32_t high_ = 1;
};

// Sum used by the tables: in 64 bits, minus infinity plus any run of costs
// the options allow stays far inside the range.
inline BorderCell border_add(BorderCell a, BorderCell b) { return a + b; }

// Reads a traceback buffer from bk[count] back to bk[1] (from the region's
// start to its end) and hands each column to the action. A code outside
// 1..6 prints warning 3 and is passed over; the walk stops when both cursors
// have reached the region's ends and never reads below bk[1] or lets a
// cursor run past its end.
template <class Action>
void walk_border_codes(const int32_t* bk, int32_t count, const BorderRegion& region, const BorderTexts& texts,
                       Action& action) {
  int32_t p = region.first_offset;
  int32_t q = region.second_offset;
  const int32_t end1 = region.first_offset + region.len1;
  const int32_t end2 = region.second_offset + region.len2;
  for (int32_t k = count; k >= 1 && (p < end1 || q < end2); --k) {
    const int32_t code = bk[k];
    switch (code) {
      case kBorderPair:
      case kBorderPairAfterGap:
        if (p >= end1 || q >= end2) return;
        action.column(code, p, q);
        ++p;
        ++q;
        break;
      case kBorderGap1Open:
      case kBorderGap1Extend:
        if (p >= end1) return;
        action.column(code, p, q);
        ++p;
        break;
      case kBorderGap2Open:
      case kBorderGap2Extend:
        if (q >= end2) return;
        action.column(code, p, q);
        ++q;
        break;
      default:
        warning(texts.warning3);
        break;
    }
  }
}

// One traceback step: the column code, or -1 after the variant's warning
// when no predecessor reproduces the cell (the region is then abandoned).
inline int32_t traceback_step(const BorderTables& tables, BorderTables::State& state, int32_t& row, int32_t& d,
                              const BorderTexts& texts) {
  const int32_t code = tables.step(state, row, d);
  if (code == BorderTables::kNoPairPredecessor) {
    warning(texts.warning1);
    return -1;
  }
  if (code == BorderTables::kNoGapPredecessor) {
    warning(texts.warning2);
    return -1;
  }
  return code;
}

// The traceback buffer of the calling thread, at least `count` codes long
// (what it held before is left; a traceback writes every code it reads),
// kept from one region to the next; no memory ends the run as the house
// table error, naming `function`.
std::vector<int32_t>& border_scratch_codes(size_t count, const char* function);

// Traceback and walk of a region whose tables are already filled. A middle
// or right region is traced into a buffer first and then walked from its
// start; a left region is walked while it is traced (its reversed tables
// make the traceback run in sequence order). After warning 1 or 2 the rest
// of the region's columns are not accounted.
template <class Action>
void trace_border_region(const BorderTables& tables, BorderKind kind, const BorderRegion& region,
                         const BorderTexts& texts, Action& action) {
  using State = BorderTables::State;
  int32_t row = tables.corner_row();
  int32_t d = tables.corner_diagonal();
  State state = tables.corner_state();

  if (kind == BorderKind::kLeft) {
    if (region.len1 <= 0 || region.len2 <= 0) return;
    int32_t p = region.first_offset - region.len1;
    int32_t q = region.second_offset - region.len2;
    // The border letters form the first column, whatever the corner holds;
    // the corner's state is carried one pair step inwards.
    action.column(kBorderPair, p, q);
    ++p;
    ++q;
    --row;
    while (row >= 1) {
      const int32_t code = traceback_step(tables, state, row, d, texts);
      if (code < 0) return;
      action.column(code, p, q);
      if (code == kBorderPair || code == kBorderPairAfterGap) {
        ++p;
        ++q;
      } else if (code == kBorderGap1Open || code == kBorderGap1Extend) {
        ++p;
      } else {
        ++q;
      }
    }
    if (d != 0) {
      const int32_t n = d < 0 ? -d : d;
      const bool longer = d > 0;
      const bool first = tables.leftover_is_first(d);
      for (int32_t k = 0; k < n; ++k) {
        action.column(tables.gap_code(longer, k == n - 1), p, q);
        if (first) {
          ++p;
        } else {
          ++q;
        }
      }
    }
    return;
  }

  if (region.len1 < 0 || region.len2 < 0 || (region.len1 == 0 && region.len2 == 0)) return;
  std::vector<int32_t>& bk = border_scratch_codes(static_cast<size_t>(region.len1) + static_cast<size_t>(region.len2) + 1,
                                                  texts.bk_function);
  bk[0] = state == BorderTables::kStateIn ? kBorderPairAfterGap : kBorderPair;
  int32_t n = 0;
  while (row >= 1) {
    const int32_t code = traceback_step(tables, state, row, d, texts);
    if (code < 0) return;
    bk[++n] = code;
  }
  if (d != 0) {
    const int32_t left = d < 0 ? -d : d;
    const bool longer = d > 0;
    for (int32_t k = 0; k < left - 1; ++k) bk[++n] = tables.gap_code(longer, false);
    bk[++n] = tables.gap_code(longer, true);
  }
  walk_border_codes(bk.data(), n, region, texts, action);
}

// The tables the walks of the calling thread fill, kept from one region to
// the next so that a region allocates nothing once they are large enough.
BorderTables& border_scratch_tables();

// Fill, traceback and walk of one region.
template <class Action>
void walk_border_region(const BorderCosts& costs, BorderKind kind, const BorderRegion& region, const BorderTexts& texts,
                        Action& action) {
  if (region.len1 < 0 || region.len2 < 0) return;
  if (kind == BorderKind::kLeft) {
    if (region.len1 == 0 || region.len2 == 0) return;  // a one-sided left region is not aligned
  } else if (region.len1 == 0 && region.len2 == 0) {
    return;
  }
  BorderTables& tables = border_scratch_tables();
  tables.fill(costs, kind, region);
  trace_border_region(tables, kind, region, texts, action);
}

// The regions of one MA in alignment order: the left region when both its
// lengths are positive, then every tuple followed (if another tuple comes)
// by the middle region up to the next one, then the right region when both
// its lengths are positive. The Walker has
//   void region(BorderKind kind, const BorderRegion& r);
//   void ungapped(int32_t p, int32_t q, int32_t length);
// A middle region with a negative length (overlapping tuples) is not walked.
template <class Walker>
void walk_MA_regions(const uint8_t* first, const uint8_t* second, const MA* ma, Walker& walker) {
  const tuple* t = ma->tuples;
  if (t == nullptr) return;
  {
    const int32_t s2 = t->end - t->size;
    const int32_t s1 = s2 - t->diagonal;
    const int32_t l1 = s1 - ma->query_start;
    const int32_t l2 = s2 - ma->subject_start;
    if (l1 > 0 && l2 > 0) walker.region(BorderKind::kLeft, BorderRegion{first, s1, l1, second, s2, l2});
  }
  for (; t != nullptr; t = t->next) {
    // The next tuple is read after this one's columns: fetch it meanwhile
    // (the tuples of a record lie anywhere in the pool).
    if (t->next != nullptr) __builtin_prefetch(t->next);
    const int32_t e2 = t->end;
    const int32_t e1 = e2 - t->diagonal;
    walker.ungapped(e1 - t->size, e2 - t->size, t->size);
    const tuple* u = t->next;
    if (u != nullptr) {
      const int32_t u2 = u->end - u->size;
      const int32_t u1 = u2 - u->diagonal;
      if (u1 - e1 >= 0 && u2 - e2 >= 0) {
        walker.region(BorderKind::kMiddle, BorderRegion{first, e1, u1 - e1, second, e2, u2 - e2});
      }
    } else {
      const int32_t l1 = ma->query_end - e1;
      const int32_t l2 = ma->subject_end - e2;
      if (l1 > 0 && l2 > 0) walker.region(BorderKind::kRight, BorderRegion{first, e1, l1, second, e2, l2});
    }
  }
}

// --- kept paths ----------------------------------------------------------

// The columns of each region of one MA in walk order, written while the
// statistics walk them and read back by the output's walks (MA::border_path),
// so that a region is aligned once. One byte per run of up to 31 columns of
// one code, (length << 3) | code, and a 0 byte after each region. A region
// whose walk stopped early (a traceback warning) leaves the path
// incomplete: it is then dropped and the output aligns the regions afresh,
// printing its own warnings.
class BorderPathWriter {
 public:
  explicit BorderPathWriter(std::vector<uint8_t>& bytes) : bytes_(&bytes) {}
  void begin() {
    start_ = bytes_->size();
    pairs_ = gaps1_ = gaps2_ = 0;
  }
  void column(int32_t code) {
    if (code == kBorderPair || code == kBorderPairAfterGap) {
      ++pairs_;
    } else if (code == kBorderGap1Open || code == kBorderGap1Extend) {
      ++gaps1_;
    } else {
      ++gaps2_;
    }
    const uint8_t c = static_cast<uint8_t>(code);
    if (bytes_->size() > start_ && (bytes_->back() & 7u) == c && (bytes_->back() >> 3) < 31) {
      bytes_->back() = static_cast<uint8_t>(bytes_->back() + 8);
    } else {
      bytes_->push_back(static_cast<uint8_t>(8 | c));
    }
  }
  // Closes the region; complete() is false once any region missed a column.
  void end(const BorderRegion& r) {
    bytes_->push_back(0);
    if (pairs_ + gaps1_ != r.len1 || pairs_ + gaps2_ != r.len2) complete_ = false;
  }
  bool complete() const { return complete_; }

 private:
  std::vector<uint8_t>* bytes_;
  size_t start_ = 0;
  int64_t pairs_ = 0;
  int64_t gaps1_ = 0;
  int64_t gaps2_ = 0;
  bool complete_ = true;
};

// Hands the next region's kept columns to the action, with the offsets the
// walk gave them (from the region's start; a left region's start lies len1
// / len2 letters before its anchor). An action with
//   void pairs(int32_t code, int32_t p, int32_t q, int32_t length);
// takes a run of pair columns in one call. Returns false, handing nothing,
// when the path holds no further region.
template <class Action>
bool replay_border_region(const uint8_t*& next, const uint8_t* end, BorderKind kind, const BorderRegion& region,
                          Action& action) {
  if (next >= end) return false;
  int32_t p = kind == BorderKind::kLeft ? region.first_offset - region.len1 : region.first_offset;
  int32_t q = kind == BorderKind::kLeft ? region.second_offset - region.len2 : region.second_offset;
  for (; next < end && *next != 0; ++next) {
    const int32_t code = *next & 7;
    const bool first = code != kBorderGap2Open && code != kBorderGap2Extend;
    const bool second = code != kBorderGap1Open && code != kBorderGap1Extend;
    if constexpr (requires { action.pairs(code, p, q, int32_t{0}); }) {
      if (first && second) {
        const int32_t n = *next >> 3;
        action.pairs(code, p, q, n);
        p += n;
        q += n;
        continue;
      }
    }
    for (int32_t n = *next >> 3; n > 0; --n) {
      action.column(code, p, q);
      p += first;
      q += second;
    }
  }
  if (next < end) ++next;  // the region's 0
  return true;
}

// --- statistics variant --------------------------------------------------

// Triplet registers: the nucleotide values of the last three letters fed.
constexpr uint32_t kTripletEmpty = 0xFC000000u;
inline uint32_t triplet_feed(uint32_t v, int32_t c) {
  return ((v << 2) | static_cast<uint32_t>(c)) & 0xFC00003Fu;
}
inline bool triplet_complete(uint32_t v) { return (v & 0xFC000000u) == 0; }

// Measures one MA: its mismatch, transition, transversion and gap counters
// and the feature's triplet counts and pair table (all zeroed by the caller).
// With keep_path, also keeps the border regions' columns in the MA
// (MA::border_path; any earlier path is replaced), unless a region's walk
// stopped early.
void alignment_stats_MA(const BorderCosts& costs, const uint8_t* first, const uint8_t* second, MA* ma, feature& f,
                        bool keep_path = false);

void left_alignment_SG_stats_Border(const BorderCosts& costs, const uint8_t* first, int32_t first_end, int32_t len1,
                                    const uint8_t* second, int32_t second_end, int32_t len2, uint32_t& reg1,
                                    uint32_t& reg2, uint32_t& reg_conserved, MA* ma, feature& f);
void alignment_SG_stats_Border_noflush(const BorderCosts& costs, const uint8_t* first, int32_t first_start,
                                       int32_t len1, const uint8_t* second, int32_t second_start, int32_t len2,
                                       uint32_t& reg1, uint32_t& reg2, uint32_t& reg_conserved, MA* ma, feature& f);
void right_alignment_SG_stats_Border(const BorderCosts& costs, const uint8_t* first, int32_t first_start, int32_t len1,
                                     const uint8_t* second, int32_t second_start, int32_t len2, uint32_t& reg1,
                                     uint32_t& reg2, uint32_t& reg_conserved, MA* ma, feature& f);
void stats_ungapped(const uint8_t* first, int32_t first_start, const uint8_t* second, int32_t second_start,
                    int32_t length, uint32_t& reg1, uint32_t& reg2, uint32_t& reg_conserved, MA* ma, feature& f);

}  // namespace vorn
