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

#include "core/feature.h"

namespace vorn {

void sort_MA_list(feature& f);
void partition_sort(MA*& head, MA*& tail, uint32_t bit);
void partition_sort_blocks(MA*& head, MA*& tail, uint32_t bit, int block_flag);
void merge_strand_lists(feature& forward, feature& reverse, MA*& head, MA*& tail);
// Merges a chunk's list into the run's result list (result_head/result_tail).
void MergeSort_MALists(MA* chunk_head, MA* chunk_tail, MA*& result_head, MA*& result_tail);

// The criterion key of `ma` for gv_sort_criterion (reads gv_query_data's
// chunk sizes for the position criterion).
int32_t sort_criterion_key(const MA* ma);
// The chunk key of `ma` for gv_sort_chunk_mode (0 for modes 0 to 3; reads
// gv_target_data.nbchunks in mode 8).
int64_t sort_chunk_key(const MA* ma);

}  // namespace vorn
