// PSL block lists of one record, rebuilt from its tuples and the border
// alignment of the regions around them.
#pragma once

#include <cstdint>

#include "extend/ma.h"

namespace vorn {

// List kinds: 1 qStarts, 2 tStarts, 3 blockSizes, 4 blockCount.
// `query` is the first file's data (forward record) or data_rev (reverse
// record) at the query chunk's start; `subject` the second file's data at
// the subject chunk's start.
void display_PSL_list(const uint8_t* query, const uint8_t* subject, const MA* ma, int kind);

}  // namespace vorn
