// Run score, diagonal-hopping extensions and the banded dynamic programs
// (extensions and join) of the assembly step.
//
// Band layout. Of the two sequences, the one with the smaller room (the
// second sequence on a tie) is the row sequence, the other the column
// sequence. Cell (i, j) stands for i column letters and j row letters
// consumed from the anchor and lies on diagonal c = i - j. Every diagonal
// starts on the border of the rectangle: at (c, 0) for c >= 0 and at (0, -c)
// below, so step 0 (the initial row) holds the anchor (M = 0) and the pure gap
// runs open + (|c| - 1) x ext. Step r holds the cell r letters further along
// each diagonal, that is min(i, j) = r; there are as many steps as the smaller
// room. A step is one array indexed by diagonal, with a padding cell at each
// side, so the neighbours of the band edges read minus infinity. Four arrays
// (M and G of the previous and the current step) are kept.
//
// Score ranges. Every cell value is the score of a path of at most
// rows + cols steps, each worth at most A = max(|cell of the matrix|, |open|,
// |ext|) in absolute value, so |value| <= (rows + cols + 1) A. Values derived
// from minus infinity stay below minus infinity + (rows + cols) A. A kernel
// whose cells are narrower than 64 bits runs only when that bound (plus the
// threshold) leaves a wide margin on both sides: then real values are exact,
// derived ones stay below every real value and below the threshold, and all
// comparisons (pruning, the corner) come out as with 64-bit cells. The 64-bit
// scalar kernel takes every other case: with |cell| <= 2^29 and fewer than
// 2^31 letters per chunk its sums stay below 2^61.
#include "extend/xdrop.h"

#include <algorithm>
#include <iterator>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/common.h"

