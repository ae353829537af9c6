// Sorting and merging of MA lists by the -s code (criterion = units digit,
// chunk mode = tens digit).
//
// Lists are singly linked through MA::next with a head and a tail; every
// routine relinks nodes in place and allocates nothing. Criterion keys are
// 32-bit integers ordered from the highest down (a score above 2^31 - 1
// counts as 2^31 - 1 there); the bit-partition sorts
// read only their low 31 bits, the merges compare them as signed numbers.
// Every step is stable or breaks ties by a fixed rule.
#pragma once

#include <cstdint>

#include <vector>

#include "core/config.h"
#include "core/data.h"
#include "core/feature.h"

namespace vorn {

// The order of a run: the -s code, its two digits, the query chunk sizes
// (the position criterion counts from a chunk's end) and the number of
// target chunks (the chunk key of mode 8). The sizes are borrowed.
struct SortOrder {
  int32_t code = 70;
  int32_t criterion = 0;   // units digit
  int32_t chunk_mode = 7;  // tens digit
  const std::vector<int32_t>* query_chunk_sizes = nullptr;
  int32_t target_chunks = 0;
};

// The order of a run's settings over its query and target records.
inline SortOrder sort_order(const Settings& opt, const Data& query, const Data& target) {
  return SortOrder{opt.sort_code, opt.sort_criterion, opt.sort_chunk_mode, &query.chunksize, target.nbchunks};
}

void sort_MA_list(const SortOrder& order, feature& f);
void partition_sort(const SortOrder& order, MA*& head, MA*& tail, uint32_t bit);
void partition_sort_blocks(const SortOrder& order, MA*& head, MA*& tail, uint32_t bit, int block_flag);
void merge_strand_lists(const SortOrder& order, feature& forward, feature& reverse, MA*& head, MA*& tail);
// Merges a chunk's list into the run's result list (result_head/result_tail).
void MergeSort_MALists(const SortOrder& order, MA* chunk_head, MA* chunk_tail, MA*& result_head, MA*& result_tail);

// The criterion key of `ma` for order.criterion.
int32_t sort_criterion_key(const SortOrder& order, const MA* ma);
// The chunk key of `ma` for order.chunk_mode (0 for modes 0 to 3).
int64_t sort_chunk_key(const SortOrder& order, const MA* ma);

}  // namespace vorn
