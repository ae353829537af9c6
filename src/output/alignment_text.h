// The aligned text of one record (display mode 1): five-line blocks of 80
// columns with position labels, letters and match marks, written to the
// stream the caller gives.
//
// Positions are 1-based on each sequence's forward strand: a query offset p
// shows as p + 1, or as n - p on a reverse record (n = size of the record's
// query chunk); a subject offset q as q + 1. Letters follow the conventions
// of display_PSL_list: `query` is the record's query chunk on its strand,
// `subject` its subject chunk.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/ma.h"
#include "post/border.h"

namespace vorn {

// The block being built: columns are added one by one; the block is printed
// on `out` when it reaches 80 columns and by flush().
class AlignedText {
 public:
  static constexpr int kColumns = 80;

  explicit AlignedText(FILE* out) : out_(out) {}
  AlignedText(const AlignedText&) = delete;
  AlignedText& operator=(const AlignedText&) = delete;

  // One column: query character and position, mark, subject character and
  // position (the position of a '-' is never shown).
  void column(char query_char, long query_pos, char mark, char subject_char, long subject_pos);
  // Prints the block being built (if any column) and empties it.
  void flush();

 private:
  FILE* out_;
  // Lines: 0 query positions, 1 query letters, 2 marks, 3 subject letters,
  // 4 subject positions. Column kColumns holds the terminator.
  char lines_[5][kColumns + 1] = {};
  int count_ = 0;
};

// The record whose columns are shown: its letters, its strand and the size
// of its query chunk (the reverse positions count down from it).
struct ShownRecord {
  const uint8_t* query = nullptr;
  const uint8_t* subject = nullptr;
  int reverse = 0;
  long query_size = 0;
};

// Prints the whole record (every block, the last one flushed) on `out`.
void display_alignment_MA(FILE* out, const BorderCosts& costs, const ShownRecord& record, const MA* ma);

// The pieces of the text: `length` pair columns from offsets (p, q), and
// the border alignment of one region (left: the offsets are the anchor and
// the region lies before them; middle and right: the offsets are its start).
// The kind of region also picks the warnings printed for a traceback that
// cannot be followed.
void display_ungapped(AlignedText& text, const ShownRecord& record, int32_t query_offset, int32_t subject_offset,
                      int32_t length);
void display_border_region(AlignedText& text, const BorderCosts& costs, const ShownRecord& record, BorderKind kind,
                           const BorderRegion& region);

// Characters of `value` printed in decimal, the minus sign included.
int number_of_digits(long value);

}  // namespace vorn
