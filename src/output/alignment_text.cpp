// Aligned text of a record: five lines per block of up to 80 columns (query
// position labels, query letters, marks, subject letters, subject position
// labels), then an empty line. The regions between the tuples are rebuilt
// with the border alignment, so the text shows the columns the statistics
// counted.
#include "output/alignment_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sequence/letters.h"

namespace vorn {

namespace {

constexpr int kColumns = AlignedText::kColumns;

[[gnu::always_inline]] inline char mark_of(int32_t a, int32_t b) {
  const int32_t x = same_base(a);
  const int32_t y = same_base(b);
  if (x == y) return '|';
  if ((x ^ y) == 2) return ':';
  return '.';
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

// Shows every column it is given.
struct DisplayAction {
  AlignedText* text;
  const uint8_t* query;
  const uint8_t* subject;
  int reverse;
  long query_size;

  DisplayAction(AlignedText& t, const ShownRecord& r)
      : text(&t), query(r.query), subject(r.subject), reverse(r.reverse), query_size(r.reverse ? r.query_size : 0) {}

  // On a reverse record positions run down: with 100 query letters, offset 0 shows as 100 and
  // offset 99 as 1.
  long query_pos(int32_t p) const { return reverse ? query_size - p : static_cast<long>(p) + 1; }

  // A run of pair columns from (p, q): every pair code shows alike.
  void pairs(int32_t, int32_t p, int32_t q, int32_t length) {
    text->pairs(query + p, subject + q, length, query_pos(p), reverse ? -1 : 1, static_cast<long>(q) + 1);
  }

  [[gnu::always_inline]] void column(int32_t code, int32_t p, int32_t q) {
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

// Walks the regions afresh, or replays the columns filtering kept.
struct DisplayWalker {
  AlignedText& text;
  const BorderCosts& costs;
  const ShownRecord& record;
  const uint8_t* kept = nullptr;
  const uint8_t* kept_end = nullptr;
  void region(BorderKind k, const BorderRegion& r) {
    DisplayAction action(text, record);
    if (!replay_border_region(kept, kept_end, k, r, action)) display_border_region(text, costs, record, k, r);
  }
  void ungapped(int32_t p, int32_t q, int32_t length) { display_ungapped(text, record, p, q, length); }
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

bool AlignedText::put_label(char* line, int c, long pos) {
  char digits[24];
  char* const end = digits + sizeof digits;
  char* first = end;
  unsigned long magnitude = pos < 0 ? 0UL - static_cast<unsigned long>(pos) : static_cast<unsigned long>(pos);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (pos < 0) *--first = '-';
  const int n = static_cast<int>(end - first);
  if (n + c > kColumns - 1) return false;
  line[c] = '|';
  std::memcpy(line + c + 1, first, static_cast<size_t>(n));
  return true;
}

void AlignedText::position_run(char* line, int c, int m, long pos, int step) {
  // Spaces first, labels over them in column order: the cells end as the
  // column-by-column writes leave them (a label's characters stay, a later
  // label overwrites an earlier one's tail).
  for (int k = 0; k < m; ++k) {
    if (line[c + k] == 0) line[c + k] = ' ';
  }
  // The first column whose position is a multiple of 10.
  long rest = pos % 10;
  if (rest < 0) rest += 10;
  int k = step > 0 ? static_cast<int>((10 - rest) % 10) : static_cast<int>(rest);
  for (; k < m; k += 10) put_label(line, c + k, pos + static_cast<long>(step) * k);
}

void AlignedText::pairs(const uint8_t* query, const uint8_t* subject, int32_t length, long query_pos, int query_step,
                        long subject_pos) {
  while (length > 0) {
    const int c = count_;
    const int m = static_cast<int>(std::min<int32_t>(length, kColumns - c));
    for (int k = 0; k < m; ++k) {
      const int32_t x = query[k];
      const int32_t y = subject[k];
      lines_[1][c + k] = kLetterTable[x];
      lines_[2][c + k] = mark_of(x, y);
      lines_[3][c + k] = kLetterTable[y];
    }
    position_run(lines_[0], c, m, query_pos, query_step);
    position_run(lines_[4], c, m, subject_pos, 1);
    count_ += m;
    query += m;
    subject += m;
    length -= m;
    query_pos += static_cast<long>(query_step) * m;
    subject_pos += m;
    if (count_ == kColumns) flush();
  }
}

void AlignedText::flush() {
  const int length = count_;
  if (length == 0) return;
  end_position_line(lines_[0], length);
  end_position_line(lines_[4], length);
  for (int k = 1; k <= 3; ++k) lines_[k][length] = 0;
  // The five lines and the empty one in one write.
  char block[5 * (kColumns + 1) + 1];
  size_t n = 0;
  for (int k = 0; k < 5; ++k) {
    const size_t line = std::strlen(lines_[k]);
    std::memcpy(block + n, lines_[k], line);
    n += line;
    block[n++] = '\n';
  }
  block[n++] = '\n';
  std::fwrite(block, 1, n, out_);
  std::memset(lines_, 0, sizeof lines_);
  count_ = 0;
}

void display_ungapped(AlignedText& text, const ShownRecord& record, int32_t query_offset, int32_t subject_offset,
                      int32_t length) {
  if (length <= 0) return;
  DisplayAction(text, record).pairs(kBorderPair, query_offset, subject_offset, length);
}

void display_border_region(AlignedText& text, const BorderCosts& costs, const ShownRecord& record, BorderKind kind,
                           const BorderRegion& region) {
  DisplayAction action(text, record);
  walk_border_region(costs, kind, region, display_texts(kind), action);
}

void display_alignment_MA(FILE* out, const BorderCosts& costs, const ShownRecord& record, const MA* ma) {
  AlignedText text(out);
  DisplayWalker walker{text, costs, record};
  if (ma->border_path != nullptr) {
    walker.kept = ma->border_path->bytes.data();
    walker.kept_end = walker.kept + ma->border_path->bytes.size();
  }
  walk_MA_regions(record.query, record.subject, ma, walker);
  text.flush();
}

}  // namespace vorn