namespace vorn {

namespace {

constexpr int32_t kNegInf = kMinusInfinity;

#if defined(__x86_64__) || defined(__i386__)
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

// Minus infinity of each cell width; 32-bit cells use the house value.
template <class T>
constexpr T neg_inf() {
  if constexpr (sizeof(T) == 2) {
    return std::numeric_limits<T>::min();  // the 16-bit kernels saturate there
  } else if constexpr (sizeof(T) == 4) {
    return kNegInf;
  } else {
    return std::numeric_limits<T>::min() / 2;
  }
}

// Values derived from minus infinity stay far below any real score; they are
// pinned at minus infinity so that long runs of dead cells can never wrap.
template <class T>
inline T pin(T v) {
  return v < neg_inf<T>() ? neg_inf<T>() : v;
}

inline int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// The largest step of any path: a substitution score or a gap cost.
inline int64_t step_bound(const ExtendCosts& c) {
  return std::max({c.max_abs_cell, abs64(c.gap_open), abs64(c.gap_extend)});
}

// Whether every path score of a program over rows x cols letters, plus the
// threshold, stays within +-limit.
inline bool within_range(const ExtendCosts& c, int64_t rows, int64_t cols, int64_t threshold, int64_t limit) {
  const int64_t a = step_bound(c);
  if (a > limit) return false;
  return (rows + cols + 2) * a + abs64(threshold) <= limit;
}

// 32-bit cells keep real values within +-2^28 (minus infinity is about
// -2^30, the corner test is at half of it).
constexpr int64_t kRange32 = int64_t{1} << 28;

// The 16-bit kernels keep real values within +-8000 (minus infinity is
// -2^15, where their saturating additions hold it).
constexpr int64_t kRange16 = 8000;

// Grows a scratch vector to at least n cells (kept for the
// next call); no memory ends the run as the buffer's allocation error.
template <class T>
T* at_least(std::vector<T>& v, size_t n) {
  if (v.size() < n) guarded_assign(v, n, T{0}, "feature->buffer01", "initialise_aligment()");
  return v.data();
}

// The four band rows of one dynamic program, `stride` cells of type T each.
template <class T>
T* band_rows(Scratch& s, size_t stride) {
  const size_t need = 4 * stride;
  if constexpr (sizeof(T) == sizeof(int32_t)) {
    if (need <= s.buffer01.size()) return s.buffer01.data();
    return at_least(s.join_scratch, need);
  } else {
    return at_least(s.wide_scratch, need);
  }
}

// The rectangle and band of one dynamic program in row/column terms.
struct Band {
  const uint8_t* row_seq;
  int32_t row_anchor;
  int32_t rows;
  const uint8_t* col_seq;
  int32_t col_anchor;
  int32_t cols;
  int32_t low;   // lowest diagonal of the band, -(delta + 1)
  int32_t high;  // highest diagonal of the band
  int64_t drop;  // edge cells below -drop in two rows are pruned
};

// Best pair cell of an extension, in letters consumed (0 = none found).
struct BandBest {
  int64_t score = 0;
  int32_t cols = 0;
  int32_t rows = 0;
};

// Index of the t-th letter (t >= 1) beyond the anchor in the given direction.
template <bool kForward>
inline int32_t letter_index(int32_t anchor, int32_t t) {
  return kForward ? anchor + t - 1 : anchor - t;
}

// Step 0 of every banded program: M is 0 at the anchor only, G holds the
// cost of a gap run along each border of the rectangle (minus infinity
// where the run would leave it), and the padding cells on both sides of the
// band are minus infinity.
template <class T, class B>
inline void init_first_step(const B& b, T* Mp, T* Gp, int32_t open, int32_t ext) {
  constexpr T ninf = neg_inf<T>();
  Mp[b.low - 1] = Gp[b.low - 1] = ninf;
  Mp[b.high + 1] = Gp[b.high + 1] = ninf;
  for (int32_t c = b.low; c <= b.high; ++c) {
    Mp[c] = ninf;
    const int32_t len = c < 0 ? -c : c;
    const int32_t room = c < 0 ? b.rows : b.cols;
    const int64_t run = open + static_cast<int64_t>(len - 1) * ext;
    Gp[c] = (c == 0 || len > room) ? ninf : static_cast<T>(std::max<int64_t>(run, ninf));
  }
  Mp[0] = 0;
}

// Runs the banded program. With kJoin it returns max(M, G) at the far corner
// (cols, rows), or -drop when the band dies before reaching it; otherwise it
// records the first strictly greatest M cell above `best->score` and returns 0.
// Within a step the anchor diagonal is computed first, then the diagonals
// above it outwards, then those below it outwards (each cell needs its inner
// neighbour of the same step).
template <class T, bool kForward, bool kRowsAreQuery, bool kJoin>
int64_t run_band(const ExtendCosts& costs, const Band& b, Scratch& scratch, BandBest* best) {
  constexpr T kInf = neg_inf<T>();
  const T open = costs.gap_open;
  const T ext = costs.gap_extend;
  const int32_t (*const matrix)[32] = costs.matrix;
  const int32_t width = b.high - b.low + 1;
  const size_t stride = static_cast<size_t>(width) + 2;
  T* base = band_rows<T>(scratch, stride);
  // Row pointers are shifted so that index c addresses diagonal c; the
  // padding cells are c = low - 1 and c = high + 1.
  const int32_t shift = 1 - b.low;
  T* Mp = base + shift;
  T* Gp = base + stride + shift;
  T* Mc = base + 2 * stride + shift;
  T* Gc = base + 3 * stride + shift;

  init_first_step(b, Mp, Gp, costs.gap_open, costs.gap_extend);

  int32_t lo = b.low;
  int32_t hi = b.high;
  const T drop = static_cast<T>(-b.drop);

  // One cell (i, j) of the current step; `left` is (i - 1, j), `up` (i, j - 1).
  auto cell = [&](int32_t c, int32_t i, int32_t j, T m_left, T g_left, T m_up, T g_up) {
    const uint8_t* row_letter = b.row_seq + letter_index<kForward>(b.row_anchor, j);
    const uint8_t* col_letter = b.col_seq + letter_index<kForward>(b.col_anchor, i);
    T m = kInf;
    if (col_letter != row_letter) {
      const T s = kRowsAreQuery ? matrix[*row_letter][*col_letter] : matrix[*col_letter][*row_letter];
      m = pin<T>(std::max(Mp[c], Gp[c]) + s);
    }
    Mc[c] = m;
    Gc[c] = pin<T>(std::max<T>(ext + std::max(g_left, g_up), open + std::max(m_left, m_up)));
    if constexpr (!kJoin) {
      if (m > best->score) {
        best->score = m;
        best->cols = i;
        best->rows = j;
      }
    }
  };

  for (int32_t r = 1; r <= b.rows; ++r) {
    Mc[lo - 1] = Gc[lo - 1] = kInf;
    Mc[hi + 1] = Gc[hi + 1] = kInf;
    if (lo <= 0 && 0 <= hi) cell(0, r, r, Mp[-1], Gp[-1], Mp[1], Gp[1]);
    // Above the anchor: (r + c, r); the rectangle ends at c = cols - r.
    const int32_t top = std::min(hi, b.cols - r);
    for (int32_t c = std::max(lo, 1); c <= top; ++c) cell(c, r + c, r, Mc[c - 1], Gc[c - 1], Mp[c + 1], Gp[c + 1]);
    for (int32_t c = std::max({lo, 1, top + 1}); c <= hi; ++c) Mc[c] = Gc[c] = kInf;
    // Below the anchor: (r, r - c); the rectangle ends at c = r - rows.
    const int32_t bottom = std::max(lo, r - b.rows);
    for (int32_t c = std::min(hi, -1); c >= bottom; --c) cell(c, r, r - c, Mp[c - 1], Gp[c - 1], Mc[c + 1], Gc[c + 1]);
    for (int32_t c = std::min({hi, -1, bottom - 1}); c >= lo; --c) Mc[c] = Gc[c] = kInf;

    if (r == b.rows) break;  // the last step: nothing left to prune for

    // X-drop pruning at both edges.
    while (lo <= hi && Mc[lo] < drop && Mp[lo] < drop) {
      Mc[lo] = Gc[lo] = Mp[lo] = Gp[lo] = kInf;
      ++lo;
    }
    while (hi >= lo && Mc[hi] < drop && Mp[hi] < drop) {
      Mc[hi] = Gc[hi] = Mp[hi] = Gp[hi] = kInf;
      --hi;
    }
    if (lo > hi) return kJoin ? -b.drop : 0;

    std::swap(Mp, Mc);
    std::swap(Gp, Gc);
  }

  if constexpr (kJoin) {
    // The last step is in (Mc, Gc), or in (Mp, Gp) when there were no steps.
    const int32_t corner = b.cols - b.rows;
    const T* M = b.rows > 0 ? Mc : Mp;
    const T* G = b.rows > 0 ? Gc : Gp;
    if (corner < lo || corner > hi) return -b.drop;
    const T v = std::max(M[corner], G[corner]);
    return v <= kInf / 2 ? -b.drop : v;
  } else {
    return 0;
  }
}

// An extension to one side: rows along the smaller room.
template <bool kForward>
void dp_extension(const ExtendCosts& c, const ExtensionArgs& a, ExtensionBest& out, Scratch& s) {
  const int32_t rq = std::max(a.query_room, 0);
  const int32_t rs = std::max(a.second_room, 0);
  const int32_t delta = std::max(c.delta, 0);
  const bool rows_are_query = rq < rs;
  BandBest best;
  best.score = out.best;
  // 32-bit cells when every path and the best so far stay in their range.
  const bool narrow = within_range(c, rq, rs, abs64(out.best) + a.xdrop, kRange32);
  if (rows_are_query) {
    Band b{a.query, a.query_anchor, rq, a.second, a.second_anchor, rs, -(delta + 1), delta + 1, a.xdrop};
    if (narrow) {
      run_band<int32_t, kForward, true, false>(c, b, s, &best);
    } else {
      run_band<int64_t, kForward, true, false>(c, b, s, &best);
    }
  } else {
    Band b{a.second, a.second_anchor, rs, a.query, a.query_anchor, rq, -(delta + 1), delta + 1, a.xdrop};
    if (narrow) {
      run_band<int32_t, kForward, false, false>(c, b, s, &best);
    } else {
      run_band<int64_t, kForward, false, false>(c, b, s, &best);
    }
  }
  if (best.score <= out.best) return;
  const int32_t dq = rows_are_query ? best.rows : best.cols;
  const int32_t ds = rows_are_query ? best.cols : best.rows;
  out.best = best.score;
  out.query_pos = kForward ? a.query_anchor + dq : a.query_anchor - dq;
  out.second_pos = kForward ? a.second_anchor + ds : a.second_anchor - ds;
}

// Next diagonal offset in the order 0, 1, -1, 2, -2, ...
inline int32_t next_offset(int32_t o) { return o == 0 ? 1 : (o > 0 ? -o : 1 - o); }

}  // namespace

// ---------------------------------------------------------------------------
// AVX2 join kernel: the same program as run_band<true, *, true>, cell for cell.
//
// Within a step the M cells depend only on the previous step, so they are
// computed eight diagonals at a time. The G cells of one side form a chain
// G(c) = max(B(c), ext + G(c - 1)), where B(c) collects the terms that do not
// depend on the chain; with ext <= 0 this is a max-plus prefix scan, done in
// three shifted maxima per vector plus the carry from the previous vector.
// Pinning at minus infinity commutes with the scan for ext <= 0, so every
// value equals the scalar one. The side below the anchor runs along
// decreasing diagonals and is handled in reversed lane order.
#if defined(__x86_64__) || defined(__i386__)

namespace {

constexpr int32_t kVecSlack = 16;  // cells before and after each band row

using V = __m256i;

__attribute__((target("avx2"))) inline V vset1(int32_t x) { return _mm256_set1_epi32(x); }

// Lanes moved up by one (two, four) places; the vacated low lanes take `fill`.
__attribute__((target("avx2"))) inline V shift_in1(V x, V fill) {
  const V t = _mm256_permute2x128_si256(x, fill, 0x02);  // [fill.lo, x.lo]
  return _mm256_alignr_epi8(x, t, 12);
}
__attribute__((target("avx2"))) inline V shift_in2(V x, V fill) {
  const V t = _mm256_permute2x128_si256(x, fill, 0x02);
  return _mm256_alignr_epi8(x, t, 8);
}
__attribute__((target("avx2"))) inline V shift_in4(V x, V fill) { return _mm256_permute2x128_si256(x, fill, 0x02); }

__attribute__((target("avx2"))) inline V reverse8(V x) {
  return _mm256_permutevar8x32_epi32(x, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// Eight letter codes from p widened to lanes (p has eight readable bytes).
__attribute__((target("avx2"))) inline V load_letters(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// G of eight cells from their chain-free terms b and the G before them.
__attribute__((target("avx2"))) inline V gap_scan(V b, int32_t carry, V ext1, V ext2, V ext4, V ext_ramp, V ninf) {
  V x = b;
  x = _mm256_max_epi32(x, _mm256_add_epi32(shift_in1(x, ninf), ext1));
  x = _mm256_max_epi32(x, _mm256_add_epi32(shift_in2(x, ninf), ext2));
  x = _mm256_max_epi32(x, _mm256_add_epi32(shift_in4(x, ninf), ext4));
  x = _mm256_max_epi32(x, _mm256_add_epi32(vset1(carry), ext_ramp));
  return _mm256_max_epi32(x, ninf);
}

struct VecBand {
  const uint8_t* row_seq;
  int32_t row_anchor;
  int32_t rows;
  const uint8_t* col_seq;
  int32_t col_anchor;
  int32_t cols;
  int32_t low;
  int32_t high;
  int64_t drop;
  bool rows_are_query;
};

// The four band rows (M and G of the previous and the current step) and
// the letter copies of a vector join kernel, laid out in `base` (4 x stride
// cells, stride from vec_stride) and `letters` (vec_letters bytes): every
// row has `slack` cells of minus infinity beyond its padding cells and every
// copy `slack` zero letters on both sides, so that whole vectors can always
// be loaded. Step 0 is initialised; self_diag is the diagonal on which a
// letter would meet itself (one buffer), or the padding diagonal above the
// band, which no cell occupies.
template <class T>
struct VecRows {
  T* Mp;
  T* Gp;
  T* Mc;
  T* Gc;
  const uint8_t* row_at;  // letter t (0-based) beyond the anchor of each room
  const uint8_t* col_at;
  int32_t self_diag;
};

inline size_t vec_stride(const VecBand& b, int32_t slack) {
  return static_cast<size_t>(b.high - b.low + 1) + 2 + 2 * static_cast<size_t>(slack);
}
inline size_t vec_letters(const VecBand& b, int32_t slack) {
  return static_cast<size_t>(b.rows) + static_cast<size_t>(b.cols) + 4 * static_cast<size_t>(slack);
}

template <class T>
VecRows<T> lay_out_rows(const ExtendCosts& c, const VecBand& b, T* base, size_t stride, int32_t slack,
                        uint8_t* letters) {
  const size_t pad = static_cast<size_t>(slack);
  uint8_t* row_copy = letters;
  uint8_t* col_copy = row_copy + static_cast<size_t>(b.rows) + 2 * pad;
  std::memset(letters, 0, vec_letters(b, slack));
  if (b.rows > 0) std::memcpy(row_copy + pad, b.row_seq + b.row_anchor, static_cast<size_t>(b.rows));
  if (b.cols > 0) std::memcpy(col_copy + pad, b.col_seq + b.col_anchor, static_cast<size_t>(b.cols));
  const int32_t shift = slack + 1 - b.low;
  VecRows<T> v{base + shift, base + stride + shift, base + 2 * stride + shift, base + 3 * stride + shift,
               row_copy + pad, col_copy + pad, 0};
  for (int k = 0; k < 4; ++k) {
    T* row = base + static_cast<size_t>(k) * stride;
    std::fill(row, row + pad, neg_inf<T>());
    std::fill(row + stride - pad, row + stride, neg_inf<T>());
  }
  init_first_step(b, v.Mp, v.Gp, c.gap_open, c.gap_extend);
  const int64_t self64 = static_cast<int64_t>(reinterpret_cast<uintptr_t>(b.row_seq + b.row_anchor)) -
                         static_cast<int64_t>(reinterpret_cast<uintptr_t>(b.col_seq + b.col_anchor));
  v.self_diag = (self64 >= b.low && self64 <= b.high) ? static_cast<int32_t>(self64) : b.high + 1;
  return v;
}

// The end of a step of a vector join kernel: the cells below the
// rectangle and both padding cells back to minus infinity.
template <class T>
inline void close_step(T* Mc, T* Gc, int32_t lo, int32_t hi, int32_t bottom) {
  constexpr T ninf = neg_inf<T>();
  for (int32_t c = std::min({hi, -1, bottom - 1}); c >= lo; --c) Mc[c] = Gc[c] = ninf;
  Mc[lo - 1] = Gc[lo - 1] = ninf;
  Mc[hi + 1] = Gc[hi + 1] = ninf;
}

// X-drop pruning at both edges of the band after a step; false when no
// diagonal is left.
template <class T>
inline bool prune_edges(T* Mp, T* Gp, T* Mc, T* Gc, int32_t& lo, int32_t& hi, T drop) {
  constexpr T ninf = neg_inf<T>();
  while (lo <= hi && Mc[lo] < drop && Mp[lo] < drop) {
    Mc[lo] = Gc[lo] = Mp[lo] = Gp[lo] = ninf;
    ++lo;
  }
  while (hi >= lo && Mc[hi] < drop && Mp[hi] < drop) {
    Mc[hi] = Gc[hi] = Mp[hi] = Gp[hi] = ninf;
    --hi;
  }
  return lo <= hi;
}

// Needs the 32-bit range (within_range(..., kRange32)) and ext, open <= 0.
__attribute__((target("avx2"))) int32_t join_band_avx2(const ExtendCosts& costs, const VecBand& b, Scratch& scratch) {
  const int32_t open = costs.gap_open;
  const int32_t ext = costs.gap_extend;
  const int32_t (*const score)[32] = costs.matrix;
  const size_t stride = vec_stride(b, kVecSlack);
  const size_t letters = vec_letters(b, kVecSlack);
  // The letters of both rooms follow the four rows.
  int32_t* base = band_rows<int32_t>(scratch, stride + (letters + 15) / 16);
  const VecRows<int32_t> rows = lay_out_rows(costs, b, base, stride, kVecSlack, reinterpret_cast<uint8_t*>(base + 4 * stride));
  const uint8_t* const row_at = rows.row_at;
  const uint8_t* const col_at = rows.col_at;
  int32_t* Mp = rows.Mp;
  int32_t* Gp = rows.Gp;
  int32_t* Mc = rows.Mc;
  int32_t* Gc = rows.Gc;
  const int32_t self_diag = rows.self_diag;

  const V ninf = vset1(kNegInf);
  const V vopen = vset1(open);
  const V ext1 = vset1(ext);
  const V ext2 = vset1(2 * ext);
  const V ext4 = vset1(4 * ext);
  const V ext_ramp = _mm256_mullo_epi32(_mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8), ext1);
  const V lane_up = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const V vself = vset1(self_diag);
  // Score bases and index scales: above the anchor the column letter varies,
  // below it the row letter.
  const int32_t* const matrix = &score[0][0];
  const __m128i up_scale = _mm_cvtsi32_si128(b.rows_are_query ? 0 : 5);
  const __m128i down_scale = _mm_cvtsi32_si128(b.rows_are_query ? 5 : 0);

  int32_t lo = b.low;
  int32_t hi = b.high;
  const int32_t drop = static_cast<int32_t>(-b.drop);

  for (int32_t r = 1; r <= b.rows; ++r) {
    Mc[lo - 1] = Gc[lo - 1] = kNegInf;
    Mc[hi + 1] = Gc[hi + 1] = kNegInf;
    const uint8_t* row_fixed = b.row_seq + b.row_anchor + r - 1;  // row letter above the anchor
    const uint8_t* col_fixed = b.col_seq + b.col_anchor + r - 1;  // column letter below it
    if (lo <= 0 && 0 <= hi) {
      int32_t m = kNegInf;
      if (row_fixed != col_fixed) {
        const int32_t sc = b.rows_are_query ? score[*row_fixed][*col_fixed] : score[*col_fixed][*row_fixed];
        m = pin(std::max(Mp[0], Gp[0]) + sc);
      }
      Mc[0] = m;
      Gc[0] = pin(std::max(ext + std::max(Gp[-1], Gp[1]), open + std::max(Mp[-1], Mp[1])));
    }

    // Above the anchor, ascending diagonals: cell (r + c, r).
    const int32_t top = std::min(hi, b.cols - r);
    {
      const int32_t c0 = std::max(lo, 1);
      const int32_t* srow = b.rows_are_query ? matrix + 32 * *row_fixed : matrix + *row_fixed;
      int32_t carry_m = Mc[c0 - 1];
      int32_t carry_g = Gc[c0 - 1];
      for (int32_t c = c0; c <= top; c += 8) {
        const V letters = load_letters(col_at + (r - 1) + c);
        const V s = _mm256_i32gather_epi32(srow, _mm256_sll_epi32(letters, up_scale), 4);
        const V mp = _mm256_loadu_si256(reinterpret_cast<const V*>(Mp + c));
        const V gp = _mm256_loadu_si256(reinterpret_cast<const V*>(Gp + c));
        V m = _mm256_max_epi32(_mm256_add_epi32(_mm256_max_epi32(mp, gp), s), ninf);
        const V is_self = _mm256_cmpeq_epi32(_mm256_add_epi32(lane_up, vset1(c)), vself);
        m = _mm256_blendv_epi8(m, ninf, is_self);
        const V m_left = shift_in1(m, vset1(carry_m));
        const V m_up = _mm256_loadu_si256(reinterpret_cast<const V*>(Mp + c + 1));
        const V g_up = _mm256_loadu_si256(reinterpret_cast<const V*>(Gp + c + 1));
        const V bterm = _mm256_max_epi32(_mm256_add_epi32(g_up, ext1),
                                         _mm256_add_epi32(_mm256_max_epi32(m_left, m_up), vopen));
        const V g = gap_scan(bterm, carry_g, ext1, ext2, ext4, ext_ramp, ninf);
        // Lanes past `top` land on cells that are reset below or lie
        // outside the live band (never read again) or in the slack.
        _mm256_storeu_si256(reinterpret_cast<V*>(Mc + c), m);
        _mm256_storeu_si256(reinterpret_cast<V*>(Gc + c), g);
        carry_m = _mm256_extract_epi32(m, 7);
        carry_g = _mm256_extract_epi32(g, 7);
      }
    }
    for (int32_t c = std::max({lo, 1, top + 1}); c <= hi; ++c) Mc[c] = Gc[c] = kNegInf;

    // Below the anchor, descending diagonals: cell (r, r - c); lane k holds
    // diagonal c1 - k.
    const int32_t bottom = std::max(lo, r - b.rows);
    {
      const int32_t c1 = std::min(hi, -1);
      const int32_t* scol = b.rows_are_query ? matrix + *col_fixed : matrix + 32 * *col_fixed;
      int32_t carry_m = Mc[c1 + 1];
      int32_t carry_g = Gc[c1 + 1];
      for (int32_t c = c1; c >= bottom; c -= 8) {
        const V letters = load_letters(row_at + (r - 1) - c);
        const V s = _mm256_i32gather_epi32(scol, _mm256_sll_epi32(letters, down_scale), 4);
        const V mp = reverse8(_mm256_loadu_si256(reinterpret_cast<const V*>(Mp + c - 7)));
        const V gp = reverse8(_mm256_loadu_si256(reinterpret_cast<const V*>(Gp + c - 7)));
        V m = _mm256_max_epi32(_mm256_add_epi32(_mm256_max_epi32(mp, gp), s), ninf);
        const V is_self = _mm256_cmpeq_epi32(_mm256_sub_epi32(vset1(c), lane_up), vself);
        m = _mm256_blendv_epi8(m, ninf, is_self);
        const V m_up = shift_in1(m, vset1(carry_m));
        const V m_left = reverse8(_mm256_loadu_si256(reinterpret_cast<const V*>(Mp + c - 8)));
        const V g_left = reverse8(_mm256_loadu_si256(reinterpret_cast<const V*>(Gp + c - 8)));
        const V bterm = _mm256_max_epi32(_mm256_add_epi32(g_left, ext1),
                                         _mm256_add_epi32(_mm256_max_epi32(m_left, m_up), vopen));
        const V g = gap_scan(bterm, carry_g, ext1, ext2, ext4, ext_ramp, ninf);
        _mm256_storeu_si256(reinterpret_cast<V*>(Mc + c - 7), reverse8(m));
        _mm256_storeu_si256(reinterpret_cast<V*>(Gc + c - 7), reverse8(g));
        carry_m = _mm256_extract_epi32(m, 7);
        carry_g = _mm256_extract_epi32(g, 7);
      }
    }
    close_step(Mc, Gc, lo, hi, bottom);

    if (r == b.rows) break;

    if (!prune_edges(Mp, Gp, Mc, Gc, lo, hi, drop)) return drop;

    std::swap(Mp, Mc);
    std::swap(Gp, Gc);
  }

  const int32_t corner = b.cols - b.rows;
  const int32_t* M = b.rows > 0 ? Mc : Mp;
  const int32_t* G = b.rows > 0 ? Gc : Gp;
  if (corner < lo || corner > hi) return drop;
  const int32_t v = std::max(M[corner], G[corner]);
  return v <= kNegInf / 2 ? drop : v;
}

}  // namespace

#endif

namespace {

int64_t run_score_scalar(const int32_t (*matrix)[32], const uint8_t* q, const uint8_t* s, int32_t n) {
  int64_t sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += matrix[s[k]][q[k]];
  return sum;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pairs at a time while both letters of every pair are A, C, G or T
// (one byte shuffle of the 4 x 4 block), the scalar sum elsewhere.
// `cells` is DerivedScores::run.
__attribute__((target("avx2"))) int64_t run_score_avx2(const int32_t (*matrix)[32], const uint8_t* q,
                                                       const uint8_t* s, int32_t n, const int8_t* cells) {
  const __m128i table = _mm_load_si128(reinterpret_cast<const __m128i*>(cells));
  const __m128i three = _mm_set1_epi8(3);
  const __m128i ones = _mm_set1_epi16(1);
  int64_t sum = 0;
  __m128i acc = _mm_setzero_si128();  // four 32-bit partial sums, flushed before they can wrap
  int32_t blocks = 0;
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m128i qv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
    const __m128i both = _mm_or_si128(qv, sv);
    if (!_mm_testz_si128(both, _mm_set1_epi8(static_cast<char>(0xFC)))) {
      sum += run_score_scalar(matrix, q + k, s + k, 16);
      continue;
    }
    const __m128i idx = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(sv, three), 2), qv);
    const __m128i v = _mm_shuffle_epi8(table, idx);
    const __m128i lo = _mm_cvtepi8_epi16(v);
    const __m128i hi = _mm_cvtepi8_epi16(_mm_srli_si128(v, 8));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_add_epi16(lo, hi), ones));
    if (++blocks == 1 << 20) {
      alignas(16) int32_t part[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(part), acc);
      sum += int64_t{part[0]} + part[1] + part[2] + part[3];
      acc = _mm_setzero_si128();
      blocks = 0;
    }
  }
  alignas(16) int32_t part[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(part), acc);
  sum += int64_t{part[0]} + part[1] + part[2] + part[3];
  return sum + run_score_scalar(matrix, q + k, s + k, n - k);
}
#endif

}  // namespace

