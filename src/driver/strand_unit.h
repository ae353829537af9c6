// The strand unit: one strand of one query chunk, the piece of work every
// search path of the driver is made of (the one-thread loop, the threads,
// the part runs and the merge). A strand record (feature) is set for a
// chunk with reset_strand, searched with process_strand (or handed a
// batch's result and finished with postprocess_strand), and the two strand
// lists of a chunk go to the run's results with merge_chunk_results.
//
// Chunks are 0-based indices into the query record (file 1; in a one-file
// run the target record is the same sequences). Every function takes the
// run's configuration and inputs as parameters; the callers (batches,
// threads, parts, the run driver) sit above this file and nothing here
// calls back up into them.
#pragma once

#include <cstdint>

#include "core/config.h"
#include "core/feature.h"
#include "core/ma.h"
#include "core/run_state.h"
#include "seed/search.h"

namespace vorn {

class PartialWriter;

// Where the merged lists of each query chunk go: the result list, in the
// order of the sort code, or (a part run) the partial-results file, which
// then owns them.
struct ResultList {
  MA* head = nullptr;
  MA* tail = nullptr;
  PartialWriter* partial = nullptr;
};


// Prepares record f for the strand pipeline of query chunk `chunk` on
// strand `reverse`, with the E-value score threshold `threshold`.
void reset_strand(feature& f, const RunData& data, int32_t reverse, int32_t chunk, int32_t threshold);

// The E-value score threshold of a query chunk (the run's lambda and K).
int32_t chunk_score_threshold(const RunConfig& cfg, const RunData& data, int32_t chunk);

// False for a chunk shorter than the smallest seed span (nothing printed).
bool chunk_is_searchable(const RunConfig& cfg, const RunData& data, int32_t chunk);

// False for a chunk shorter than the smallest seed span, after its warning
// (or the command-line error when it is the chunk selected with -S).
bool chunk_is_searched(const RunConfig& cfg, const RunData& data, int32_t chunk);

// Search, grouping, filtering and sorting of one strand of one query chunk
// (f prepared by reset_strand).
void process_strand(const RunConfig& cfg, const RunData& data, feature& f, int32_t chunk);
// Grouping, filtering and sorting of a strand whose search is done.
void postprocess_strand(const RunConfig& cfg, const RunData& data, feature& f);

// Merges the two strand lists of one query chunk (fwd.ma_head, rev.ma_head)
// into the results; the records' lists are then owned by `results`.
void merge_chunk_results(const RunConfig& cfg, const RunData& data, int32_t chunk, feature& fwd, feature& rev, ResultList& results);

// The output limit (-O) couples the searches of one strand through the
// counts per score class: a search run from zeroed counts, that counted
// `own` candidates per class and raised no threshold itself, finds what
// the search entered with the counts `entering` finds when, in every
// class, entering plus own stays within -O (then neither raises one).
template <class Count>
bool within_output_limit(const int32_t (&entering)[32], const Count* own, int32_t max_alignments) {
  for (int c = 0; c < 32; ++c) {
    if (int64_t{entering[c]} + int64_t{own[c]} > max_alignments) return false;
  }
  return true;
}

// What the search needs of the target beyond its letters (the frequent
// codes of -F): counts them into `codes` (the table data.frequent points
// at, owned by the run) unless they are counted already, so that a run
// counts them once, before its first search; nothing without -F.
void prepare_target_search(const RunConfig& cfg, const RunData& data, FrequentCodes& codes);

// What the hit search reads of this run: the configuration, the records and
// the run's frequent codes (data.frequent; an inactive table when it
// points at none or prepare_target_search has not counted them).
SearchContext search_context(const RunConfig& cfg, const RunData& data);

// The calling thread's next strand pipeline is the (pipelines + 1)-th of the
// run in the one-thread order (the progress texts of -S appear in the second).
void set_progress_points_reached(int32_t pipelines);

}  // namespace vorn
