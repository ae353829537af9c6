// Karlin-Altschul parameters over the A C G T block of gv_score_matrix and
// gv_pair_prob; E-values, bit scores and the minimal score of a chunk.
// Statistics errors print their "* Error : ..." text and exit with status 1.
#pragma once

#include <cstdint>

namespace vorn {

double compute_lambda();
double computeK(double lambda);
// floor((ln(K m n) - ln E) / lambda) as a 32-bit int.
int32_t score_threshold(double K, double lambda, double m, double n, double E);
double evalue(double K, double lambda, double m, double n, int64_t score);
double bit_score(double K, double lambda, int64_t score);

}  // namespace vorn
