// Filtering: removes MAs at or below the score threshold or below the
// entropy threshold, measuring every MA that passes the score test.
#pragma once

#include <cstdint>

#include "core/feature.h"

namespace vorn {

void filter_MA_list(feature& f, const uint8_t* first, const uint8_t* second, const int64_t* second_chunkstart);
// True when `ma` is to be removed; fills its statistics when measured.
bool filter_MA(feature& f, MA* ma, const uint8_t* first, const uint8_t* second);
double triplet_entropy(const int32_t counts[64]);
double triplet_mutual_information(const int32_t* pair_table /* 64 x 64 */);

}  // namespace vorn
