#include "core/run_state.h"

namespace vorn {

RunData g_process_data;

}  // namespace vorn
