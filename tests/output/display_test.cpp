// The six result forms on hand-made records: coordinate conversions of
// forward and reverse records, counts derived from the record statistics,
// E-values and bit scores, track lines, the -O limit, the headers, and the
// helpers count_lowercase, count_N and triplet_mutation_probability.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/run_state.h"
#include "core/ma.h"
#include "output/display.h"
#include "output/formats.h"
#include "core/tuple.h"
#include "sequence/letters.h"
#include "test_support.h"

namespace vorn {
namespace {

using vorn_test::split_lines;

// Cuts a line at each tab and keeps empty fields, so a field's index always matches its column:
// "a\t\tb" gives "a", "" and "b". A line without tabs gives one field, even when it is empty, and
// a trailing tab gives a last empty field.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> f;
  size_t pos = 0;
  while (true) {
    const size_t tab = line.find('\t', pos);
    f.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
    if (tab == std::string::npos) break;
    pos = tab + 1;
  }
  return f;
}

// Builds expected text with the same printf conversions the tests look for in the output. The
// arguments go through C varargs, so their types must fit the conversions in `fmt`; text past 255
// characters is cut by snprintf.
template <class... A>
std::string format(const char* fmt, A... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// Input of `make`, in the order the tests write it: query and subject chunk (zero-based), strand,
// query span, subject span. Spans are zero-based and half-open. For a reverse record the query
// span counts along the reverse strand. Leaving out the last value gives score 100, on which the
// expected bit scores rest.
struct Rec {
  int32_t c1, c2;
  uint8_t reverse;
  int32_t qs, qe, ss, se;
  int32_t score = 100;
};

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // First file: q1 (1000 letters), q2 (500); second file: s1 (600), s2 (400).
    query_letters_ = letters(1500, 11);
    target_letters_ = letters(1000, 5);
    fill(data_.query, query_letters_, {"q1", "q2"}, {1000, 500});
    fill(data_.target, target_letters_, {"s1", "s2"}, {600, 400});
    rebuild_reverse();
    cfg_.tab.score.lambda = 0.2;
    cfg_.tab.score.K = 0.1;
  }
  void TearDown() override {
    for (MA* m : owned_) FreeMA(m);
  }

