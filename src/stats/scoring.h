// Substitution scores and background tables. gv_score_matrix[r][c]: r the
// query (file 1) letter code, c the target (file 2) letter code, 32 x 32.
// U is scored as T and lower case as upper case.
#pragma once

#include <cstdint>

namespace vorn {

// From gv_match, gv_transversion, gv_transition, gv_other.
void build_score_matrix_from_costs();
// From a 4x4 matrix in row-major A C G T order (-C with 16 values).
void build_score_matrix_from_values(const int32_t v[16]);
// Sets gv_max_abs_cell from the matrix as it stands and moves
// gv_score_matrix_version (the builders and the correction call it; so must
// code that writes cells directly).
void note_score_matrix_change();
// One-time correction of the four 4x4 base blocks for composition bias;
// returns true when any cell changed.
bool composition_correction();
// gv_base_freq from both files' base counts (a zero sum counts 1 per base).
void compute_base_frequencies(const int64_t query_counts[4], const int64_t target_counts[4]);
// gv_pair_prob as the outer product of the two frequency rows.
void compute_pair_probabilities();
// gv_triplet_prob from both files' trinucleotide counts.
void computeWordMutationProbabilities(const int64_t query_triplets[64], const int64_t target_triplets[64]);

}  // namespace vorn
