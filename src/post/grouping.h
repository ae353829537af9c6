// Grouping: merges MA records of one strand that belong to one longer
// similarity, in window sweeps of growing size per run of equal subject chunk.
#pragma once

#include <cstdint>

#include "driver/feature.h"

namespace vorn {

// `second_total_size` is the letter count of the whole second file.
void group_MA_list(feature& f, int32_t second_total_size);

}  // namespace vorn
