// Placeholder until this stage is built; replaced by its implementation.
#include "extend/assemble.h"
namespace vorn {
int AlignTupleList(tuple_list* tl, const uint8_t*, int32_t, const uint8_t*, int32_t, feature&) {
  FreeTupleChain(tl->first);
  tl->first = nullptr;
  return 0;
}
double Entropy(const uint8_t*, int32_t, int32_t, int) { return 0.0; }
}  // namespace vorn
