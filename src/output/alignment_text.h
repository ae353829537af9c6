// The aligned text of one record (display mode 1): five-line blocks of 80
// columns with position labels, letters and match marks.
#pragma once

#include <cstdint>

#include "extend/ma.h"

namespace vorn {

// Same letter conventions as display_PSL_list.
void display_alignment_MA(const uint8_t* query, const uint8_t* subject, const MA* ma);

}  // namespace vorn
