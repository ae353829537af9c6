// The query-chunk loop of a run on several threads. The work is cut into
// units, each a range of consecutive query chunks on one strand searched by
// one call, against the whole target or a range of its chunks; workers run them while the calling thread commits them in the
// one-thread order, so the results, the stderr texts and the footer
// counters are those of a one-thread run.
#pragma once

#include <cstdint>

#include "core/feature.h"
#include "core/ma.h"

namespace vorn {

// Searches the query chunks [first_chunk, end_chunk) with `threads` workers,
// merges their results into the result list and adds the work of each
// strand to records[0] (forward) and records[1] (reverse). Returns the
// number of chunks searched; -1 when the system refused the worker
// threads, before anything was committed or printed (the caller then
// searches on one thread).
int32_t search_chunks_in_parallel(int32_t first_chunk, int32_t end_chunk, int threads, feature* const records[4],
                                  MA*& result_head, MA*& result_tail);

}  // namespace vorn
