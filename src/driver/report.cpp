// Placeholder until this stage is built; replaced by its implementation.
#include "driver/report.h"
namespace vorn {
void print_parameter_report() {}
void print_statistics_footer(int64_t, feature* const*) {}
}  // namespace vorn
