// Placeholder until this stage is built; replaced by its implementation.
#include "sequence/derived.h"
namespace vorn {
std::vector<uint8_t> CreateDataReverseComplement(const uint8_t*, int32_t size, int32_t, const int32_t*, const int32_t*) {
  return std::vector<uint8_t>(static_cast<size_t>(size));
}
std::vector<int32_t> ComputeDotsTable(int32_t nbchunks, const int32_t*) { return std::vector<int32_t>(static_cast<size_t>(nbchunks)); }
}  // namespace vorn