int64_t run_score(const ExtendCosts& c, const uint8_t* query, int32_t qs, const uint8_t* second, int32_t ss,
                  int32_t n) {
  if (n <= 0) return 0;
#if defined(__x86_64__) || defined(__i386__)
  if (n >= 16 && c.derived->run_usable && has_avx2()) {
    return run_score_avx2(c.matrix, query + qs, second + ss, n, c.derived->run);
  }
#endif
  return run_score_scalar(c.matrix, query + qs, second + ss, n);
}

namespace {

// The diagonal-hopping extension, to the right of the anchor (pairs
// qa + k with sa + k + o, k = 0, 1, ...; ends reported exclusive) or to its
// left (pairs qa - k with sa - o - k, k = 1, 2, ...; starts reported
// inclusive). A restart resumes with the pair after the best one.
template <bool kRight>
int hop(const ExtendCosts& c, const ExtensionArgs& a, ExtensionBest& out) {
  const int32_t delta = std::max(c.delta, 0);
  const int32_t L = std::min(a.query_room, a.second_room) - delta;
  if (L <= 0) return 1;
  const int32_t restart_open = c.gap_open;
  const int32_t ext = c.gap_extend;
  const int32_t (*const matrix)[32] = c.matrix;
  constexpr int32_t kFirst = kRight ? 0 : 1;
  int64_t r = 0;
  int32_t o = 0;
  int32_t ob = 0;
  int32_t k = kFirst;
  int32_t best_k = kFirst - 1;  // index of the best pair; kFirst - 1 while there is none
  for (;;) {
    bool reached_end = false;
    for (;;) {
      if (k >= L) {
        reached_end = true;
        break;
      }
      const int32_t si = kRight ? a.second_anchor + k + o : a.second_anchor - o - k;
      if (si < 0 || si >= a.second_length) break;
      const uint8_t* q = a.query + (kRight ? a.query_anchor + k : a.query_anchor - k);
      const uint8_t* s = a.second + si;
      r += matrix[*q][*s];
      if (r < -a.xdrop) break;
      if (q == s) break;  // the main diagonal of a self comparison
      if (r > out.best) {
        out.best = r;
        out.query_pos = kRight ? a.query_anchor + k + 1 : a.query_anchor - k;
        out.second_pos = kRight ? si + 1 : si;
        ob = o;
        best_k = k;
      }
      ++k;
    }
    o = next_offset(o);
    if (o > delta || reached_end) return 1;
    r = out.best + restart_open + int64_t{std::abs(o - ob)} * ext;
    k = best_k + 1;
  }
}

}  // namespace

int right_hop(const ExtendCosts& c, const ExtensionArgs& a, ExtensionBest& out) { return hop<true>(c, a, out); }

int left_hop(const ExtendCosts& c, const ExtensionArgs& a, ExtensionBest& out) { return hop<false>(c, a, out); }

void left_dp(const ExtendCosts& c, const ExtensionArgs& a, ExtensionBest& out, Scratch& s) {
  dp_extension<false>(c, a, out, s);
}

void right_dp(const ExtendCosts& c, const ExtensionArgs& a, ExtensionBest& out, Scratch& s) {
  dp_extension<true>(c, a, out, s);
}

// ---------------------------------------------------------------------------
// Narrow AVX2 join kernel: the same program as run_band<*, true, *, true>,
// with the whole band of a step in registers as 16-bit lanes.
//
// Side A holds diagonals 0, 1, ... (lane k = diagonal k, one or two vectors),
// side B diagonals -1, -2, ... (lane k = diagonal -(k + 1), one vector), so
// that on both sides the gap chain of a step runs towards higher lanes: on
// side A from the G of diagonal -1 of the previous step into lane 0, on side
// B from the G of lane A0 of the current step. Cells outside the live band or
// the rectangle are kept at minus infinity by lane masks; x-drop pruning
// moves the band edges over a bit mask of the dead diagonals.
//
// Scores come from a per-join profile: for each letter code of the row room,
// its scores against every letter of the column room (side A reads one
// contiguous run per step), and for each code of the column room's first
// `rows` letters its scores against the row room (side B). The range bound
// (rows + cols + 2) A + |threshold| <= 8000 keeps every real value within 16
// bits far above -2^15, where the saturating additions hold minus infinity;
// outside it (or for a band too wide) the caller runs a wider kernel.
#if defined(__x86_64__) || defined(__i386__)

namespace {

#define VORN_AVX2 __attribute__((target("avx2")))

using W = __m256i;
constexpr int16_t kNegInf16 = std::numeric_limits<int16_t>::min();
constexpr int kLanes = 16;

// Lanes moved up by one place; lane 0 takes lane 7 of `fill` (a broadcast
// value in every use).
VORN_AVX2 inline W up1(W x, W fill) { return _mm256_alignr_epi8(x, _mm256_permute2x128_si256(x, fill, 0x02), 14); }
// Lanes moved down by one place; lane 15 takes lane 0 of `next`.
VORN_AVX2 inline W down1(W x, W next) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(x, next, 0x21), x, 2); }

VORN_AVX2 inline W lane0_everywhere(W x) { return _mm256_broadcastw_epi16(_mm256_castsi256_si128(x)); }
VORN_AVX2 inline W lane15_everywhere(W x) {
  return _mm256_broadcastw_epi16(_mm_srli_si128(_mm256_extracti128_si256(x, 1), 14));
}

struct Gaps16 {
  W ninf, open, e1, ramp, lane7;
  W lane_ext;      // lane k: k ext
  W lane_ext_neg;  // lane k: -k ext
};

// The gap chain G(k) = max(b(k), ext + G(k - 1)) over one vector, where the
// G before lane 0 is `carry` (broadcast): G(k) = max over j <= k of
// b(j) + (k - j) ext, the prefix maximum of b(j) - j ext plus k ext. Each
// 128-bit half takes its prefix maximum on its own (in-lane shifts), lane 7
// is then carried into the high half, and the carry into every lane
// ((k + 1) ext below it) last. With kLowHalf only lanes 0 .. 7 are live (the
// others are masked by the caller), and the step into the high half is left
// out. With ext <= 0 and |ext| <= 250, b(j) - j ext never saturates upwards
// (real values stay within +-8000), and a saturating sum of non-positive
// steps is the saturating sum of their total: every lane comes out as the
// step-by-step chain gives it.
template <bool kLowHalf>
VORN_AVX2 inline W chain(W b, W carry, const Gaps16& g) {
  const W from_carry = _mm256_adds_epi16(carry, g.ramp);
  W y = _mm256_adds_epi16(b, g.lane_ext_neg);
  y = _mm256_max_epi16(y, _mm256_alignr_epi8(y, g.ninf, 14));
  y = _mm256_max_epi16(y, _mm256_alignr_epi8(y, g.ninf, 12));
  y = _mm256_max_epi16(y, _mm256_alignr_epi8(y, g.ninf, 8));
  if constexpr (!kLowHalf) {
    // Low half minus infinity, high half lane 7 of the low half.
    y = _mm256_max_epi16(y, _mm256_shuffle_epi8(_mm256_permute2x128_si256(y, g.ninf, 0x02), g.lane7));
  }
  return _mm256_max_epi16(_mm256_adds_epi16(y, g.lane_ext), from_carry);
}

// Lanes k with lo <= k <= hi set.
VORN_AVX2 inline W lanes_between(W idx, int32_t lo, int32_t hi) {
  lo = std::clamp(lo, -1, 64);
  hi = std::clamp(hi, -1, 64);
  return _mm256_andnot_si256(_mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(lo)), idx),
                             _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(hi + 1)), idx));
}

VORN_AVX2 inline W keep(W x, W mask, W ninf) { return _mm256_blendv_epi8(ninf, x, mask); }

// One bit per lane of two compare results, lane order (bits 16.. from `b`).
VORN_AVX2 inline uint32_t lane_bits(W a, W b) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8)));
}

inline uint32_t reverse16(uint32_t x) {
  x = ((x >> 1) & 0x5555u) | ((x & 0x5555u) << 1);
  x = ((x >> 2) & 0x3333u) | ((x & 0x3333u) << 2);
  x = ((x >> 4) & 0x0F0Fu) | ((x & 0x0F0Fu) << 4);
  return ((x >> 8) | (x << 8)) & 0xFFFFu;
}

// out[t] = table[letters[t]] for t < len (a multiple of 16, letters readable
// that far), sixteen at a time by byte shuffles when every table entry fits
// a byte.
VORN_AVX2 void fill_profile(int16_t* out, const uint8_t* letters, size_t len, const int16_t table[32], bool bytes) {
  if (!bytes) {
    for (size_t t = 0; t < len; ++t) out[t] = table[letters[t] & 31];
    return;
  }
  alignas(16) int8_t small[32];
  for (int y = 0; y < 32; ++y) small[y] = static_cast<int8_t>(table[y]);
  const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(small));
  const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(small + 16));
  const __m128i five_bits = _mm_set1_epi8(31);
  const __m128i bit4 = _mm_set1_epi8(16);
  for (size_t t = 0; t < len; t += 16) {
    const __m128i code = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(letters + t)), five_bits);
    const __m128i upper = _mm_cmpeq_epi8(_mm_and_si128(code, bit4), bit4);
    const __m128i v = _mm_blendv_epi8(_mm_shuffle_epi8(lo, code), _mm_shuffle_epi8(hi, code), upper);
    _mm256_storeu_si256(reinterpret_cast<W*>(out + t), _mm256_cvtepi8_epi16(v));
  }
}

