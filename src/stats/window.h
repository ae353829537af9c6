// Chaining window statistics: rho (waiting time for a seed hit), delta
// (indel drift over rho positions) and the delta-shift table, built at
// start-up into a ChainWindow (core/config.h).
#pragma once

#include <cstdint>
#include <vector>

#include "core/config.h"

namespace vorn {

int32_t waiting_time_distrib_2(double p, int32_t w, double alpha);
std::vector<double> randomwalk_probability_of_pos3(double x, int32_t n);
int32_t compute_delta(double x, int32_t rho, double alpha);
// The diagonal offsets 0, -1, 1, ..., -delta, delta (2 delta + 1 entries;
// a negative delta counts as 0).
std::vector<int32_t> delta_shift_table(int32_t delta);
// The chaining window of a run: rho from the mutation rate and the weight
// of the first seed, delta from the indel rate and rho, both at quantile
// 1 - alpha (rates from ScoreTables, set_rates in scoring.h).
ChainWindow build_chain_window(const ScoreTables& rates, const MotifTable& motif);

}  // namespace vorn
