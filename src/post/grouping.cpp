// Placeholder until this stage is built; replaced by its implementation.
#include "post/grouping.h"
namespace vorn {
void group_MA_list(feature& f, int32_t) { if (f.ma_tail) f.ma_tail->next = nullptr; }
}  // namespace vorn
