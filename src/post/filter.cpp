// Filtering of a strand's MA list: the score test first, then the border
// alignment measurement and the triplet entropy test. Removed records go
// back to the pool with FreeMA; the survivors keep their order.
#include "post/filter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "post/border.h"

namespace vorn {

// Shannon entropy in bits of a 64-bin histogram: four triplets with equal counts give 2.0, and all
// 64 equal give the maximum, 6.0. An empty histogram gives 0, as does one holding a single
// triplet.
double triplet_entropy(const int32_t counts[64]) {
  int64_t n = 0;
  for (int k = 0; k < 64; ++k) n += counts[k];
  if (n == 0) return 0.0;
  const double total = static_cast<double>(n);
  double h = 0.0;
  for (int k = 0; k < 64; ++k) {
    if (counts[k] > 0) {
      const double p = counts[k] / total;
      h -= p * (std::log(p) / std::log(2.0));
    }
  }
  return h;
}

namespace {

// p log2 p of the expected pair probabilities, computed once per thread for
// each value a cell of the expected table takes (the cell's value is kept beside
// its term, so a changed table is noticed cell by cell).
struct ExpectedTerms {
  double prob[64][64];
  double term[64][64];
  ExpectedTerms() {
    for (auto& row : prob)
      for (double& p : row) p = -1.0;  // never a probability: every cell is computed on first use
  }
  double operator()(const double (*table)[64], int x, int y) {
    const double p = table[x][y];
    if (prob[x][y] != p) {
      prob[x][y] = p;
      term[x][y] = p * (std::log(p) / std::log(2.0));
    }
    return term[x][y];
  }
};

// Bit y set for every cell row[y] > 0 of a row of 64 counts.
uint64_t positive_cells(const int32_t* row) {
  uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int y = 0; y < 64; y += 4) {
    const __m128i v = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + y)), zero);
    mask |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(v))) << y;
  }
#else
  for (int y = 0; y < 64; ++y) mask |= static_cast<uint64_t>(row[y] > 0) << y;
#endif
  return mask;
}

}  // namespace

double triplet_mutual_information(const int32_t* pair_table, const double (*expected_prob)[64]) {
  uint64_t rows[64];
  for (int x = 0; x < 64; ++x) rows[x] = positive_cells(pair_table + x * 64);
  return triplet_mutual_information(pair_table, rows, expected_prob);
}

double triplet_mutual_information(const int32_t* pair_table, const uint64_t* rows, const double (*expected_prob)[64]) {
  int64_t n = 0;
  for (int x = 0; x < 64; ++x) {
    const int32_t* row = pair_table + x * 64;
    for (uint64_t cells = rows[x]; cells != 0; cells &= cells - 1) n += row[std::countr_zero(cells)];
  }
  if (n == 0) return 0.0;
  thread_local ExpectedTerms expected;
  const double total = static_cast<double>(n);
  double sum = 0.0;
  // The cells are visited in the order of the table, positive cells only.
  for (int x = 0; x < 64; ++x) {
    const int32_t* row = pair_table + x * 64;
    for (uint64_t cells = rows[x]; cells != 0; cells &= cells - 1) {
      const int y = std::countr_zero(cells);
      if (row[y] <= 0) continue;
      if (x == y) {
        const double p = row[y] / total;
        if (p > 0.0) sum += p * (std::log(p) / std::log(2.0));
      } else if (expected_prob[x][y] > 0.0) {
        sum += expected(expected_prob, x, y);
      }
    }
  }
  return sum;
}

bool filter_MA(const RunConfig& cfg, feature& f, MA* ma, const uint8_t* first, const uint8_t* second) {
  if (ma->score <= f.score_threshold) return true;

  for (int k = 0; k < 3; ++k) {
    ma->mutations1[k] = 0;
    ma->mutations2[k] = 0;
  }
  ma->ts = 0;
  ma->tv = 0;
  ma->gap_columns = 0;
  ma->gaps1 = 0;
  ma->gaps2 = 0;
  ma->gap_opens1 = 0;
  ma->gap_opens2 = 0;
  std::fill(std::begin(f.scratch->triplet1), std::end(f.scratch->triplet1), 0);
  std::fill(std::begin(f.scratch->triplet2), std::end(f.scratch->triplet2), 0);
  std::fill(std::begin(f.scratch->triplet_conserved), std::end(f.scratch->triplet_conserved), 0);
  Scratch& scratch = *f.scratch;
  if (scratch.triplet_pair.size() != 64 * 64) {
    guarded_assign(scratch.triplet_pair, 64 * 64, 0, "itable", "int_directtable()");
    std::fill(std::begin(scratch.triplet_pair_rows), std::end(scratch.triplet_pair_rows), 0);
  } else {
    // Only the cells the last record counted can be non-zero.
    for (int x = 0; x < 64; ++x) {
      int32_t* row = scratch.triplet_pair.data() + x * 64;
      for (uint64_t cells = scratch.triplet_pair_rows[x]; cells != 0; cells &= cells - 1) {
        row[std::countr_zero(cells)] = 0;
      }
      scratch.triplet_pair_rows[x] = 0;
    }
  }

  // The aligned text (-d 1) and the forms of -f walk every region again:
  // they read the columns kept here instead of aligning the regions a
  // second time.
  const bool keep_path = cfg.opt.output_format != 0 || cfg.opt.display_mode == 1;
  alignment_stats_MA(border_costs(cfg), first, second, ma, f, keep_path);

  const double h1 = triplet_entropy(f.scratch->triplet1);
  const double h2 = triplet_entropy(f.scratch->triplet2);
  const double h3 = triplet_entropy(f.scratch->triplet_conserved);
  ma->entropy = static_cast<float>(std::min(h1, std::min(h2, h3)));
  ma->mutual_information = static_cast<float>(
      triplet_mutual_information(scratch.triplet_pair.data(), scratch.triplet_pair_rows, cfg.tab.score.triplet_prob));

  return cfg.opt.min_entropy > static_cast<double>(ma->entropy);
}

void filter_MA_list(const RunConfig& cfg, feature& f, const uint8_t* first, const uint8_t* second,
                    const int64_t* second_chunkstart) {
  MA* head = nullptr;
  MA* tail = nullptr;
  MA* ma = f.ma_head;
  while (ma != nullptr) {
    MA* next = ma->next;
    const uint8_t* chunk = second + second_chunkstart[ma->subject_chunk];
    if (filter_MA(cfg, f, ma, first, chunk)) {
      FreeMA(ma);
    } else {
      if (tail == nullptr) {
        head = ma;
      } else {
        tail->next = ma;
      }
      tail = ma;
    }
    ma = next;
  }
  if (tail != nullptr) tail->next = nullptr;
  f.ma_head = head;
  f.ma_tail = tail;
}

}  // namespace vorn
