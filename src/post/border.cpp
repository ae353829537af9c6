// Banded border alignment: table fill, traceback steps and the statistics
// variant that counts mismatches, gaps and triplet compositions.
#include "post/border.h"

#include <algorithm>
#include <memory>

#include "sequence/letters.h"

namespace vorn {

namespace {

// o + e * (n - 1): the cost of a gap of n >= 1 letters.
BorderCell gap_run_cost(const BorderCosts& costs, int32_t n) {
  return static_cast<BorderCell>(costs.gap_open) + static_cast<BorderCell>(costs.gap_extend) * (n - 1);
}

// Makes `t` a rows x cols table. The cells are not cleared: the fill writes
// every cell of the band inside the region before any read of it, and
// nothing reads a cell outside. The storage is kept for the next region of
// the same table up to kKeptCells; no memory ends the run as the house table
// error.
constexpr size_t kKeptCells = size_t{1} << 21;

void size_border_table(BorderTable& t, int32_t rows, int32_t cols) {
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  t.cols = cols;
  if (t.cells.size() < n || (t.cells.size() > kKeptCells && n <= kKeptCells)) {
    std::vector<BorderCell>().swap(t.cells);
    guarded_assign(t.cells, n, BorderCell{0}, "itable", "int_directtable()");
  }
}

}  // namespace

// Turns a table position into letter numbers of the two regions. The row is the smaller coordinate
// and d is the longer region's coordinate minus the shorter's: row 3 with d = 2 means 5 and 3,
// with d = -2 it means 3 and 5. The last two lines swap these back into first and second order.
void BorderTables::cell(int32_t row, int32_t d, int32_t& i, int32_t& j) const {
  const int32_t g = d >= 0 ? row + d : row;  // longer-region coordinate
  const int32_t h = d >= 0 ? row : row - d;  // shorter-region coordinate
  i = first_longer_ ? g : h;
  j = first_longer_ ? h : g;
}

int32_t BorderTables::plain_score(int32_t i, int32_t j) const {
  return costs_.matrix[letter_first(i)][letter_second(j)];
}

template <int kStep, bool kFirstLonger>
void BorderTables::fill_rows(const BorderCosts& costs) {
  const BorderCell o = costs.gap_open;
  const BorderCell e = costs.gap_extend;
  const int32_t low = -w_;

  {
    const int32_t lo = std::max(low, -short_len_);
    const int32_t hi = std::min(high_, long_len_);
    for (int32_t d = lo; d <= hi; ++d) {
      if (d == 0) {
        mt(0, 0) = 0;
        in(0, 0) = kBorderMinusInfinity;
      } else {
        mt(0, d) = kBorderMinusInfinity;
        in(0, d) = gap_run_cost(costs, d < 0 ? -d : d);
      }
    }
  }

  // Letters by region coordinate: g on the longer region, h on the shorter
  // one (1-based, the step and base of each sequence folded in).
  const uint8_t* long_seq = kFirstLonger ? first_ : second_;
  const uint8_t* short_seq = kFirstLonger ? second_ : first_;
  const int64_t long_base = kFirstLonger ? first_base_ : second_base_;
  const int64_t short_base = kFirstLonger ? second_base_ : first_base_;
  constexpr int64_t long_step = kStep;
  constexpr int64_t short_step = kStep;
  // score[first letter][second letter] as base[long letter * ls + short letter * ss].
  const int32_t* const matrix = &costs.matrix[0][0];
  constexpr int32_t ls = kFirstLonger ? 32 : 1;
  constexpr int32_t ss = kFirstLonger ? 1 : 32;
  // The diagonal whose pairs are one letter with itself, if any: j - i is
  // -d when the first region is the longer, d otherwise.
  const int64_t self_d = kFirstLonger ? -self_diag_ : self_diag_;

  for (int32_t r = 1; r <= short_len_; ++r) {
    const int32_t lo = std::max(low, r - short_len_);
    const int32_t hi = std::min(high_, long_len_ - r);
    BorderCell* mt_row = mt_[r] + w_;
    BorderCell* in_row = in_[r] + w_;
    const BorderCell* mt_prev = mt_[r - 1] + w_;
    const BorderCell* in_prev = in_[r - 1] + w_;

    // mt on and above the anchor: (g, h) = (r + d, r); below it (r, r - d).
    {
      const int32_t* srow = matrix + short_seq[short_base + short_step * r] * ss;
      const uint8_t* lp = long_seq + long_base + long_step * r;
      for (int32_t d = 0; d <= hi; ++d) {
        mt_row[d] = border_add(std::max(mt_prev[d], in_prev[d]), srow[lp[long_step * d] * ls]);
      }
      const int32_t* lrow = matrix + long_seq[long_base + long_step * r] * ls;
      const uint8_t* sp = short_seq + short_base + short_step * r;
      for (int32_t d = -1; d >= lo; --d) {
        mt_row[d] = border_add(std::max(mt_prev[d], in_prev[d]), lrow[sp[-short_step * d] * ss]);
      }
      if (self_ && self_d >= lo && self_d <= hi) {
        const int32_t d = static_cast<int32_t>(self_d);
        mt_row[d] = border_add(std::max(mt_prev[d], in_prev[d]), kBorderMinusInfinity);
      }
    }

    // in: the cell (r, r) first, then outwards, since the in-row
    // predecessor lies one diagonal closer to 0. A cell has its
    // longer-region predecessor when d - 1 >= low and its shorter-region
    // one when d + 1 <= high_; only the band's edge cells lack one.
    in_row[0] = std::max(std::max(border_add(in_prev[-1], e), border_add(mt_prev[-1], o)),
                         std::max(border_add(in_prev[1], e), border_add(mt_prev[1], o)));
    // The two sides are independent chains: walked in one loop, each
    // cell's maxima overlap the other side's.
    {
      const int32_t inner_hi = std::min(hi, high_ - 1);
      const int32_t inner_lo = std::max(lo, low + 1);
      BorderCell left_in = in_row[0];
      BorderCell left_mt = mt_row[0];
      BorderCell right_in = in_row[0];
      BorderCell right_mt = mt_row[0];
      const int32_t both = std::min(inner_hi, -inner_lo);
      int32_t k = 1;
      for (; k <= both; ++k) {
        // Only the add and the last maximum wait on the cell before.
        const BorderCell b =
            std::max(border_add(left_mt, o), std::max(border_add(in_prev[k + 1], e), border_add(mt_prev[k + 1], o)));
        const BorderCell c = std::max(border_add(right_mt, o),
                                      std::max(border_add(in_prev[-k - 1], e), border_add(mt_prev[-k - 1], o)));
        left_in = std::max(border_add(left_in, e), b);
        left_mt = mt_row[k];
        in_row[k] = left_in;
        right_in = std::max(border_add(right_in, e), c);
        right_mt = mt_row[-k];
        in_row[-k] = right_in;
      }
      for (int32_t d = k; d <= inner_hi; ++d) {
        const BorderCell a = std::max(border_add(left_in, e), border_add(left_mt, o));
        const BorderCell b = std::max(border_add(in_prev[d + 1], e), border_add(mt_prev[d + 1], o));
        left_in = std::max(a, b);
        left_mt = mt_row[d];
        in_row[d] = left_in;
      }
      if (hi == high_ && hi >= 1) in_row[hi] = std::max(border_add(in_row[hi - 1], e), border_add(mt_row[hi - 1], o));
      for (int32_t d = -k; d >= inner_lo; --d) {
        const BorderCell a = std::max(border_add(in_prev[d - 1], e), border_add(mt_prev[d - 1], o));
        const BorderCell b = std::max(border_add(right_in, e), border_add(right_mt, o));
        right_in = std::max(a, b);
        right_mt = mt_row[d];
        in_row[d] = right_in;
      }
      if (lo == low) in_row[lo] = std::max(border_add(in_row[lo + 1], e), border_add(mt_row[lo + 1], o));
    }
  }
}

void BorderTables::fill(const BorderCosts& costs, BorderKind kind, const BorderRegion& region) {
  costs_ = costs;
  first_ = region.first;
  second_ = region.second;
  if (kind == BorderKind::kLeft) {
    // Letter i of the reversed region is the i-th letter before the anchor.
    first_base_ = region.first_offset;
    second_base_ = region.second_offset;
    first_step_ = -1;
    second_step_ = -1;
  } else {
    first_base_ = static_cast<int64_t>(region.first_offset) - 1;
    second_base_ = static_cast<int64_t>(region.second_offset) - 1;
    first_step_ = 1;
    second_step_ = 1;
  }
  self_ = region.first == region.second;
  self_diag_ = (first_base_ - second_base_) * first_step_;

  first_longer_ = region.len1 >= region.len2;
  long_len_ = std::max(region.len1, region.len2);
  short_len_ = std::min(region.len1, region.len2);
  const int32_t far = long_len_ - short_len_;
  w_ = std::max(costs.delta, 0) + 1;
  // The side bands are centred on the anchor; they are widened only if the
  // far corner would otherwise fall outside them.
  high_ = kind == BorderKind::kMiddle ? far + w_ : std::max(w_, far);

  const int32_t rows = short_len_ + 1;
  const int32_t cols = high_ + w_ + 1;
  size_border_table(mt_, rows, cols);
  size_border_table(in_, rows, cols);

  // The letter strides as constants: both sequences step alike (backwards
  // in a left region), and which one is the longer sets the matrix strides.
  if (first_step_ > 0) {
    if (first_longer_) {
      fill_rows<1, true>(costs);
    } else {
      fill_rows<1, false>(costs);
    }
  } else if (first_longer_) {
    fill_rows<-1, true>(costs);
  } else {
    fill_rows<-1, false>(costs);
  }
}

BorderTables& border_scratch_tables() {
  thread_local BorderTables tables;
  return tables;
}

std::vector<int32_t>& border_scratch_codes(size_t count, const char* function) {
  thread_local std::vector<int32_t> codes;
  if (codes.size() < count || (codes.size() > kKeptCells && count <= kKeptCells)) {
    std::vector<int32_t>().swap(codes);
    guarded_assign(codes, count, int32_t{0}, "bk", function);
  }
  return codes;
}

BorderCell BorderTables::corner_score() const {
  return std::max(mt(corner_row(), corner_diagonal()), in(corner_row(), corner_diagonal()));
}

BorderTables::State BorderTables::corner_state() const {
  // A tie between the two tables starts the traceback with a pair.
  return in(corner_row(), corner_diagonal()) > mt(corner_row(), corner_diagonal()) ? kStateIn : kStateMt;
}

int32_t BorderTables::step(State& state, int32_t& row, int32_t& d) const {
  if (state == kStateMt) {
    int32_t i = 0;
    int32_t j = 0;
    cell(row, d, i, j);
    const BorderCell s = plain_score(i, j);
    const BorderCell v = mt(row, d);
    if (v == border_add(mt(row - 1, d), s)) {
      --row;
      return kBorderPair;
    }
    if (v == border_add(in(row - 1, d), s)) {
      --row;
      state = kStateIn;
      return kBorderPairAfterGap;
    }
    return kNoPairPredecessor;
  }

  const int32_t o = costs_.gap_open;
  const int32_t e = costs_.gap_extend;
  const BorderCell v = in(row, d);
  const bool has_long = d - 1 >= -w_;
  const bool has_short = d + 1 <= high_;
  const int32_t long_row = d > 0 ? row : row - 1;
  const int32_t short_row = d >= 0 ? row - 1 : row;
  if (has_long && v == border_add(mt(long_row, d - 1), o)) {
    row = long_row;
    --d;
    state = kStateMt;
    return gap_code(true, true);
  }
  if (has_short && v == border_add(mt(short_row, d + 1), o)) {
    row = short_row;
    ++d;
    state = kStateMt;
    return gap_code(false, true);
  }
  if (has_long && v == border_add(in(long_row, d - 1), e)) {
    row = long_row;
    --d;
    return gap_code(true, false);
  }
  if (has_short && v == border_add(in(short_row, d + 1), e)) {
    row = short_row;
    ++d;
    return gap_code(false, false);
  }
  return kNoGapPredecessor;
}

// --- statistics variant --------------------------------------------------

namespace {

// Counts the columns of one MA into the MA and the feature's triplet tables.
// The three triplet registers are held by value while a region or run is
// walked (the caller's copies are read before and written back after), so
// that the counts written into the tables cannot force them out of registers.
struct StatsAction {
  const uint8_t* first;
  const uint8_t* second;
  MA* ma;
  feature* f;
  uint32_t reg1;
  uint32_t reg2;
  uint32_t reg_conserved;
  BorderPathWriter* path = nullptr;  // where the columns are also kept, if anywhere