// The letter codes among letters[0 .. n) as a bit set; the four bases alone
// (the usual case) are found sixteen letters at a time.
VORN_AVX2 uint32_t codes_of(const uint8_t* letters, int32_t n) {
  __m128i top = _mm_setzero_si128();
  int32_t t = 0;
  for (; t + 16 <= n; t += 16) top = _mm_max_epu8(top, _mm_loadu_si128(reinterpret_cast<const __m128i*>(letters + t)));
  uint32_t codes = 0;
  for (; t < n; ++t) codes |= 1u << (letters[t] & 31);
  alignas(16) uint8_t lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), top);
  uint8_t largest = 0;
  for (uint8_t v : lanes) largest = std::max(largest, v);
  if (largest < 4) return codes | (n >= 16 ? 0xFu : 0u);
  for (t = 0; t < n; ++t) codes |= 1u << (letters[t] & 31);
  return codes;
}

inline size_t round16(size_t n) { return (n + 15) & ~size_t{15}; }

// Where the kernel reads the scores of a step: the byte tables of the fixed
// letter applied to the padded letter copies (no per-join work), or the
// per-join profiles of build_profiles.
struct ScoreSource {
  bool bytes = false;
  const int8_t (*table_a)[16] = nullptr;  // by row letter: scores of column letters
  const int8_t (*table_b)[16] = nullptr;  // by column letter: scores of row letters
  const uint8_t* col = nullptr;           // padded copies of both rooms
  const uint8_t* row = nullptr;
  int16_t* pa_of[32];
  int16_t* pb_of[32];
};

// Scores of `letter` against the sixteen letters from `at`.
VORN_AVX2 inline W shuffle_scores(const int8_t table[16], const uint8_t* at) {
  const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(table));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return _mm256_cvtepi8_epi16(_mm_shuffle_epi8(t, _mm_and_si128(v, _mm_set1_epi8(15))));
}

// Fills the profiles; false when the matrix or the bound of this join does
// not fit the 16-bit range.
// pa_of[x]: for a code x of row[0 .. rows), its scores against col[0 .. cols)
// padded to cols + 2 kLanes; pb_of[y]: for a code y of col[0 .. rows), the
// scores of row[0 .. rows) against it, padded to rows + kLanes.
VORN_AVX2 bool build_profiles(const ExtendCosts& c, const VecBand& b, Scratch& s, ScoreSource& src) {
  int16_t** pa_of = src.pa_of;
  int16_t** pb_of = src.pb_of;
  const DerivedScores& d = *c.derived;
  const int32_t largest = d.join_max;
  if (largest < 0) return false;
  const int64_t a = std::max<int64_t>({largest, abs64(c.gap_open), abs64(c.gap_extend)});
  if ((int64_t{b.rows} + b.cols + 2) * a + abs64(b.drop) > kRange16) return false;
  // Padded copies of both rooms, so that every fill runs in whole vectors.
  const size_t len_a = round16(static_cast<size_t>(b.cols) + 2 * kLanes);
  const size_t len_b = round16(static_cast<size_t>(b.rows) + kLanes);
  uint8_t* col = at_least(s.join_letters, len_a + len_b);
  uint8_t* row = col + len_a;
  std::memcpy(col, b.col_seq + b.col_anchor, static_cast<size_t>(b.cols));
  std::memset(col + b.cols, 0, len_a - static_cast<size_t>(b.cols));
  std::memcpy(row, b.row_seq + b.row_anchor, static_cast<size_t>(b.rows));
  std::memset(row + b.rows, 0, len_b - static_cast<size_t>(b.rows));
  // Row letter x against column letter y is score[x][y] when the rows are
  // the query, score[y][x] otherwise.
  const int ta = b.rows_are_query ? 0 : 1;
  const int tb = 1 - ta;
  if (d.bytes_usable) {
    src.bytes = true;
    src.table_a = d.bytes[ta];
    src.table_b = d.bytes[tb];
    src.col = col;
    src.row = row;
    return true;
  }
  const uint32_t row_codes = codes_of(row, b.rows);
  const uint32_t col_codes = codes_of(col, b.rows);
  const size_t need = std::popcount(row_codes) * len_a + std::popcount(col_codes) * len_b;
  int16_t* next = at_least(s.join_profile, need);
  for (uint32_t codes = row_codes; codes != 0; codes &= codes - 1) {
    const int x = std::countr_zero(codes);
    pa_of[x] = next;
    fill_profile(next, col, len_a, d.join[ta][x], d.join_bytes[ta][x]);
    next += len_a;
  }
  for (uint32_t codes = col_codes; codes != 0; codes &= codes - 1) {
    const int y = std::countr_zero(codes);
    pb_of[y] = next;
    fill_profile(next, row, len_b, d.join[tb][y], d.join_bytes[tb][y]);
    next += len_b;
  }
  return true;
}

// Side A in NA vectors (diagonals 0 .. 16 NA - 1), side B in one. Needs
// rows >= 1, high < 16 NA, -low <= 16 and non-positive gap costs; returns
// false when the 16-bit range bound does not hold. kAHalf: side A has at
// most 8 diagonals (NA = 1, high < 8); kBHalf: side B has at most 8.
template <int NA, bool kAHalf, bool kBHalf>
VORN_AVX2 bool join_band_narrow(const ExtendCosts& costs, const VecBand& b, Scratch& scratch, int64_t& result) {
  const int32_t open = costs.gap_open;
  const int32_t ext = costs.gap_extend;
  if (!(abs64(open) <= kRange16 && abs64(ext) <= kRange16 / 32)) return false;
  if (!within_range(costs, b.rows, b.cols, b.drop, kRange16)) return false;
  ScoreSource src;
  if (!build_profiles(costs, b, scratch, src)) return false;

  const uint8_t* row = b.row_seq + b.row_anchor;
  const uint8_t* col = b.col_seq + b.col_anchor;
  const int32_t rows = b.rows;
  const int32_t cols = b.cols;
  const int32_t low = b.low;
  const int32_t high = b.high;
  const int16_t drop = static_cast<int16_t>(-b.drop);

  Gaps16 g;
  g.ninf = _mm256_set1_epi16(kNegInf16);
  g.open = _mm256_set1_epi16(static_cast<int16_t>(open));
  g.e1 = _mm256_set1_epi16(static_cast<int16_t>(ext));
  alignas(32) int16_t tmp[kLanes * (NA + 2)];
  for (int k = 0; k < kLanes; ++k) {
    tmp[k] = static_cast<int16_t>(k * ext);
    tmp[kLanes + k] = static_cast<int16_t>(-k * ext);
    tmp[2 * kLanes + k] = static_cast<int16_t>((k + 1) * ext);
  }
  g.lane_ext = _mm256_load_si256(reinterpret_cast<const W*>(tmp));
  g.lane_ext_neg = _mm256_load_si256(reinterpret_cast<const W*>(tmp + kLanes));
  g.ramp = _mm256_load_si256(reinterpret_cast<const W*>(tmp + 2 * kLanes));
  g.lane7 = _mm256_set1_epi16(0x0F0E);  // bytes 14, 15 of each half
  const W vdrop = _mm256_set1_epi16(drop);
  W idx[NA];
  for (int v = 0; v < NA; ++v) {
    for (int k = 0; k < kLanes; ++k) tmp[k] = static_cast<int16_t>(kLanes * v + k);
    idx[v] = _mm256_load_si256(reinterpret_cast<const W*>(tmp));
  }
  const W idx_b = idx[0];

  // Lanes where a letter would meet itself (one buffer), if any.
  const int64_t self = static_cast<int64_t>(reinterpret_cast<uintptr_t>(row)) -
                       static_cast<int64_t>(reinterpret_cast<uintptr_t>(col));
  const int32_t self_a = self >= 0 && self < kLanes * NA ? static_cast<int32_t>(self) : -100;
  const int32_t self_b = self < 0 && self >= -kLanes ? static_cast<int32_t>(-self - 1) : -100;
  W not_self_a[NA];
  for (int v = 0; v < NA; ++v) {
    not_self_a[v] = _mm256_xor_si256(_mm256_cmpeq_epi16(idx[v], _mm256_set1_epi16(static_cast<int16_t>(self_a))),
                                     _mm256_set1_epi16(-1));
  }
  const W not_self_b = _mm256_xor_si256(_mm256_cmpeq_epi16(idx_b, _mm256_set1_epi16(static_cast<int16_t>(self_b))),
                                        _mm256_set1_epi16(-1));

  // Step 0: M is 0 at the anchor, G the gap runs along the borders.
  W MA[NA], GA[NA], MB, GB;
  for (int v = 0; v < NA; ++v) {
    for (int k = 0; k < kLanes; ++k) {
      const int32_t c = kLanes * v + k;
      tmp[k] = (c == 0 || c > high || c > cols) ? kNegInf16 : static_cast<int16_t>(open + (c - 1) * ext);
      tmp[kLanes + k] = c == 0 ? 0 : kNegInf16;
    }
    GA[v] = _mm256_load_si256(reinterpret_cast<const W*>(tmp));
    MA[v] = _mm256_load_si256(reinterpret_cast<const W*>(tmp + kLanes));
  }
  for (int k = 0; k < kLanes; ++k) {
    tmp[k] = (k + 1 > -low || k + 1 > rows) ? kNegInf16 : static_cast<int16_t>(open + k * ext);
  }
  GB = _mm256_load_si256(reinterpret_cast<const W*>(tmp));
  MB = g.ninf;

  int32_t lo = low;
  int32_t hi = high;
  // Lane masks of the live cells (G) and of the live cells that may pair
  // (M: not the self diagonal), rebuilt only when a band or rectangle edge
  // moved.
  W live_a[NA], pair_a[NA], live_b = g.ninf, pair_b = g.ninf;
  for (int v = 0; v < NA; ++v) live_a[v] = pair_a[v] = g.ninf;
  int32_t mask_a_lo = INT32_MIN, mask_a_top = INT32_MIN, mask_b_hi = INT32_MIN, mask_b_bottom = INT32_MIN;
  for (int32_t r = 1; r <= rows; ++r) {
    // Side A: cells (r + k, r).
    const int16_t* sa = src.bytes ? nullptr : src.pa_of[row[r - 1] & 31] + (r - 1);
    const int32_t top = std::min(hi, cols - r);
    if (lo != mask_a_lo || top != mask_a_top) {
      mask_a_lo = lo;
      mask_a_top = top;
      for (int v = 0; v < NA; ++v) {
        live_a[v] = lanes_between(idx[v], lo, top);
        pair_a[v] = _mm256_and_si256(live_a[v], not_self_a[v]);
      }
    }
    const int32_t bottom = std::max(lo, r - rows);
    if (hi != mask_b_hi || bottom != mask_b_bottom) {
      mask_b_hi = hi;
      mask_b_bottom = bottom;
      live_b = lanes_between(idx_b, -hi - 1, -bottom - 1);
      pair_b = _mm256_and_si256(live_b, not_self_b);
    }
    W mA[NA], gA[NA];
    W carry_m = lane0_everywhere(MB);
    W carry_g = lane0_everywhere(GB);
    W g_anchor = g.ninf;  // G of diagonal 0, which side B needs before the chain of side A
    for (int v = 0; v < NA; ++v) {
      const W live = live_a[v];
      const W s = src.bytes ? shuffle_scores(src.table_a[row[r - 1] & 31], src.col + (r - 1) + kLanes * v)
                            : _mm256_loadu_si256(reinterpret_cast<const W*>(sa + kLanes * v));
      const W m = keep(_mm256_adds_epi16(_mm256_max_epi16(MA[v], GA[v]), s), pair_a[v], g.ninf);
      const W next_m = v + 1 < NA ? MA[v + 1 < NA ? v + 1 : v] : g.ninf;
      const W next_g = v + 1 < NA ? GA[v + 1 < NA ? v + 1 : v] : g.ninf;
      const W outer_m = down1(MA[v], next_m);
      const W outer_g = down1(GA[v], next_g);
      const W inner_m = up1(m, carry_m);
      const W bterm = keep(_mm256_max_epi16(_mm256_adds_epi16(outer_g, g.e1),
                                            _mm256_adds_epi16(_mm256_max_epi16(inner_m, outer_m), g.open)),
                           live, g.ninf);
      if (v == 0) {
        // Lane 0 has no chain of its own: max(b(0), ext + G(-1) of the
        // previous step), minus infinity outside the live band.
        g_anchor = keep(_mm256_max_epi16(bterm, _mm256_adds_epi16(lane0_everywhere(GB), g.e1)), live, g.ninf);
      }
      const W gg = keep(chain<kAHalf>(bterm, carry_g, g), live, g.ninf);
      mA[v] = m;
      gA[v] = gg;
      if (v + 1 < NA) {
        carry_m = lane15_everywhere(m);
        carry_g = lane15_everywhere(gg);
      }
    }
    // Side B: cells (r, r + k + 1).
    const W s = src.bytes ? shuffle_scores(src.table_b[col[r - 1] & 31], src.row + r)
                          : _mm256_loadu_si256(reinterpret_cast<const W*>(src.pb_of[col[r - 1] & 31] + r));
    const W mB = keep(_mm256_adds_epi16(_mm256_max_epi16(MB, GB), s), pair_b, g.ninf);
    const W outer_m = down1(MB, g.ninf);
    const W outer_g = down1(GB, g.ninf);
    const W inner_m = up1(mB, lane0_everywhere(mA[0]));
    const W bterm = keep(_mm256_max_epi16(_mm256_adds_epi16(outer_g, g.e1),
                                          _mm256_adds_epi16(_mm256_max_epi16(inner_m, outer_m), g.open)),
                         live_b, g.ninf);
    const W gB = keep(chain<kBHalf>(bterm, lane0_everywhere(g_anchor), g), live_b, g.ninf);

    if (r < rows) {
      // X-drop pruning at both edges: dead diagonals have M below -X' in
      // this step and the previous one. Bit c + 16 stands for diagonal c.
      uint32_t dead_a = 0;
      for (int v = 0; v < NA; v += 2) {
        const W d0 = _mm256_and_si256(_mm256_cmpgt_epi16(vdrop, mA[v]), _mm256_cmpgt_epi16(vdrop, MA[v]));
        const W d1 = v + 1 < NA ? _mm256_and_si256(_mm256_cmpgt_epi16(vdrop, mA[v + 1 < NA ? v + 1 : v]),
                                                   _mm256_cmpgt_epi16(vdrop, MA[v + 1 < NA ? v + 1 : v]))
                                : _mm256_setzero_si256();
        dead_a |= lane_bits(d0, d1);
      }
      const W db = _mm256_and_si256(_mm256_cmpgt_epi16(vdrop, mB), _mm256_cmpgt_epi16(vdrop, MB));
      const uint32_t dead_b = lane_bits(db, _mm256_setzero_si256()) & 0xFFFFu;
      // Most steps neither edge is dead: test the two edge cells first.
      auto is_dead = [&](int32_t c) { return c >= 0 ? (dead_a >> c) & 1u : (dead_b >> (-c - 1)) & 1u; };
      if (is_dead(lo) || is_dead(hi)) {
        uint64_t dead = (uint64_t{dead_a} << 16) | reverse16(dead_b);
        const int dlo = lo + 16;
        const int dhi = hi + 16;
        dead &= (~uint64_t{0} >> (63 - dhi)) & (~uint64_t{0} << dlo);
        lo += std::countr_one(dead >> dlo);
        if (lo > hi) {
          result = -b.drop;
          return true;
        }
        hi -= std::countl_one(dead << (63 - dhi));
        for (int v = 0; v < NA; ++v) {
          const W live = lanes_between(idx[v], lo, hi);
          mA[v] = keep(mA[v], live, g.ninf);
          gA[v] = keep(gA[v], live, g.ninf);
        }
        const W live = lanes_between(idx_b, -hi - 1, -lo - 1);
        MB = keep(mB, live, g.ninf);
        GB = keep(gB, live, g.ninf);
      } else {
        MB = mB;
        GB = gB;
      }
    } else {
      MB = mB;
      GB = gB;
    }
    for (int v = 0; v < NA; ++v) {
      MA[v] = mA[v];
      GA[v] = gA[v];
    }
  }

  const int32_t corner = cols - rows;
  if (corner < lo || corner > hi) {
    result = -b.drop;
    return true;
  }
  alignas(32) int16_t cm[kLanes * NA], cg[kLanes * NA];
  for (int v = 0; v < NA; ++v) {
    _mm256_store_si256(reinterpret_cast<W*>(cm + kLanes * v), MA[v]);
    _mm256_store_si256(reinterpret_cast<W*>(cg + kLanes * v), GA[v]);
  }
  const int32_t value = std::max(cm[corner], cg[corner]);
  result = value <= kNegInf16 / 2 ? -b.drop : value;
  return true;
}

