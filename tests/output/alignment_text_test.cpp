// The aligned text: blocks of 80 columns, position labels and their
// trimming, reverse records, marks, letters and gap columns.
#include "output/alignment_text.h"
#include "output/record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../post/border_test_util.h"
#include "sequence/letters.h"
#include "test_support.h"

namespace {

using border_test::default_scores;
using border_test::make_MA;
using border_test::OutputCapture;
using vorn_test::encode;
using vorn_test::split_lines;

// The five lines of each printed block.
std::vector<std::vector<std::string>> blocks_of(const std::string& text) {
  const auto lines = split_lines(text);
  std::vector<std::vector<std::string>> blocks;
  // Each block takes six lines, five of text and an empty separator. The bound k + 6 keeps the
  // slice inside the vector, so a leftover of fewer than six lines is never stored: with 7 lines
  // only k = 0 runs, and the remainder of 1 fails the check below.
  for (size_t k = 0; k + 6 <= lines.size(); k += 6) {
    blocks.push_back(std::vector<std::string>(lines.begin() + k, lines.begin() + k + 5));
    EXPECT_EQ(lines[k + 5], "");
  }
  EXPECT_EQ(lines.size() % 6, 0u);
  return blocks;
}

// The aligned text of `ma` over the two sequences; `query_size` is the size
// of the query chunk a reverse record counts down from.
std::string show(const vorn::RunConfig& cfg, const std::string& query, const std::string& subject, const vorn::MA* ma,
                 long query_size = 0) {
  const auto q = encode(query);
  const auto s = encode(subject);
  OutputCapture out;
  vorn::display_alignment_MA(out.file(), vorn::border_costs(cfg),
                             vorn::ShownRecord{q.data(), s.data(), ma->reverse, query_size}, ma);
  return out.text();
}

// The generator's sequence is fixed by the standard, so a given seed yields the same letters on
// each platform and a failure can be repeated.
std::string random_dna(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (int k = 0; k < n; ++k) s += "ACGT"[rng() % 4];
  return s;
}

TEST(AlignmentText, BlocksOfEightyColumns) {
  struct Case {
    int length;
    std::vector<size_t> widths;
  };
  const std::vector<Case> cases = {
      {1, {1}}, {79, {79}}, {80, {80}}, {81, {80, 1}}, {160, {80, 80}}, {161, {80, 80, 1}},
  };
  for (const Case& c : cases) {
    const vorn::RunConfig cfg = default_scores();
    const std::string x = random_dna(c.length, static_cast<unsigned>(c.length));
    vorn::MA* ma = make_MA(0, 0, c.length, c.length, {{0, 0, c.length}});
    const auto blocks = blocks_of(show(cfg, x, x, ma));
    ASSERT_EQ(blocks.size(), c.widths.size()) << c.length;
    std::string joined;
    for (size_t b = 0; b < blocks.size(); ++b) {
      for (int line = 1; line <= 3; ++line) EXPECT_EQ(blocks[b][line].size(), c.widths[b]) << c.length;
      joined += blocks[b][1];
    }
    EXPECT_EQ(joined, x);
    vorn::FreeMA(ma);
  }
}

TEST(AlignmentText, LabelsStartAtMultiplesOfTen) {
  const vorn::RunConfig cfg = default_scores();
  // Query positions 9..23 and subject positions 19..33.
  const std::string x = random_dna(15, 1);
  vorn::MA* ma = make_MA(8, 18, 23, 33, {{8, 18, 15}});
  const auto blocks = blocks_of(show(cfg, "CCCCCCCC" + x, std::string(18, 'G') + x, ma));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0][0], " |10       |20 ");
  EXPECT_EQ(blocks[0][4], " |20       |30 ");
  EXPECT_EQ(blocks[0][1], x);
  EXPECT_EQ(blocks[0][2], std::string(15, '|'));
  vorn::FreeMA(ma);
}

