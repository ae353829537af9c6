/*
 * Takes one strand of a query chunk from raw letters to a sorted alignment list, then folds the
 * lists of both strands into the run's results. The feature record carries the state between the
 * steps: reset_strand points it at the letters and empties its list, the assembly fills f.ma_head,
 * and grouping, filtering and sorting work on that list in place. process_strand runs the search
 * and these later stages in one go, while postprocess_strand can be called alone once a list is
 * complete. The frequent codes must be counted before the first search, because search_context
 * only passes on the table it finds.
 */
#include "driver/strand_unit.h"

#include <cstdio>
#include <string>

#include "core/common.h"
#include "core/diagnostics.h"
#include "core/progress.h"
#include "core/test_seams.h"
#include "driver/options.h"
#include "extend/assembly_pipeline.h"
#include "output/partial_file.h"
#include "post/filter.h"
#include "post/grouping.h"
#include "post/sort.h"
#include "seed/frequent_codes.h"
#include "seed/search.h"
#include "stats/karlin.h"

namespace vorn {

namespace {

// How often each progress point of the strand pipeline was reached (per
// thread: a worker sets it to the pipeline's place in the one-thread order).
thread_local int32_t t_progress_points[6] = {};

void progress_point(const Settings& opt, int index, const char* text) {
  if (opt.selected_chunk == 0 || progress_mode() != ProgressMode::kDots) return;
  // Equality with 2 prints each text once per thread. After set_progress_points_reached(1) the
  // next pipeline raises the count to 2 and prints; after 2 it gets 3 and stays silent.
  if (++t_progress_points[index] == 2) {
    std::fputs(text, diagnostics_stream());
    flush_diagnostics();
  }
}

}  // namespace

void set_progress_points_reached(int32_t pipelines) {
  for (int32_t& n : t_progress_points) n = pipelines;
}

// f.query points into the letters held by data, so data must outlive the record's use. The list
// pointers are dropped without freeing, so an earlier list must have been handed over first. The
// class counts (MAcount) and the clock fields keep their values.
void reset_strand(feature& f, const RunData& data, int32_t reverse, int32_t chunk, int32_t threshold) {
  const size_t m = static_cast<size_t>(chunk);
  f.query = data.strand_letters(reverse) + data.query.chunkstart[m];
  f.query_size = data.query.chunksize[m];
  f.reverse = reverse;
  f.query_chunk = chunk;
  f.score_threshold = threshold;
  f.ma_head = nullptr;
  f.ma_tail = nullptr;
  f.window_start = 0;
  f.second_chunk = 0;
  f.diagonal_offset = 0;
  f.dots = 0;
}

int32_t chunk_score_threshold(const RunConfig& cfg, const RunData& data, int32_t chunk) {
  // Without a selected chunk the length is that of the whole query, so every chunk gets the same
  // threshold whatever its own size.
  const double m_len = cfg.opt.selected_chunk != 0 ? data.query.chunksize[static_cast<size_t>(chunk)] : data.query.size;
  return score_threshold(cfg.tab.score.K, cfg.tab.score.lambda, m_len, data.target.size, cfg.opt.evalue);
}

bool chunk_is_searchable(const RunConfig& cfg, const RunData& data, int32_t chunk) {
  return data.query.chunksize[static_cast<size_t>(chunk)] >= cfg.tab.motif.min_span;
}

bool chunk_is_searched(const RunConfig& cfg, const RunData& data, int32_t chunk) {
  if (chunk_is_searchable(cfg, data, chunk)) return true;
  if (cfg.opt.selected_chunk != 0) {
    command_line_error(cfg, {"selected query chunk \"", cfg.opt.file_name[0],
                             "\" is too small to be indexed, please change the seed with the -p ##-# parameter"});
  }
  // With all chunks processed, one short record must not cost the
  // results of all the others.
  const std::string text = "* Warning : \"query chunk \\\"" + data.query.chunkname[static_cast<size_t>(chunk)] +
                           "\\\" is shorter than the smallest seed span and was skipped\"";
  warning(text.c_str());
  return false;
}

void merge_chunk_results(const RunConfig& cfg, const RunData& data, int32_t chunk, feature& fwd, feature& rev,
                         ResultList& results) {
  MA* chunk_head = nullptr;
  MA* chunk_tail = nullptr;
  const SortOrder order = sort_order(cfg.opt, data.query, data.target);
  merge_strand_lists(order, fwd, rev, chunk_head, chunk_tail);
  if (cfg.opt.sort_chunk_mode > 4 && chunk_head != nullptr) {
    partition_sort_blocks(order, chunk_head, chunk_tail, 1073741824u, 1);
  }
  // For a part run the list is freed as soon as add_chunk returns, and results.head and tail stay
  // untouched. A chunk without alignments is still passed on, with a null head.
  if (results.partial != nullptr) {
    results.partial->add_chunk(chunk, chunk_head);
    FreeMAList(chunk_head);
  } else {
    MergeSort_MALists(order, chunk_head, chunk_tail, results.head, results.tail);
  }
}

void process_strand(const RunConfig& cfg, const RunData& data, feature& f, int32_t chunk) {
  const int64_t start = data.query.chunkstart[static_cast<size_t>(chunk)];
  // The self searches serve only one file with a single chunk. One file of three chunks goes
  // through Assemble, with each chunk searched against the whole target.
  if (cfg.opt.nb_files == 2 || data.query.nbchunks > 1) {
    Assemble(search_context(cfg, data), f.query, f.query_size, data.target, f);
  } else if (f.reverse) {
    // f.query holds the reverse strand here, so the forward letters of the same chunk are passed
    // as the second sequence.
    AssembleSelfReverse(search_context(cfg, data), f.query, f.query_size, data.query.data + start, f);
  } else {
    AssembleSelf(search_context(cfg, data), f.query, f.query_size, f);
  }
  // Must come before postprocess_strand, which takes f.ma_head as the finished list.
  finish_pipelined_assembly(f);
  strand_searched(chunk, f.reverse);
  postprocess_strand(cfg, data, f);
}

void postprocess_strand(const RunConfig& cfg, const RunData& data, feature& f) {
  // The progress points stand outside the null tests, so an empty strand still advances all six
  // counters and the texts keep their place in the pipeline order.
  progress_point(cfg.opt, 0, "\n\n grouping   ....  ");
  // Subject positions are chunk positions: a larger file total changes
  // nothing in the grouping beyond 2^31 - 1.
  if (f.ma_head != nullptr) group_MA_list(cfg, f, saturate_int32(data.target.size));
  progress_point(cfg.opt, 1, "finished\n");
  progress_point(cfg.opt, 2, " filtering   ...  ");
  if (f.ma_head != nullptr) {
    filter_MA_list(cfg, f, f.query, data.target.data, data.target.chunkstart.data());
  }
  progress_point(cfg.opt, 3, "finished\n");
  progress_point(cfg.opt, 4, " sorting   .....  ");
  if (f.ma_head != nullptr) sort_MA_list(sort_order(cfg.opt, data.query, data.target), f);
  progress_point(cfg.opt, 5, "finished\n");

  const int64_t now = cpu_clock_us();
  // Charges the time since the last stamp, then moves the stamp: with a stamp of 1000 and now at
  // 1600, 600 is added. The stamp must therefore be fresh when the search ends, or search time
  // would be counted here.
  f.time_postpro += now - f.clock_stamp;
  f.clock_stamp = now;
}

namespace {
// The table of a record that points at none: no code is left out.
constexpr FrequentCodes kNoFrequentCodes{};
}  // namespace

void prepare_target_search(const RunConfig& cfg, const RunData& data, FrequentCodes& codes) {
  // A table that is already active is kept as it is, even if called with another limit or target.
  if (cfg.opt.repeat_limit > 0 && !codes.active()) {
    codes.count(cfg.tab.motif, cfg.tab.seed_excluded, data.target, cfg.opt.repeat_limit);
  }
}

SearchContext search_context(const RunConfig& cfg, const RunData& data) {
  // The empty table has static storage, so a context that refers to it stays valid after this
  // function returns.
  return {cfg, data, data.frequent != nullptr ? *data.frequent : kNoFrequentCodes};
}

}  // namespace vorn
