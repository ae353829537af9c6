// Filtering: removes MAs at or below the score threshold or below the
// entropy threshold, measuring every MA that passes the score test.
#pragma once

#include <cstdint>

#include "core/config.h"
#include "core/feature.h"

namespace vorn {

// The measure costs (matrix, gaps, delta), the expected triplet pairs and the
// entropy threshold (-e) come from `cfg`.
void filter_MA_list(const RunConfig& cfg, feature& f, const uint8_t* first, const uint8_t* second,
                    const int64_t* second_chunkstart);
// True when `ma` is to be removed; fills its statistics when measured.
bool filter_MA(const RunConfig& cfg, feature& f, MA* ma, const uint8_t* first, const uint8_t* second);
double triplet_entropy(const int32_t counts[64]);
// `expected` is the run's expected probability of each pair of triplets
// (ScoreTables::triplet_prob).
double triplet_mutual_information(const int32_t* pair_table /* 64 x 64 */, const double (*expected)[64]);
// The same sum over the cells named in `rows` (bit y of rows[x] for cell
// [x][y]), which must include every non-zero cell of the table.
double triplet_mutual_information(const int32_t* pair_table, const uint64_t* rows /* 64 */,
                                  const double (*expected)[64]);

}  // namespace vorn