TEST(AlignmentText, LabelsNeverRunPastColumn79) {
  struct Case {
    int column;
    long position;
    bool shown;
  };
  const std::vector<Case> cases = {
      {0, 10, true},    {77, 10, true},    // a two-digit label fits up to column 77
      {78, 10, false},  {79, 10, false},   // no label starts in the last two columns
      {77, 100, false}, {76, 100, true},   // a three-digit label needs column 76
      {70, 1000000, true}, {73, 1000000, false},
  };
  for (const Case& c : cases) {
    OutputCapture out;
    {
      vorn::AlignedText text(out.file());
      for (int k = 0; k < 80; ++k) {
        const long pos = k == c.column ? c.position : 1;
        text.column('A', pos, '|', 'A', pos);
      }
    }
    const auto blocks = blocks_of(out.text());
    ASSERT_EQ(blocks.size(), 1u);
    for (int line : {0, 4}) {
      const std::string& l = blocks[0][line];
      ASSERT_EQ(l.size(), 80u);
      const std::string label = "|" + std::to_string(c.position);
      if (c.shown) {
        EXPECT_EQ(l.substr(c.column, label.size()), label) << c.column << " " << c.position;
        EXPECT_EQ(l.find_first_not_of(' ', c.column + label.size()), std::string::npos);
      } else {
        EXPECT_EQ(l, std::string(80, ' ')) << c.column << " " << c.position;
      }
    }
  }
}

TEST(AlignmentText, LabelRunningPastTheLastBlockIsTrimmed) {
  struct Case {
    const char* what;
    int32_t query_offset;
    int length;
    std::string query_line;
  };
  const std::vector<Case> cases = {
      // Positions 6..10: |10 would start in the last column.
      {"label in the last column", 5, 5, "   "},
      // A one-column block whose only label cannot fit: nothing is left.
      {"no space before", 9, 1, ""},
      // Positions 8..20: |10 stays, |20 and the space before it go.
      {"earlier label kept", 7, 13, "  |10      "},
  };
  for (const Case& c : cases) {
    const vorn::RunConfig cfg = default_scores();
    const std::string x = random_dna(c.length, 3);
    vorn::MA* ma = make_MA(c.query_offset, 0, c.query_offset + c.length, c.length, {{c.query_offset, 0, c.length}});
    const auto blocks = blocks_of(show(cfg, std::string(c.query_offset, 'T') + x, x, ma));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0][0], c.query_line) << c.what;
    // Subject positions 1..length need no trimming; the other lines keep
    // all their columns.
    for (int line = 1; line <= 3; ++line) EXPECT_EQ(blocks[0][line].size(), static_cast<size_t>(c.length));
    EXPECT_EQ(blocks[0][4].size(), static_cast<size_t>(c.length)) << c.what;
    vorn::FreeMA(ma);
  }
}

TEST(AlignmentText, ReverseRecordLabelsCountDown) {
  const vorn::RunConfig cfg = default_scores();
  // Offsets 100..124 on the reverse complement are positions 900..876.
  const std::string x = random_dna(25, 4);
  vorn::MA* ma = make_MA(100, 0, 125, 25, {{100, 0, 25}});
  ma->reverse = 1;
  ma->query_chunk = 0;
  const auto blocks = blocks_of(show(cfg, std::string(100, 'C') + x, x, ma, 1000));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0][0].find("|900"), 0u);
  EXPECT_EQ(blocks[0][0].find("|890"), 10u);
  EXPECT_EQ(blocks[0][0].find("|880"), 20u);
  EXPECT_EQ(blocks[0][1], x);  // the letters of the array handed in
  EXPECT_EQ(blocks[0][4].find("|10"), 9u);
  vorn::FreeMA(ma);
}

TEST(AlignmentText, MarksAndLetters) {
  struct Case {
    const char* x;
    const char* y;
    char mark;
  };
  const std::vector<Case> cases = {
      {"a", "A", '|'}, {"c", "T", ':'}, {"U", "T", '|'}, {"u", "t", '|'}, {"A", "C", '.'},
      {"R", "N", ':'}, {"N", "N", '|'}, {"g", "a", ':'}, {"K", "S", ':'}, {"A", "R", '.'},
  };
  for (const Case& c : cases) {
    const vorn::RunConfig cfg = default_scores();
    vorn::MA* ma = make_MA(0, 0, 1, 1, {{0, 0, 1}});
    const auto blocks = blocks_of(show(cfg, c.x, c.y, ma));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0][1], c.x);
    EXPECT_EQ(blocks[0][2], std::string(1, c.mark)) << c.x << "/" << c.y;
    EXPECT_EQ(blocks[0][3], c.y);
    vorn::FreeMA(ma);
  }
}

