// The parameter report and the statistics footer printed on stderr at the
// end of every run, after the results.
#pragma once

#include <cstdint>

#include "core/config.h"
#include "core/feature.h"
#include "core/run_state.h"

namespace vorn {

void print_parameter_report(const RunConfig& cfg, const RunData& data);
// `records` are the four feature records (0 forward, 1 reverse, 2 and 3 the
// second block shown when all chunks are processed).
void print_statistics_footer(const RunConfig& cfg, int64_t elapsed_seconds, feature* const records[4]);

}  // namespace vorn
