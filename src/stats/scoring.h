// Substitution scores and background tables of a run (ScoreTables in
// core/config.h), derived at start-up from the settings and the two
// records; after that the tables are only read. matrix[r][c]: r the query
// (file 1) letter code, c the target (file 2) letter code, 32 x 32. U is
// scored as T and lower case as upper case.
#pragma once

#include <cstdint>

#include "core/config.h"
#include "core/data.h"

namespace vorn {

// The matrix of the settings into t.matrix: from the four costs (match,
// transversion, transition, other), or with full_matrix from the 16 values
// of -C, whose ambiguous cells take minus the largest |score| met so far
// (replaced_max_abs_score, then the cells in row-major order). Sets
// t.max_abs_score (replaced_max_abs_score and every cell written) and
// t.max_abs_cell.
void build_score_matrix(const Settings& s, ScoreTables& t);
// For the option parser, before a -M or -C replaces the matrix of s: folds
// the largest |score| of the matrix s gives now into s.replaced_max_abs_score.
void fold_replaced_matrix(Settings& s);
// Largest |cell| of a matrix.
int64_t largest_abs_cell(const int32_t (&matrix)[32][32]);
// One-time correction of the four 4x4 base blocks of t.matrix for the
// composition bias of t.pair_prob (t.max_abs_cell follows); returns true
// when any cell changed.
bool composition_correction(ScoreTables& t);
// t.base_freq from both files' base counts (a zero sum counts 1 per base).
void compute_base_frequencies(const int64_t query_counts[4], const int64_t target_counts[4], ScoreTables& t);
// t.pair_prob as the outer product of the two frequency rows.
void compute_pair_probabilities(ScoreTables& t);
// t.triplet_prob from both files' trinucleotide counts.
void computeWordMutationProbabilities(const int64_t query_triplets[64], const int64_t target_triplets[64],
                                      ScoreTables& t);
// t.mutation_rate, t.indel_rate and t.alpha from -m, -i and -a (percent).
void set_rates(const Settings& s, ScoreTables& t);
// The score tables of a run but lambda and K (karlin.h), in start-up order:
// rates, matrix, trinucleotide and base backgrounds, pair probabilities and,
// unless the 16 values of -C were given, the composition correction
// (composition_corrected tells whether it changed a cell).
ScoreTables build_score_tables(const Settings& s, const Data& query, const Data& target);

}  // namespace vorn