TEST(AlignmentText, GapColumns) {
  const vorn::RunConfig cfg = default_scores();
  const std::string x = random_dna(10, 5);
  const std::string y = random_dna(10, 6);
  // One subject letter between the tuples stands against a gap.
  vorn::MA* ma = make_MA(0, 0, 20, 21, {{0, 0, 10}, {10, 11, 10}});
  const auto blocks = blocks_of(show(cfg, x + y, x + "G" + y, ma));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0][1], x + "-" + y);
  EXPECT_EQ(blocks[0][2], std::string(10, '|') + " " + std::string(10, '|'));
  EXPECT_EQ(blocks[0][3], x + "G" + y);
  // The query's |20 (column 20) runs past the block and is trimmed; no
  // label is shown for the gap.
  EXPECT_EQ(blocks[0][0], std::string(9, ' ') + "|10" + std::string(7, ' '));
  EXPECT_EQ(blocks[0][4], std::string(9, ' ') + "|10" + std::string(6, ' '));
  vorn::FreeMA(ma);
}

TEST(AlignmentText, OneSidedLeftRegionIsNotShown) {
  const vorn::RunConfig cfg = default_scores();
  const std::string x = random_dna(12, 7);
  // The tuple starts at the query start but three letters after the
  // subject start.
  vorn::MA* ma = make_MA(0, 0, 12, 15, {{0, 3, 12}});
  const auto blocks = blocks_of(show(cfg, x, "TTT" + x, ma));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0][1], x);
  EXPECT_EQ(blocks[0][3], x);
  vorn::FreeMA(ma);
}

// The block writer as it prints column by column: labels through
// snprintf("|%ld"), lines through fputs. The writer's pair runs and its
// hand-written labels must give these bytes.
class ReferenceText {
 public:
  explicit ReferenceText(FILE* out) : out_(out) {}
  void column(char qc, long qp, char mark, char sc, long sp) {
    cell(lines_[0], count_, qc, qp);
    cell(lines_[4], count_, sc, sp);
    lines_[1][count_] = qc;
    lines_[2][count_] = mark;
    lines_[3][count_] = sc;
    if (++count_ == 80) flush();
  }
  void flush() {
    if (count_ == 0) return;
    end_line(lines_[0], count_);
    end_line(lines_[4], count_);
    for (int k = 1; k <= 3; ++k) lines_[k][count_] = 0;
    for (auto& line : lines_) {
      std::fputs(line, out_);
      std::fputc('\n', out_);
    }
    std::fputc('\n', out_);
    std::memset(lines_, 0, sizeof lines_);
    count_ = 0;
  }