  // Repeatable pseudo-random codes 0 to 3: the same seed gives the same sequence on each run. The
  // unsigned arithmetic wraps by definition, and the code is taken from bits 16 and 17 because the
  // low bits of such a generator repeat after short periods.
  static std::vector<uint8_t> letters(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      v[i] = static_cast<uint8_t>((seed >> 16) & 3u);
    }
    return v;
  }

  static void fill(Data& d, std::vector<uint8_t>& buf, std::vector<std::string> names, std::vector<int32_t> sizes) {
    d = Data{};
    d.data = buf.data();
    d.size = static_cast<int32_t>(buf.size());
    d.nbchunks = static_cast<int32_t>(names.size());
    d.chunkword = names;  // the -f forms name a sequence by its first word
    d.chunkname = std::move(names);
    d.chunksize = sizes;
    int32_t start = 0;
    for (int32_t s : sizes) {
      d.chunkstart.push_back(start);
      start += s;
    }
  }

  // Reverse complement of every query chunk, in the chunk's own range.
  void rebuild_reverse() {
    data_.rev.assign(query_letters_.size(), 0);
    for (int32_t c = 0; c < data_.query.nbchunks; ++c) {
      const int32_t start = data_.query.chunkstart[c];
      const int32_t n = data_.query.chunksize[c];
      for (int32_t i = 0; i < n; ++i) data_.rev[start + i] = kComplement[query_letters_[start + n - 1 - i]];
    }
  }

  // A record with one tuple from its query and subject start (as long as
  // the shorter side); statistics are left to the test.
  MA* make(const Rec& r) {
    MA* m = NewMA();
    m->query_chunk = r.c1;
    m->subject_chunk = r.c2;
    m->reverse = r.reverse;
    m->query_start = r.qs;
    m->query_end = r.qe;
    m->subject_start = r.ss;
    m->subject_end = r.se;
    m->score = r.score;
    const int32_t size = std::min(r.qe - r.qs, r.se - r.ss);
    // The tuple is stored by its subject end and its diagonal, subject minus query. Query [100,
    // 200) against subject [300, 398) gives size 98, end 398 and diagonal 200, so its query start
    // comes back as 398 - 98 - 200 = 100.
    m->tuples = CreateTuple(r.ss + size, r.ss - r.qs, size);
    // The fixture keeps ownership; tests must not free what `make` returns.
    owned_.push_back(m);
    return m;
  }

  // Chains the records in the order given, overwriting their old `next`, and returns the head, or
  // null for an empty vector. Ownership stays with the fixture.
  static MA* link(const std::vector<MA*>& v) {
    for (size_t i = 0; i < v.size(); ++i) v[i]->next = i + 1 < v.size() ? v[i + 1] : nullptr;
    return v.empty() ? nullptr : v.front();
  }

  // The list printed in -d `mode` with the fixture's configuration.
  std::string display(int mode, const MA* head) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* mem = open_memstream(&buf, &len);
    cfg_.opt.display_mode = mode;
    display_MA_list(cfg_, data_, head, mem, nullptr);
    std::fclose(mem);
    std::string out(buf, len);
    std::free(buf);
    return out;
  }

  // The first line of the first record in `mode`, after header and track.
  std::string first_record_line(int mode, const MA* head) {
    const auto lines = split_lines(display(mode, head));
    const size_t skip = mode == 2 || mode == 3 || mode == 5 ? 1 : mode == 4 ? 2 : 0;
    return lines.size() > skip ? lines[skip] : std::string();
  }

  RunConfig cfg_;
  RunData data_;
  // `gv_query_data.data` points into this vector: letters may be changed in place, but resizing
  // could leave that pointer stale.
  std::vector<uint8_t> query_letters_;
  std::vector<uint8_t> target_letters_;
  std::vector<MA*> owned_;
};

TEST_F(DisplayTest, PositionsOfForwardAndReverseRecordsInEveryForm) {
  // Query [100, 200) of a 1000-letter chunk, subject [300, 400). On the
  // reverse strand the query interval covers forward [800, 900).
  struct Case {
    uint8_t reverse;
    int mode;
    std::vector<std::pair<size_t, std::string>> fields;  // tab-separated fields
    std::string prefix;                                    // modes 0 and 1
  };
  // Modes 0 to 3 print one-based inclusive positions, so [100, 200) becomes 101 to 200; modes 4
  // and 5 print zero-based half-open ones. A reverse span is mirrored in its chunk: 1000 - 200 =
  // 800 and 1000 - 100 = 900, shown as 900-801, 801 to 900 or 800 to 900 depending on the form.
  const Case cases[] = {
      {0, 0, {}, "*(101-200)(301-400) Ev: "},
      {1, 0, {}, "*(900-801)(301-400) Ev: "},
      {0, 1, {}, "*(101-200)(301-400) Ev: "},
      {1, 1, {}, "*(900-801)(301-400) Ev: "},
      {0, 2, {{6, "101"}, {7, "200"}, {8, "301"}, {9, "400"}}, ""},
      // Mode 2 prints reverse subject positions end first.
      {1, 2, {{6, "801"}, {7, "900"}, {8, "400"}, {9, "301"}}, ""},
      {0, 3, {{0, "101"}, {1, "200"}, {2, "301"}, {3, "400"}, {4, "100"}, {5, "100"}, {6, "f"}}, ""},
      {1, 3, {{0, "801"}, {1, "900"}, {2, "301"}, {3, "400"}, {4, "100"}, {5, "100"}, {6, "r"}}, ""},
      {0, 4, {{0, "q1"}, {1, "100"}, {2, "200"}, {3, "+"}, {4, "300"}, {5, "400"}}, ""},
      {1, 4, {{0, "q1"}, {1, "800"}, {2, "900"}, {3, "-"}, {4, "300"}, {5, "400"}}, ""},
      {0, 5, {{8, "+"}, {9, "q1"}, {10, "1000"}, {11, "100"}, {12, "200"}, {13, "s1"}, {14, "600"}, {15, "300"},
              {16, "400"}}, ""},
      {1, 5, {{8, "-"}, {9, "q1"}, {10, "1000"}, {11, "800"}, {12, "900"}, {13, "s1"}, {14, "600"}, {15, "300"},
              {16, "400"}}, ""},
  };
  for (const Case& c : cases) {
    MA* m = make({0, 0, c.reverse, 100, 200, 300, 400});
    const std::string line = first_record_line(c.mode, m);
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.reverse ? " reverse" : " forward") + ": " + line);
    if (!c.prefix.empty()) {
      EXPECT_EQ(line.substr(0, c.prefix.size()), c.prefix);
      // The two numbers are span lengths, not the score, although all of them are 100 here; the
      // 50-letter record of the E-value test prints 50/50 with the same score. The E-value between
      // prefix and suffix is left to that test.
      const std::string suffix = std::string(" s: 100/100 ") + (c.reverse ? 'r' : 'f');
      ASSERT_GE(line.size(), suffix.size());
      EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix);
    }
    const auto f = split_tabs(line);
    for (const auto& [index, value] : c.fields) {
      ASSERT_LT(index, f.size());
      EXPECT_EQ(f[index], value) << "field " << index;
    }
  }
}

