// The parameter report and the statistics footer printed on stderr at the
// end of every run, after the results.
#pragma once

#include <cstdint>

#include "core/feature.h"

namespace vorn {

void print_parameter_report();
// `records` are the four feature records (0 forward, 1 reverse, 2 and 3 the
// second block shown when all chunks are processed).
void print_statistics_footer(int64_t elapsed_seconds, feature* const records[4]);

}  // namespace vorn
