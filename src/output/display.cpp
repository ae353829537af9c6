// Placeholder until this stage is built; replaced by its implementation.
#include "output/display.h"
namespace vorn {
void display_MA_list(const MA*) {}
}  // namespace vorn