TEST_F(DisplayTest, CountsOfPerfectAndGappedRecords) {
  // Perfect: 100 pair columns, all matches.
  MA* perfect = make({0, 0, 0, 100, 200, 300, 400});
  auto blast = split_tabs(first_record_line(2, perfect));
  ASSERT_EQ(blast.size(), 12u);
  EXPECT_EQ(blast[2], "100.00");
  EXPECT_EQ(blast[3], "100");  // alignment length Lq
  EXPECT_EQ(blast[4], "0");
  EXPECT_EQ(blast[5], "0");
  auto psl = split_tabs(first_record_line(5, perfect));
  ASSERT_GE(psl.size(), 17u);
  EXPECT_EQ(psl[0], "100");
  EXPECT_EQ(psl[1], "0");
  // Percent identity is the last field of mode 4.
  EXPECT_EQ(split_tabs(first_record_line(4, perfect)).back(), "100.00");

  // Gapped: 100 query letters and 98 subject letters; 3 query letters and
  // 1 subject letter face gaps, so there are 97 pair columns, 5 of them
  // mismatches, and 101 columns in all.
  MA* gapped = make({0, 0, 0, 100, 200, 300, 398});
  // The statistics must agree with each other: ts + tv = 5 mismatches, gaps1 + gaps2 = 4 gap
  // columns. The single tuple from `make` covers 98 letters, not the 97 pairs, so the expected
  // counts have to come from these fields.
  gapped->ts = 3;
  gapped->tv = 2;
  gapped->gaps1 = 3;
  gapped->gaps2 = 1;
  gapped->gap_columns = 4;
  gapped->gap_opens1 = 2;
  gapped->gap_opens2 = 1;
  // The subject side gives the same number, 98 - 1 = 97. With 5 mismatches there are 92 matches in
  // 101 columns, an identity of 91.09 percent: gap columns count in the divisor.
  const int pairs = 100 - 3;
  const int columns = pairs + 4;
  const int matches = pairs - 5;
  blast = split_tabs(first_record_line(2, gapped));
  ASSERT_EQ(blast.size(), 12u);
  EXPECT_EQ(blast[2], format("%3.2f", 100.0 * matches / columns));
  EXPECT_EQ(blast[3], std::to_string(columns));
  EXPECT_EQ(blast[4], "5");
  // Gap openings of both sides together, 2 + 1.
  EXPECT_EQ(blast[5], "3");
  psl = split_tabs(first_record_line(5, gapped));
  ASSERT_GE(psl.size(), 17u);
  const std::vector<std::string> counts(psl.begin(), psl.begin() + 8);
  // PSL order: matches, mismatches, repeat matches, N count, then number and letters of the query
  // inserts (2 and 3) and of the target inserts (1 and 1).
  EXPECT_EQ(counts, (std::vector<std::string>{std::to_string(matches), "5", "0", "0", "2", "3", "1", "1"}));
  EXPECT_EQ(split_tabs(first_record_line(4, gapped)).back(), format("%3.2f", 100.0 * matches / columns));
}

