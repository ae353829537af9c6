// The run driver: start-up, the chunk loop over the query file, the strand
// pipeline and the end of the run.
#pragma once

#include "seed/search.h"

#include "core/feature.h"

namespace vorn {

// The program's main routine; returns the exit status. A failure is thrown
// (RunError, core/common.h, or std::bad_alloc) once the files being
// written are finished or removed; the top turns it into the exit.
int run_vorn(int argc, char** argv);

// Search, grouping, filtering and sorting of one strand of one query chunk.
void process_strand(feature& f, int32_t chunk);
// Grouping, filtering and sorting of a strand whose search is done.
void postprocess_strand(feature& f);

// Merges the two strand lists of one query chunk (fwd.ma_head, rev.ma_head)
// into the result list, in the order of the sort code; a part run writes
// them to its partial-results file instead.
void merge_chunk_results(int32_t chunk, feature& fwd, feature& rev, MA*& result_head, MA*& result_tail);

// Searches the query chunks [first_chunk, end_chunk) in order (on the run's
// threads), from the state records[0] (forward) and records[1] (reverse)
// are in, and merges each chunk's results into the result list (or the
// partial file of a part). Returns the number of chunks searched.
int32_t search_query_chunks(int32_t first_chunk, int32_t end_chunk, feature* const records[4], MA*& result_head,
                            MA*& result_tail);

// What the search needs of the target beyond its letters (the frequent
// codes of -F), counted once per run, before its first search.
void prepare_target_search();

// What the hit search reads of this run: the configuration, the query
// record and the run's frequent codes (inactive until prepare_target_search
// counts them under -F).
SearchContext run_search_context();

// Prepares record f for the strand pipeline of one query chunk.
void reset_strand(feature& f, const uint8_t* letters, int32_t size, int32_t reverse, int32_t chunk,
                  int32_t threshold);

// The E-value score threshold of a query chunk.
int32_t chunk_score_threshold(int32_t chunk);

// False for a chunk shorter than the smallest seed span (nothing printed).
bool chunk_is_searchable(int32_t chunk);

// False for a chunk shorter than the smallest seed span, after its warning
// (or the command-line error when it is the chunk selected with -S).
bool chunk_is_searched(int32_t chunk);

// The calling thread's next strand pipeline is the (pipelines + 1)-th of the
// run in the one-thread order (the progress texts of -S appear in the second).
void set_progress_points_reached(int32_t pipelines);

}  // namespace vorn
