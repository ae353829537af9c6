// Aligned text of a record: five lines per block of up to 80 columns (query
// position labels, query letters, marks, subject letters, subject position
// labels), then an empty line. The regions between the tuples are rebuilt
// with the border alignment, so the text shows the columns the statistics
// counted.
#include "output/display.h"
#include "output/alignment_text.h"

#include <cstdio>
#include <cstring>

#include "core/run_state.h"
#include "core/settings.h"
#include "post/border.h"
#include "sequence/letters.h"

namespace vorn {

namespace {

// Builds the aligned text one column at a time: walk_MA_regions drives a DisplayWalker through a
// record's border regions and ungapped runs, each becomes calls to DisplayAction::column, and
// display_column adds the letters, mark and labels to the block under construction. The block
// lives in g_lines and g_count, so it carries on across region boundaries and is printed only when
// full or by display_flush. Since columns can only be appended, regions and columns have to arrive
// in left to right order. A record has to end with a flush on the same thread, or its last columns
// would stay behind and open the next record's first block.
constexpr int kColumns = 80;

// Lines: 0 query positions, 1 query letters, 2 marks, 3 subject letters,
// 4 subject positions. Column kColumns holds the terminator. One set per
// thread: records are printed on several threads at once.
thread_local char g_lines[5][kColumns + 1] = {};
// Columns filled in the current block and so the index of the next one; it stays below kColumns
// between calls because display_column flushes at the limit.
thread_local int g_count = 0;

// Compares the letters after same_base has mapped them. Equal codes give '|', codes that differ
// only in the bit of value 2 (0 and 2, or 1 and 3) give ':', and other pairs such as 0 and 1 give
// '.'.
char mark_of(int32_t a, int32_t b) {
  const int32_t x = same_base(a);
  const int32_t y = same_base(b);
  if (x == y) return '|';
  if ((x ^ y) == 2) return ':';
  return '.';
}

// Writes the label of `pos` at column c of a position line, or a space when
// no label starts there and no earlier label runs into the column.
void position_cell(char* line, int c, char letter, long pos) {
  // The label is a bar plus the digits, so it fills columns c to c + digits, and the last of these
  // must be at most 79. Position 120 fits at column 76 (76 to 79) but is left out at column 77. A
  // '-' column gets no label because its position belongs to a letter that is not in that column.
  if (letter != '-' && pos % 10 == 0 && number_of_digits(pos) + c <= kColumns - 1) {
    char label[24];
    const int n = std::snprintf(label, sizeof label, "|%ld", pos);
    // Copied without the terminator, so the cells after the label stay 0 and later columns can
    // still fill them.
    std::memcpy(line + c, label, static_cast<size_t>(n));
  } else if (line[c] == 0) {
    // Only a cell that is still 0 becomes a space; a nonzero one holds the tail of an earlier
    // label, which must survive.
    line[c] = ' ';
  }
}

// Ends a position line of a block of `length` columns; a label that would
// run past the block's end is dropped together with the space before it.
void end_position_line(char* line, int length) {
  // Cells at or beyond the length can only have been filled by a label. In a block of 12 columns,
  // "|120" at column 10 reaches column 13, so the line is cut at the space in column 9. With no
  // space before the label the cut stays 0 and the line is printed empty.
  if (line[length] != 0 && line[length] != ' ') {
    int cut = 0;
    for (int k = length - 1; k >= 0; --k) {
      if (line[k] == ' ') {
        cut = k;
        break;
      }
    }
    line[cut] = 0;
  } else {
    line[length] = 0;
  }
}

struct DisplayAction {
  const uint8_t* query;
  const uint8_t* subject;
  int reverse;
  long query_size;

  // On a reverse record positions run down: with 100 query letters, offset 0 shows as 100 and
  // offset 99 as 1.
  long query_pos(int32_t p) const { return reverse ? query_size - p : static_cast<long>(p) + 1; }