 private:
  static void cell(char* line, int c, char letter, long pos) {
    if (letter != '-' && pos % 10 == 0 && vorn::number_of_digits(pos) + c <= 79) {
      char label[24];
      const int n = std::snprintf(label, sizeof label, "|%ld", pos);
      std::memcpy(line + c, label, static_cast<size_t>(n));
    } else if (line[c] == 0) {
      line[c] = ' ';
    }
  }
  static void end_line(char* line, int length) {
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
  FILE* out_;
  char lines_[5][81] = {};
  int count_ = 0;
};

char reference_mark(uint8_t a, uint8_t b) {
  const int32_t x = vorn::same_base(a);
  const int32_t y = vorn::same_base(b);
  return x == y ? '|' : (x ^ y) == 2 ? ':' : '.';
}

// Random mixes of single columns (gaps included, any position, negative
// ones too) and pair runs (forward and reverse, starting anywhere in a
// block, positions from 1 to past 10^9 whose labels overlap and run past a
// block) against the column-by-column reference.
TEST(AlignmentText, PairRunsAndLabelsGiveTheColumnByColumnBytes) {
  std::mt19937 rng(4021);
  const std::vector<long> starts = {1, 7, 9, 10, 11, 95, 99, 100, 101, 995, 9999, 99995, 999999991, 2147483600};
  for (int trial = 0; trial < 300; ++trial) {
    OutputCapture fast_out;
    OutputCapture reference_out;
    {
      vorn::AlignedText fast(fast_out.file());
      ReferenceText reference(reference_out.file());
      const int pieces = 1 + static_cast<int>(rng() % 8);
      for (int piece = 0; piece < pieces; ++piece) {
        if (rng() % 3 == 0) {
          const char letters[] = "ACGT-";
          const char qc = letters[rng() % 5];
          const char sc = qc == '-' ? 'A' : letters[rng() % 5];
          const long qp = static_cast<long>(rng() % 60) - 10;
          const long sp = starts[rng() % starts.size()] + static_cast<long>(rng() % 12);
          fast.column(qc, qp, ' ', sc, sp);
          reference.column(qc, qp, ' ', sc, sp);
          continue;
        }
        const int32_t length = static_cast<int32_t>(rng() % 230);
        std::vector<uint8_t> q(static_cast<size_t>(length));
        std::vector<uint8_t> t(static_cast<size_t>(length));
        for (auto& c : q) c = static_cast<uint8_t>(rng() % 32);
        for (auto& c : t) c = static_cast<uint8_t>(rng() % 32);
        const int step = rng() % 2 == 0 ? 1 : -1;
        long qp = starts[rng() % starts.size()] + static_cast<long>(rng() % 12);
        if (step < 0) qp += length;  // a reverse run stays above position 0
        const long sp = starts[rng() % starts.size()] + static_cast<long>(rng() % 12);
        fast.pairs(q.data(), t.data(), length, qp, step, sp);
        for (int32_t k = 0; k < length; ++k) {
          reference.column(vorn::kLetterTable[q[k]], qp + static_cast<long>(step) * k, reference_mark(q[k], t[k]),
                           vorn::kLetterTable[t[k]], sp + k);
        }
      }
      fast.flush();
      reference.flush();
    }
    ASSERT_EQ(fast_out.text(), reference_out.text()) << "trial " << trial;
  }
}

// A copy of `s` with a substitution every few letters and, now and then,
// an insertion or a deletion of 1-3 letters.
std::string mutated(std::mt19937& rng, const std::string& s) {
  std::string t;
  for (size_t k = 0; k < s.size(); ++k) {
    const unsigned roll = rng() % 40;
    if (roll == 0) continue;                                   // deletion
    if (roll == 1) t += random_dna(1 + static_cast<int>(rng() % 3), rng());  // insertion
    t += roll < 6 ? "ACGT"[rng() % 4] : s[k];
  }
  return t;
}

// The columns filtering keeps (MA::border_path) against the fresh walks of
// the regions by the aligned text and by the columns of the -f forms
// (CIGAR, cs, the rows of MAF and SAM): records with left, middle (one-sided
// ones included) and right regions of up to 90 letters, so that runs pass
// the 31 columns of one kept byte, on both strands; neither the text nor
// the columns may change.
TEST(AlignmentText, KeptColumnsGiveTheTextAndColumnsOfAFreshWalk) {
  std::mt19937 rng(1213);
  const vorn::RunConfig cfg = default_scores(6);
  int kept = 0;
  for (int trial = 0; trial < 120; ++trial) {
    std::string q, t;
    std::vector<border_test::TupleDesc> tuples;
    const std::string left = random_dna(1 + static_cast<int>(rng() % 40), rng());
    q += left;
    t += mutated(rng, left);
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < count; ++k) {
      if (k > 0) {
        const std::string middle = random_dna(static_cast<int>(rng() % 90), rng());
        q += middle;
        // Now and then a region on the query only (a one-sided middle).
        t += rng() % 6 == 0 ? std::string() : mutated(rng, middle);
      }
      const std::string run = random_dna(12 + static_cast<int>(rng() % 20), rng());
      tuples.push_back({static_cast<int32_t>(q.size()), static_cast<int32_t>(t.size()), static_cast<int32_t>(run.size())});
      q += run;
      t += run;
    }
    const std::string right = random_dna(1 + static_cast<int>(rng() % 40), rng());
    q += right;
    t += mutated(rng, right);
    vorn::MA* ma = make_MA(0, 0, static_cast<int32_t>(q.size()), static_cast<int32_t>(t.size()), tuples);
    ma->reverse = trial % 2;
    const long query_size = static_cast<long>(q.size()) + 7;
    const std::string fresh = show(cfg, q, t, ma, query_size);
    const auto qa = encode(q);
    const auto ta = encode(t);
    vorn::AlignmentColumns fresh_columns;
    vorn::collect_columns(vorn::border_costs(cfg), qa.data(), ta.data(), ma, fresh_columns);

    auto f = vorn::InitFeature();
    vorn::alignment_stats_MA(vorn::border_costs(cfg), qa.data(), ta.data(), ma, *f, true);
    ASSERT_NE(ma->border_path, nullptr) << "trial " << trial;
    kept += !ma->border_path->bytes.empty();
    EXPECT_EQ(show(cfg, q, t, ma, query_size), fresh) << "trial " << trial;
    vorn::AlignmentColumns columns;
    vorn::collect_columns(vorn::border_costs(cfg), qa.data(), ta.data(), ma, columns);
    EXPECT_EQ(columns.ops, fresh_columns.ops) << "trial " << trial;
    EXPECT_EQ(columns.query_row, fresh_columns.query_row) << "trial " << trial;
    EXPECT_EQ(columns.subject_row, fresh_columns.subject_row) << "trial " << trial;
    EXPECT_EQ(columns.matches, fresh_columns.matches) << "trial " << trial;
    EXPECT_EQ(columns.mismatches, fresh_columns.mismatches) << "trial " << trial;
    EXPECT_EQ(columns.insertions, fresh_columns.insertions) << "trial " << trial;
    EXPECT_EQ(columns.deletions, fresh_columns.deletions) << "trial " << trial;
    EXPECT_EQ(columns.gap_opens, fresh_columns.gap_opens) << "trial " << trial;
    vorn::FreeMA(ma);
  }
  EXPECT_GT(kept, 100);
}

