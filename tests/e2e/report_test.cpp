// The run report of real runs over small multi-FASTA fixtures: file lines
// (one file, two files, a selected chunk), the costs and the 4x4 matrix as
// actually used after the composition correction, and the footer's blocks
// per strand mode, hit criterion and chunk selection. Sizes, GC and the
// corrected matrix are computed here from the fixtures' letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using vorn_test::run_vorn;
using vorn_test::split_lines;
using vorn_test::write_temp_file;

using vorn_test::fmt;

// Deterministic pseudo-random letters drawn from `alphabet` (repeat a
// letter to make it more frequent).
std::string random_letters(uint32_t seed, size_t n, const std::string& alphabet) {
  // Unsigned 32-bit arithmetic wraps by definition, so a seed yields the same letters on each
  // platform and the expected sizes stay fixed. `alphabet` must not be empty, since its size is
  // the divisor below.
  std::string s;
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    // The low bits of a generator modulo 2^32 repeat after short periods, so the upper half picks
    // the letter. With "AACGTTTGCA", A and T each hold three of ten places and C and G two, which
    // gives about 40% GC.
    s += alphabet[(x >> 16) % alphabet.size()];
  }
  return s;
}

// A FASTA file on disk together with the letters written to it. Expected report values are
// computed from `chunks`, so the two must stay in step.
struct Fixture {
  std::string path;
  std::vector<std::string> chunks;

  // Each letter counts, including lower case and N. The query file has 900 + 658 + 920 = 2478.
  long size() const {
    long n = 0;
    for (const auto& c : chunks) n += static_cast<long>(c.size());
    return n;
  }
  // Frequencies of A, C, G, T over the whole file (U counts as T, case
  // ignored, other letters not counted).
  std::vector<double> freq() const {
    double count[4] = {0, 0, 0, 0};
    for (const auto& c : chunks) {
      for (char ch : c) {
        switch (ch) {
          case 'A': case 'a': count[0] += 1; break;
          case 'C': case 'c': count[1] += 1; break;
          case 'G': case 'g': count[2] += 1; break;
          case 'T': case 't': case 'U': case 'u': count[3] += 1; break;
          default: break;
        }
      }
    }
    // The four results sum to 1. A fixture without a single A, C, G, T or U would divide by zero
    // here and give NaN.
    const double sum = count[0] + count[1] + count[2] + count[3];
    return {count[0] / sum, count[1] / sum, count[2] / sum, count[3] / sum};
  }
  // GC as a percentage of the counted letters only, so N changes the size but not this value.
  double gc() const {
    const auto f = freq();
    return (f[1] + f[2]) * 100.0;
  }
};

// Headers are numbered from 1, matching the numbers that -S takes, while `chunks` is indexed from
// 0.
Fixture make_fixture(const std::string& name, const std::vector<std::string>& chunks) {
  std::string text;
  for (size_t i = 0; i < chunks.size(); ++i) {
    text += ">" + name + "_" + std::to_string(i + 1) + " chunk\n";
    // Sequence lines hold 60 letters, and substr shortens the last one: 658 letters make ten full
    // lines and one of 58. The line breaks go to the file only, so they do not enter size().
    for (size_t p = 0; p < chunks[i].size(); p += 60) text += chunks[i].substr(p, 60) + "\n";
  }
  return {write_temp_file(name + ".fa", text), chunks};
}

// Three chunks; the third repeats a piece of the first so that the search
// has something to find. Lower case and N count in the size, not in GC.
const Fixture& query_file() {
  // Built on first use and then shared by the tests of this process, so the file is written once
  // and the returned reference stays valid.
  static const Fixture f = [] {
    const std::string a = random_letters(7, 900, "AACGTTTGCA");
    const std::string b = random_letters(11, 450, "ACGT") + "nnnnNNNN" + random_letters(12, 200, "acgt");
    // Letters 100 to 599 of the first chunk reappear here from offset 300, giving 300 + 500 + 120
    // = 920 letters.
    const std::string c = random_letters(13, 300, "ACGGCT") + a.substr(100, 500) + random_letters(14, 120, "ACGT");
    return make_fixture("query", {a, b, c});
  }();
  return f;
}

