// Placeholder until this stage is built; replaced by its implementation.
#include "stats/karlin.h"
namespace vorn {
double compute_lambda() { return 0.0; }
double computeK(double) { return 0.0; }
int32_t score_threshold(double, double, double, double, double) { return 0; }
double evalue(double, double, double, double, int32_t) { return 0.0; }
double bit_score(double, double, int32_t) { return 0.0; }
}  // namespace vorn
