// Printing of the result list in the six -d forms on gv_output_stream.
#pragma once

#include "extend/ma.h"

namespace vorn {

void display_MA_list(const MA* head);

}  // namespace vorn