TEST_F(DisplayTest, EvalueAndBitScoreUseTheSearchSpaceOfTheRun) {
  // Record of the second query chunk (500 letters); second file of 1000.
  MA* m = make({1, 0, 0, 10, 60, 20, 70, 100});
  const double bits = (0.2 * 100 - std::log(0.1)) / std::log(2.0);
  for (const int32_t selected : {0, 2}) {
    cfg_.opt.selected_chunk = selected;
    const double query_space = selected == 0 ? 1500.0 : 500.0;
    const double e = 0.1 * query_space * 1000.0 * std::exp(-0.2 * 100);
    SCOPED_TRACE("-S " + std::to_string(selected));
    const auto light = split_tabs(first_record_line(3, m));
    ASSERT_EQ(light.size(), 9u);
    EXPECT_EQ(light[7], format("%2g", bits));
    EXPECT_EQ(light[8], format("%3g", e));
    const auto blast = split_tabs(first_record_line(2, m));
    ASSERT_EQ(blast.size(), 12u);
    EXPECT_EQ(blast[10], format("%.2g", e));
    EXPECT_EQ(blast[11], format("%.3g", bits));
    const auto bed = split_tabs(first_record_line(4, m));
    ASSERT_EQ(bed.size(), 9u);
    EXPECT_EQ(bed[6], format("%.3g", bits));
    EXPECT_EQ(bed[7], format("%.2g", e));
    EXPECT_NE(first_record_line(0, m).find(" Ev: " + format("%g", e) + " s: 50/50 f"), std::string::npos);
    // The PSL qSize is the chunk size whatever -S says.
    EXPECT_EQ(split_tabs(first_record_line(5, m))[10], "500");
  }
}

TEST_F(DisplayTest, StatisticsLinesOfTheDefaultForm) {
  MA* m = make({1, 0, 0, 10, 60, 20, 70, 100});
  // Three mismatches, one in each triplet count, in line with ts + tv = 3 below.
  m->mutations1[0] = 1;
  m->mutations1[1] = 1;
  m->mutations1[2] = 1;
  m->ts = 2;
  m->tv = 1;
  // 1.5 and 3.25 are exact in binary, so they print without rounding digits.
  m->entropy = 1.5f;
  MA* clean = make({1, 1, 0, 10, 60, 20, 70, 100});
  clean->entropy = 3.25f;
  const auto lines = split_lines(display(1, link({m, clean})));
  ASSERT_GE(lines.size(), 5u);
  // Narrowed to float first, so that rounding to two decimals starts from a single-precision
  // value.
  const float bits = static_cast<float>((0.2 * 100 - std::log(0.1)) / std::log(2.0));
  EXPECT_EQ(lines[1], "* \"q2\" (500 bp) / \"s1\" (600 bp)");
  EXPECT_EQ(lines[2], "* score = 100 : bitscore = " + format("%.2f", static_cast<double>(bits)));
  // 3! / (1! 1! 1!) / 3^3 = 6/27.
  EXPECT_EQ(lines[3], "* mutations per triplet 1, 1, 1 (" + format("%.2e", 6.0 / 27.0) +
                          ") | ts : 2 tv : 1 | entropy : 1.5");
  // An empty line closes the statistics. What follows has no fixed length here, so the second
  // record is searched for by its "*(" line.
  EXPECT_EQ(lines[4], "");
  // The second record: its own names, and the probability 1 of no mismatch.
  size_t second = 5;
  while (second < lines.size() && lines[second].rfind("*(", 0) != 0) ++second;
  ASSERT_LT(second + 3, lines.size());
  EXPECT_EQ(lines[second + 1], "* \"q2\" (500 bp) / \"s2\" (400 bp)");
  EXPECT_EQ(lines[second + 3], "* mutations per triplet 0, 0, 0 (1.00e+00) | ts : 0 tv : 0 | entropy : 3.25");
}

