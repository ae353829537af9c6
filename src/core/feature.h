// The per-strand search state. Record 0 serves the forward strand, record 1
// the reverse strand; records 2 and 3 exist only to be printed as zeros in
// the footer. Records are reused for every query chunk: the counters and CPU
// times accumulate over the run, the per-chunk fields are reset by the run
// driver before each strand pipeline.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "core/ma.h"
#include "core/tuple.h"

namespace vorn {

constexpr int32_t kBuffer01Size = 4194304;

class AssemblyPipeline;

// A block of ints left uninitialised: its pages cost no memory until a
// kernel writes them, and every kernel writes a cell before reading it.
class ScratchInts {
 public:
  // Returns false when memory is exhausted.
  bool allocate(size_t n) {
    cells_.reset(new (std::nothrow) int32_t[n]);
    size_ = cells_ ? n : 0;
    return static_cast<bool>(cells_);
  }
  int32_t* data() { return cells_.get(); }
  const int32_t* data() const { return cells_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<int32_t[]> cells_;
  size_t size_ = 0;
};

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

  // DP scratch of the extension kernels (kBuffer01Size + 1 ints).
  ScratchInts buffer01;
  // Band rows of a join too wide for buffer01; grown on demand, kept.
  std::vector<int32_t> join_scratch;
  // Band rows of the 64-bit kernels (scores beyond the 32-bit range).
  std::vector<int64_t> wide_scratch;
  // Per-join score profiles of the narrow join kernel and padded copies of
  // the join's letters; grown on demand, kept.
  std::vector<int16_t> join_profile;
  std::vector<uint8_t> join_letters;
  // The score matrix as 16-bit rows for those profiles: [0][x][y] is
  // score[x][y], [1][x][y] is score[y][x]; valid while
  // join_tables_version == gv_score_matrix_version.
  int16_t join_tables[2][32][32] = {};
  bool join_table_bytes[2][32] = {};  // every cell of the row fits a byte
  int32_t join_tables_max = 0;         // largest |cell|; -1: a cell needs more than 16 bits
  uint64_t join_tables_version = 0;
  // Score-class histogram of the output limit (-O); never reset.
  int32_t MAcount[32] = {};

  tuple_list* tl_head = nullptr;
  tuple_list* tl_tail = nullptr;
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

  // Triplet counts of the MA being measured (zeroed by filtering).
  int32_t triplet1[64] = {};
  int32_t triplet2[64] = {};
  int32_t triplet_conserved[64] = {};
  std::vector<int32_t> triplet_pair;  // 64 x 64, row = first-sequence triplet

  // A speculative search (one chunk of a batch, searched with its own
  // zeroed output-limit counts) prints nothing: where it would print a
  // message or raise the score threshold it sets speculation_failed, and
  // the chunk is searched again on the sequential path.
  bool speculative = false;
  bool speculation_failed = false;
};

// Creates a record with zeroed counters, dots = 1, buffer01 and the triplet
// pair table allocated.
std::unique_ptr<feature> InitFeature();

}  // namespace vorn
