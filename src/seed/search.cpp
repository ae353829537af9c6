// Placeholder until this stage is built; replaced by its implementation.
#include "seed/search.h"
namespace vorn {
int Assemble(const uint8_t*, int32_t, const Data&, feature&) { return 0; }
int AssembleSelfReverse(const uint8_t*, int32_t, const uint8_t*, feature&) { return 0; }
int AssembleSelf(const uint8_t*, int32_t, feature&) { return 0; }
void FlushTupleLists(const uint8_t*, int32_t, const uint8_t*, int32_t, bool, feature&) {}
}  // namespace vorn