  // Inlined into the walks: it runs once per aligned pair of every record.
  // kFed: both triplet registers already hold three letters (true from a
  // record's third pair on, since pairs feed both and nothing empties them).
  template <bool kFed = false>
  [[gnu::always_inline]] void pair(int32_t p, int32_t q) {
    const int32_t x = first[p];
    const int32_t y = second[q];
    const int32_t bx = same_base(x);
    const int32_t by = same_base(y);
    if (bx == by) {
      reg_conserved = triplet_feed(reg_conserved, kNucleotideValue[x]);
      if (triplet_complete(reg_conserved)) ++f->scratch->triplet_conserved[reg_conserved];
    } else {
      ++ma->mutations1[p % 3];
      ++ma->mutations2[q % 3];
      reg_conserved = kTripletEmpty;
      if ((bx ^ by) == 2) {
        ++ma->ts;
      } else {
        ++ma->tv;
      }
    }
    reg1 = triplet_feed(reg1, kNucleotideValue[x]);
    const bool c1 = kFed || triplet_complete(reg1);
    if (c1) ++f->scratch->triplet1[reg1];
    reg2 = triplet_feed(reg2, kNucleotideValue[y]);
    const bool c2 = kFed || triplet_complete(reg2);
    if (c2) ++f->scratch->triplet2[reg2];
    // AAA (code 0) is counted above but never enters the pair table.
    if (c1 && c2 && reg1 != 0 && reg2 != 0) {
      ++f->scratch->triplet_pair[reg1 * 64 + reg2];
      f->scratch->triplet_pair_rows[reg1] |= uint64_t{1} << reg2;
    }
  }

