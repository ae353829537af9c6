// Chaining window statistics: rho (waiting time for a seed hit), delta
// (indel drift over rho positions) and the delta-shift table.
#pragma once

#include <cstdint>
#include <vector>

namespace vorn {

int32_t waiting_time_distrib_2(double p, int32_t w, double alpha);
std::vector<double> randomwalk_probability_of_pos3(double x, int32_t n);
int32_t compute_delta(double x, int32_t rho, double alpha);
// Builds gv_delta_shift / gv_delta_shift_size from gv_delta.
void initialise_deltashift();

}  // namespace vorn
