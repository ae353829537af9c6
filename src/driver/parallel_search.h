// The query-chunk loop of a run. On one thread it goes batch by batch
// (driver/batch.h), each chunk's strands in order. On several, the work is
// cut into units, each a range of consecutive query chunks on one strand
// searched by one call, against the whole target or a range of its chunks;
// workers run them while the calling thread commits them in the
// one-thread order, so the results, the stderr texts and the footer
// counters are those of a one-thread run. Both paths search a strand
// through the same StrandRun (driver/batch.h).
#pragma once

#include <cstdint>

#include "core/config.h"
#include "core/feature.h"
#include "core/run_state.h"
#include "driver/strand_unit.h"

namespace vorn {

// Searches the query chunks [first_chunk, end_chunk) in order (on the run's
// threads), from the state records[0] (forward) and records[1] (reverse)
// are in, adds the work of each strand to them and merges each chunk's
// results into `results`. Returns the number of chunks searched.
int32_t search_query_chunks(const RunConfig& cfg, const RunData& data, int32_t first_chunk, int32_t end_chunk,
                            feature* const records[4], ResultList& results);

// The same on `threads` workers. Returns -1 when the system refused the
// worker threads, before anything was committed or printed (the caller
// then searches on one thread).
int32_t search_chunks_in_parallel(const RunConfig& cfg, const RunData& data, int32_t first_chunk,
                                  int32_t end_chunk, int threads, feature* const records[4], ResultList& results);

}  // namespace vorn
