// The run driver: start-up, the search or merge of the query chunks, the
// results and the report. The stages below it take the run's
// configuration and inputs as parameters (driver/strand_unit.h).
#pragma once

namespace vorn {

// The program's main routine; returns the exit status. A failure is thrown
// (RunError, core/common.h, or std::bad_alloc) once the files being
// written are finished or removed; the top turns it into the exit.
int run_vorn(int argc, char** argv);

}  // namespace vorn