// The second record changes strand and subject but not the query chunk, so it must not start a
// track. Going back to q1 at the end prints its track a second time.
TEST_F(DisplayTest, TrackLinesWheneverTheQueryChunkChanges) {
  // Query chunks 0, 0, 1, 0: a track before the first, third and fourth.
  MA* head = link({make({0, 0, 0, 0, 20, 0, 20}), make({0, 1, 1, 30, 50, 0, 20}), make({1, 0, 0, 0, 20, 0, 20}),
                   make({0, 0, 0, 60, 80, 0, 20})});
  for (const int mode : {4, 5}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    auto lines = split_lines(display(mode, head));
    if (mode == 4) {
      ASSERT_FALSE(lines.empty());
      lines.erase(lines.begin());  // header
    }
    std::vector<std::string> tracks_and_names;
    for (const auto& l : lines) {
      // `rfind(x, 0) == 0` tests whether the line starts with x. Track lines are kept whole and
      // records reduced to their query name, field 0 in mode 4 and field 9 in mode 5, so one
      // comparison covers both order and placement.
      tracks_and_names.push_back(l.rfind("track", 0) == 0 ? l : split_tabs(l)[mode == 4 ? 0 : 9]);
    }
    const std::string t1 = "track name=\"q1\" description=\"empty\"";
    const std::string t2 = "track name=\"q2\" description=\"empty\"";
    EXPECT_EQ(tracks_and_names, (std::vector<std::string>{t1, "q1", "q1", t2, "q2", t1, "q1"}));
  }
}

