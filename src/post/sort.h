// Sorting and merging of MA lists by the -s code (criterion = units digit,
// chunk mode = tens digit).
#pragma once

#include <cstdint>

#include "driver/feature.h"

namespace vorn {

void sort_MA_list(feature& f);
void partition_sort(MA*& head, MA*& tail, uint32_t bit);
void partition_sort_blocks(MA*& head, MA*& tail, uint32_t bit, int block_flag);
void merge_strand_lists(feature& forward, feature& reverse, MA*& head, MA*& tail);
// Merges a chunk's list into the run's result list (result_head/result_tail).
void MergeSort_MALists(MA* chunk_head, MA* chunk_tail, MA*& result_head, MA*& result_tail);

}  // namespace vorn
