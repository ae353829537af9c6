// The aligned text of one record (display mode 1): five-line blocks of 80
// columns with position labels, letters and match marks.
#pragma once

#include <cstdint>

#include "core/ma.h"

namespace vorn {

// Same letter conventions as display_PSL_list.
void display_alignment_MA(const uint8_t* query, const uint8_t* subject, const MA* ma);

// The pieces of the aligned text. Positions are 1-based on each sequence's
// forward strand: a query offset p shows as p + 1, or as n - p on a reverse
// record (n = size of query chunk `query_chunk`); a subject offset q as q + 1.
// Columns are appended to process-wide line buffers; a block is printed when
// it reaches 80 columns and by display_flush.
void display_ungapped(int32_t query_chunk, int reverse, const uint8_t* query, int32_t query_offset,
                      const uint8_t* subject, int32_t subject_offset, int32_t length);
// Left region: the offsets are the anchor (first tuple's start), the region
// lies before them. Middle and right regions: the offsets are its start.
void display_left_alignment_SG_Border_noflush(int32_t query_chunk, int reverse, const uint8_t* query,
                                              int32_t query_offset, int32_t query_length, const uint8_t* subject,
                                              int32_t subject_offset, int32_t subject_length);
void display_alignment_SG_Border_noflush(int32_t query_chunk, int reverse, const uint8_t* query,
                                         int32_t query_offset, int32_t query_length, const uint8_t* subject,
                                         int32_t subject_offset, int32_t subject_length);
void display_right_alignment_SG_Border_noflush(int32_t query_chunk, int reverse, const uint8_t* query,
                                               int32_t query_offset, int32_t query_length, const uint8_t* subject,
                                               int32_t subject_offset, int32_t subject_length);
// One column: query character and position, mark, subject character and
// position (the position of a '-' is never shown).
void display_column(char query_char, long query_pos, char mark, char subject_char, long subject_pos);
// Prints the block being built (if any column) and empties the buffers.
void display_flush();
// Characters of `value` printed in decimal, the minus sign included.
int number_of_digits(long value);

}  // namespace vorn