// The BLAST comment blocks (-f blast7): one block per query chunk shown, in
// file order, each with its records in list order, blocks without records
// before, between and after the others, and the closing line; the same
// bytes when the records are printed on several threads. Record lines are
// reduced to their query and subject names, the program line to its start.
TEST_F(DisplayTest, BlastCommentBlocksCoverEveryQueryInFileOrder) {
  cfg_.opt.output_format = kFormatBlast7;
  cfg_.opt.nb_files = 2;
  cfg_.opt.file_name[0] = "a.fa";
  cfg_.opt.file_name[1] = "b.fa";
  const std::string fields =
      "# Fields: query id, subject id, % identity, alignment length, mismatches, gap opens, q. start, q. end, "
      "s. start, s. end, evalue, bit score";
  const auto block = [&](const std::string& query, int hits) {
    std::vector<std::string> b = {"# BLASTN", "# Query: " + query, "# Database: b.fa"};
    if (hits > 0) b.push_back(fields);
    b.push_back("# " + std::to_string(hits) + " hits found");
    return b;
  };
  const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  MA* q2s1 = make({1, 0, 0, 10, 60, 20, 70});
  MA* q1s2 = make({0, 1, 0, 10, 60, 20, 70});
  MA* q2s2 = make({1, 1, 1, 10, 60, 20, 70});
  struct Case {
    const char* what;
    std::vector<MA*> list;
    int32_t selected;  // -S
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no records: every query has its empty block", {}, 0,
       join({block("q1", 0), block("q2", 0), {"# BLAST processed 2 queries"}})},
      {"records of the second query only: the first block is empty", {q2s1, q2s2}, 0,
       join({block("q1", 0), block("q2", 2), {"q2\ts1", "q2\ts2", "# BLAST processed 2 queries"}})},
      {"records of the first query only: the last block is empty", {q1s2}, 0,
       join({block("q1", 1), {"q1\ts2"}, block("q2", 0), {"# BLAST processed 2 queries"}})},
      {"queries interleaved in the list: grouped by query, list order kept", {q2s2, q1s2, q2s1}, 0,
       join({block("q1", 1), {"q1\ts2"}, block("q2", 2), {"q2\ts2", "q2\ts1", "# BLAST processed 2 queries"}})},
      {"-S 2 shows the selected query alone", {q2s1}, 2,
       join({block("q2", 1), {"q2\ts1", "# BLAST processed 1 queries"}})},
  };
  for (const Case& c : cases) {
    cfg_.opt.selected_chunk = c.selected;
    std::string one_thread;
    for (const int32_t threads : {1, 3}) {
      SCOPED_TRACE(std::string(c.what) + ", -j " + std::to_string(threads));
      cfg_.opt.threads = threads;
      const std::string out = display(0, link(c.list));
      if (threads == 1) {
        one_thread = out;
      } else {
        EXPECT_EQ(out, one_thread);
      }
      std::vector<std::string> shape;
      for (const std::string& line : split_lines(out)) {
        if (line.rfind("# BLASTN vorn-", 0) == 0) {
          shape.push_back("# BLASTN");
        } else if (line.rfind("#", 0) == 0) {
          shape.push_back(line);
        } else {
          const auto f = split_tabs(line);
          ASSERT_EQ(f.size(), 12u) << line;
          shape.push_back(f[0] + "\t" + f[1]);
        }
      }
      EXPECT_EQ(shape, c.expected);
    }
  }
}

TEST_F(DisplayTest, HeadersAndTheOutputLimit) {
  const std::string headers[] = {
      "",
      "",
      "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap openings, q. start, q. end, "
      "s. start, s. end, e-value, bit score\n",
      "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit score\te-value\n",
      "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit score\te-value\t%identity\n",
      "",
  };
  MA* head = link({make({0, 0, 0, 0, 20, 0, 20}), make({0, 0, 0, 30, 50, 0, 20}), make({0, 0, 0, 60, 80, 0, 20})});
  for (int mode = 0; mode <= 5; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    // An empty list prints the header alone.
    EXPECT_EQ(display(mode, nullptr), headers[mode]);
    for (const int32_t limit : {1, 2, 1000000}) {
      cfg_.opt.max_alignments = limit;
      const std::string out = display(mode, head);
      ASSERT_EQ(out.substr(0, headers[mode].size()), headers[mode]);
      int records = 0;
      for (const auto& l : split_lines(out.substr(headers[mode].size()))) {
        if (mode <= 1) {
          records += l.rfind("*(", 0) == 0;
        } else {
          records += l.rfind("track", 0) != 0;
        }
      }
      EXPECT_EQ(records, std::min(limit, 3)) << "limit " << limit;
    }
    cfg_.opt.max_alignments = 1000000;
  }
}

TEST_F(DisplayTest, PslCountsLowercaseAndNLettersOfTheQuerySpan) {
  // Forward chunk q1: positions 100..109 lower case, 150 'N', 160 'n'.
  for (int i = 100; i < 110; ++i) query_letters_[i] = static_cast<uint8_t>(query_letters_[i] + kLowercase);
  query_letters_[150] = kN;
  query_letters_[160] = kN + kLowercase;
  // A span starting one letter early would count 3 N instead of 2. On the reverse strand this
  // letter lies at 999 - 99 = 900, just past the end of [800, 900).
  query_letters_[99] = kN;  // just outside the span
  rebuild_reverse();
  // Forward [100, 200) and the reverse record over the same letters.
  for (const Rec& r : {Rec{0, 0, 0, 100, 200, 300, 400}, Rec{0, 0, 1, 800, 900, 300, 400}}) {
    const auto psl = split_tabs(first_record_line(5, make(r)));
    ASSERT_GE(psl.size(), 4u);
    EXPECT_EQ(psl[2], "11") << "repMatches, reverse " << int(r.reverse);
    EXPECT_EQ(psl[3], "2") << "nCount, reverse " << int(r.reverse);
  }
}