// ---------------------------------------------------------------------------
// Wide 16-bit join kernel: the program of join_band_avx2 (band rows in
// memory, any width) with sixteen 16-bit diagonals per vector, the scores
// from the byte tables and the gap chain of the narrow kernel.
//
// Its range bound is finer than the narrow kernel's, which bounds every
// path score and so refuses the long joins of a wide band. Additions
// saturate at -2^15 (minus infinity), so a computed cell is never below
// the true one, and a computed value above the true one comes from a
// saturated value through later steps: of its path, only pairs gain, at
// most `top` each and at most `rows` of them (each pair takes a row
// letter). So every cell is computed as max(true, -2^15 + gain) with
// gain = rows x top. Cells whose true value is at least the threshold -X'
// are exact when -2^15 + gain < -X', and cells below it stay below it: the
// pruning decides as with 64-bit cells. The corner diagonal, alive at the
// end, was never pruned, so the path that runs down it from the anchor's
// row (a gap run of cols - rows letters, then rows pairs; the kernel
// refuses a corner diagonal on which letters would meet themselves)
// survives and bounds the corner from below by floor = open +
// (cols - rows - 1) ext + rows x bottom. With gain <= 2^14 - 1 and floor > -2^14 the corner is
// exact and above the test v <= -2^14, below which everything derived
// from minus infinity stays. Upwards, no cell exceeds gain, and the gap
// chain adds at most 15 |ext| to it before taking it off again.
bool wide16_in_range(const ExtendCosts& c, const VecBand& b, const DerivedScores& bt) {
  const int64_t open = c.gap_open;
  const int64_t ext = c.gap_extend;
  if (!(abs64(open) <= kRange16 && abs64(ext) <= kRange16 / 32)) return false;
  if (b.drop < 0) return false;
  const int64_t gain = int64_t{b.rows} * bt.top;
  const int64_t run = b.cols > b.rows ? open + int64_t{b.cols - b.rows - 1} * ext : 0;
  const int64_t floor = run + int64_t{b.rows} * bt.bottom;
  constexpr int64_t kHalf = int64_t{1} << 14;
  return gain < kHalf && floor > -kHalf && gain + b.drop < 2 * kHalf && gain + 15 * abs64(ext) < 2 * kHalf;
}

// Lanes in reverse order.
VORN_AVX2 inline W reverse_lanes(W x) {
  const W swapped = _mm256_permute4x64_epi64(x, 0x4E);
  return _mm256_shuffle_epi8(swapped, _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15,
                                                       12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1));
}

