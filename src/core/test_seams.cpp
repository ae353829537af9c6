#include "core/test_seams.h"

namespace vorn {

void unit_completion_delay(size_t) {}

void strand_searched(int32_t, int32_t) {}

void list_assembly_starts(int32_t, int32_t, int32_t) {}

}  // namespace vorn
