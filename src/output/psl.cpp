// PSL block lists: the record's alignment is rebuilt from its tuples and the
// border alignment of the regions around them and walked from left to right;
// every maximal run of pair columns is one block. Each call prints one list.
#include "output/psl.h"

#include <cstdio>

namespace vorn {

namespace {

// Prints the element of the block being built (kinds 1 to 3 only).
void print_block(FILE* out, const PslCursor& c, int kind) {
  switch (kind) {
    case 1:
      std::fprintf(out, "%ld,", static_cast<long>(c.query_start));
      break;
    case 2:
      std::fprintf(out, "%ld,", static_cast<long>(c.subject_start));
      break;
    case 3:
      std::fprintf(out, "%ld,", static_cast<long>(c.size));
      break;
    default:
      break;
  }
}

// `length` pair columns from offsets (p, q): a run that follows a gap column
// completes the block being built and begins the next one.
void add_pairs(FILE* out, PslCursor& c, int kind, int32_t p, int32_t q, int32_t length) {
  // An empty run must leave the cursor untouched: clearing after_gap here would fuse the blocks on
  // both sides of a gap, and setting started would open block 1 without a column.
  if (length <= 0) return;
  // The first pair column opens block 1, which count already includes. Nothing is printed even if
  // after_gap is set, so gap columns at the start of a record yield no empty block.
  if (!c.started) {
    c.started = true;
    c.query_start = p;
    c.subject_start = q;
  } else if (c.after_gap) {
    // The finished block has to be printed before its fields are overwritten. With 5 pairs from
    // (0, 0), two query letters against a gap and 3 pairs from (7, 5), the second run prints "0,"
    // for kind 1, raises count to 2 and restarts at (7, 5) with size 3.
    print_block(out, c, kind);
    ++c.count;
    c.size = 0;
    c.query_start = p;
    c.subject_start = q;
  }
  // With the flag cleared, a run that follows directly extends the same block, whether it comes
  // from a region or from a tuple.
  c.after_gap = false;
  c.size += length;
}

// Feeds the columns of one region to the cursor. A new action is made for each region, so the
// state that must outlive it sits behind the cursor pointer.
struct PslAction {
  FILE* out;
  PslCursor* cursor;
  int kind;
  void column(int32_t code, int32_t p, int32_t q) {
    // Both pair codes are treated alike because after_gap already records the gap, including one
    // that ended the region before. Any other code marks a gap, and a long gap just sets the flag
    // again.
    if (code == kBorderPair || code == kBorderPairAfterGap) {
      add_pairs(out, *cursor, kind, p, q, 1);
    } else {
      cursor->after_gap = true;
    }
  }
};

constexpr BorderTexts kPslLeftTexts = {
    "* Warning : \"left_alignment_SG_PSL_Border() 1\"",
    "* Warning : \"left_alignment_SG_PSL_Border() 2\"",
    "",
    "",
};
constexpr BorderTexts kPslMiddleTexts = {
    "* Warning : \"alignment_SG_PSL_Border_noflush() 1\"",
    "* Warning : \"alignment_SG_PSL_Border_noflush() 2\"",
    "* Warning : \"alignment_SG_PSL_Border_noflush() 3\"",
    "alignment_SG_PSL_Border()",
};
constexpr BorderTexts kPslRightTexts = {
    "* Warning : \"right_alignment_SG_PSL_Border() 1\"",
    "* Warning : \"right_alignment_SG_PSL_Border() 2\"",
    "* Warning : \"right_alignment_SG_PSL_Border() 3\"",
    "right_alignment_SG_PSL_Border_noflush()",
};

void psl_region(FILE* out, const BorderCosts& costs, BorderKind kind, const BorderTexts& texts, const uint8_t* query,
                int32_t query_offset, int32_t query_length, const uint8_t* subject, int32_t subject_offset,
                int32_t subject_length, PslCursor& cursor, int list_kind) {
  PslAction action{out, &cursor, list_kind};
  walk_border_region(costs, kind,
                     BorderRegion{query, query_offset, query_length, subject, subject_offset, subject_length}, texts,
                     action);
}

// Receives the regions and tuple runs of walk_MA_regions. Both paths end in add_pairs on one
// cursor, so a block can run across the border between a region and a tuple.
struct PslWalker {
  FILE* out;
  const BorderCosts& costs;
  const uint8_t* query;
  const uint8_t* subject;
  PslCursor* cursor;
  int kind;
  void region(BorderKind k, const BorderRegion& r) {
    switch (k) {
      case BorderKind::kLeft:
        left_alignment_SG_PSL_Border(out, costs, query, r.first_offset, r.len1, subject, r.second_offset, r.len2,
                                     *cursor, kind);
        break;
      case BorderKind::kMiddle:
        alignment_SG_PSL_Border_noflush(out, costs, query, r.first_offset, r.len1, subject, r.second_offset, r.len2,
                                        *cursor, kind);
        break;
      case BorderKind::kRight:
        right_alignment_SG_PSL_Border(out, costs, query, r.first_offset, r.len1, subject, r.second_offset, r.len2,
                                      *cursor, kind);
        break;
    }
  }
  // Only the length of the run matters to a block, so it is added in one step without looking at
  // the letters.
  void ungapped(int32_t p, int32_t q, int32_t length) { add_pairs(out, *cursor, kind, p, q, length); }
};

}  // namespace

void left_alignment_SG_PSL_Border(FILE* out, const BorderCosts& costs, const uint8_t* query, int32_t query_offset,
                                  int32_t query_length, const uint8_t* subject, int32_t subject_offset,
                                  int32_t subject_length, PslCursor& cursor, int kind) {
  psl_region(out, costs, BorderKind::kLeft, kPslLeftTexts, query, query_offset, query_length, subject, subject_offset,
             subject_length, cursor, kind);
}

void alignment_SG_PSL_Border_noflush(FILE* out, const BorderCosts& costs, const uint8_t* query, int32_t query_offset,
                                     int32_t query_length, const uint8_t* subject, int32_t subject_offset,
                                     int32_t subject_length, PslCursor& cursor, int kind) {
  psl_region(out, costs, BorderKind::kMiddle, kPslMiddleTexts, query, query_offset, query_length, subject,
             subject_offset, subject_length, cursor, kind);
}

void right_alignment_SG_PSL_Border(FILE* out, const BorderCosts& costs, const uint8_t* query, int32_t query_offset,
                                   int32_t query_length, const uint8_t* subject, int32_t subject_offset,
                                   int32_t subject_length, PslCursor& cursor, int kind) {
  psl_region(out, costs, BorderKind::kRight, kPslRightTexts, query, query_offset, query_length, subject, subject_offset,
             subject_length, cursor, kind);
}

// The alignment is walked anew on each call, with a fresh cursor. For kind 4 the walk prints
// nothing, since print_block ignores that kind, and only the final count is written.
void display_PSL_list(FILE* out, const BorderCosts& costs, const uint8_t* query, const uint8_t* subject, const MA* ma,
                      int kind) {
  PslCursor cursor;
  // The first pair column replaces these starts. They are printed only for a record without pair
  // columns, where kinds 1 to 4 give the record's two starts, size 0 and count 1.
  cursor.query_start = ma->query_start;
  cursor.subject_start = ma->subject_start;
  PslWalker walker{out, costs, query, subject, &cursor, kind};
  walk_MA_regions(query, subject, ma, walker);
  if (kind == 4) {
    std::fprintf(out, "%ld", static_cast<long>(cursor.count));
  } else {
    // No later pair column completes the last block, so it is printed here. Gap columns at the end
    // of the record add no element, and the list ends with a comma.
    print_block(out, cursor, kind);
  }
}

}  // namespace vorn
