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
  void column(char query_char, long query_pos, char mark, char subject_char, long subject_pos) {
    const int c = count_;
    position_cell(lines_[0], c, query_char, query_pos);
    position_cell(lines_[4], c, subject_char, subject_pos);
    lines_[1][c] = query_char;
    lines_[2][c] = mark;
    lines_[3][c] = subject_char;
    if (++count_ == kColumns) flush();
  }
  // `length` pair columns of the letter codes query[k] and subject[k]: the
  // query position of column k is query_pos + k * query_step (step 1 or -1),
  // the subject position subject_pos + k. The same blocks as a column() call
  // for each pair, written a block's stretch at a time.
  void pairs(const uint8_t* query, const uint8_t* subject, int32_t length, long query_pos, int query_step,
             long subject_pos);
  // Prints the block being built (if any column) and empties it.
  void flush();

 private:
  // Writes the label of `pos` at column c of a position line, or a space
  // when no label starts there and no earlier label runs into the column.
  // Only a letter's multiple of 10 has a label: '|' and the digits, as
  // "|%ld" prints them, when they end before the block's last column.
  static void position_cell(char* line, int c, char letter, long pos) {
    if (letter != '-' && pos % 10 == 0 && put_label(line, c, pos)) return;
    if (line[c] == 0) line[c] = ' ';
  }
  // Writes the label at c and returns true, or returns false if it would
  // reach the last column.
  static bool put_label(char* line, int c, long pos);
  // The position line of m pair columns from column c whose first
  // position is pos and which step by `step`.
  static void position_run(char* line, int c, int m, long pos, int step);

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
