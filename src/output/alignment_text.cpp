// Aligned text of a record: five lines per block of up to 80 columns (query
// position labels, query letters, marks, subject letters, subject position
// labels), then an empty line. The regions between the tuples are rebuilt
// with the border alignment, so the text shows the columns the statistics
// counted.
#include "output/alignment_text.h"

#include <cstdio>
#include <cstring>

#include "sequence/letters.h"

namespace vorn {

namespace {

constexpr int kColumns = AlignedText::kColumns;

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
  if (letter != '-' && pos % 10 == 0 && number_of_digits(pos) + c <= kColumns - 1) {
    char label[24];
    const int n = std::snprintf(label, sizeof label, "|%ld", pos);
    std::memcpy(line + c, label, static_cast<size_t>(n));
  } else if (line[c] == 0) {
    line[c] = ' ';
  }
}

// Ends a position line of a block of `length` columns; a label that would
// run past the block's end is dropped together with the space before it.
void end_position_line(char* line, int length) {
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

// Shows every column it is given.
struct DisplayAction {
  AlignedText* text;
  const uint8_t* query;
  const uint8_t* subject;
  int reverse;
  long query_size;

  DisplayAction(AlignedText& t, const ShownRecord& r)
      : text(&t), query(r.query), subject(r.subject), reverse(r.reverse), query_size(r.reverse ? r.query_size : 0) {}

  long query_pos(int32_t p) const { return reverse ? query_size - p : static_cast<long>(p) + 1; }

  void column(int32_t code, int32_t p, int32_t q) {
    switch (code) {
      case kBorderPair:
      case kBorderPairAfterGap:
        text->column(kLetterTable[query[p]], query_pos(p), mark_of(query[p], subject[q]), kLetterTable[subject[q]],
                     static_cast<long>(q) + 1);
        break;
      case kBorderGap1Open:
      case kBorderGap1Extend:
        text->column(kLetterTable[query[p]], query_pos(p), ' ', '-', static_cast<long>(q) + 1);
        break;
      case kBorderGap2Open:
      case kBorderGap2Extend:
        text->column('-', query_pos(p), ' ', kLetterTable[subject[q]], static_cast<long>(q) + 1);
        break;
      default:
        break;
    }
  }
};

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

// The warnings of a region of each kind.
const BorderTexts& display_texts(BorderKind kind) {
  switch (kind) {
    case BorderKind::kLeft:
      return kDisplayLeftTexts;
    case BorderKind::kMiddle:
      return kDisplayMiddleTexts;
    case BorderKind::kRight:
      break;
  }
  return kDisplayRightTexts;
}

struct DisplayWalker {
  AlignedText& text;
  const BorderCosts& costs;
  const ShownRecord& record;
  void region(BorderKind k, const BorderRegion& r) { display_border_region(text, costs, record, k, r); }
  void ungapped(int32_t p, int32_t q, int32_t length) { display_ungapped(text, record, p, q, length); }
};

}  // namespace

int number_of_digits(long value) {
  if (value == 0) return 1;
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  int n = value < 0 ? 1 : 0;
  while (magnitude != 0) {
    ++n;
    magnitude /= 10;
  }
  return n;
}

void AlignedText::column(char query_char, long query_pos, char mark, char subject_char, long subject_pos) {
  const int c = count_;
  position_cell(lines_[0], c, query_char, query_pos);
  position_cell(lines_[4], c, subject_char, subject_pos);
  lines_[1][c] = query_char;
  lines_[2][c] = mark;
  lines_[3][c] = subject_char;
  ++count_;
  if (count_ == kColumns) flush();
}

void AlignedText::flush() {
  const int length = count_;
  if (length == 0) return;
  end_position_line(lines_[0], length);
  end_position_line(lines_[4], length);
  for (int k = 1; k <= 3; ++k) lines_[k][length] = 0;
  for (int k = 0; k < 5; ++k) {
    std::fputs(lines_[k], out_);
    std::fputc('\n', out_);
  }
  std::fputc('\n', out_);
  std::memset(lines_, 0, sizeof lines_);
  count_ = 0;
}

void display_ungapped(AlignedText& text, const ShownRecord& record, int32_t query_offset, int32_t subject_offset,
                      int32_t length) {
  DisplayAction action(text, record);
  for (int32_t k = 0; k < length; ++k) action.column(kBorderPair, query_offset + k, subject_offset + k);
}

void display_border_region(AlignedText& text, const BorderCosts& costs, const ShownRecord& record, BorderKind kind,
                           const BorderRegion& region) {
  DisplayAction action(text, record);
  walk_border_region(costs, kind, region, display_texts(kind), action);
}

void display_alignment_MA(FILE* out, const BorderCosts& costs, const ShownRecord& record, const MA* ma) {
  AlignedText text(out);
  DisplayWalker walker{text, costs, record};
  walk_MA_regions(record.query, record.subject, ma, walker);
  text.flush();
}

}  // namespace vorn
