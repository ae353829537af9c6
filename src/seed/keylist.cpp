// Placeholder until this stage is built; replaced by its implementation.
#include "seed/keylist.h"
namespace vorn {
int CreateKeyList(const uint8_t*, int32_t, int, KeyList&, feature&) { return 0; }
}  // namespace vorn