const Fixture& target_file() {
  static const Fixture f = [] {
    // The second query chunk is the one that TwoFilesSelectedChunk picks with -S 2, so the shared
    // piece must come from it.
    const std::string& q = query_file().chunks[1];
    const std::string a = random_letters(21, 700, "GGCCATCG");
    // Letters 20 to 419 lie inside the first 450 of that chunk, before its run of N, so the copy
    // is an unbroken stretch of A, C, G and T.
    const std::string b = random_letters(22, 200, "ACGT") + q.substr(20, 400) + random_letters(23, 300, "ATCG");
    return make_fixture("target", {a, b});
  }();
  return f;
}

// The report from its first rule on.
std::vector<std::string> report_lines(const std::string& err) {
  const std::string rule(79, '-');
  // The leading line break makes the rule match only at the start of a line. Skipping it below
  // puts the rule at index 0, which the fixed line indexes in later tests depend on. Without a
  // rule the result is empty and the callers' size checks fail.
  const size_t at = err.find("\n" + rule + "\n");
  if (at == std::string::npos) return {};
  return split_lines(err.substr(at + 1));
}

// Corrected score of one A C G T cell with the pair probability p.
int32_t corrected(int32_t s, bool match, double p) {
  // The added 0.01 keeps the logarithm finite when a base is absent. For even frequencies p =
  // 1/16, so q = 2.624 / 2.773 = 0.946, close to no change. Rarer pairs give a larger q, which
  // raises match scores and softens mismatches.
  const double q = std::fabs(std::log(p + 0.01)) / std::log(16.0);
  // The cast cuts towards zero, so 0.5 is added to positive scores and subtracted from negative
  // ones to round to the nearest integer. With q = 0.946, a match of 5 becomes 4.73 + 0.5 and
  // yields 5; a mismatch of -4 becomes -4.23 - 0.5 and yields -4.
  return match ? static_cast<int32_t>(s * q + 0.5) : static_cast<int32_t>(s / q - 0.5);
}

// Fields follow the order of the printed costs line. `other` is compared only there, because the
// 4x4 matrix has no cell for it.
struct Costs {
  int32_t match, transversion, transition, other;
};

// The four matrix rows as printed, from the costs and both files' base
// frequencies, after the correction.
std::vector<std::string> matrix_rows(const Costs& c, const std::vector<double>& fq, const std::vector<double>& ft) {
  std::vector<std::string> rows;
  for (int i = 0; i < 4; ++i) {
    long v[4];
    for (int j = 0; j < 4; ++j) {
      // In the order A, C, G, T, indexes of equal parity are the pairs A-G and C-T, the
      // transitions. The diagonal also has equal parity, so it must be tested first.
      const int32_t s = i == j ? c.match : (i % 2 == j % 2 ? c.transition : c.transversion);
      // Rows take the first file's frequencies and columns the second's. With two files of
      // different composition the corrected matrix can therefore be asymmetric.
      v[j] = corrected(s, i == j, fq[i] * ft[j]);
    }
    rows.push_back(fmt("\t%2ld,%2ld,%2ld,%2ld", v[0], v[1], v[2], v[3]));
  }
  return rows;
}

// Expected when no -p is given. The weights agree with two bits per # and one per @: the first
// pattern has eight # and two @, so 16 + 2 = 18.
std::vector<std::string> seed_lines() {
  return {"  seed[0]: pattern = \"###-#@-##@##\", weight = 18 bits, span = 12 bases",
          "  seed[1]: pattern = \"###--#-#--#-###\", weight = 18 bits, span = 15 bases"};
}