  // Turns one border code into a column. Gap 1 codes put a query letter over '-', gap 2 codes put
  // '-' over a subject letter, and any other code adds nothing.
  void column(int32_t code, int32_t p, int32_t q) {
    switch (code) {
      case kBorderPair:
      case kBorderPairAfterGap:
        display_column(kLetterTable[query[p]], query_pos(p), mark_of(query[p], subject[q]), kLetterTable[subject[q]],
                       static_cast<long>(q) + 1);
        break;
      case kBorderGap1Open:
      case kBorderGap1Extend:
        display_column(kLetterTable[query[p]], query_pos(p), ' ', '-', static_cast<long>(q) + 1);
        break;
      case kBorderGap2Open:
      case kBorderGap2Extend:
        display_column('-', query_pos(p), ' ', kLetterTable[subject[q]], static_cast<long>(q) + 1);
        break;
      default:
        break;
    }
  }
};

long query_chunk_size(int32_t query_chunk) {
  if (query_chunk < 0 || static_cast<size_t>(query_chunk) >= gv_query_data.chunksize.size()) return 0;
  return gv_query_data.chunksize[static_cast<size_t>(query_chunk)];
}

DisplayAction make_action(int32_t query_chunk, int reverse, const uint8_t* query, const uint8_t* subject) {
  // The chunk size is looked up only for a reverse record, as forward positions do not use it.
  return DisplayAction{query, subject, reverse, reverse ? query_chunk_size(query_chunk) : 0};
}

constexpr BorderTexts kDisplayLeftTexts = {
    "* Warning : \"display_left_alignment_SG_Border_noflush() 1\"",
    "* Warning : \"display_left_alignment_SG_Border_noflush() 2\"",
    "",
    "",
};
constexpr BorderTexts kDisplayMiddleTexts = {
    "* Warning : \"display_alignment_SG_Border_noflush() 1\"",
    "* Warning : \"display_alignment_SG_Border_noflush() 2\"",
    "* Warning : \"display_alignment_SG_Border_noflush() 3\"",
    "display_alignment_SG_Border_noflush()",
};
constexpr BorderTexts kDisplayRightTexts = {
    "* Warning : \"display_right_alignment_SG_Border_noflush() 1\"",
    "* Warning : \"display_right_alignment_SG_Border_noflush() 2\"",
    "* Warning : \"display_right_alignment_SG_Border_noflush() 3\"",
    "display_right_alignment_SG_Border_noflush()",
};

struct DisplayWalker {
  const uint8_t* query;
  const uint8_t* subject;
  int32_t query_chunk;
  int reverse;
  void region(BorderKind k, const BorderRegion& r) {
    switch (k) {
      case BorderKind::kLeft:
        display_left_alignment_SG_Border_noflush(query_chunk, reverse, query, r.first_offset, r.len1, subject,
                                                 r.second_offset, r.len2);
        break;
      case BorderKind::kMiddle:
        display_alignment_SG_Border_noflush(query_chunk, reverse, query, r.first_offset, r.len1, subject,
                                            r.second_offset, r.len2);
        break;
      case BorderKind::kRight:
        display_right_alignment_SG_Border_noflush(query_chunk, reverse, query, r.first_offset, r.len1, subject,
                                                  r.second_offset, r.len2);
        break;
    }
  }
  void ungapped(int32_t p, int32_t q, int32_t length) {
    display_ungapped(query_chunk, reverse, query, p, subject, q, length);
  }
};

}  // namespace

int number_of_digits(long value) {
  // The loop below would count no digits for 0, which prints as one.
  if (value == 0) return 1;
  // Negating in unsigned arithmetic keeps the most negative long well defined. For -120 the sign
  // counts 1 and the digits 3, giving 4.
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  int n = value < 0 ? 1 : 0;
  while (magnitude != 0) {
    ++n;
    magnitude /= 10;
  }
  return n;
}

void display_column(char query_char, long query_pos, char mark, char subject_char, long subject_pos) {
  const int c = g_count;
  position_cell(g_lines[0], c, query_char, query_pos);
  position_cell(g_lines[4], c, subject_char, subject_pos);
  g_lines[1][c] = query_char;
  g_lines[2][c] = mark;
  g_lines[3][c] = subject_char;
  ++g_count;
  // Flushing as soon as the block is full keeps the next column index inside the lines.
  if (g_count == kColumns) display_flush();
}

void display_flush() {
  const int length = g_count;
  // Without this, a record whose column count is a multiple of 80 would end with an extra block of
  // empty lines.
  if (length == 0) return;
  end_position_line(g_lines[0], length);
  end_position_line(g_lines[4], length);
  for (int k = 1; k <= 3; ++k) g_lines[k][length] = 0;
  // Looked up for each block, because a worker thread may be printing into its own memory stream.
  FILE* out = results_stream();
  for (int k = 0; k < 5; ++k) {
    std::fputs(g_lines[k], out);
    std::fputc('\n', out);
  }
  std::fputc('\n', out);
  // position_cell takes 0 to mean an unwritten cell, so leftover labels would show up in the next
  // block.
  std::memset(g_lines, 0, sizeof g_lines);
  g_count = 0;
}

void display_ungapped(int32_t query_chunk, int reverse, const uint8_t* query, int32_t query_offset,
                      const uint8_t* subject, int32_t subject_offset, int32_t length) {
  DisplayAction action = make_action(query_chunk, reverse, query, subject);
  // Query and subject advance together, one pair per column; a length of 0 or less adds nothing.
  for (int32_t k = 0; k < length; ++k) action.column(kBorderPair, query_offset + k, subject_offset + k);
}

void display_left_alignment_SG_Border_noflush(int32_t query_chunk, int reverse, const uint8_t* query,
                                              int32_t query_offset, int32_t query_length, const uint8_t* subject,
                                              int32_t subject_offset, int32_t subject_length) {
  DisplayAction action = make_action(query_chunk, reverse, query, subject);
  walk_border_region(BorderKind::kLeft,
                     BorderRegion{query, query_offset, query_length, subject, subject_offset, subject_length},
                     kDisplayLeftTexts, action);
}

void display_alignment_SG_Border_noflush(int32_t query_chunk, int reverse, const uint8_t* query,
                                         int32_t query_offset, int32_t query_length, const uint8_t* subject,
                                         int32_t subject_offset, int32_t subject_length) {
  DisplayAction action = make_action(query_chunk, reverse, query, subject);
  walk_border_region(BorderKind::kMiddle,
                     BorderRegion{query, query_offset, query_length, subject, subject_offset, subject_length},
                     kDisplayMiddleTexts, action);
}

void display_right_alignment_SG_Border_noflush(int32_t query_chunk, int reverse, const uint8_t* query,
                                               int32_t query_offset, int32_t query_length, const uint8_t* subject,
                                               int32_t subject_offset, int32_t subject_length) {
  DisplayAction action = make_action(query_chunk, reverse, query, subject);
  walk_border_region(BorderKind::kRight,
                     BorderRegion{query, query_offset, query_length, subject, subject_offset, subject_length},
                     kDisplayRightTexts, action);
}

void display_alignment_MA(const uint8_t* query, const uint8_t* subject, const MA* ma) {
  DisplayWalker walker{query, subject, ma->query_chunk, ma->reverse};
  walk_MA_regions(query, subject, ma, walker);
  // Prints the last, partly filled block and leaves the buffers empty for the next record on this
  // thread.
  display_flush();
}

}  // namespace vorn
