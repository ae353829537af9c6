// Placeholder until this stage is built; replaced by its implementation.
#include "post/filter.h"
namespace vorn {
void filter_MA_list(feature&, const uint8_t*, const uint8_t*, const int32_t*) {}
bool filter_MA(feature&, MA*, const uint8_t*, const uint8_t*) { return false; }
double triplet_entropy(const int32_t*) { return 0.0; }
double triplet_mutual_information(const int32_t*) { return 0.0; }
}  // namespace vorn