// Case and letter are counted independently, so 'n' appears in both totals. Starts other than 0
// check that `count` is a length and not an end position.
TEST(DisplayHelpers, CountLowercaseAndN) {
  const auto codes = vorn_test::encode("ACgtNnaNNc");
  struct Case {
    int32_t start, count, lower, n;
  } cases[] = {
      {0, 10, 5, 4},   // g t n a c lower case; N n N N
      {2, 3, 2, 1},    // g t N
      {4, 2, 1, 2},    // N n
      {0, 0, 0, 0},    // nothing to count
      {3, -4, 0, 0},   // a negative count counts nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count_lowercase(codes.data(), c.start, c.count), c.lower) << c.start << "+" << c.count;
    EXPECT_EQ(count_N(codes.data(), c.start, c.count), c.n) << c.start << "+" << c.count;
  }
}

// Starting at 2 makes 0! and 1! equal to 1. The largest argument used is 12 + 9 + 17 = 38, far
// inside the range of long double.
long double factorial(int n) {
  long double f = 1;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// The expected value is g! / (a! b! c!) / 3^g: for 2, 1, 0 that is 3 / 27 = 1/9. Comparing the
// quotient with 1 makes the tolerance relative, which suits values as far apart as 1 and the tiny
// ones at larger g.
TEST(DisplayHelpers, TripletMutationProbabilityIsTheMultinomial) {
  const int cases[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 1}, {2, 1, 0}, {3, 0, 0}, {5, 3, 2}, {12, 9, 17}};
  for (const auto& c : cases) {
    const int g = c[0] + c[1] + c[2];
    const long double expected =
        factorial(g) / (factorial(c[0]) * factorial(c[1]) * factorial(c[2])) / std::pow(3.0L, g);
    EXPECT_NEAR(static_cast<double>(triplet_mutation_probability(c[0], c[1], c[2]) / expected), 1.0, 1e-12)
        << c[0] << "," << c[1] << "," << c[2];
  }
  EXPECT_EQ(triplet_mutation_probability(0, 0, 0), 1.0L);
}

TEST(DisplayHelpers, TripletMutationProbabilityOfManyMismatchesStaysAProbability) {
  // g! / 3^g overflows extended precision for g in the thousands; the
  // probability itself must still be finite and at most 1.
  const int cases[][3] = {{1000, 1000, 1000}, {1500, 1400, 1300}, {3000, 0, 0}};
  for (const auto& c : cases) {
    const int g = c[0] + c[1] + c[2];
    // Sums logarithms instead of multiplying: ln g! - g ln 3 - ln a! - ln b! - ln c!. The terms
    // stay small where the factorials themselves would overflow.
    long double log_expected = -g * std::log(3.0L);
    for (int i = 2; i <= g; ++i) log_expected += std::log(static_cast<long double>(i));
    for (const int k : c) {
      for (int i = 2; i <= k; ++i) log_expected -= std::log(static_cast<long double>(i));
    }
    const long double p = triplet_mutation_probability(c[0], c[1], c[2]);
    ASSERT_TRUE(std::isfinite(p));
    EXPECT_LE(p, 1.0L);
    // The comparison stays in logarithms: for 3000, 0, 0 the probability is 3^-3000, about
    // 1e-1431, which would become 0 as a double. Only the small difference is narrowed.
    EXPECT_NEAR(static_cast<double>(std::log(p) - log_expected), 0.0, 1e-6) << c[0] << "," << c[1] << "," << c[2];
  }
}

}  // namespace
}  // namespace vorn
