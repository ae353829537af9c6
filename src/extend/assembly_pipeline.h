// Assembly of finished tuple lists on a thread of its own while the scan
// that finished them goes on.
//
// The scan hands every finished list over instead of assembling it; the
// lists of one flush form a batch, and the assembler thread assembles the
// batches in the order the scan finished them, into a record of its own
// (DP scratch, output-limit histogram, score threshold, MA list) that starts
// from the scan record's state. finish() waits for the last batch and moves
// the MA list, the histogram, the threshold and the counters back into the
// scan record; the stderr texts of both threads are put back in the
// one-thread order (after each flush's dots come that flush's warnings).
//
// The assembly is then exactly the one-thread assembly as long as the scan
// itself never reads what the assembly changes: the only such field is the
// score threshold (raised by the -O limit), read by the scan's single-hit
// test with -c 1. With -c 2 the pipeline is always exact; with -c 1 the
// scan goes on with the threshold the unit started with, which is exact
// as long as the assembly raised no threshold, and a unit whose threshold
// was raised is searched again without the pipeline by the caller. The
// records of the lists come from the scan's arena (core/tuple_arena.h): the
// assembler tallies those it is done with, and the scan thread gives them
// back to the arena at each flush (reclaim); the search that owns the arena
// finishes or abandons the pipeline before the arena goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/diagnostics.h"
#include "core/feature.h"
#include "core/tuple.h"
#include "core/tuple_arena.h"

namespace vorn {

// True when assembling on another thread gives the one-thread results
// whatever the assembly does (-c 2); with -c 1 only while the assembly
// raises no score threshold.
bool pipelined_assembly_is_exact(const Settings& opt);

class AssemblyPipeline {
 public:
  // Attaches the pipeline to the scan record (scan.pipeline) and starts the
  // assembler thread, which assembles with `cfg` (it must outlive the
  // pipeline) in a record and scratch of its own. The calling thread's
  // diagnostics must be captured.
  AssemblyPipeline(const RunConfig& cfg, feature& scan);
  // Detaches; if finish() was not reached (an error in the scan), the
  // assembler is stopped and its lists are dropped.
  ~AssemblyPipeline();
  AssemblyPipeline(const AssemblyPipeline&) = delete;
  AssemblyPipeline& operator=(const AssemblyPipeline&) = delete;

  // Scan side, at the start of a flush and once the assembler has stopped:
  // gives back to `arena` (where the lists came from) the records the
  // assembler is done with.
  void reclaim(TupleArena& arena);
  // Scan side: one finished list (its first tuple) of the current flush.
  void hand_over(tuple* first, const uint8_t* query, int32_t query_size, const uint8_t* second, int32_t second_size);
  // Scan side, at the end of a flush: the batch goes to the assembler. A
  // fatal error met by the assembler is thrown here (RunError).
  void end_batch();
  // Scan side, once the scan is over: waits for the assembler and moves its
  // results into the scan record. Throws a fatal error of the assembler.
  void finish();
  // Scan side, on an error: stops the assembler, whose lists left are not
  // assembled (their records are tallied for reclaim). Nothing when it has
  // stopped already.
  void abandon();

 private:
  struct Batch {
    std::vector<tuple*> lists;
    const uint8_t* query = nullptr;
    int32_t query_size = 0;
    const uint8_t* second = nullptr;
    int32_t second_size = 0;
    int32_t second_chunk = 0;
    size_t scan_text_end = 0;  // the scan's stderr up to the hand-over
  };

  void assembler_loop();
  void stop_assembler();
  // The stderr of the pipelined search in the one-thread order: the scan's
  // and the assembler's texts, batch after batch, up to batch `batches`.
  std::string merged_text(size_t batches, bool with_scan_tail);
  [[noreturn]] void fail_at_assembler_error();

  const RunConfig& cfg_;
  feature& scan_;
  std::unique_ptr<feature> side_;
  DiagnosticsCapture& scan_capture_;
  size_t scan_text_start_ = 0;
  Batch current_;
  bool primed_ = false;  // side_ has the scan record's per-chunk state
  std::vector<size_t> scan_text_ends_;  // per batch handed over

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> queue_;
  bool closing_ = false;
  bool abandon_ = false;  // drop the batches left instead of assembling them
  std::vector<size_t> side_text_ends_;  // per batch assembled
  std::string side_text_;               // complete once the assembler has stopped
  std::optional<std::string> failure_;  // text of the assembler's fatal error
  size_t failed_batch_ = 0;
  std::exception_ptr error_;
  int64_t side_time_ = 0;
  ArenaReturns side_returns_;  // the assembler's tally (its thread only)
  ArenaReturns returned_;      // tallies of assembled batches, for reclaim (under mutex_)

  std::thread thread_;
};

// The end of the search of one strand: a pipeline still attached to f
// finishes here (the hit search finishes its own before its arena goes, so
// this finds one only when no search ran); without one nothing happens.
void finish_pipelined_assembly(feature& f);

}  // namespace vorn