// A region whose walk handed fewer columns than its letters (a traceback
// that stopped at a warning) makes the kept path incomplete: it is dropped.
TEST(AlignmentText, AnIncompleteRegionIsNotKept) {
  struct Case {
    const char* what;
    std::vector<int32_t> codes;
    int32_t len1;
    int32_t len2;
    bool complete;
  };
  const std::vector<Case> cases = {
      {"every letter in a column", {1, 3, 5, 1, 4, 2}, 5, 4, true},
      {"a first-sequence letter left out", {1, 3, 1, 4, 2}, 5, 4, false},
      {"a second-sequence letter left out", {1, 3, 5, 1, 2}, 5, 4, false},
      {"an empty region", {}, 0, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    vorn::BorderPathWriter writer(bytes);
    writer.begin();
    for (int32_t code : c.codes) writer.column(code);
    writer.end(vorn::BorderRegion{nullptr, 0, c.len1, nullptr, 0, c.len2});
    EXPECT_EQ(writer.complete(), c.complete) << c.what;
  }
}

TEST(AlignmentText, FlushWithoutColumnsPrintsNothing) {
  OutputCapture out;
  vorn::AlignedText text(out.file());
  text.flush();
  EXPECT_EQ(out.text(), "");
}

// The count is the printed width: zero takes one character and a minus sign counts as one, so -10
// gives 3.
TEST(AlignmentText, NumberOfDigits) {
  const std::vector<std::pair<long, int>> cases = {
      {0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {-1, 2}, {-10, 3}, {1000000000, 10}, {2147483647, 10},
  };
  for (auto [value, digits] : cases) EXPECT_EQ(vorn::number_of_digits(value), digits) << value;
}

}  // namespace