inline int16_t saturate16(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// Needs non-positive gap costs; false when the byte tables, the 16-bit range
// or the diagonal numbering (within +-2^14) do not hold.
VORN_AVX2 bool join_band_wide16(const ExtendCosts& costs, const VecBand& b, Scratch& scratch, int64_t& result) {
  const int32_t open = costs.gap_open;
  const int32_t ext = costs.gap_extend;
  if (b.high >= (1 << 14) || b.low <= -(1 << 14)) return false;
  const DerivedScores& bt = *costs.derived;
  if (!bt.bytes_usable || !wide16_in_range(costs, b, bt)) return false;
  const int8_t (*const table_a)[16] = bt.bytes[b.rows_are_query ? 0 : 1];
  const int8_t (*const table_b)[16] = bt.bytes[b.rows_are_query ? 1 : 0];

  constexpr int32_t kSlack = 2 * kLanes;  // cells and letters beyond each row and copy
  const size_t stride = vec_stride(b, kSlack);
  int16_t* base = at_least(scratch.join_profile, 4 * stride);
  uint8_t* letters = at_least(scratch.join_letters, vec_letters(b, kSlack));
  const VecRows<int16_t> rows = lay_out_rows(costs, b, base, stride, kSlack, letters);
  const uint8_t* const row_at = rows.row_at;
  const uint8_t* const col_at = rows.col_at;
  int16_t* Mp = rows.Mp;
  int16_t* Gp = rows.Gp;
  int16_t* Mc = rows.Mc;
  int16_t* Gc = rows.Gc;
  const int32_t self_diag = rows.self_diag;
  // The floor of the range bound runs down the corner diagonal.
  if (self_diag == b.cols - b.rows) return false;

  Gaps16 g;
  g.ninf = _mm256_set1_epi16(kNegInf16);
  g.open = _mm256_set1_epi16(static_cast<int16_t>(open));
  g.e1 = _mm256_set1_epi16(static_cast<int16_t>(ext));
  alignas(32) int16_t tmp[3 * kLanes];
  for (int k = 0; k < kLanes; ++k) {
    tmp[k] = static_cast<int16_t>(k * ext);
    tmp[kLanes + k] = static_cast<int16_t>(-k * ext);
    tmp[2 * kLanes + k] = static_cast<int16_t>(k);
  }
  g.lane_ext = _mm256_load_si256(reinterpret_cast<const W*>(tmp));
  g.lane_ext_neg = _mm256_load_si256(reinterpret_cast<const W*>(tmp + kLanes));
  const W lane_up = _mm256_load_si256(reinterpret_cast<const W*>(tmp + 2 * kLanes));
  g.ramp = _mm256_adds_epi16(g.lane_ext, g.e1);
  g.lane7 = _mm256_set1_epi16(0x0F0E);
  const W vself = _mm256_set1_epi16(static_cast<int16_t>(self_diag));

  int32_t lo = b.low;
  int32_t hi = b.high;
  const int16_t drop = static_cast<int16_t>(-b.drop);

  for (int32_t r = 1; r <= b.rows; ++r) {
    Mc[lo - 1] = Gc[lo - 1] = kNegInf16;
    Mc[hi + 1] = Gc[hi + 1] = kNegInf16;
    const uint8_t* row_fixed = b.row_seq + b.row_anchor + r - 1;  // row letter above the anchor
    const uint8_t* col_fixed = b.col_seq + b.col_anchor + r - 1;  // column letter below it
    if (lo <= 0 && 0 <= hi) {
      int16_t m = kNegInf16;
      if (row_fixed != col_fixed) {
        m = saturate16(std::max(Mp[0], Gp[0]) + table_a[*row_fixed & 31][*col_fixed & 15]);
      }
      Mc[0] = m;
      Gc[0] = saturate16(std::max(ext + std::max(Gp[-1], Gp[1]), open + std::max(Mp[-1], Mp[1])));
    }

    // Above the anchor, ascending diagonals: cell (r + c, r).
    const int32_t top = std::min(hi, b.cols - r);
    {
      const int32_t c0 = std::max(lo, 1);
      const int8_t* scores = table_a[*row_fixed & 31];
      W carry_m = _mm256_set1_epi16(Mc[c0 - 1]);
      W carry_g = _mm256_set1_epi16(Gc[c0 - 1]);
      for (int32_t c = c0; c <= top; c += kLanes) {
        const W s = shuffle_scores(scores, col_at + (r - 1) + c);
        const W mp = _mm256_loadu_si256(reinterpret_cast<const W*>(Mp + c));
        const W gp = _mm256_loadu_si256(reinterpret_cast<const W*>(Gp + c));
        W m = _mm256_adds_epi16(_mm256_max_epi16(mp, gp), s);
        const W is_self = _mm256_cmpeq_epi16(_mm256_adds_epi16(lane_up, _mm256_set1_epi16(static_cast<int16_t>(c))), vself);
        m = _mm256_blendv_epi8(m, g.ninf, is_self);
        const W m_left = up1(m, carry_m);
        const W m_up = _mm256_loadu_si256(reinterpret_cast<const W*>(Mp + c + 1));
        const W g_up = _mm256_loadu_si256(reinterpret_cast<const W*>(Gp + c + 1));
        const W bterm = _mm256_max_epi16(_mm256_adds_epi16(g_up, g.e1),
                                         _mm256_adds_epi16(_mm256_max_epi16(m_left, m_up), g.open));
        const W gg = chain<false>(bterm, carry_g, g);
        // Lanes past `top` land on cells that are reset below or lie
        // outside the live band (never read again) or in the slack.
        _mm256_storeu_si256(reinterpret_cast<W*>(Mc + c), m);
        _mm256_storeu_si256(reinterpret_cast<W*>(Gc + c), gg);
        carry_m = lane15_everywhere(m);
        carry_g = lane15_everywhere(gg);
      }
    }
    for (int32_t c = std::max({lo, 1, top + 1}); c <= hi; ++c) Mc[c] = Gc[c] = kNegInf16;

    // Below the anchor, descending diagonals: cell (r, r - c); lane k holds
    // diagonal c1 - k.
    const int32_t bottom = std::max(lo, r - b.rows);
    {
      const int32_t c1 = std::min(hi, -1);
      const int8_t* scores = table_b[*col_fixed & 31];
      W carry_m = _mm256_set1_epi16(Mc[c1 + 1]);
      W carry_g = _mm256_set1_epi16(Gc[c1 + 1]);
      for (int32_t c = c1; c >= bottom; c -= kLanes) {
        const W s = shuffle_scores(scores, row_at + (r - 1) - c);
        const W mp = reverse_lanes(_mm256_loadu_si256(reinterpret_cast<const W*>(Mp + c - (kLanes - 1))));
        const W gp = reverse_lanes(_mm256_loadu_si256(reinterpret_cast<const W*>(Gp + c - (kLanes - 1))));
        W m = _mm256_adds_epi16(_mm256_max_epi16(mp, gp), s);
        const W is_self = _mm256_cmpeq_epi16(_mm256_subs_epi16(_mm256_set1_epi16(static_cast<int16_t>(c)), lane_up), vself);
        m = _mm256_blendv_epi8(m, g.ninf, is_self);
        const W m_up = up1(m, carry_m);
        const W m_left = reverse_lanes(_mm256_loadu_si256(reinterpret_cast<const W*>(Mp + c - kLanes)));
        const W g_left = reverse_lanes(_mm256_loadu_si256(reinterpret_cast<const W*>(Gp + c - kLanes)));
        const W bterm = _mm256_max_epi16(_mm256_adds_epi16(g_left, g.e1),
                                         _mm256_adds_epi16(_mm256_max_epi16(m_left, m_up), g.open));
        const W gg = chain<false>(bterm, carry_g, g);
        _mm256_storeu_si256(reinterpret_cast<W*>(Mc + c - (kLanes - 1)), reverse_lanes(m));
        _mm256_storeu_si256(reinterpret_cast<W*>(Gc + c - (kLanes - 1)), reverse_lanes(gg));
        carry_m = lane15_everywhere(m);
        carry_g = lane15_everywhere(gg);
      }
    }
    close_step(Mc, Gc, lo, hi, bottom);

    if (r == b.rows) break;

    if (!prune_edges(Mp, Gp, Mc, Gc, lo, hi, drop)) {
      result = -b.drop;
      return true;
    }

    std::swap(Mp, Mc);
    std::swap(Gp, Gc);
  }

  const int32_t corner = b.cols - b.rows;
  const int16_t* M = b.rows > 0 ? Mc : Mp;
  const int16_t* G = b.rows > 0 ? Gc : Gp;
  if (corner < lo || corner > hi) {
    result = -b.drop;
    return true;
  }
  const int32_t v = std::max(M[corner], G[corner]);
  result = v <= kNegInf16 / 2 ? -b.drop : v;
  return true;
}

// ---------------------------------------------------------------------------
// Join lanes: the program of run_band<*, true, *, true> for sixteen joins at
// once, one join per 16-bit lane, one vector per diagonal.
//
// A join is one chain of dependent steps; the narrow kernel keeps a whole
// band in one or two vectors, so each step waits on the one before it. Here
// the sixteen lanes of a vector hold the same diagonal of sixteen
// independent joins, so every instruction does sixteen joins' work and the
// steps of different joins never wait on each other. Diagonal c of lane L
// is the cell of diagonal c of that lane's join at the lane's own step; the
// band arrays are indexed by diagonal from low - 1 to H + 1 (H the largest
// band top of the batch), and each step computes every diagonal of every
// lane, then forces the cells outside a lane's live band and rectangle to
// minus infinity, so that every lane holds exactly the cells the scalar
// program holds. Per-lane vectors carry what differs between joins: the live
// band [lo, hi], the steps left (rows - r), the corner diagonal cols - rows,
// the threshold and the self diagonal.
//
// Lanes stream: when a join reaches its corner or its band dies, its lane
// takes the next join of the batch at the current global step g, so joins
// of any length keep all lanes busy. Letters live in two rings of sixteen
// byte columns, one per lane, indexed by global step: the letter t of a
// join that a lane took at step g0 sits at g0 + t, so that at step g every
// lane finds the letters of cell (r, c) of its own join at g - 1 + c
// (columns, above the anchor) and g - 1 - c (rows, below it), the same
// offsets for all lanes. Each letter is stored already placed for a byte
// shuffle of the A C G T block: the query letter times four, the second
// letter as it is, so that an OR of the two gives the index of
// score[query][second] in either orientation. Only joins whose letters are
// all A, C, G or T (in either case when the matrix scores both alike) take
// the lanes.
//
// Each lane computes its join's cells with the saturating 16-bit operations
// of the 16-bit kernels, cell by cell as the scalar program does, and a
// join takes the lanes only under the range bound of the narrow kernel
// (every path score within +-8000) or the finer one of the wide kernel
// (wide16_in_range: the saturation at -2^15 can only raise cells below the
// threshold, which stay below it, and the corner stays exact); either way
// the results are the 64-bit kernel's.

constexpr int kRing = 2048;        // global steps in a letter ring (a join's columns stay below it)
constexpr int kRingMirror = 64;    // ring entries repeated after its end, so that a step reads on
constexpr int32_t kLanesMaxHigh = 48;  // band diagonals above the anchor a join of the lanes may have

// A join of the lanes: its band in row/column terms, the letters of its
// rooms from row_seq and col_seq (anchors 0: copies made when it was taken
// in), and the diagonal on which a letter would meet itself in the
// original buffers (or 0x7FFF, which no band reaches).
struct LaneJoin {
  VecBand b;
  int32_t self;
};

struct LaneRun {
  const LaneJoin* joins;  // every join of the batch
  const int32_t* order;  // the joins to run, indices into bands
  size_t count;
  int32_t low;           // lowest band diagonal, shared by all (-(delta + 1))
  int32_t high;          // the largest band top of the joins to run
  int64_t* results;      // by index into bands
};

VORN_AVX2 inline W lanes_v(int32_t x) { return _mm256_set1_epi16(static_cast<int16_t>(x)); }

// What every cell of one step of the lanes reads.
struct LaneStep {
  W lower, upper1;  // live cells: lower <= c < upper1
  W self, drop, open, ext, ninf;
  __m128i table;  // the ACGT block, index 4 query + second
};

// Cell c of every lane: M from the previous step's own diagonal, G from the
// two neighbours (the inner one of this step, the outer one of the last).
// Returns M and G in m_new, g_new (the inner neighbours of the next cell).
// A diagonal is dead when its M is below the threshold in this step and the
// last; first_alive and last_alive gather the least and the largest
// c + 64 of the live diagonals (0xFFFF and 0 when none is).
template <bool kSelf>
VORN_AVX2 inline void lane_cell(const LaneStep& st, int32_t c, W cv, W cv64, __m128i row_letters,
                                __m128i col_letters, const W* Mp, const W* Gp, W* Mc, W* Gc, W m_in, W g_in, W m_out,
                                W g_out, W& m_new, W& g_new, W& first_alive, W& last_alive) {
  const W s = _mm256_cvtepi8_epi16(_mm_shuffle_epi8(st.table, _mm_or_si128(row_letters, col_letters)));
  const W live = _mm256_andnot_si256(_mm256_cmpgt_epi16(st.lower, cv), _mm256_cmpgt_epi16(st.upper1, cv));
  const W pair = kSelf ? _mm256_andnot_si256(_mm256_cmpeq_epi16(st.self, cv), live) : live;
  const W mp = Mp[c];
  const W m = keep(_mm256_adds_epi16(_mm256_max_epi16(mp, Gp[c]), s), pair, st.ninf);
  const W gg = keep(_mm256_max_epi16(_mm256_adds_epi16(_mm256_max_epi16(g_in, g_out), st.ext),
                                     _mm256_adds_epi16(_mm256_max_epi16(m_in, m_out), st.open)),
                    live, st.ninf);
  Mc[c] = m;
  Gc[c] = gg;
  m_new = m;
  g_new = gg;
  const W dead = _mm256_cmpgt_epi16(st.drop, _mm256_max_epi16(m, mp));
  first_alive = _mm256_min_epu16(first_alive, _mm256_or_si256(dead, cv64));
  last_alive = _mm256_max_epu16(last_alive, _mm256_andnot_si256(dead, cv64));
}

// Letters t = 0 .. n - 1 of the join of lane L at ring entries g + t (and
// at their mirror copies), placed for the score shuffle.
inline void place_letters(uint8_t* ring, int L, uint32_t g, const uint8_t* letters, int32_t n, int shift) {
  uint32_t p = g & (kRing - 1);
  for (int32_t t = 0; t < n; p = 0) {
    const int32_t run = std::min<int32_t>(n - t, static_cast<int32_t>(kRing - p));
    uint8_t* out = ring + static_cast<size_t>(p) * kLanes + L;
    for (int32_t k = 0; k < run; ++k) out[k * kLanes] = static_cast<uint8_t>((letters[t + k] & 3) << shift);
    if (p < kRingMirror) {
      const int32_t mirrored = std::min<int32_t>(run, static_cast<int32_t>(kRingMirror - p));
      for (int32_t k = 0; k < mirrored; ++k) out[(k + kRing) * kLanes] = out[k * kLanes];
    }
    t += run;
  }
}

// Runs lr.count joins in streaming lanes (kSelf: some join has a self
// diagonal in its band). Needs, for every join, rows >= 1,
// b.high <= lr.high <= kLanesMaxHigh, cols + kRingMirror < kRing, the
// letter condition above, the 16-bit range bound of the narrow kernel and
// non-positive gap costs; the ACGT score block as bytes in `block`
// (block[4 q + s] = score[q][s]).
template <bool kSelf>
VORN_AVX2 void join_lanes(const ExtendCosts& costs, const LaneRun& lr, const int8_t block[16], Scratch& s) {
  const int32_t low = lr.low;
  const int32_t high = lr.high;
  const int32_t cells = high - low + 3;  // diagonals low - 1 .. high + 1
  const int32_t open = costs.gap_open;
  const int32_t ext = costs.gap_extend;

  // Four band arrays and the diagonal numbers (c and c + 64), each `cells`
  // vectors; then the two letter rings.
  const size_t vectors = 6 * static_cast<size_t>(cells) + 1;
  const size_t ring_bytes = static_cast<size_t>(kRing + kRingMirror) * kLanes;
  int16_t* raw = at_least(s.join_profile, vectors * kLanes + 2 * ring_bytes / 2 + kLanes);
  W* base = reinterpret_cast<W*>((reinterpret_cast<uintptr_t>(raw) + 31) & ~uintptr_t{31});
  W* bufM[2] = {base, base + cells};
  W* bufG[2] = {base + 2 * cells, base + 3 * cells};
  W* diag = base + 4 * cells - low + 1;
  W* diag64 = base + 5 * cells - low + 1;
  uint8_t* row_ring = reinterpret_cast<uint8_t*>(base + 6 * cells);
  uint8_t* col_ring = row_ring + ring_bytes;
  const W ninf = _mm256_set1_epi16(kNegInf16);
  for (int32_t c = low - 1; c <= high + 1; ++c) {
    diag[c] = lanes_v(c);
    diag64[c] = lanes_v(c + 64);
  }
  for (int k = 0; k < 2; ++k) {
    for (int32_t i = 0; i < cells; ++i) bufM[k][i] = bufG[k][i] = ninf;
  }
  // Pointers shifted so that index c addresses diagonal c.
  W* Mp = bufM[0] - low + 1;
  W* Gp = bufG[0] - low + 1;
  W* Mc = bufM[1] - low + 1;
  W* Gc = bufG[1] - low + 1;

  alignas(32) int16_t lo[kLanes], hi[kLanes], left[kLanes], corner[kLanes], drop[kLanes], self[kLanes];
  int32_t job[kLanes];
  const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  const W vopen = lanes_v(open);
  const W vext = lanes_v(ext);

  size_t next = 0;
  int32_t active = 0;
  // Puts the next join into lane L as its step 0 at global step g, in the
  // band arrays (M, G) that the next step reads; an idle lane when none is left.
  auto take = [&](int L, uint32_t g, W* M, W* G) {
    int16_t* m16 = reinterpret_cast<int16_t*>(M);
    int16_t* g16 = reinterpret_cast<int16_t*>(G);
    if (next == lr.count) {
      job[L] = -1;
      lo[L] = 1;
      hi[L] = 0;
      left[L] = -30000;  // never 0 (the corner) nor above it (pruning)
      corner[L] = 0;
      drop[L] = 0;
      self[L] = 0x7FFF;
      return;
    }
    const int32_t j = lr.order[next++];
    const VecBand& b = lr.joins[j].b;
    ++active;
    job[L] = j;
    lo[L] = static_cast<int16_t>(low);
    hi[L] = static_cast<int16_t>(b.high);
    left[L] = static_cast<int16_t>(b.rows);
    corner[L] = static_cast<int16_t>(b.cols - b.rows);
    drop[L] = static_cast<int16_t>(-b.drop);
    const uint8_t* row = b.row_seq + b.row_anchor;
    const uint8_t* col = b.col_seq + b.col_anchor;
    self[L] = static_cast<int16_t>(lr.joins[j].self);
    // M is 0 at the anchor only; G holds the gap runs along both borders
    // of the rectangle, as far as the band and the rooms reach.
    for (int32_t c = low - 1; c <= high + 1; ++c) m16[c * kLanes + L] = kNegInf16;
    m16[L] = 0;
    g16[L] = kNegInf16;
    g16[(low - 1) * kLanes + L] = kNegInf16;
    const int32_t below = std::min(-low, b.rows);
    for (int32_t len = 1; len <= -low; ++len) {
      g16[-len * kLanes + L] = len <= below ? static_cast<int16_t>(open + (len - 1) * ext) : kNegInf16;
    }
    const int32_t above = std::min(b.high, b.cols);
    for (int32_t len = 1; len <= high + 1; ++len) {
      g16[len * kLanes + L] = len <= above ? static_cast<int16_t>(open + (len - 1) * ext) : kNegInf16;
    }
    const int row_shift = b.rows_are_query ? 2 : 0;
    const int col_shift = 2 - row_shift;
    place_letters(row_ring, L, g, row, b.rows, row_shift);
    place_letters(col_ring, L, g, col, b.cols, col_shift);
  };
  for (int L = 0; L < kLanes; ++L) take(L, 0, Mp, Gp);

  for (uint32_t g = 1; active > 0; ++g) {
    W vleft = _mm256_subs_epi16(_mm256_load_si256(reinterpret_cast<const W*>(left)), _mm256_set1_epi16(1));
    _mm256_store_si256(reinterpret_cast<W*>(left), vleft);
    const W vlo = _mm256_load_si256(reinterpret_cast<const W*>(lo));
    const W vhi = _mm256_load_si256(reinterpret_cast<const W*>(hi));
    const W vcorner = _mm256_load_si256(reinterpret_cast<const W*>(corner));
    const W vself = _mm256_load_si256(reinterpret_cast<const W*>(self));
    const W vdrop = _mm256_load_si256(reinterpret_cast<const W*>(drop));
    // Live cells of this step: max(lo, r - rows) <= c <= min(hi, cols - r).
    const W lower = _mm256_max_epi16(vlo, _mm256_sub_epi16(_mm256_setzero_si256(), vleft));
    const W upper1 = _mm256_add_epi16(_mm256_min_epi16(vhi, _mm256_add_epi16(vcorner, vleft)), _mm256_set1_epi16(1));
    const uint32_t at = (g - 1) & (kRing - 1);
    const uint8_t* rowp = row_ring + static_cast<size_t>(at) * kLanes;
    const uint8_t* colp = col_ring + static_cast<size_t>(at) * kLanes;
    const __m128i row0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowp));
    const __m128i col0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colp));
    const LaneStep st{lower, upper1, vself, vdrop, vopen, vext, ninf, table};
    W m0, g0;
    W first_alive = _mm256_set1_epi16(-1);
    W last_alive = _mm256_setzero_si256();
    lane_cell<kSelf>(st, 0, diag[0], diag64[0], row0, col0, Mp, Gp, Mc, Gc, Mp[-1], Gp[-1], Mp[1], Gp[1], m0, g0, first_alive,
              last_alive);
    W m_in = m0, g_in = g0;
    for (int32_t c = 1; c <= high; ++c) {
      const __m128i cl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colp + static_cast<size_t>(c) * kLanes));
      lane_cell<kSelf>(st, c, diag[c], diag64[c], row0, cl, Mp, Gp, Mc, Gc, m_in, g_in, Mp[c + 1], Gp[c + 1], m_in, g_in,
                first_alive, last_alive);
    }
    m_in = m0;
    g_in = g0;
    for (int32_t c = -1; c >= low; --c) {
      const __m128i rl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowp + static_cast<size_t>(-c) * kLanes));
      lane_cell<kSelf>(st, c, diag[c], diag64[c], rl, col0, Mp, Gp, Mc, Gc, m_in, g_in, Mp[c - 1], Gp[c - 1], m_in, g_in,
                first_alive, last_alive);
    }

    // Joins at their corner: max(M, G) there, or the threshold when the
    // corner lies outside the live band (its cells are minus infinity).
    const W zero = _mm256_setzero_si256();
    uint32_t done = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(vleft, zero))) & 0x55555555u;
    const int16_t* Mc16 = reinterpret_cast<const int16_t*>(Mc);
    const int16_t* Gc16 = reinterpret_cast<const int16_t*>(Gc);
    for (uint32_t bits = done; bits != 0; bits &= bits - 1) {
      const int L = std::countr_zero(bits) / 2;
      const VecBand& b = lr.joins[job[L]].b;
      const size_t k = static_cast<size_t>(corner[L]) * kLanes + L;
      const int32_t v = std::max(Mc16[k], Gc16[k]);
      lr.results[job[L]] = v <= kNegInf16 / 2 ? -b.drop : v;
    }

    // X-drop pruning at both edges of the lanes with steps left: the edges
    // move inwards over the dead diagonals, to the first and the last live
    // one (every diagonal outside the band is dead: its cells are minus
    // infinity in both steps); a lane without a live one has died.
    const W prunes = _mm256_cmpgt_epi16(vleft, zero);
    const W off = _mm256_set1_epi16(64);
    const W nlo = _mm256_blendv_epi8(vlo, _mm256_sub_epi16(first_alive, off), prunes);
    const W nhi = _mm256_blendv_epi8(vhi, _mm256_sub_epi16(last_alive, off), prunes);
    const W moved = _mm256_or_si256(_mm256_xor_si256(nlo, vlo), _mm256_xor_si256(nhi, vhi));
    if (!_mm256_testz_si256(moved, moved)) {
      const W died = _mm256_and_si256(prunes, _mm256_cmpeq_epi16(last_alive, zero));
      const uint32_t died_bits = static_cast<uint32_t>(_mm256_movemask_epi8(died)) & 0x55555555u;
      for (uint32_t bits = died_bits; bits != 0; bits &= bits - 1) {
        const int L = std::countr_zero(bits) / 2;
        lr.results[job[L]] = -lr.joins[job[L]].b.drop;
      }
      done |= died_bits;
      _mm256_store_si256(reinterpret_cast<W*>(lo), nlo);
      _mm256_store_si256(reinterpret_cast<W*>(hi), nhi);
      const W nhi1 = _mm256_add_epi16(nhi, _mm256_set1_epi16(1));
      for (int32_t c = low; c <= high; ++c) {
        const W live = _mm256_andnot_si256(_mm256_cmpgt_epi16(nlo, diag[c]), _mm256_cmpgt_epi16(nhi1, diag[c]));
        Mc[c] = keep(Mc[c], live, ninf);
        Gc[c] = keep(Gc[c], live, ninf);
      }
    }

    for (uint32_t bits = done; bits != 0; bits &= bits - 1) {
      const int L = std::countr_zero(bits) / 2;
      --active;
      take(L, g, Mc, Gc);
    }
    std::swap(Mp, Mc);
    std::swap(Gp, Gc);
  }
}

}  // namespace

