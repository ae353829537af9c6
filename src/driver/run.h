// The run driver: start-up, the chunk loop over the query file, the strand
// pipeline and the end of the run.
#pragma once

#include "core/feature.h"

namespace vorn {

// The program's main routine; returns the exit status.
int run_vorn(int argc, char** argv);

// Search, grouping, filtering and sorting of one strand of one query chunk.
void process_strand(feature& f, int32_t chunk);
// Grouping, filtering and sorting of a strand whose search is done.
void postprocess_strand(feature& f);

}  // namespace vorn
