// Substitution matrix builders, background tables and the composition
// correction of the four A C G T blocks.
#include "stats/scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "sequence/letters.h"

namespace vorn {

namespace {

// A, C, G, T, R, Y in either case take part in the match/mismatch scores;
// every other letter is "other".
bool is_scored_code(int32_t code) { return (code & 15) <= kY; }

void note_max_abs(int32_t value, int32_t& max_abs) {
  const int32_t a = value < 0 ? -value : value;
  if (a > max_abs) max_abs = a;
}

// U is scored as T: the U/u columns copy the T column of each row, then the
// U/u rows copy the T row (so U against U is the T-T cell).
void mirror_u_as_t(int32_t (&m)[32][32]) {
  for (int r = 0; r < 32; ++r) {
    m[r][kU] = m[r][kT];
    m[r][kU + kLowercase] = m[r][kT];
  }
  for (int c = 0; c < 32; ++c) {
    m[kU][c] = m[kT][c];
    m[kU + kLowercase][c] = m[kT][c];
  }
}

void matrix_from_costs(const Settings& s, ScoreTables& t) {
  for (int32_t r = 0; r < 32; ++r) {
    for (int32_t c = 0; c < 32; ++c) {
      int32_t v;
      if (!is_scored_code(r) || !is_scored_code(c)) {
        v = s.other;
      } else if (r % 16 == c % 16) {
        v = s.match;
      } else if ((r & 1) == (c & 1)) {
        v = s.transition;  // purine/purine or pyrimidine/pyrimidine
      } else {
        v = s.transversion;
      }
      t.matrix[r][c] = v;
      note_max_abs(v, t.max_abs_score);
    }
  }
}

void matrix_from_values(const int32_t (&v)[16], ScoreTables& t) {
  for (int32_t r = 0; r < 32; ++r) {
    for (int32_t c = 0; c < 32; ++c) {
      // R counts as A and Y as C (code mod 4); ambiguous letters get minus
      // the largest absolute score met so far, in this row-major order.
      const int32_t cell = is_scored_code(r) && is_scored_code(c) ? v[4 * (r % 4) + (c % 4)] : -t.max_abs_score;
      t.matrix[r][c] = cell;
      note_max_abs(cell, t.max_abs_score);
    }
  }
}

// Converts a corrected score to an int, truncating toward zero. Values
// beyond +-2^29 (possible only with a pair probability next to 0.99, whose
// mismatch formula divides by nearly zero) are held at +-2^29, so that a
// path of 2^31 letters of such cells still sums far inside 64 bits.
constexpr double kCorrectedCellLimit = 536870912.0;
int32_t to_score(double v) {
  if (v >= kCorrectedCellLimit) return static_cast<int32_t>(kCorrectedCellLimit);
  if (v <= -kCorrectedCellLimit) return -static_cast<int32_t>(kCorrectedCellLimit);
  return static_cast<int32_t>(v);
}

}  // namespace

int64_t largest_abs_cell(const int32_t (&matrix)[32][32]) {
  int64_t m = 0;
  for (const auto& row : matrix) {
    for (int32_t v : row) m = std::max(m, v < 0 ? -int64_t{v} : int64_t{v});
  }
  return m;
}

void build_score_matrix(const Settings& s, ScoreTables& t) {
  t.max_abs_score = s.replaced_max_abs_score;
  if (s.full_matrix) {
    matrix_from_values(s.matrix_values, t);
  } else {
    matrix_from_costs(s, t);
  }
  mirror_u_as_t(t.matrix);
  t.max_abs_cell = largest_abs_cell(t.matrix);
}

void fold_replaced_matrix(Settings& s) {
  ScoreTables replaced;
  build_score_matrix(s, replaced);
  s.replaced_max_abs_score = replaced.max_abs_score;
}

bool composition_correction(ScoreTables& t) {
  static const double kLn16 = std::log(16.0);
  bool changed = false;
  for (int32_t qcase : {0, static_cast<int32_t>(kLowercase)}) {
    for (int32_t tcase : {0, static_cast<int32_t>(kLowercase)}) {
      for (int32_t i = 0; i < 4; ++i) {
        for (int32_t j = 0; j < 4; ++j) {
          int32_t& cell = t.matrix[qcase + i][tcase + j];
          const double s = cell;
          const double q = std::fabs(std::log(t.pair_prob[i][j] + 0.01)) / kLn16;
          int32_t corrected;
          if (i == j) {
            corrected = to_score(s * q + 0.5);
          } else if (q == 0.0) {
            // p + 0.01 == 1 exactly: the mismatch formula would divide by
            // zero, so the cell keeps its score.
            corrected = cell;
          } else {
            corrected = to_score(s / q - 0.5);
          }
          if (corrected != cell) changed = true;
          cell = corrected;
        }
      }
      // U keeps mirroring T inside the block.
      for (int32_t k = 0; k < 4; ++k) {
        t.matrix[qcase + k][tcase + kU] = t.matrix[qcase + k][tcase + kT];
        t.matrix[qcase + kU][tcase + k] = t.matrix[qcase + kT][tcase + k];
      }
      t.matrix[qcase + kU][tcase + kU] = t.matrix[qcase + kT][tcase + kT];
    }
  }
  t.max_abs_cell = largest_abs_cell(t.matrix);
  return changed;
}

void compute_base_frequencies(const int64_t query_counts[4], const int64_t target_counts[4], ScoreTables& t) {
  const int64_t* counts[2] = {query_counts, target_counts};
  for (int f = 0; f < 2; ++f) {
    double c[4];
    double sum = 0.0;
    for (int b = 0; b < 4; ++b) {
      c[b] = static_cast<double>(counts[f][b]);
      sum += c[b];
    }
    if (sum == 0.0) {
      for (double& x : c) x = 1.0;
      sum = 4.0;
    }
    for (int b = 0; b < 4; ++b) t.base_freq[f][b] = c[b] / sum;
  }
}

void compute_pair_probabilities(ScoreTables& t) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) t.pair_prob[i][j] = t.base_freq[0][i] * t.base_freq[1][j];
  }
}

void computeWordMutationProbabilities(const int64_t query_triplets[64], const int64_t target_triplets[64],
                                      ScoreTables& t) {
  double query_total = 0.0;
  double target_total = 0.0;
  for (int k = 0; k < 64; ++k) {
    query_total += static_cast<double>(query_triplets[k]);
    target_total += static_cast<double>(target_triplets[k]);
  }
  const double denominator = query_total * target_total;
  for (int i = 0; i < 64; ++i) {
    for (int j = 0; j < 64; ++j) {
      // A file without a complete trinucleotide gives a total of 0; the
      // table is then all zeros instead of 0/0.
      t.triplet_prob[i][j] =
          denominator > 0.0 ? static_cast<double>(query_triplets[i]) * static_cast<double>(target_triplets[j]) / denominator : 0.0;
    }
  }
}

void set_rates(const Settings& s, ScoreTables& t) {
  t.mutation_rate = s.mutation_pct / 100.0;
  t.indel_rate = s.indel_pct / 100.0;
  t.alpha = s.alpha_pct / 100.0;
}

ScoreTables build_score_tables(const Settings& s, const Data& query, const Data& target) {
  ScoreTables t;
  set_rates(s, t);
  build_score_matrix(s, t);
  computeWordMutationProbabilities(query.triplet_count, target.triplet_count, t);
  compute_base_frequencies(query.base_count, target.base_count, t);
  compute_pair_probabilities(t);
  t.composition_corrected = !s.full_matrix && composition_correction(t);
  return t;
}

}  // namespace vorn