#endif

namespace {

// The join rectangle in row/column terms: rows along the smaller gap.
template <class B>
B join_band(const ExtendCosts& c, const JoinArgs& a) {
  const int32_t m = std::max(a.query_gap, 0);
  const int32_t n = std::max(a.second_gap, 0);
  const int32_t delta = std::max(c.delta, 0);
  if (m < n) {
    return B{a.query, a.query_pos, m, a.second, a.second_pos, n, -(delta + 1), (n - m) + delta + 1, a.xdrop};
  }
  return B{a.second, a.second_pos, n, a.query, a.query_pos, m, -(delta + 1), (m - n) + delta + 1, a.xdrop};
}

int64_t scalar_join(const ExtendCosts& c, const JoinArgs& a, Scratch& s, bool wide) {
  const Band b = join_band<Band>(c, a);
  const bool rows_are_query = std::max(a.query_gap, 0) < std::max(a.second_gap, 0);
  if (wide) {
    return rows_are_query ? run_band<int64_t, true, true, true>(c, b, s, nullptr)
                          : run_band<int64_t, true, false, true>(c, b, s, nullptr);
  }
  return rows_are_query ? run_band<int32_t, true, true, true>(c, b, s, nullptr)
                        : run_band<int32_t, true, false, true>(c, b, s, nullptr);
}

bool fits32(const ExtendCosts& c, const JoinArgs& a) {
  return within_range(c, std::max(a.query_gap, 0), std::max(a.second_gap, 0), a.xdrop, kRange32);
}

bool gaps_vectorisable(const ExtendCosts& c) { return c.gap_extend <= 0 && c.gap_open <= 0; }

#if defined(__x86_64__) || defined(__i386__)
VecBand vec_band(const ExtendCosts& c, const JoinArgs& a) {
  const Band b = join_band<Band>(c, a);
  const bool rows_are_query = std::max(a.query_gap, 0) < std::max(a.second_gap, 0);
  return VecBand{b.row_seq, b.row_anchor, b.rows, b.col_seq, b.col_anchor, b.cols, b.low, b.high, b.drop, rows_are_query};
}

bool narrow_join(const ExtendCosts& c, const JoinArgs& a, Scratch& s, int64_t& v) {
  const VecBand b = vec_band(c, a);
  if (b.rows < 1 || -b.low > kLanes || b.high >= 2 * kLanes) return false;
  const bool b_half = -b.low <= kLanes / 2;
  if (b.high >= kLanes) {
    return b_half ? join_band_narrow<2, false, true>(c, b, s, v) : join_band_narrow<2, false, false>(c, b, s, v);
  }
  if (b.high < kLanes / 2) {
    return b_half ? join_band_narrow<1, true, true>(c, b, s, v) : join_band_narrow<1, true, false>(c, b, s, v);
  }
  return b_half ? join_band_narrow<1, false, true>(c, b, s, v) : join_band_narrow<1, false, false>(c, b, s, v);
}

// Copies p[0 .. n) to out (which has room for n + 15 bytes) unless a
// letter has a bit of `reject` set; false then.
VORN_AVX2 bool copy_letters_without(uint8_t* out, const uint8_t* p, int32_t n, uint8_t reject) {
  const __m128i bad = _mm_set1_epi8(static_cast<char>(reject));
  int32_t t = 0;
  for (; t + 16 <= n; t += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + t));
    if (!_mm_testz_si128(v, bad)) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t), v);
  }
  for (; t < n; ++t) {
    if ((p[t] & reject) != 0) return false;
    out[t] = p[t];
  }
  return true;
}

// Whether join `a` may run in the lanes; if so, its LaneJoin with the
// letters of both rooms appended to `copies` (row_seq and col_seq are left
// null, the anchors are offsets into `copies`: see point_at_copies).
bool lanes_accept(const ExtendCosts& c, const JoinArgs& a, LaneJoin& j, std::vector<uint8_t>& copies) {
  if (!(has_avx2() && gaps_vectorisable(c) && c.derived->run_usable)) return false;
  VecBand& b = j.b;
  b = vec_band(c, a);
  if (b.rows < 1 || b.high > kLanesMaxHigh || -b.low > kLanesMaxHigh || b.cols + kRingMirror >= kRing) return false;
  if (!(abs64(c.gap_open) <= kRange16 && abs64(c.gap_extend) <= kRange16 / 32)) return false;
  const uint8_t* row = b.row_seq + b.row_anchor;
  const uint8_t* col = b.col_seq + b.col_anchor;
  const int64_t self = static_cast<int64_t>(reinterpret_cast<uintptr_t>(row)) -
                       static_cast<int64_t>(reinterpret_cast<uintptr_t>(col));
  // The range bound of the narrow kernel, or the finer one of the wide
  // kernel (which needs the corner diagonal free of self pairs).
  if (!within_range(c, b.rows, b.cols, b.drop, kRange16)) {
    if (self == b.cols - b.rows || !wide16_in_range(c, b, *c.derived)) return false;
  }
  // A C G T only; lower case too when the matrix scores both cases alike.
  const uint8_t reject = c.derived->bytes_usable ? 0xEC : 0xFC;
  const size_t at = copies.size();
  const size_t need = at + static_cast<size_t>(b.rows) + static_cast<size_t>(b.cols) + 16;
  if (copies.capacity() < need) copies.reserve(std::max(need, 2 * copies.capacity()));
  copies.resize(need);
  if (!(copy_letters_without(copies.data() + at, row, b.rows, reject) &&
        copy_letters_without(copies.data() + at + static_cast<size_t>(b.rows), col, b.cols, reject))) {
    copies.resize(at);
    return false;
  }
  copies.resize(need - 16);
  j.self = self >= b.low && self <= b.high ? static_cast<int32_t>(self) : 0x7FFF;
  b.row_seq = b.col_seq = nullptr;
  b.row_anchor = static_cast<int32_t>(at);
  b.col_anchor = static_cast<int32_t>(at + static_cast<size_t>(b.rows));
  return true;
}

