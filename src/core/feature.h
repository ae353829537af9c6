// The per-strand search state. Record 0 serves the forward strand, record 1
// the reverse strand; records 2 and 3 exist only to be printed as zeros in
// the footer. Records are reused for every query chunk: the counters and CPU
// times accumulate over the run, the per-chunk fields are reset by the run
// driver before each strand pipeline. A record holds the per-chunk fields,
// the unit's results (tuple and MA lists, the output-limit histogram) and
// the counters; the DP and triplet scratch is a Scratch (core/scratch.h)
// lent to it by the thread that runs the unit.
#pragma once

#include <cstdint>
#include <memory>

#include "core/ma.h"
#include "core/scratch.h"
#include "core/tuple.h"

namespace vorn {

class AssemblyPipeline;
class ArenaReturns;

struct feature {
  // per chunk
  const uint8_t* query = nullptr;  // first letter of the strand's query chunk
  int32_t query_size = 0;
  int32_t reverse = 0;
  int32_t diagonal_offset = 0;
  int32_t dots = 1;
  int32_t score_threshold = 0;
  int32_t window_start = 0;
  int32_t second_chunk = 0;
  int32_t query_chunk = 0;

  // The scratch of the thread running the unit, lent by whoever runs it;
  // the extension kernels and the alignment measures work in it. A record
  // from InitFeature lends its own (own_scratch) to itself.
  Scratch* scratch = nullptr;
  std::unique_ptr<Scratch> own_scratch;

  // Score-class histogram of the output limit (-O); never reset.
  int32_t MAcount[32] = {};

  tuple_list* tl_head = nullptr;
  tuple_list* tl_tail = nullptr;
  // Where the assembly releases the records of the lists it is done with:
  // the returns of the search's arena (core/tuple_arena.h), set while a
  // search runs, or the assembler thread's tally.
  ArenaReturns* tuple_returns = nullptr;
  // When set, the scan hands its finished tuple lists to this pipeline,
  // which assembles them on another thread (src/extend/assembly_pipeline.h).
  AssemblyPipeline* pipeline = nullptr;
  MA* ma_head = nullptr;
  MA* ma_tail = nullptr;

  // CPU clock (microseconds) at the start of the stage being timed.
  int64_t clock_stamp = 0;

  // The footer's values, each a row of core/counters.h (its label, its
  // column in the partial-results file). CPU times in microseconds:
  int64_t time_preproc = 0;
  int64_t time_chain = 0;
  int64_t time_align = 0;
  int64_t time_postpro = 0;

  // Work counters:
  int64_t keys_removed = 0;
  int64_t single_hit = 0;
  int64_t single_hit_tests = 0;
  int64_t single_hit_exts = 0;
  int64_t align_tested = 0;
  int64_t chains_built = 0;
  int64_t align_detected = 0;
  int64_t grouping_tests = 0;
  int64_t align_postpros = 0;
  int64_t align_linked = 0;

  // Grouping window size and limit.
  int32_t window_W = 0;
  int32_t window_L = 0;

  // A speculative search (one chunk of a batch, searched with its own
  // zeroed output-limit counts) prints nothing: where it would print a
  // message or raise the score threshold it sets speculation_failed, and
  // the chunk is searched again on the sequential path.
  bool speculative = false;
  bool speculation_failed = false;
};

// Creates a record with zeroed counters, dots = 1 and a scratch of its own
// (NewScratch) lent to itself.
std::unique_ptr<feature> InitFeature();

}  // namespace vorn
