// Seams of the multi-threaded run for the test build of the binary. The
// production definitions (test_seams.cpp) do nothing; the test build links
// its own definitions in their place, which read their settings from the
// environment. No production code path depends on them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

// Called by a worker after each unit, before the unit counts as finished:
// the test build sleeps a pseudo-random time to shuffle completion order.
void unit_completion_delay(size_t unit);

// Called at the end of the search of one strand of one query chunk: the
// test build can make a chosen strand fail as an allocation failure would.
void strand_searched(int32_t chunk, int32_t reverse);

// Called before the assembly of each finished tuple list of query chunk
// `chunk` on strand `reverse` (`list_end`: end of its first tuple in the
// second sequence): the test build can make the assembly fail there.
void list_assembly_starts(int32_t chunk, int32_t reverse, int32_t list_end);

// Called once the multi-threaded search has cut its work: the number of
// units, of those searching a range of target chunks, of those whose
// assembly runs beside the scan.
void search_planned(size_t units, size_t split_units, size_t pipelined_units);

// Called when a unit whose assembly ran beside its scan is searched again
// without it (-c 1 and a raised score threshold).
void unit_searched_again_without_pipeline();

// Called before result record `record` (0-based, in output order) is
// printed: the test build can make the print fail there.
void record_printed(size_t record);

// Called before a pool starts a worker thread: true makes the start fail as
// a system out of threads would (the test build, on request).
bool thread_start_refused();

// The tuples that the chains of one query chunk may hold at once; 0 keeps
// the bound of the search (chain_tuple_budget, seed/search.h). The test
// build can lower it, so that a small run meets the limit.
int64_t chain_tuple_budget_override();

// Called before a worker prints the block of records from `first_record`
// into memory: true makes the memory stream fail, as exhausted memory
// would (the test build, on request).
bool print_memory_refused(size_t first_record);

}  // namespace vorn