// Points the joins that lanes_accept took at their copies.
void point_at_copies(std::vector<LaneJoin>& joins, const std::vector<uint8_t>& copies) {
  for (LaneJoin& j : joins) j.b.row_seq = j.b.col_seq = copies.data();
}

// Runs joins that lanes_accept took, grouped by band width so that the
// lanes of a group compute few diagonals beyond their own bands.
void run_lanes(const ExtendCosts& c, const std::vector<LaneJoin>& joins, int64_t* out, Scratch& s) {
  alignas(16) int8_t block[16];
  for (int q = 0; q < 4; ++q) {
    for (int t = 0; t < 4; ++t) block[4 * q + t] = static_cast<int8_t>(c.matrix[q][t]);
  }
  const int32_t delta = std::max(c.delta, 0);
  // Groups by band top (delta + 1 + |m - n|), so that the lanes of a group
  // compute few diagonals beyond their own bands.
  const int32_t tops[] = {delta + 4, delta + 8, delta + 16, kLanesMaxHigh};
  constexpr int kGroups = static_cast<int>(std::size(tops));
  auto group_of = [&tops](int32_t high) {
    int k = 0;
    while (high > tops[k]) ++k;
    return k;
  };
  thread_local std::vector<int32_t> order[kGroups];
  int32_t widest[kGroups] = {};
  bool self[kGroups] = {};
  for (auto& o : order) o.clear();
  for (size_t i = 0; i < joins.size(); ++i) {
    const int k = group_of(joins[i].b.high);
    order[k].push_back(static_cast<int32_t>(i));
    widest[k] = std::max(widest[k], joins[i].b.high);
    self[k] = self[k] || joins[i].self != 0x7FFF;
  }
  for (int k = 0; k < kGroups; ++k) {
    if (order[k].empty()) continue;
    const LaneRun lr{joins.data(), order[k].data(), order[k].size(), -(delta + 1), widest[k], out};
    if (self[k]) {
      join_lanes<true>(c, lr, block, s);
    } else {
      join_lanes<false>(c, lr, block, s);
    }
  }
}
#endif

// The tables of DerivedScores (core/scratch.h) from the matrix of t.
void derive_scores(const ScoreTables& t, DerivedScores& d) {
  const auto& score = t.matrix;
  d.join_max = 0;
  d.bytes_usable = true;
  d.top = 0;
  d.bottom = 0;
  for (int x = 0; x < 32; ++x) {
    bool bytes0 = true, bytes1 = true;
    for (int y = 0; y < 32; ++y) {
      const int32_t v0 = score[x][y];
      const int32_t v1 = score[y][x];
      d.join[0][x][y] = static_cast<int16_t>(v0);
      d.join[1][x][y] = static_cast<int16_t>(v1);
      bytes0 = bytes0 && v0 >= -128 && v0 <= 127;
      bytes1 = bytes1 && v1 >= -128 && v1 <= 127;
      if (v0 < -kRange16 || v0 > kRange16) d.join_max = -1;
      if (d.join_max >= 0) d.join_max = std::max(d.join_max, v0 < 0 ? -v0 : v0);
      d.top = std::max(d.top, v0);
      d.bottom = std::min(d.bottom, v0);
      d.bytes_usable = d.bytes_usable && v0 >= -128 && v0 <= 127 && v0 == score[x][y & 15] && v1 == score[y & 15][x];
      d.bytes[0][x][y & 15] = static_cast<int8_t>(v0);
      d.bytes[1][x][y & 15] = static_cast<int8_t>(v1);
    }
    d.join_bytes[0][x] = bytes0;
    d.join_bytes[1][x] = bytes1;
  }
  d.run_usable = true;
  for (int sc = 0; sc < 4; ++sc) {
    for (int qc = 0; qc < 4; ++qc) {
      const int32_t v = score[sc][qc];
      d.run_usable = d.run_usable && v >= -128 && v <= 127;
      d.run[4 * sc + qc] = static_cast<int8_t>(v);
    }
  }
  d.source = &t;
}

JoinObserver g_join_observer = nullptr;
bool g_joins_ahead = true;

using AheadEntry = JoinsAhead::Entry;

bool same_join(const AheadEntry& e, const JoinArgs& a) {
  return e.query_pos == a.query_pos && e.second_pos == a.second_pos && e.query_gap == a.query_gap &&
         e.second_gap == a.second_gap && e.xdrop == a.xdrop && e.query == a.query && e.second == a.second;
}

uint32_t join_hash(const JoinArgs& a) {
  uint64_t h = static_cast<uint32_t>(a.query_pos) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint32_t>(a.second_pos) * 0xC2B2AE3D27D4EB4Full;
  h ^= (static_cast<uint64_t>(static_cast<uint32_t>(a.query_gap)) << 32 | static_cast<uint32_t>(a.second_gap)) *
       0x165667B19E3779F9ull;
  h ^= static_cast<uint64_t>(a.xdrop) * 0x27D4EB2F165667C5ull;
  return static_cast<uint32_t>(h >> 32);
}

bool find_ahead(const JoinsAhead& t, const JoinArgs& a, int64_t& v) {
  const uint32_t mask = static_cast<uint32_t>(t.slots.size() - 1);
  for (uint32_t i = join_hash(a) & mask;; i = (i + 1) & mask) {
    const uint32_t slot = t.slots[i];
    if (slot == 0) return false;
    const AheadEntry& e = t.entries[slot - 1];
    if (same_join(e, a)) {
      v = e.result;
      return true;
    }
  }
}

}  // namespace

ExtendCosts extend_costs(const RunConfig& cfg, Scratch& scratch) {
  const ScoreTables& t = cfg.tab.score;
  if (scratch.scores.source != &t) derive_scores(t, scratch.scores);
  ExtendCosts c;
  c.matrix = t.matrix;
  c.max_abs_cell = t.max_abs_cell;
  c.gap_open = cfg.opt.gap_open;
  c.gap_extend = cfg.opt.gap_extend;
  c.delta = cfg.tab.window.delta;
  c.derived = &scratch.scores;
  return c;
}

const char* join_kernel_name(JoinKernel k) {
  switch (k) {
    case JoinKernel::kScalar:
      return "scalar";
    case JoinKernel::kScalar64:
      return "scalar64";
    case JoinKernel::kWide32:
      return "wide32";
    case JoinKernel::kNarrow16:
      return "narrow16";
    case JoinKernel::kWide16:
      return "wide16";
    case JoinKernel::kLanes16:
      return "lanes16";
    case JoinKernel::kAuto:
      break;
  }
  return "auto";
}

bool join_kernel_available(const ExtendCosts& c, JoinKernel k) {
  switch (k) {
    case JoinKernel::kWide32:
    case JoinKernel::kNarrow16:
    case JoinKernel::kWide16:
    case JoinKernel::kLanes16:
#if defined(__x86_64__) || defined(__i386__)
      return has_avx2() && gaps_vectorisable(c);
#else
      return false;
#endif
    default:
      return true;
  }
}

bool join_score_with(const ExtendCosts& c, JoinKernel k, const JoinArgs& a, Scratch& s, int64_t& v) {
  if (!join_kernel_available(c, k)) return false;
  switch (k) {
    case JoinKernel::kScalar:
      v = scalar_join(c, a, s, !fits32(c, a));
      return true;
    case JoinKernel::kScalar64:
      v = scalar_join(c, a, s, true);
      return true;
    case JoinKernel::kWide32:
#if defined(__x86_64__) || defined(__i386__)
      if (!fits32(c, a)) return false;
      v = join_band_avx2(c, vec_band(c, a), s);
      return true;
#else
      return false;
#endif
    case JoinKernel::kNarrow16:
#if defined(__x86_64__) || defined(__i386__)
      return narrow_join(c, a, s, v);
#else
      return false;
#endif
    case JoinKernel::kWide16:
#if defined(__x86_64__) || defined(__i386__)
      return join_band_wide16(c, vec_band(c, a), s, v);
#else
      return false;
#endif
    case JoinKernel::kLanes16: {
#if defined(__x86_64__) || defined(__i386__)
      std::vector<LaneJoin> one(1);
      std::vector<uint8_t> copies;
      if (!lanes_accept(c, a, one[0], copies)) return false;
      point_at_copies(one, copies);
      run_lanes(c, one, &v, s);
      return true;
#else
      return false;
#endif
    }
    case JoinKernel::kAuto:
      v = join_score(c, a, s);
      return true;
  }
  return false;
}

void set_join_observer(JoinObserver observer) { g_join_observer = observer; }

void set_joins_ahead(bool on) { g_joins_ahead = on; }

void compute_joins_ahead(const ExtendCosts& c, const std::vector<JoinArgs>& args, Scratch& s) {
  JoinsAhead& t = s.joins_ahead;
  t.entries.clear();
  if (!g_joins_ahead) return;
#if defined(__x86_64__) || defined(__i386__)
  thread_local std::vector<LaneJoin> joins;
  thread_local std::vector<uint8_t> copies;
  thread_local std::vector<int64_t> results;
  // The lanes run on parts of at most kPartJoins joins or kPartLetters
  // letters, so that the copies stay small (in cache, and a few hundred
  // kilobytes at most whatever the flush holds).
  constexpr size_t kPartJoins = 2048;
  constexpr size_t kPartLetters = size_t{1} << 18;
  size_t part_start = 0;  // first entry of the part
  auto run_part = [&] {
    if (joins.empty()) return;
    point_at_copies(joins, copies);
    results.assign(joins.size(), 0);
    run_lanes(c, joins, results.data(), s);
    for (size_t k = 0; k < joins.size(); ++k) t.entries[part_start + k].result = results[k];
    part_start = t.entries.size();
    joins.clear();
    copies.clear();
  };
  joins.clear();
  copies.clear();
  constexpr size_t kAhead = 8;  // joins whose letters are fetched ahead
  for (size_t i = 0; i < args.size(); ++i) {
    if (i + kAhead < args.size()) {
      const JoinArgs& n = args[i + kAhead];
      __builtin_prefetch(n.query + n.query_pos);
      __builtin_prefetch(n.query + n.query_pos + 64);
      __builtin_prefetch(n.second + n.second_pos);
      __builtin_prefetch(n.second + n.second_pos + 64);
    }
    const JoinArgs& a = args[i];
    LaneJoin j;
    if (!lanes_accept(c, a, j, copies)) continue;
    joins.push_back(j);
    t.entries.push_back(AheadEntry{a.query, a.second, a.query_pos, a.query_gap, a.second_pos, a.second_gap, a.xdrop, 0});
    if (joins.size() == kPartJoins || copies.size() >= kPartLetters) run_part();
  }
  run_part();
  if (t.entries.empty()) return;
  const size_t want = std::bit_ceil(2 * t.entries.size());
  if (t.slots.size() < want) t.slots.resize(want);
  std::fill(t.slots.begin(), t.slots.end(), 0u);
  const uint32_t mask = static_cast<uint32_t>(t.slots.size() - 1);
  for (size_t k = 0; k < t.entries.size(); ++k) {
    const AheadEntry& e = t.entries[k];
    const JoinArgs a{e.query, e.query_pos, e.query_gap, e.second, e.second_pos, e.second_gap, e.xdrop};
    uint32_t i = join_hash(a) & mask;
    while (t.slots[i] != 0) i = (i + 1) & mask;
    t.slots[i] = static_cast<uint32_t>(k + 1);
  }
#else
  (void)c;
  (void)args;
#endif
}

void forget_joins_ahead(Scratch& s) { s.joins_ahead.entries.clear(); }

int64_t join_score(const ExtendCosts& c, const JoinArgs& a, Scratch& s) {
  int64_t v = 0;
  if (!s.joins_ahead.entries.empty() && find_ahead(s.joins_ahead, a, v)) {
    ++s.joins_ahead.taken;
    if (g_join_observer != nullptr) g_join_observer(c, a, v);
    return v;
  }
#if defined(__x86_64__) || defined(__i386__)
  const bool vector = has_avx2() && gaps_vectorisable(c);
  if (!(vector && (narrow_join(c, a, s, v) || join_band_wide16(c, vec_band(c, a), s, v)))) {
    const bool in32 = fits32(c, a);
    v = vector && in32 ? join_band_avx2(c, vec_band(c, a), s) : scalar_join(c, a, s, !in32);
  }
#else
  v = scalar_join(c, a, s, !fits32(c, a));
#endif
  if (g_join_observer != nullptr) g_join_observer(c, a, v);
  return v;
}

}  // namespace vorn
