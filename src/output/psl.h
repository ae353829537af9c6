// PSL block lists of one record, rebuilt from its tuples and the border
// alignment of the regions around them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/ma.h"
#include "post/border.h"

namespace vorn {

// List kinds: 1 qStarts, 2 tStarts, 3 blockSizes, 4 blockCount.
// `query` is the first file's data (forward record) or data_rev (reverse
// record) at the query chunk's start; `subject` the second file's data at
// the subject chunk's start. The list is printed on `out`; the regions are
// aligned with `costs`.
void display_PSL_list(FILE* out, const BorderCosts& costs, const uint8_t* query, const uint8_t* subject, const MA* ma,
                      int kind);

// Block cursor of one display_PSL_list walk: the block being built (1-based
// count, pair columns so far, offsets of its first column) and whether the
// last column walked was a gap column, so that the next pair column begins
// a new block.
struct PslCursor {
  int32_t count = 1;
  int32_t size = 0;
  int32_t query_start = 0;
  int32_t subject_start = 0;
  bool started = false;    // block 1 has its first column
  bool after_gap = false;
};

// The region walks of the PSL lists; offsets as for the border alignment
// (the anchor for the left region, the region's start otherwise). Each
// prints on `out`, for kinds 1 to 3, the element of every block it completes.
void left_alignment_SG_PSL_Border(FILE* out, const BorderCosts& costs, const uint8_t* query, int32_t query_offset,
                                  int32_t query_length, const uint8_t* subject, int32_t subject_offset,
                                  int32_t subject_length, PslCursor& cursor, int kind);
void alignment_SG_PSL_Border_noflush(FILE* out, const BorderCosts& costs, const uint8_t* query, int32_t query_offset,
                                     int32_t query_length, const uint8_t* subject, int32_t subject_offset,
                                     int32_t subject_length, PslCursor& cursor, int kind);
void right_alignment_SG_PSL_Border(FILE* out, const BorderCosts& costs, const uint8_t* query, int32_t query_offset,
                                   int32_t query_length, const uint8_t* subject, int32_t subject_offset,
                                   int32_t subject_length, PslCursor& cursor, int kind);

}  // namespace vorn
