// Placeholder until this stage is built; replaced by its implementation.
#include "stats/scoring.h"
namespace vorn {
void build_score_matrix_from_costs() {}
void build_score_matrix_from_values(const int32_t*) {}
bool composition_correction() { return false; }
void compute_base_frequencies(const int32_t*, const int32_t*) {}
void compute_pair_probabilities() {}
void computeWordMutationProbabilities(const int32_t*, const int32_t*) {}
}  // namespace vorn
