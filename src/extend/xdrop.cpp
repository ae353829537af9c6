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
#include "extend/xdrop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/common.h"
#include "core/settings.h"

namespace vorn {

namespace {

constexpr int32_t kNegInf = kMinusInfinity;

// Values derived from minus infinity stay far below any real score; they are
// pinned at minus infinity so that long runs of dead cells can never wrap.
inline int32_t pin(int32_t v) { return v < kNegInf ? kNegInf : v; }

// The four band rows of one dynamic program, `stride` cells each.
int32_t* band_rows(feature& f, size_t stride) {
  const size_t need = 4 * stride;
  if (need <= f.buffer01.size()) return f.buffer01.data();
  if (f.join_scratch.size() < need) {
    try {
      f.join_scratch.resize(need);
    } catch (const std::bad_alloc&) {
      allocation_error("feature->buffer01", "initialise_aligment()");
    } catch (const std::length_error&) {
      allocation_error("feature->buffer01", "initialise_aligment()");
    }
  }
  return f.join_scratch.data();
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
  int32_t drop;  // edge cells below -drop in two rows are pruned
};

// Best pair cell of an extension, in letters consumed (0 = none found).
struct BandBest {
  int32_t score = 0;
  int32_t cols = 0;
  int32_t rows = 0;
};

// Index of the t-th letter (t >= 1) beyond the anchor in the given direction.
template <bool kForward>
inline int32_t letter_index(int32_t anchor, int32_t t) {
  return kForward ? anchor + t - 1 : anchor - t;
}

inline int32_t pin64(int64_t v) { return v < kNegInf ? kNegInf : static_cast<int32_t>(v); }

// Step 0 of every banded program: M is 0 at the anchor only, G holds the
// cost of a gap run along each border of the rectangle (minus infinity
// where the run would leave it), and the padding cells on both sides of the
// band are minus infinity.
template <class B>
inline void init_first_step(const B& b, int32_t* Mp, int32_t* Gp, int32_t open, int32_t ext) {
  Mp[b.low - 1] = Gp[b.low - 1] = kNegInf;
  Mp[b.high + 1] = Gp[b.high + 1] = kNegInf;
  for (int32_t c = b.low; c <= b.high; ++c) {
    Mp[c] = kNegInf;
    const int32_t len = c < 0 ? -c : c;
    const int32_t room = c < 0 ? b.rows : b.cols;
    Gp[c] = (c == 0 || len > room) ? kNegInf : pin64(open + static_cast<int64_t>(len - 1) * ext);
  }
  Mp[0] = 0;
}

// Runs the banded program. With kJoin it returns max(M, G) at the far corner
// (cols, rows), or -drop when the band dies before reaching it; otherwise it
// records the first strictly greatest M cell above `best->score` and returns 0.
// Within a step the anchor diagonal is computed first, then the diagonals
// above it outwards, then those below it outwards (each cell needs its inner
// neighbour of the same step).
template <bool kForward, bool kRowsAreQuery, bool kJoin>
int32_t run_band(const Band& b, feature& f, BandBest* best) {
  const int32_t open = gv_gap_open;
  const int32_t ext = gv_gap_extend;
  const int32_t width = b.high - b.low + 1;
  const size_t stride = static_cast<size_t>(width) + 2;
  int32_t* base = band_rows(f, stride);
  // Row pointers are shifted so that index c addresses diagonal c; the
  // padding cells are c = low - 1 and c = high + 1.
  const int32_t shift = 1 - b.low;
  int32_t* Mp = base + shift;
  int32_t* Gp = base + stride + shift;
  int32_t* Mc = base + 2 * stride + shift;
  int32_t* Gc = base + 3 * stride + shift;

  init_first_step(b, Mp, Gp, open, ext);

  int32_t lo = b.low;
  int32_t hi = b.high;
  const int32_t drop = -b.drop;

  // One cell (i, j) of the current step; `left` is (i - 1, j), `up` (i, j - 1).
  auto cell = [&](int32_t c, int32_t i, int32_t j, int32_t m_left, int32_t g_left, int32_t m_up, int32_t g_up) {
    const uint8_t* row_letter = b.row_seq + letter_index<kForward>(b.row_anchor, j);
    const uint8_t* col_letter = b.col_seq + letter_index<kForward>(b.col_anchor, i);
    int32_t m = kNegInf;
    if (col_letter != row_letter) {
      const int32_t s = kRowsAreQuery ? gv_score_matrix[*row_letter][*col_letter] : gv_score_matrix[*col_letter][*row_letter];
      m = pin(std::max(Mp[c], Gp[c]) + s);
    }
    Mc[c] = m;
    Gc[c] = pin(std::max(ext + std::max(g_left, g_up), open + std::max(m_left, m_up)));
    if constexpr (!kJoin) {
      if (m > best->score) {
        best->score = m;
        best->cols = i;
        best->rows = j;
      }
    }
  };

  for (int32_t r = 1; r <= b.rows; ++r) {
    Mc[lo - 1] = Gc[lo - 1] = kNegInf;
    Mc[hi + 1] = Gc[hi + 1] = kNegInf;
    if (lo <= 0 && 0 <= hi) cell(0, r, r, Mp[-1], Gp[-1], Mp[1], Gp[1]);
    // Above the anchor: (r + c, r); the rectangle ends at c = cols - r.
    const int32_t top = std::min(hi, b.cols - r);
    for (int32_t c = std::max(lo, 1); c <= top; ++c) cell(c, r + c, r, Mc[c - 1], Gc[c - 1], Mp[c + 1], Gp[c + 1]);
    for (int32_t c = std::max({lo, 1, top + 1}); c <= hi; ++c) Mc[c] = Gc[c] = kNegInf;
    // Below the anchor: (r, r - c); the rectangle ends at c = r - rows.
    const int32_t bottom = std::max(lo, r - b.rows);
    for (int32_t c = std::min(hi, -1); c >= bottom; --c) cell(c, r, r - c, Mp[c - 1], Gp[c - 1], Mc[c + 1], Gc[c + 1]);
    for (int32_t c = std::min({hi, -1, bottom - 1}); c >= lo; --c) Mc[c] = Gc[c] = kNegInf;

    if (r == b.rows) break;  // the last step: nothing left to prune for

    // X-drop pruning at both edges.
    while (lo <= hi && Mc[lo] < drop && Mp[lo] < drop) {
      Mc[lo] = Gc[lo] = Mp[lo] = Gp[lo] = kNegInf;
      ++lo;
    }
    while (hi >= lo && Mc[hi] < drop && Mp[hi] < drop) {
      Mc[hi] = Gc[hi] = Mp[hi] = Gp[hi] = kNegInf;
      --hi;
    }
    if (lo > hi) return kJoin ? -b.drop : 0;

    std::swap(Mp, Mc);
    std::swap(Gp, Gc);
  }

  if constexpr (kJoin) {
    // The last step is in (Mc, Gc), or in (Mp, Gp) when there were no steps.
    const int32_t corner = b.cols - b.rows;
    const int32_t* M = b.rows > 0 ? Mc : Mp;
    const int32_t* G = b.rows > 0 ? Gc : Gp;
    if (corner < lo || corner > hi) return -b.drop;
    const int32_t v = std::max(M[corner], G[corner]);
    return v <= kNegInf / 2 ? -b.drop : v;
  } else {
    return 0;
  }
}

// An extension to one side: rows along the smaller room.
template <bool kForward>
void dp_extension(const ExtensionArgs& a, ExtensionBest& out, feature& f) {
  const int32_t rq = std::max(a.query_room, 0);
  const int32_t rs = std::max(a.second_room, 0);
  const int32_t delta = std::max(gv_delta, 0);
  const bool rows_are_query = rq < rs;
  BandBest best;
  best.score = out.best;
  if (rows_are_query) {
    Band b{a.query, a.query_anchor, rq, a.second, a.second_anchor, rs, -(delta + 1), delta + 1, a.xdrop};
    run_band<kForward, true, false>(b, f, &best);
  } else {
    Band b{a.second, a.second_anchor, rs, a.query, a.query_anchor, rq, -(delta + 1), delta + 1, a.xdrop};
    run_band<kForward, false, false>(b, f, &best);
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
  int32_t drop;
  bool rows_are_query;
};

__attribute__((target("avx2"))) int32_t join_band_avx2(const VecBand& b, feature& f) {
  const int32_t open = gv_gap_open;
  const int32_t ext = gv_gap_extend;
  const int32_t width = b.high - b.low + 1;
  const size_t stride = static_cast<size_t>(width) + 2 + 2 * kVecSlack;
  // The letters of both rooms follow the four rows, each copy with kVecSlack
  // zero letters on both sides, so that eight letters can always be loaded.
  const size_t row_letters = static_cast<size_t>(b.rows) + 2 * kVecSlack;
  const size_t col_letters = static_cast<size_t>(b.cols) + 2 * kVecSlack;
  const size_t letter_ints = (row_letters + col_letters + 3) / 4;
  int32_t* base = band_rows(f, stride + (letter_ints + 3) / 4);
  uint8_t* row_copy = reinterpret_cast<uint8_t*>(base + 4 * stride);
  uint8_t* col_copy = row_copy + row_letters;
  std::memset(row_copy, 0, row_letters + col_letters);
  if (b.rows > 0) std::memcpy(row_copy + kVecSlack, b.row_seq + b.row_anchor, static_cast<size_t>(b.rows));
  if (b.cols > 0) std::memcpy(col_copy + kVecSlack, b.col_seq + b.col_anchor, static_cast<size_t>(b.cols));
  // Letter t (0-based) beyond the anchor of each room.
  const uint8_t* const row_at = row_copy + kVecSlack;
  const uint8_t* const col_at = col_copy + kVecSlack;
  const int32_t shift = kVecSlack + 1 - b.low;
  int32_t* Mp = base + shift;
  int32_t* Gp = base + stride + shift;
  int32_t* Mc = base + 2 * stride + shift;
  int32_t* Gc = base + 3 * stride + shift;
  for (int k = 0; k < 4; ++k) {
    int32_t* row = base + static_cast<size_t>(k) * stride;
    std::fill(row, row + kVecSlack, kNegInf);
    std::fill(row + stride - kVecSlack, row + stride, kNegInf);
  }

  init_first_step(b, Mp, Gp, open, ext);

  // The diagonal on which a letter would meet itself (one buffer), if any;
  // otherwise the padding diagonal above the band, which no cell occupies.
  const int64_t self64 = static_cast<int64_t>(reinterpret_cast<uintptr_t>(b.row_seq + b.row_anchor)) -
                         static_cast<int64_t>(reinterpret_cast<uintptr_t>(b.col_seq + b.col_anchor));
  const int32_t self_diag = (self64 >= b.low && self64 <= b.high) ? static_cast<int32_t>(self64) : b.high + 1;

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
  const int32_t* const matrix = &gv_score_matrix[0][0];
  const __m128i up_scale = _mm_cvtsi32_si128(b.rows_are_query ? 0 : 5);
  const __m128i down_scale = _mm_cvtsi32_si128(b.rows_are_query ? 5 : 0);

  int32_t lo = b.low;
  int32_t hi = b.high;
  const int32_t drop = -b.drop;

  for (int32_t r = 1; r <= b.rows; ++r) {
    Mc[lo - 1] = Gc[lo - 1] = kNegInf;
    Mc[hi + 1] = Gc[hi + 1] = kNegInf;
    const uint8_t* row_fixed = b.row_seq + b.row_anchor + r - 1;  // row letter above the anchor
    const uint8_t* col_fixed = b.col_seq + b.col_anchor + r - 1;  // column letter below it
    if (lo <= 0 && 0 <= hi) {
      int32_t m = kNegInf;
      if (row_fixed != col_fixed) {
        const int32_t s = b.rows_are_query ? gv_score_matrix[*row_fixed][*col_fixed] : gv_score_matrix[*col_fixed][*row_fixed];
        m = pin(std::max(Mp[0], Gp[0]) + s);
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
    for (int32_t c = std::min({hi, -1, bottom - 1}); c >= lo; --c) Mc[c] = Gc[c] = kNegInf;
    Mc[lo - 1] = Gc[lo - 1] = kNegInf;
    Mc[hi + 1] = Gc[hi + 1] = kNegInf;

    if (r == b.rows) break;

    while (lo <= hi && Mc[lo] < drop && Mp[lo] < drop) {
      Mc[lo] = Gc[lo] = Mp[lo] = Gp[lo] = kNegInf;
      ++lo;
    }
    while (hi >= lo && Mc[hi] < drop && Mp[hi] < drop) {
      Mc[hi] = Gc[hi] = Mp[hi] = Gp[hi] = kNegInf;
      --hi;
    }
    if (lo > hi) return -b.drop;

    std::swap(Mp, Mc);
    std::swap(Gp, Gc);
  }

  const int32_t corner = b.cols - b.rows;
  const int32_t* M = b.rows > 0 ? Mc : Mp;
  const int32_t* G = b.rows > 0 ? Gc : Gp;
  if (corner < lo || corner > hi) return -b.drop;
  const int32_t v = std::max(M[corner], G[corner]);
  return v <= kNegInf / 2 ? -b.drop : v;
}

}  // namespace

#endif

int32_t run_score(const uint8_t* query, int32_t qs, const uint8_t* second, int32_t ss, int32_t n) {
  int32_t sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += gv_score_matrix[second[ss + k]][query[qs + k]];
  return sum;
}

namespace {

// The diagonal-hopping extension, to the right of the anchor (pairs
// qa + k with sa + k + o, k = 0, 1, ...; ends reported exclusive) or to its
// left (pairs qa - k with sa - o - k, k = 1, 2, ...; starts reported
// inclusive). A restart resumes with the pair after the best one.
template <bool kRight>
int hop(const ExtensionArgs& a, ExtensionBest& out) {
  const int32_t delta = std::max(gv_delta, 0);
  const int32_t L = std::min(a.query_room, a.second_room) - delta;
  if (L <= 0) return 1;
  const int32_t restart_open = gv_gap_open;
  const int32_t ext = gv_gap_extend;
  constexpr int32_t kFirst = kRight ? 0 : 1;
  int32_t r = 0;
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
      r += gv_score_matrix[*q][*s];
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
    r = out.best + restart_open + std::abs(o - ob) * ext;
    k = best_k + 1;
  }
}

}  // namespace

int right_hop(const ExtensionArgs& a, ExtensionBest& out) { return hop<true>(a, out); }

int left_hop(const ExtensionArgs& a, ExtensionBest& out) { return hop<false>(a, out); }

void left_dp(const ExtensionArgs& a, ExtensionBest& out, feature& f) { dp_extension<false>(a, out, f); }

void right_dp(const ExtensionArgs& a, ExtensionBest& out, feature& f) { dp_extension<true>(a, out, f); }

int32_t join_score_scalar(const JoinArgs& a, feature& f) {
  const int32_t m = std::max(a.query_gap, 0);
  const int32_t n = std::max(a.second_gap, 0);
  const int32_t delta = std::max(gv_delta, 0);
  if (m < n) {
    Band b{a.query, a.query_pos, m, a.second, a.second_pos, n, -(delta + 1), (n - m) + delta + 1, a.xdrop};
    return run_band<true, true, true>(b, f, nullptr);
  }
  Band b{a.second, a.second_pos, n, a.query, a.query_pos, m, -(delta + 1), (m - n) + delta + 1, a.xdrop};
  return run_band<true, false, true>(b, f, nullptr);
}

bool join_kernel_vectorised() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  // The scan needs non-positive gap costs, and scores near minus infinity
  // minus a few gap costs must stay far from the int32 limit.
  return has_avx2 && gv_gap_extend <= 0 && gv_gap_extend >= -(1 << 20) && gv_gap_open <= 0 &&
         gv_gap_open >= -(1 << 26);
#else
  return false;
#endif
}

int32_t join_score(const JoinArgs& a, feature& f) {
#if defined(__x86_64__) || defined(__i386__)
  if (join_kernel_vectorised()) {
    const int32_t m = std::max(a.query_gap, 0);
    const int32_t n = std::max(a.second_gap, 0);
    const int32_t delta = std::max(gv_delta, 0);
    if (m < n) {
      VecBand b{a.query, a.query_pos, m, a.second, a.second_pos, n, -(delta + 1), (n - m) + delta + 1, a.xdrop, true};
      return join_band_avx2(b, f);
    }
    VecBand b{a.second, a.second_pos, n, a.query, a.query_pos, m, -(delta + 1), (m - n) + delta + 1, a.xdrop, false};
    return join_band_avx2(b, f);
  }
#endif
  return join_score_scalar(a, f);
}

}  // namespace vorn
