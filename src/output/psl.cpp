// Placeholder until this stage is built; replaced by its implementation.
#include "output/psl.h"
namespace vorn {
void display_PSL_list(const uint8_t*, const uint8_t*, const MA*, int) {}
}  // namespace vorn
