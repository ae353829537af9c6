// The alignment record MA: two half-open intervals (query = the indexed
// chunk of the first file, on its reverse complement when `reverse` is set;
// subject = the scanned chunk of the second file, forward strand), the
// score, the chain of tuples it was built from and the statistics that
// filtering measures. After CreateMA a tuple's diagonal is the true one
// (subject position - query position): its query interval is
// [end - diagonal - size, end - diagonal) and its subject interval
// [end - size, end). An MA owns its tuples; FreeMA returns both to the pools.
// CreateMA (src/extend/create_ma.h) builds one from a chain of tuples.
#pragma once

#include <cstdint>
#include <vector>

#include "core/tuple.h"

namespace vorn {

// The columns of an MA's border regions as filtering walked them, kept for
// the output's walk of the same regions (post/border.h writes and reads
// them); owned by the MA.
struct BorderPath {
  std::vector<uint8_t> bytes;
};

struct MA {
  MA* next = nullptr;
  tuple* tuples = nullptr;  // first tuple of the chain, in alignment order
  int32_t query_start = 0;
  int32_t subject_start = 0;
  int32_t query_end = 0;
  int32_t subject_end = 0;
  int64_t score = 0;  // 64 bits: letters x the largest cell can pass 2^31
  float entropy = 0.0f;
  float mutual_information = 0.0f;
  int32_t mutations1[3] = {0, 0, 0};  // mismatch columns by query offset mod 3
  int32_t ts = 0;
  int32_t tv = 0;
  int32_t gap_columns = 0;
  int32_t gaps1 = 0;       // query letter against a gap
  int32_t gaps2 = 0;       // subject letter against a gap
  int32_t gap_opens1 = 0;
  int32_t gap_opens2 = 0;
  int32_t mutations2[3] = {0, 0, 0};  // by subject offset mod 3
  int32_t query_chunk = 0;
  int32_t subject_chunk = 0;
  uint8_t reverse = 0;
  BorderPath* border_path = nullptr;  // nullptr: the output walks the regions afresh
};

// A fresh record from the pool ("ma"/"CreateMA()" on failure).
MA* NewMA();
// Frees the record and all its tuples.
void FreeMA(MA* ma);
// Frees every record of the list that starts at `head` (linked by next)
// and leaves `head` empty.
void FreeMAList(MA*& head);
long live_MAs();

}  // namespace vorn
