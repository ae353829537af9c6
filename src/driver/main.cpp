#include "core/common.h"
#include "driver/run.h"

// Memory exhaustion anywhere in the run ends as the allocation error with
// status 1 (never an uncaught std::bad_alloc and SIGABRT).
int main(int argc, char** argv) { return vorn::run_with_allocation_guard(vorn::run_vorn, argc, argv); }
