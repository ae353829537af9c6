// Batches of query chunks: consecutive chunks whose key lists are built
// together and searched in one walk over the target per strand.
//
// Each chunk of a batch is searched speculatively, in a record of its own
// with zeroed output-limit counts and nothing printed. Its result is the
// one of the chunk-by-chunk search exactly when that search raised no
// score threshold, met no message, and for every score class the counts
// already in the strand record plus its own stay within -O: the counts
// seen by each of its alignments are then below the limit on both paths.
// Otherwise the chunk is searched again, in order, on the sequential path.
// Either way the strand record ends as the chunk-by-chunk search leaves it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/config.h"
#include "core/data.h"
#include "core/feature.h"
#include "core/run_state.h"
#include "seed/search.h"

namespace vorn {

// Bounds of one batch: query letters (-B, 4 Mb by default) and
// diagonal-table memory; with --batch-memory, the estimated memory of the
// batch (batch_bytes) instead, and the letters only when -B is given.
constexpr int64_t kBatchTableBytes = int64_t{64} << 20;

// The memory a batch chunk of `size` letters is counted for under
// --batch-memory: its two diagonal tables and, per seed, the index entries
// of its windows (4 bytes an occurrence, 2 more for a chunk number or the
// compact directory).
int64_t batch_bytes(const RunConfig& cfg, int32_t size);

// The end (exclusive) of the batch of query chunks that starts at `first`,
// at most `end`. Chunks too short to be searched belong to a batch but are
// not searched in it.
int32_t batch_end(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end);

// A query chunk and a target chunk; -1 for none.
struct ChunkPair {
  int32_t query = -1;
  int32_t target = -1;
};

// The first query chunk of [first, end) that is too long to be compared
// with the longest target chunk in 32-bit positions, and that target chunk.
ChunkPair oversized_chunk_pair(const ChainWindow& window, const Data& query, const Data& target, int32_t first,
                               int32_t end);

// Ends the run with an error naming the first such pair, before any search.
void refuse_oversized_chunks(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end);

// The speculative results of one strand of a batch.
class SpeculativeBatch {
 public:
  // Searches strand `reverse` of the searchable chunks in [first, end) in
  // one walk, with the scratch of `strand`. A batch of fewer than two
  // searchable chunks is left to the sequential path.
  void search(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end, int32_t reverse,
              feature& strand);
  // Both strands of the chunks in [first, end) in one walk over the target
  // (one index of the chunks of both strands; each chunk's result is that of
  // its own strand's walk), into `forward` and `reverse`; two walks when the
  // chunks of both strands are more than one index holds.
  static void search_both(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end,
                          SpeculativeBatch& forward, SpeculativeBatch& reverse, feature& strand);

  // Moves the result of chunk m into `strand` (whose per-chunk fields are
  // set for m), with its counters and progress dots, when it is the
  // sequential result; otherwise drops it and returns false.
  bool take(const RunConfig& cfg, const RunData& data, int32_t m, feature& strand);

  ~SpeculativeBatch();

 private:
  // The records of strand `reverse` of the searchable chunks, appended to
  // `chunks` (none for fewer than two).
  void prepare(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end, int32_t reverse,
               std::vector<SearchChunk>& chunks);

  int32_t first_ = 0;
  std::vector<std::unique_ptr<feature>> units_;  // per chunk from first_; nullptr: not searched here
};

// Consecutive query chunks [first, end) of one strand searched in order on
// one strand record: first one batch walk over them all (when `walk`),
// then chunk by chunk the batch's result when it is the chunk-by-chunk one,
// else the chunk's own search, and its grouping, filtering and sorting.
// The one-thread loop and every unit of the threads search through it.
class StrandRun {
 public:
  StrandRun(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end, int32_t reverse, feature& f,
            bool walk);

  // Searches chunk m (in order, from first) into the record, whose lists
  // (f.ma_head, f.ma_tail) then hold the chunk's strand. `pipeline` is the
  // strand pipeline's place in the one-thread order; `pipelined` assembles
  // the tuple lists on a thread of their own beside the scan (the calling
  // thread's diagnostics captured). Returns the chunk's score threshold
  // as it started.
  int32_t search(int32_t m, int32_t pipeline, bool pipelined);

  // The batch of the run, for a walk over both strands at once
  // (SpeculativeBatch::search_both) when the run was made without its own.
  SpeculativeBatch& batch() { return batch_; }

 private:
  const RunConfig& cfg_;
  const RunData& data_;
  int32_t reverse_;
  feature& f_;
  SpeculativeBatch batch_;
};

}  // namespace vorn
