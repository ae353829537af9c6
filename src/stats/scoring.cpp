// Substitution matrix builders, background tables and the composition
// correction of the four A C G T blocks.
#include "stats/scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/settings.h"
#include "sequence/letters.h"

namespace vorn {

namespace {

// A, C, G, T, R, Y in either case take part in the match/mismatch scores;
// every other letter is "other".
bool is_scored_code(int32_t code) { return (code & 15) <= kY; }

void note_max_abs(int32_t value) {
  const int32_t a = value < 0 ? -value : value;
  if (a > gv_max_abs_score) gv_max_abs_score = a;
}

// U is scored as T: the U/u columns copy the T column of each row, then the
// U/u rows copy the T row (so U against U is the T-T cell).
void mirror_u_as_t() {
  for (int r = 0; r < 32; ++r) {
    gv_score_matrix[r][kU] = gv_score_matrix[r][kT];
    gv_score_matrix[r][kU + kLowercase] = gv_score_matrix[r][kT];
  }
  for (int c = 0; c < 32; ++c) {
    gv_score_matrix[kU][c] = gv_score_matrix[kT][c];
    gv_score_matrix[kU + kLowercase][c] = gv_score_matrix[kT][c];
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

void note_score_matrix_change() {
  int64_t m = 0;
  for (const auto& row : gv_score_matrix) {
    for (int32_t v : row) m = std::max(m, v < 0 ? -int64_t{v} : int64_t{v});
  }
  gv_max_abs_cell = m;
  ++gv_score_matrix_version;
}

void build_score_matrix_from_costs() {
  for (int32_t r = 0; r < 32; ++r) {
    for (int32_t c = 0; c < 32; ++c) {
      int32_t v;
      if (!is_scored_code(r) || !is_scored_code(c)) {
        v = gv_other;
      } else if (r % 16 == c % 16) {
        v = gv_match;
      } else if ((r & 1) == (c & 1)) {
        v = gv_transition;  // purine/purine or pyrimidine/pyrimidine
      } else {
        v = gv_transversion;
      }
      gv_score_matrix[r][c] = v;
      note_max_abs(v);
    }
  }
  mirror_u_as_t();
  note_score_matrix_change();
}

void build_score_matrix_from_values(const int32_t v[16]) {
  for (int32_t r = 0; r < 32; ++r) {
    for (int32_t c = 0; c < 32; ++c) {
      // R counts as A and Y as C (code mod 4); ambiguous letters get minus
      // the largest absolute score met so far, in this row-major order.
      const int32_t cell = is_scored_code(r) && is_scored_code(c) ? v[4 * (r % 4) + (c % 4)] : -gv_max_abs_score;
      gv_score_matrix[r][c] = cell;
      note_max_abs(cell);
    }
  }
  mirror_u_as_t();
  note_score_matrix_change();
}

bool composition_correction() {
  static const double kLn16 = std::log(16.0);
  bool changed = false;
  for (int32_t qcase : {0, static_cast<int32_t>(kLowercase)}) {
    for (int32_t tcase : {0, static_cast<int32_t>(kLowercase)}) {
      for (int32_t i = 0; i < 4; ++i) {
        for (int32_t j = 0; j < 4; ++j) {
          int32_t& cell = gv_score_matrix[qcase + i][tcase + j];
          const double s = cell;
          const double q = std::fabs(std::log(gv_pair_prob[i][j] + 0.01)) / kLn16;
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
        gv_score_matrix[qcase + k][tcase + kU] = gv_score_matrix[qcase + k][tcase + kT];
        gv_score_matrix[qcase + kU][tcase + k] = gv_score_matrix[qcase + kT][tcase + k];
      }
      gv_score_matrix[qcase + kU][tcase + kU] = gv_score_matrix[qcase + kT][tcase + kT];
    }
  }
  note_score_matrix_change();
  return changed;
}

void compute_base_frequencies(const int64_t query_counts[4], const int64_t target_counts[4]) {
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
    for (int b = 0; b < 4; ++b) gv_base_freq[f][b] = c[b] / sum;
  }
}

void compute_pair_probabilities() {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) gv_pair_prob[i][j] = gv_base_freq[0][i] * gv_base_freq[1][j];
  }
}

void computeWordMutationProbabilities(const int64_t query_triplets[64], const int64_t target_triplets[64]) {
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
      gv_triplet_prob[i][j] =
          denominator > 0.0 ? static_cast<double>(query_triplets[i]) * static_cast<double>(target_triplets[j]) / denominator : 0.0;
    }
  }
}

}  // namespace vorn
