#include "core/common.h"
#include "driver/run.h"

// The top of the process: a failure anywhere in the run, memory exhaustion
// included, travels up to here and ends as its message and exit status.
int main(int argc, char** argv) { return vorn::run_to_exit_status(vorn::run_vorn, argc, argv); }
