// The six result forms of one real run agree with each other and with the
// input: the same records in the same order, positions that convert into
// each other as documented, aligned text made of the input letters at the
// labelled positions, counts and PSL blocks that follow from the columns
// of the aligned text. Also: results go to the -o file alone, and a write
// failure is an error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "result_parsing.h"
#include "test_support.h"

namespace vorn_test {
namespace {

// The vectors run in parallel: index i means the same record in each of them, which check_forms
// makes sure of by comparing the sizes before check_record indexes them.
struct Forms {
  std::vector<TextRecord> text;  // -d 1
  std::vector<std::string> positions;  // -d 0 lines
  std::vector<std::vector<std::string>> blast, light, bed, psl;  // -d 2 .. 5
};

// Runs the binary once per form with the same arguments, so that differences can come from -d
// alone. A failed run is reported with EXPECT, since ASSERT cannot be used in a function that
// returns a value; the output is still parsed.
Forms run_all_forms(const std::vector<std::string>& args) {
  Forms f;
  std::string outputs[6];
  for (int mode = 0; mode <= 5; ++mode) {
    std::vector<std::string> a = args;
    a.push_back("-d");
    a.push_back(std::to_string(mode));
    const RunResult r = run_vorn(a);
    EXPECT_EQ(r.status, 0) << "-d " << mode << ": " << r.err;
    outputs[mode] = r.out;
  }
  f.positions = text_lines(outputs[0]);
  f.text = parse_default_form(outputs[1]);
  f.blast = tab_records(outputs[2]);
  f.light = tab_records(outputs[3]);
  f.bed = tab_records(outputs[4]);
  f.psl = tab_records(outputs[5]);
  return f;
}

// What the aligned text of one record says about its columns.
struct Columns {
  long pairs = 0, identical = 0, transitions = 0, transversions = 0;
  long gaps1 = 0, gaps2 = 0, opens1 = 0, opens2 = 0;  // query letter / subject letter against a gap
  std::vector<long> block_sizes, block_qstarts, block_tstarts;
};

// Walks the rows once, starting at the 0-based offsets qs and ss on the record's strand. Rows
// "AC-GT" over "ACTG-" with qs 10 and ss 20 give 3 pairs, blocks of sizes 2 and 1 at query 10, 12
// and subject 20, 23, and one gap letter and one opening on each side.
Columns read_columns(const TextRecord& r, long qs, long ss) {
  Columns c;
  long q = qs;
  long s = ss;
  bool in_block = false;
  for (size_t i = 0; i < r.qrow.size(); ++i) {
    const bool qgap = r.qrow[i] == '-';
    const bool sgap = r.srow[i] == '-';
    if (!qgap && !sgap) {
      // A block starts at the first pair after a gap or at the start of the text. Its offsets are
      // taken here, before q and s step past this column.
      if (!in_block) {
        c.block_sizes.push_back(0);
        c.block_qstarts.push_back(q);
        c.block_tstarts.push_back(s);
      }
      in_block = true;
      ++c.block_sizes.back();
      ++c.pairs;
      c.identical += r.marks[i] == '|';
      c.transitions += r.marks[i] == ':';
      c.transversions += r.marks[i] == '.';
    } else {
      in_block = false;
      if (sgap) {
        // A gap run is counted at its first column. The test for i == 0 comes first because i - 1
        // would wrap around there. A gap in one row directly followed by a gap in the other counts
        // as two openings.
        c.opens1 += i == 0 || r.srow[i - 1] != '-';
        ++c.gaps1;
      } else {
        c.opens2 += i == 0 || r.qrow[i - 1] != '-';
        ++c.gaps2;
      }
    }
    // Each offset moves only over a letter of its own row, so a gap leaves it where the next block
    // has to start.
    q += !qgap;
    s += !sgap;
  }
  return c;
}

// Writes a list as PSL does, with a comma after the last item too: {2, 1} becomes "2,1,", and an
// empty list an empty string.
std::string joined(const std::vector<long>& v) {
  std::string s;
  for (long x : v) s += std::to_string(x) + ",";
  return s;
}

// The tolerance is relative to the larger magnitude. The tiny absolute term lets a value printed
// as 0 match one such as 1e-310, for which a relative margin alone would be too small.
bool close_to(double a, double b, double rel) {
  return std::fabs(a - b) <= rel * std::fmax(std::fabs(a), std::fabs(b)) + 1e-300;
}

// Checks record i of every form.
void check_record(const Forms& f, size_t i, const std::map<std::string, std::string>& first,
                  const std::map<std::string, std::string>& second, int& reverse_records) {
  const TextRecord& r = f.text[i];
  SCOPED_TRACE("record " + std::to_string(i) + ": " + r.position_line);
  // A failed ASSERT leaves this function only, so check_forms goes on with the next record.
  ASSERT_TRUE(r.well_formed);
  const bool rev = r.strand == 'r';
  reverse_records += rev;
  ASSERT_TRUE(first.count(r.query_name)) << r.query_name;
  ASSERT_TRUE(second.count(r.subject_name)) << r.subject_name;
  const std::string& qchunk = first.at(r.query_name);
  const std::string& schunk = second.at(r.subject_name);
  const long qn = static_cast<long>(qchunk.size());
  ASSERT_EQ(r.query_size, qn);
  ASSERT_EQ(r.subject_size, static_cast<long>(schunk.size()));

  // Record coordinates on its own strand, and the forward query interval.
  const long qs = rev ? qn - r.a : r.a - 1;
  // On a reverse record a is the larger forward position. With qn 100, a 90 and b 81, the strand
  // interval is 10 to 20 and the forward one 80 to 90, both 0-based with the end excluded.
  const long qe = rev ? qn - r.b + 1 : r.b;
  const long ss = r.c - 1;
  const long se = r.d;
  const long fqs = rev ? qn - qe : qs;
  const long fqe = rev ? qn - qs : qe;
  // These bounds must hold before the substr calls and the letter loops below use the offsets.
  ASSERT_LE(0, qs);
  ASSERT_LT(qs, qe);
  ASSERT_LE(qe, qn);
  ASSERT_LE(0, ss);
  ASSERT_LT(ss, se);
  ASSERT_LE(se, static_cast<long>(schunk.size()));
  EXPECT_EQ(r.lq, qe - qs);
  EXPECT_EQ(r.ls, se - ss);

  // Aligned text: the input letters, on the record's strand.
  const std::string qstrand = rev ? reverse_complement(qchunk) : qchunk;
  std::string qletters, sletters;
  for (char ch : r.qrow) qletters += ch == '-' ? "" : std::string(1, ch);
  for (char ch : r.srow) sletters += ch == '-' ? "" : std::string(1, ch);
  // The comparison is exact, so a change of letter case fails as well as a wrong base.
  EXPECT_EQ(qletters, qstrand.substr(qs, qe - qs));
  EXPECT_EQ(sletters, schunk.substr(ss, se - ss));
  // Labels name the forward position of the letter below or above them.
  std::vector<long> qpos(r.qrow.size(), -1), spos(r.srow.size(), -1);
  // In the reverse example above the first letter gets 100 - 10 = 90 and the last 100 - 19 = 81;
  // forward positions count up from qs + 1. Gap columns keep -1, so a label placed over a gap does
  // not match.
  for (long k = 0, q = qs, s = ss; k < static_cast<long>(r.qrow.size()); ++k) {
    if (r.qrow[k] != '-') qpos[k] = rev ? qn - q++ : ++q;
    if (r.srow[k] != '-') spos[k] = ++s;
  }
  for (const auto& [col, value] : r.qlabels) EXPECT_EQ(qpos[col], value) << "query label at column " << col;
  for (const auto& [col, value] : r.slabels) EXPECT_EQ(spos[col], value) << "subject label at column " << col;
  for (size_t k = 0; k < r.qrow.size(); ++k) {
    if (r.marks[k] == '|') {
      EXPECT_EQ(base_of(r.qrow[k]), base_of(r.srow[k])) << "column " << k;
    }
  }

  const Columns c = read_columns(r, qs, ss);
  // X takes in every pair without a '|', whatever its mark. M is derived from the printed lengths
  // instead: lq + ls holds each pair twice and each gap letter once, so lengths 4 and 4 with G 2
  // give 3 pairs, less X.
  const long X = c.pairs - c.identical;
  const long G = c.gaps1 + c.gaps2;
  const long L = c.pairs + G;
  const long M = (r.lq + r.ls - G) / 2 - X;
  EXPECT_EQ(c.identical, M) << "'|' marks against the matches";
  EXPECT_EQ(c.transitions, r.ts);
  EXPECT_EQ(c.transversions, r.tv);
  EXPECT_EQ(r.mutations[0] + r.mutations[1] + r.mutations[2], r.ts + r.tv);
  EXPECT_EQ(r.lq, c.pairs + c.gaps1);
  EXPECT_EQ(r.ls, c.pairs + c.gaps2);

  // -d 0 is the first line of -d 1.
  EXPECT_EQ(f.positions[i], r.position_line);

  // -d 2
  const auto& b = f.blast[i];
  ASSERT_EQ(b.size(), 12u);
  EXPECT_EQ(b[0], r.query_name);
  EXPECT_EQ(b[1], r.subject_name);
  // L - X - G is the number of identical columns. Rounding to two decimals is off by at most
  // 0.005, and the margin is just above that.
  EXPECT_NEAR(to_double(b[2]), 100.0 * (L - X - G) / L, 0.0051);
  EXPECT_EQ(to_long(b[3]), L);
  EXPECT_EQ(to_long(b[4]), X);
  EXPECT_EQ(to_long(b[5]), c.opens1 + c.opens2);
  EXPECT_EQ(to_long(b[6]), fqs + 1);
  EXPECT_EQ(to_long(b[7]), fqe);
  // The query interval stays ascending on both strands; a reverse record shows by its swapped
  // subject ends. Subject offsets 20 to 30 print as 21, 30 forward and as 30, 21 reverse.
  EXPECT_EQ(to_long(b[8]), rev ? se : ss + 1);
  EXPECT_EQ(to_long(b[9]), rev ? ss + 1 : se);
  // A margin of 0.06 admits rounding to two significant digits, which is off by up to about 5%
  // near 1.0; 0.006 does the same for three digits.
  EXPECT_TRUE(close_to(to_double(b[10]), to_double(r.evalue), 0.06)) << b[10] << " vs " << r.evalue;
  EXPECT_TRUE(close_to(to_double(b[11]), to_double(r.bits), 0.006)) << b[11] << " vs " << r.bits;

  // -d 3
  const auto& l = f.light[i];
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(to_long(l[0]), fqs + 1);
  EXPECT_EQ(to_long(l[1]), fqe);
  // Unlike in -d 2, the subject ends keep their order on both strands, and the strand has a field
  // of its own.
  EXPECT_EQ(to_long(l[2]), ss + 1);
  EXPECT_EQ(to_long(l[3]), se);
  EXPECT_EQ(to_long(l[4]), r.lq);
  EXPECT_EQ(to_long(l[5]), r.ls);
  EXPECT_EQ(l[6], std::string(1, r.strand));
  // The absolute part covers two decimals; the relative part widens the margin for large scores,
  // to about 0.5 at 50000 bits.
  EXPECT_NEAR(to_double(l[7]), to_double(r.bits), 0.0051 + 1e-5 * to_double(r.bits));
  EXPECT_TRUE(close_to(to_double(l[8]), to_double(r.evalue), 1e-5)) << l[8] << " vs " << r.evalue;

  // -d 4 (0-based, end excluded; the first file's chunk is the BED chromosome)
  const auto& d = f.bed[i];
  ASSERT_EQ(d.size(), 9u);
  EXPECT_EQ(d[0], r.query_name);
  EXPECT_EQ(to_long(d[1]), fqs);
  EXPECT_EQ(to_long(d[2]), fqe);
  EXPECT_EQ(d[3], rev ? "-" : "+");
  EXPECT_EQ(to_long(d[4]), ss);
  EXPECT_EQ(to_long(d[5]), se);
  // The identity is compared as text, so both forms must round and print it alike.
  EXPECT_EQ(d[8], b[2]);

  // -d 5
  const auto& p = f.psl[i];
  ASSERT_EQ(p.size(), 21u);
  long lower = 0, ns = 0;
  for (long k = fqs; k < fqe; ++k) {
    // Lower-case letters and Ns are counted over the whole forward query interval, letters facing
    // a gap included. The cast is needed because islower is undefined for negative char values.
    lower += std::islower(static_cast<unsigned char>(qchunk[k])) != 0;
    ns += base_of(qchunk[k]) == 'N';
  }
  // The order is that of the first eight PSL columns: for each side the number of gap openings
  // comes before the number of letters.
  const std::vector<long> counts = {M, X, lower, ns, c.opens1, c.gaps1, c.opens2, c.gaps2};
  for (size_t k = 0; k < counts.size(); ++k) EXPECT_EQ(to_long(p[k]), counts[k]) << "PSL column " << k + 1;
  EXPECT_EQ(p[8], rev ? "-" : "+");
  EXPECT_EQ(p[9], r.query_name);
  EXPECT_EQ(to_long(p[10]), qn);
  EXPECT_EQ(to_long(p[11]), fqs);
  EXPECT_EQ(to_long(p[12]), fqe);
  EXPECT_EQ(p[13], r.subject_name);
  EXPECT_EQ(to_long(p[14]), static_cast<long>(schunk.size()));
  EXPECT_EQ(to_long(p[15]), ss);
  EXPECT_EQ(to_long(p[16]), se);
  // Blocks: the maximal runs of pair columns of the aligned text; query
  // starts on the record's strand (reverse-strand offsets on '-').
  EXPECT_EQ(to_long(p[17]), static_cast<long>(c.block_sizes.size()));
  EXPECT_EQ(p[18], joined(c.block_sizes));
  EXPECT_EQ(p[19], joined(c.block_qstarts));
  EXPECT_EQ(p[20], joined(c.block_tstarts));
  long sum = 0;
  for (long s : c.block_sizes) sum += s;
  EXPECT_EQ(sum, M + X);
  for (size_t k = 1; k < c.block_sizes.size(); ++k) {
    // Equality is allowed because a gap in one row leaves the blocks touching in the other: query
    // blocks at 10 with size 2 and at 12 meet exactly.
    EXPECT_LE(c.block_qstarts[k - 1] + c.block_sizes[k - 1], c.block_qstarts[k]);
    EXPECT_LE(c.block_tstarts[k - 1] + c.block_sizes[k - 1], c.block_tstarts[k]);
  }
}

// Checks every record of every form; counts the reverse records.
void check_forms(const Forms& f, const std::map<std::string, std::string>& first,
                const std::map<std::string, std::string>& second, int& reverse_records) {
  const size_t n = f.text.size();
  EXPECT_GT(n, 0u) << "the run found no alignment";
  EXPECT_EQ(f.positions.size(), n);
  EXPECT_EQ(f.blast.size(), n);
  EXPECT_EQ(f.light.size(), n);
  EXPECT_EQ(f.bed.size(), n);
  EXPECT_EQ(f.psl.size(), n);
  // The checks above report each form whose count is off; this return then keeps check_record from
  // reading past the end of a shorter vector. The caller's counter is left unchanged.
  if (f.positions.size() != n || f.blast.size() != n || f.light.size() != n || f.bed.size() != n ||
      f.psl.size() != n) {
    return;
  }
  reverse_records = 0;
  for (size_t i = 0; i < n; ++i) check_record(f, i, first, second, reverse_records);
}

TEST(Formats, TwoFileRunAgreesAcrossForms) {
  const Forms f = run_all_forms({example("dwv.fa"), example("vdv1.fa")});
  const auto first = by_name(read_fasta(example("dwv.fa")));
  const auto second = by_name(read_fasta(example("vdv1.fa")));
  int reverse_records = 0;
  check_forms(f, first, second, reverse_records);
  // Both strands must be exercised by the checks.
  EXPECT_GT(reverse_records, 0) << "the run should yield reverse-strand records";
  EXPECT_LT(reverse_records, static_cast<int>(f.text.size())) << "and forward ones";
}

// The one file serves as query and subject, so the same map is passed for both sides.
TEST(Formats, OneFileRunWithBothStrandsAgreesAcrossForms) {
  const Forms f = run_all_forms({example("lambda_virus.fa"), "-r", "2"});
  const auto both = by_name(read_fasta(example("lambda_virus.fa")));
  int reverse_records = 0;
  check_forms(f, both, both, reverse_records);
}

TEST(Formats, ResultsGoToTheOutputFileOnly) {
  const std::string path = make_temp_dir() + "/results.tsv";
  // All modes write to the same path, so the comparison also fails if a run appends to the earlier
  // results instead of replacing them.
  for (const std::string mode : {"1", "2", "5"}) {
    const RunResult to_stdout = run_vorn({example("dwv.fa"), example("vdv1.fa"), "-d", mode});
    const RunResult to_file = run_vorn({example("dwv.fa"), example("vdv1.fa"), "-d", mode, "-o", path});
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "") << "-d " << mode;
    std::ifstream in(path);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without this, two empty outputs would compare equal and at(0) below would throw.
    ASSERT_FALSE(to_stdout.out.empty());
    EXPECT_EQ(written, to_stdout.out) << "-d " << mode;
    // Nothing of the results leaks into the error stream.
    const auto first_line = text_lines(to_stdout.out).at(0);
    EXPECT_EQ(to_file.err.find(first_line), std::string::npos) << "-d " << mode;
  }
}

// On Linux /dev/full can be opened, but writes to it fail for lack of space, so the error has to
// be noticed while writing or flushing and not at opening.
TEST(Formats, AFullOutputDeviceIsAnError) {
  for (const std::string mode : {"1", "2"}) {
    const RunResult r = run_vorn({example("dwv.fa"), example("vdv1.fa"), "-d", mode, "-o", "/dev/full"});
    EXPECT_EQ(r.status, 1) << "-d " << mode;
    EXPECT_NE(r.err.find("* Error : "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace vorn_test