  [[gnu::always_inline]] void column(int32_t code, int32_t p, int32_t q) {
    if (path != nullptr) path->column(code);
    switch (code) {
      case kBorderPair:
      case kBorderPairAfterGap:
        pair(p, q);
        return;
      case kBorderGap1Open:
        ++ma->gap_opens1;
        [[fallthrough]];
      case kBorderGap1Extend:
        ++ma->gaps1;
        break;
      case kBorderGap2Open:
        ++ma->gap_opens2;
        [[fallthrough]];
      case kBorderGap2Extend:
        ++ma->gaps2;
        break;
      default:
        return;
    }
    reg_conserved = kTripletEmpty;
    ++ma->gap_columns;
  }

  void store(uint32_t& r1, uint32_t& r2, uint32_t& rc) const {
    r1 = reg1;
    r2 = reg2;
    rc = reg_conserved;
  }
};

constexpr BorderTexts kStatsLeftTexts = {
    "* Warning : \"left_alignment_SG_stats_Border() 1\"",
    "* Warning : \"left_alignment_SG_stats_Border() 2\"",
    "",
    "",
};
constexpr BorderTexts kStatsMiddleTexts = {
    "* Warning : \"alignment_SG_stats_Border_noflush() 1\"",
    "* Warning : \"alignment_SG_stats_Border_noflush() 2\"",
    "* Warning : \"alignment_SG_stats_Border_noflush() 3\"",
    "alignment_SG_stats_Border_noflush()",
};
constexpr BorderTexts kStatsRightTexts = {
    "* Warning : \"right_alignment_SG_stats_Border() 1\"",
    "* Warning : \"right_alignment_SG_stats_Border() 2\"",
    "* Warning : \"right_alignment_SG_stats_Border() 3\"",
    "right_alignment_SG_stats_Border()",
};

StatsAction make_stats(const uint8_t* first, const uint8_t* second, uint32_t& reg1, uint32_t& reg2,
                       uint32_t& reg_conserved, MA* ma, feature& f) {
  return StatsAction{first, second, ma, &f, reg1, reg2, reg_conserved};
}

const BorderTexts& stats_texts(BorderKind kind) {
  switch (kind) {
    case BorderKind::kLeft:
      return kStatsLeftTexts;
    case BorderKind::kMiddle:
      return kStatsMiddleTexts;
    case BorderKind::kRight:
      break;
  }
  return kStatsRightTexts;
}

}  // namespace

void left_alignment_SG_stats_Border(const BorderCosts& costs, const uint8_t* first, int32_t first_end, int32_t len1,
                                    const uint8_t* second, int32_t second_end, int32_t len2, uint32_t& reg1,
                                    uint32_t& reg2, uint32_t& reg_conserved, MA* ma, feature& f) {
  StatsAction action = make_stats(first, second, reg1, reg2, reg_conserved, ma, f);
  walk_border_region(costs, BorderKind::kLeft, BorderRegion{first, first_end, len1, second, second_end, len2},
                     kStatsLeftTexts, action);
  action.store(reg1, reg2, reg_conserved);
}

void alignment_SG_stats_Border_noflush(const BorderCosts& costs, const uint8_t* first, int32_t first_start,
                                       int32_t len1, const uint8_t* second, int32_t second_start, int32_t len2,
                                       uint32_t& reg1, uint32_t& reg2, uint32_t& reg_conserved, MA* ma, feature& f) {
  StatsAction action = make_stats(first, second, reg1, reg2, reg_conserved, ma, f);
  walk_border_region(costs, BorderKind::kMiddle, BorderRegion{first, first_start, len1, second, second_start, len2},
                     kStatsMiddleTexts, action);
  action.store(reg1, reg2, reg_conserved);
}

void right_alignment_SG_stats_Border(const BorderCosts& costs, const uint8_t* first, int32_t first_start, int32_t len1,
                                     const uint8_t* second, int32_t second_start, int32_t len2, uint32_t& reg1,
                                     uint32_t& reg2, uint32_t& reg_conserved, MA* ma, feature& f) {
  StatsAction action = make_stats(first, second, reg1, reg2, reg_conserved, ma, f);
  walk_border_region(costs, BorderKind::kRight, BorderRegion{first, first_start, len1, second, second_start, len2},
                     kStatsRightTexts, action);
  action.store(reg1, reg2, reg_conserved);
}

void stats_ungapped(const uint8_t* first, int32_t first_start, const uint8_t* second, int32_t second_start,
                    int32_t length, uint32_t& reg1, uint32_t& reg2, uint32_t& reg_conserved, MA* ma, feature& f) {
  StatsAction action = make_stats(first, second, reg1, reg2, reg_conserved, ma, f);
  int32_t k = 0;
  for (; k < length && !(triplet_complete(action.reg1) && triplet_complete(action.reg2)); ++k) {
    action.pair(first_start + k, second_start + k);
  }
  for (; k < length; ++k) action.pair<true>(first_start + k, second_start + k);
  action.store(reg1, reg2, reg_conserved);
}

namespace {

struct StatsWalker {
  const BorderCosts& costs;
  const uint8_t* first;
  const uint8_t* second;
  MA* ma;
  feature* f;
  BorderPathWriter* path;
  // The registers start empty for each walker, so no triplet joins letters of two records.
  uint32_t reg1 = kTripletEmpty;
  uint32_t reg2 = kTripletEmpty;
  uint32_t reg_conserved = kTripletEmpty;

