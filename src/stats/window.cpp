// Placeholder until this stage is built; replaced by its implementation.
#include "stats/window.h"
namespace vorn {
int32_t waiting_time_distrib_2(double, int32_t, double) { return 1; }
std::vector<double> randomwalk_probability_of_pos3(double, int32_t n) { return std::vector<double>(2 * n + 1); }
int32_t compute_delta(double, int32_t, double) { return 0; }
void initialise_deltashift() {}
}  // namespace vorn