// Lines beyond `want` are accepted, since progress output and the footer follow. The size check
// leaves only this function, so a caller carries on after a failure.
void expect_prefix(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  ASSERT_GE(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i;
}

// ---- footer parsing ---------------------------------------------------------

struct CounterLine {
  // The label keeps its padding to 16 characters. The -1 defaults mark a line that was not read.
  std::string label;
  long f = -1, r = -1, total = -1;
};

// A counter line "  # <label> =   f:%9ld   r:%9ld   total:%9ld ", checked
// against that exact layout.
bool parse_counter(const std::string& line, CounterLine& c) {
  // The label fills columns 4 to 19 and " =   " columns 20 to 24, so the counts begin at 25. The
  // length test must come before compare(), which throws if its start lies past the end; a
  // successful compare then guarantees that offset 25 is within the string or at its terminator.
  if (line.rfind("  # ", 0) != 0 || line.size() < 22 || line.compare(20, 5, " =   ") != 0) return false;
  c.label = line.substr(4, 16);
  if (std::sscanf(line.c_str() + 25, "f:%ld   r:%ld   total:%ld", &c.f, &c.r, &c.total) != 3) return false;
  // sscanf tolerates differing runs of blanks, so the line is printed again from the parsed
  // values. Only this comparison checks the column widths and the blank at the end.
  return line == fmt("  # %s =   f:%9ld   r:%9ld   total:%9ld ", c.label.c_str(), c.f, c.r, c.total);
}

struct TimeLine {
  std::string label;
  double f = -1, r = -1, total = -1;
  long pct = -1;
};

bool parse_time(const std::string& line, TimeLine& t) {
  // The nine-character label sits in columns 2 to 10, and the times start at column 23, right
  // after " cpu-time = ".
  if (line.size() < 22 || line.compare(11, 12, " cpu-time = ") != 0) return false;
  t.label = line.substr(2, 9);
  if (std::sscanf(line.c_str() + 23, "  f:%lfs   r:%lfs   total:%lfs [%ld%%]", &t.f, &t.r, &t.total, &t.pct) != 4) {
    return false;
  }
  // Two printed decimals survive the trip through double, so formatting them again must reproduce
  // the line exactly.
  return line == fmt("  %s cpu-time =   f:%8.2fs   r:%8.2fs   total:%8.2fs [%ld%%]", t.label.c_str(), t.f, t.r,
                     t.total, t.pct);
}

struct Block {
  std::vector<CounterLine> counters;
  std::vector<TimeLine> times;
};

// Values still at -1 were not reached by parse_footer, which lets later checks such as `seconds >=
// 0` notice an incomplete footer.
struct Footer {
  double lambda = -1, K = -1;
  long rho = -1, delta = -1;
  std::vector<Block> blocks;
  long seconds = -1;
};

// Parses the footer, checking its skeleton line by line; fails the test on
// any line out of place.
Footer parse_footer(const std::vector<std::string>& lines, bool criterion1) {
  Footer out;
  size_t i = 0;
  while (i < lines.size() && lines[i] != "* Statistical parameters") ++i;
  // The ASSERT macros need a void function, so the failure is recorded with EXPECT and the
  // function returns by hand before indexing past the end.
  EXPECT_LT(i + 5, lines.size()) << "no footer";
  if (i + 5 >= lines.size()) return out;
  EXPECT_EQ(std::sscanf(lines[i + 1].c_str(), "  lambda = %lf", &out.lambda), 1) << lines[i + 1];
  EXPECT_EQ(std::sscanf(lines[i + 2].c_str(), "  K      = %lf", &out.K), 1) << lines[i + 2];
  EXPECT_EQ(std::sscanf(lines[i + 3].c_str(), "  rho    = %ld", &out.rho), 1) << lines[i + 3];
  EXPECT_EQ(std::sscanf(lines[i + 4].c_str(), "  delta  = %ld", &out.delta), 1) << lines[i + 4];
  // Reprinting with %g checks the spacing and number format that sscanf would let pass.
  EXPECT_EQ(lines[i + 1], fmt("  lambda = %g", out.lambda));
  EXPECT_EQ(lines[i + 2], fmt("  K      = %g", out.K));
  i += 5;

  // Labels are padded to the 16 characters that parse_counter cuts out, and "-" stands for a
  // separator line rather than a counter. This makes eight counters per block, or ten with hit
  // criterion 1.
  std::vector<std::string> labels = {"keys removed    ", "-", "single hit      "};
  if (criterion1) {
    labels.push_back("single hit tests");
    labels.push_back("single hit ext.s");
  }
  for (const char* l : {"chains built    ", "align. tested   ", "align. detected ", "-", "grouping tests  ",
                        "align. linked   ", "align. postpros "}) {
    labels.push_back(l);
  }
  const std::vector<std::string> stages = {"pre-proc.", criterion1 ? "ch./hit. " : "chain.   ", "align.   ",
                                           "post-pro."};
  // The same "  ----" line opens a block and also ends its counters. The second one is consumed
  // inside the loop, so it is not mistaken for a new block.
  while (i < lines.size() && lines[i] == "  ----") {
    Block b;
    ++i;
    for (const auto& label : labels) {
      if (i >= lines.size()) break;
      if (label == "-") {
        EXPECT_EQ(lines[i], "  -");
      } else {
        CounterLine c;
        EXPECT_TRUE(parse_counter(lines[i], c)) << lines[i];
        EXPECT_EQ(c.label, label);
        EXPECT_EQ(c.total, c.f + c.r) << lines[i];
        b.counters.push_back(c);
      }
      ++i;
    }
    EXPECT_EQ(i < lines.size() ? lines[i] : "", "  ----");
    // This advances even when the lines have run out, which is why each later access tests `i`
    // against the size first.
    ++i;
    for (const auto& stage : stages) {
      TimeLine t;
      EXPECT_TRUE(i < lines.size() && parse_time(lines[i], t)) << (i < lines.size() ? lines[i] : "");
      EXPECT_EQ(t.label, stage);
      EXPECT_GE(t.pct, 0);
      EXPECT_LE(t.pct, 99);  // the divisor always has one microsecond added
      b.times.push_back(t);
      ++i;
    }
    out.blocks.push_back(b);
  }
  // Exactly one line, the elapsed time, may remain here. A block with a missing or extra line
  // shifts `i` and shows up in this check as well.
  EXPECT_EQ(i + 1, lines.size()) << "unexpected lines after the blocks";
  if (i < lines.size()) {
    EXPECT_EQ(std::sscanf(lines[i].c_str(), "     real-time spent = %lds", &out.seconds), 1) << lines[i];
    EXPECT_EQ(lines[i], fmt("     real-time spent = %lds", out.seconds));
  }
  return out;
}

// ---- parameter report -------------------------------------------------------

TEST(RunReport, OneFileAllChunks) {
  const Fixture& q = query_file();
  const auto r = run_vorn({q.path, "-d", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = report_lines(r.err);
  std::vector<std::string> want = {
      std::string(79, '-'),
      fmt("  DNA file : \"%s\", 3 chunk(s), (overall size : %ld bp, GC: %2.2f%%)", q.path.c_str(), q.size(), q.gc()),
      "* Parameters"};
  for (const auto& l : seed_lines()) want.push_back(l);
  want.push_back(" original substitution costs (match,mismatch,transition,other) = 5,-4,-3,-4");
  // One file is searched against itself, so its frequencies serve for both rows and columns.
  for (const auto& l : matrix_rows({5, -4, -3, -4}, q.freq(), q.freq())) want.push_back(l);
  for (const char* l : {"  gap costs (open,extend) = -16,-4", "  x-drop cost = 25", "  mutation rate = 25%",
                        "  indels rate = 8%", "  tolerance  = 5%"}) {
    want.push_back(l);
  }
  expect_prefix(lines, want);

  // Footer: two blocks (all chunks), the second one never filled.
  const Footer f = parse_footer(lines, false);
  ASSERT_EQ(f.blocks.size(), 2u);
  EXPECT_GT(f.lambda, 0);
  EXPECT_GT(f.K, 0);
  EXPECT_GT(f.rho, 0);
  EXPECT_GE(f.delta, 0);
  for (const auto& c : f.blocks[1].counters) {
    EXPECT_EQ(c.f, 0) << c.label;
    EXPECT_EQ(c.r, 0) << c.label;
  }
  for (const auto& t : f.blocks[1].times) {
    EXPECT_EQ(t.total, 0.0);
    EXPECT_EQ(t.pct, 0);
  }
  EXPECT_GE(f.seconds, 0);
}

TEST(RunReport, TwoFilesSelectedChunk) {
  const Fixture& q = query_file();
  const Fixture& t = target_file();
  const auto r = run_vorn({q.path, t.path, "-S", "2", "-d", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = report_lines(r.err);
  // The size is that of the selected chunk, 450 + 8 + 200 = 658, but the GC value beside it covers
  // the whole file.
  std::vector<std::string> want = {
      std::string(79, '-'),
      fmt("  first DNA file : \"%s\", 3 chunk(s), selected chunk: 2 (size : %ld bp, GC: %2.2f%%)", q.path.c_str(),
          static_cast<long>(q.chunks[1].size()), q.gc()),
      fmt("  second DNA file : \"%s\"  2 chunk(s), (overall size : %ld bp,  GC: %2.2f%%)", t.path.c_str(), t.size(),
          t.gc()),
      "",
      "* Parameters"};
  for (const auto& l : seed_lines()) want.push_back(l);
  want.push_back(" original substitution costs (match,mismatch,transition,other) = 5,-4,-3,-4");
  // Selecting a chunk does not narrow the correction: the whole query file's frequencies are
  // expected here too.
  for (const auto& l : matrix_rows({5, -4, -3, -4}, q.freq(), t.freq())) want.push_back(l);
  expect_prefix(lines, want);

  // One selected chunk: a single block.
  const Footer f = parse_footer(lines, false);
  EXPECT_EQ(f.blocks.size(), 1u);
  // The run found the shared piece: some forward or reverse work was counted.
  long work = 0;
  for (const auto& b : f.blocks) {
    for (const auto& c : b.counters) work += c.total;
  }
  EXPECT_GT(work, 0);
}

TEST(RunReport, GivenLambdaAndKArePrintedAsGiven) {
  const auto r = run_vorn({query_file().path, "-L", "0.25,0.125", "-r", "0", "-d", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Footer f = parse_footer(report_lines(r.err), false);
  // Both numbers are exact in binary and print in full with %g, so plain equality is sound.
  EXPECT_EQ(f.lambda, 0.25);
  EXPECT_EQ(f.K, 0.125);
}

// The costs line and matrix after the scoring options, in command-line order.
TEST(RunReport, ScoringOptionsAsUsed) {
  const Fixture& q = query_file();
  const std::string match_warning = "* Warning : \"match costs are converted into positive value\" \n";
  const std::string mismatch_warning =
      "* Warning : \"mismatch costs (transition/transversion/other) are converted into negative values\" \n";
  const std::string gap_warning = "* Warning : \"gaps costs are converted into negative values\" \n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Costs costs;
    long gap_open, gap_extend;
    std::vector<std::string> warnings;  // each printed exactly once
  };
  // Order matters in the two cases that combine -M and -C. With -C last, its costs replace those
  // of -M 0 but the gap costs -8,-2 remain; with -M last, its own costs replace those of -C.
  const std::vector<Case> cases = {
      {"-C 3", {"-C", "3"}, {3, -3, -3, -3}, -16, -4, {}},
      {"-C 3,-2", {"-C", "3,-2"}, {3, -2, -2, -2}, -16, -4, {}},
      {"-C 3,-2,-1", {"-C", "3,-2,-1"}, {3, -2, -1, -2}, -16, -4, {}},
      {"-C 5,4 warns once", {"-C", "5,4"}, {5, -4, -4, -4}, -16, -4, {mismatch_warning}},
      {"-C -5", {"-C", "-5"}, {5, -5, -5, -5}, -16, -4, {match_warning}},
      {"-M 0 -C 2", {"-M", "0", "-C", "2"}, {2, -2, -2, -2}, -8, -2, {}},
      {"-C 2 -M 0", {"-C", "2", "-M", "0"}, {1, -3, -2, -3}, -8, -2, {}},
      {"-G 10,-2", {"-G", "10,-2"}, {5, -4, -3, -4}, -10, -2, {gap_warning}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {q.path, "-S", "1", "-r", "0", "-d", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run_vorn(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = report_lines(r.err);
    // For one file, index 0 is the rule, 1 the file line, 2 the heading, 3 and 4 the seeds, 5 the
    // costs, 6 to 9 the matrix and 10 the gap costs.
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[5], fmt(" original substitution costs (match,mismatch,transition,other) = %ld,%ld,%ld,%ld",
                            static_cast<long>(c.costs.match), static_cast<long>(c.costs.transversion),
                            static_cast<long>(c.costs.transition), static_cast<long>(c.costs.other)));
    const auto rows = matrix_rows(c.costs, q.freq(), q.freq());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[6 + i], rows[i]);
    EXPECT_EQ(lines[10], fmt("  gap costs (open,extend) = %ld,%ld", c.gap_open, c.gap_extend));
    for (const auto& w : {match_warning, mismatch_warning, gap_warning}) {
      size_t n = 0;
      // Occurrences are counted rather than just looked for, so a warning repeated for each
      // converted value would fail: "-C 5,4" must warn once.
      for (size_t at = r.err.find(w); at != std::string::npos; at = r.err.find(w, at + 1)) ++n;
      const bool expected = std::find(c.warnings.begin(), c.warnings.end(), w) != c.warnings.end();
      EXPECT_EQ(n, expected ? 1u : 0u) << w;
    }
  }
}

TEST(RunReport, FullMatrixIsPrintedUncorrected) {
  const auto r = run_vorn({query_file().path, "-S", "1", "-r", "0", "-d", "0", "-C",
                           "4,-3,-2,-3,-3,5,-3,-2,-2,-3,5,-3,-3,-2,-3,4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("substitution matrix was modified"), std::string::npos);
  const auto lines = report_lines(r.err);
  ASSERT_GE(lines.size(), 10u);
  // The expected summary has the same values as the first matrix row. The diagonal of 4, 5, 5, 4
  // in the rows below would reveal a reordering or a rescaling of the given scores.
  EXPECT_EQ(lines[5], " original substitution costs (match,mismatch,transition,other) = 4,-3,-2,-3");
  EXPECT_EQ(lines[6], "\t 4,-3,-2,-3");
  EXPECT_EQ(lines[7], "\t-3, 5,-3,-2");
  EXPECT_EQ(lines[8], "\t-2,-3, 5,-3");
  EXPECT_EQ(lines[9], "\t-3,-2,-3, 4");
}

// ---- footer per strand mode, hit criterion and chunk selection --------------

TEST(RunReport, StrandModesLeaveTheOtherColumnEmpty) {
  const Fixture& q = query_file();
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(std::string("-r ") + mode);
    const auto r = run_vorn({q.path, "-S", "1", "-r", mode, "-d", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Footer f = parse_footer(report_lines(r.err), false);
    ASSERT_EQ(f.blocks.size(), 1u);
    const bool forward = mode[0] == '0';
    long searched = 0;
    for (const auto& c : f.blocks[0].counters) {
      // Mode 0 must leave the reverse counters at zero and mode 1 the forward ones; the other
      // column is summed to show that a search took place.
      EXPECT_EQ(forward ? c.r : c.f, 0) << c.label;
      searched += forward ? c.f : c.r;
    }
    for (const auto& t : f.blocks[0].times) EXPECT_EQ(forward ? t.r : t.f, 0.0) << t.label;
    // The searched strand did work: the first chunk hits its copy in chunk 3.
    EXPECT_GT(searched, 0);
  }
}

TEST(RunReport, HitCriterionOneAddsTheSingleHitLines) {
  const auto r = run_vorn({query_file().path, "-S", "3", "-c", "1", "-d", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = report_lines(r.err);
  const Footer f = parse_footer(lines, true);  // checks the two extra lines and "ch./hit. "
  ASSERT_EQ(f.blocks.size(), 1u);
  // Eight common counters plus the two that belong to criterion 1.
  EXPECT_EQ(f.blocks[0].counters.size(), 10u);

  const auto r2 = run_vorn({query_file().path, "-S", "3", "-c", "2", "-d", "0"});
  ASSERT_EQ(r2.status, 0) << r2.err;
  // The whole of standard error is searched, so the criterion 1 labels may not appear in any
  // block. The positive check below starts with a line break to tie the stage label to the start
  // of its line.
  EXPECT_EQ(r2.err.find("single hit tests"), std::string::npos);
  EXPECT_EQ(r2.err.find("ch./hit."), std::string::npos);
  EXPECT_NE(r2.err.find("\n  chain.    cpu-time =   f:"), std::string::npos);
}

}  // namespace
