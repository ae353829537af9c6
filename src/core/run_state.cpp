/*
 * Defines the run-wide sequence records and tables, which start out empty.
 */
#include "core/run_state.h"

namespace vorn {

Data gv_query_data;
Data gv_target_data;
std::vector<uint8_t> gv_data_rev;
std::vector<int32_t> gv_dots;

}  // namespace vorn
