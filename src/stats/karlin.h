// Karlin-Altschul parameters over the A C G T block of a score matrix under
// its pair probabilities (both read from ScoreTables); E-values, bit scores
// and the minimal score of a chunk. Statistics errors print their
// "* Error : ..." text and exit with status 1.
#pragma once

#include <cstdint>

#include "core/config.h"

namespace vorn {

double compute_lambda(const ScoreTables& t);
double computeK(const ScoreTables& t, double lambda);
// t.lambda and t.K: the values -L gave (s.lambda, s.K), else computed from
// t.matrix and t.pair_prob.
void set_karlin_parameters(const Settings& s, ScoreTables& t);
// floor((ln(K m n) - ln E) / lambda) as a 32-bit int.
int32_t score_threshold(double K, double lambda, double m, double n, double E);
double evalue(double K, double lambda, double m, double n, int64_t score);
double bit_score(double K, double lambda, int64_t score);

}  // namespace vorn
