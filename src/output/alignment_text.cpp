// Placeholder until this stage is built; replaced by its implementation.
#include "output/alignment_text.h"
namespace vorn {
void display_alignment_MA(const uint8_t*, const uint8_t*, const MA*) {}
}  // namespace vorn