  // As left_alignment_SG_stats_Border and the two others, the columns also
  // kept when a path is written.
  void region(BorderKind kind, const BorderRegion& r) {
    StatsAction action = make_stats(first, second, reg1, reg2, reg_conserved, ma, *f);
    action.path = path;
    if (path != nullptr) path->begin();
    walk_border_region(costs, kind, r, stats_texts(kind), action);
    action.store(reg1, reg2, reg_conserved);
    if (path != nullptr) path->end(r);
  }
  void ungapped(int32_t p, int32_t q, int32_t length) {
    stats_ungapped(first, p, second, q, length, reg1, reg2, reg_conserved, ma, *f);
  }
};

}  // namespace

void alignment_stats_MA(const BorderCosts& costs, const uint8_t* first, const uint8_t* second, MA* ma, feature& f,
                        bool keep_path) {
  if (f.scratch->triplet_pair.size() != 64 * 64) {
    guarded_assign(f.scratch->triplet_pair, 64 * 64, 0, "itable", "int_directtable()");
  }
  delete ma->border_path;
  ma->border_path = nullptr;
  if (!keep_path) {
    StatsWalker walker{costs, first, second, ma, &f, nullptr};
    walk_MA_regions(first, second, ma, walker);
    return;
  }
  auto kept = std::make_unique<BorderPath>();
  BorderPathWriter writer(kept->bytes);
  StatsWalker walker{costs, first, second, ma, &f, &writer};
  walk_MA_regions(first, second, ma, walker);
  if (writer.complete()) {
    kept->bytes.shrink_to_fit();
    ma->border_path = kept.release();
  }
}

}  // namespace vorn
