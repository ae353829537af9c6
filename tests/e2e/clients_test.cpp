// Real clients read what vorn writes: bedtools merges the BED intervals,
// Biopython's SearchIO reads the PSL lines (blat-psl) and the BLAST-like
// table (blast-tab); every record must be read and the coordinates, counts
// and blocks they report must be vorn's own. Skipped only when the tools
// are not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "result_parsing.h"
#include "test_support.h"

namespace vorn_test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

bool have_bedtools() { return shell("command -v bedtools >/dev/null 2>&1").first == 0; }

bool have_biopython() {
  return shell(std::string(kPython) + " -c 'import Bio.SearchIO' >/dev/null 2>&1").first == 0;
}

// The runs whose output the clients read: the virus pair, and the lambda
// genome against itself on both strands (reverse records).
const std::vector<std::vector<std::string>>& runs() {
  static const std::vector<std::vector<std::string>> r = {
      {example("dwv.fa"), example("vdv1.fa")},
      {example("lambda_virus.fa"), "-r", "2"},
  };
  return r;
}

std::string run_form(const std::vector<std::string>& args, int mode) {
  std::vector<std::string> a = args;
  a.push_back("-d");
  a.push_back(std::to_string(mode));
  const RunResult r = run_vorn(a);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Where each record lies, as vorn's light table (-d 3: forward 1-based
// query positions, subject positions, strand) and the default form's names
// say; the clients' readings are compared with this, not with the form
// they read.
struct Placement {
  std::string query, subject;
  long qstart = 0, qend = 0, sstart = 0, send = 0;  // 0-based, end excluded, forward strands
  bool reverse = false;
};

std::vector<Placement> placements(const std::vector<std::string>& args) {
  const auto light = tab_records(run_form(args, 3));
  const auto text = parse_default_form(run_form(args, 1));
  EXPECT_EQ(light.size(), text.size());
  std::vector<Placement> v;
  for (size_t i = 0; i < light.size() && i < text.size(); ++i) {
    EXPECT_EQ(light[i].size(), 9u);
    EXPECT_TRUE(text[i].well_formed);
    if (light[i].size() != 9u) break;
    Placement p;
    p.query = text[i].query_name;
    p.subject = text[i].subject_name;
    p.qstart = to_long(light[i][0]) - 1;
    p.qend = to_long(light[i][1]);
    p.sstart = to_long(light[i][2]) - 1;
    p.send = to_long(light[i][3]);
    p.reverse = light[i][6] == "r";
    v.push_back(p);
  }
  return v;
}

std::string write_lines(const std::string& name, const std::vector<std::string>& lines) {
  std::string content;
  for (const auto& l : lines) content += l + "\n";
  return write_temp_file(name, content);
}

std::string join_tabs(const std::vector<std::string>& f, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to && i < f.size(); ++i) s += (i > from ? "\t" : "") + f[i];
  return s;
}

std::string args_text(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += a + " ";
  return s;
}

std::vector<long> csv_longs(const std::string& s) {
  std::vector<long> v;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t comma = s.find(',', pos);
    v.push_back(to_long(s.substr(pos, comma - pos)));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return v;
}

std::string csv(const std::vector<long>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s;
}

TEST(Clients, BedtoolsMergesTheBedIntervals) {
  if (!have_bedtools()) GTEST_SKIP() << "bedtools is not installed";
  for (const auto& args : runs()) {
    SCOPED_TRACE(args_text(args));
    // The first three columns of the records; header and track lines removed.
    const auto rows = tab_records(run_form(args, 4));
    ASSERT_FALSE(rows.empty()) << "no BED record";
    std::vector<std::string> lines;
    for (const auto& f : rows) {
      ASSERT_EQ(f.size(), 9u);
      lines.push_back(join_tabs(f, 0, 3));
    }
    std::vector<std::tuple<std::string, long, long>> intervals;
    for (const Placement& p : placements(args)) intervals.emplace_back(p.query, p.qstart, p.qend);
    ASSERT_EQ(intervals.size(), rows.size());
    const std::string path = write_lines("records.bed", lines);
    // Each merged interval with the starts and ends of its members, so that
    // a member misplaced inside a larger one is still seen.
    const auto [status, merged] =
        shell("bedtools sort -i '" + path + "' | bedtools merge -i - -c 2,3 -o collapse,collapse 2>&1");
    ASSERT_EQ(status, 0) << merged;
    std::vector<std::string> got;
    for (const auto& l : text_lines(merged)) {
      auto f = split_tabs(l);
      ASSERT_EQ(f.size(), 5u) << l;
      for (size_t k : {3u, 4u}) {
        auto v = csv_longs(f[k]);
        std::sort(v.begin(), v.end());
        f[k] = csv(v);
      }
      got.push_back(join_tabs(f, 0, 5));
    }

    // The same merge computed here: overlapping or touching intervals join.
    std::sort(intervals.begin(), intervals.end());
    std::vector<std::string> expected;
    for (size_t i = 0; i < intervals.size();) {
      const auto& [chrom, start, end0] = intervals[i];
      long end = end0;
      std::vector<long> starts{start}, ends{end0};
      size_t j = i + 1;
      while (j < intervals.size() && std::get<0>(intervals[j]) == chrom && std::get<1>(intervals[j]) <= end) {
        end = std::max(end, std::get<2>(intervals[j]));
        starts.push_back(std::get<1>(intervals[j]));
        ends.push_back(std::get<2>(intervals[j]));
        ++j;
      }
      std::sort(starts.begin(), starts.end());
      std::sort(ends.begin(), ends.end());
      expected.push_back(chrom + "\t" + std::to_string(start) + "\t" + std::to_string(end) + "\t" + csv(starts) +
                         "\t" + csv(ends));
      i = j;
    }
    EXPECT_EQ(got, expected);
  }
}

// Prints one line per HSP read by SearchIO's blat-psl parser: ids, strand,
// span, counts and the blocks (starts on the plus strand, as SearchIO
// re-anchors them).
constexpr const char* kPslReader = R"py(
import sys
from Bio import SearchIO
for qr in SearchIO.parse(sys.argv[1], "blat-psl"):
    for hit in qr:
        for h in hit:
            blocks = h.fragments
            print("\t".join(str(x) for x in [
                qr.id, hit.id, h.query_strand_all[0], h.query_start, h.query_end, h.hit_start, h.hit_end,
                h.match_num, h.mismatch_num, h.match_rep_num, h.n_num,
                h.query_gapopen_num, h.query_gap_num, h.hit_gapopen_num, h.hit_gap_num, len(blocks),
                ",".join(str(b.query_end - b.query_start) for b in blocks),
                ",".join(str(b.query_start) for b in blocks),
                ",".join(str(b.hit_start) for b in blocks)]))
)py";

TEST(Clients, BiopythonReadsThePslLines) {
  if (!have_biopython()) GTEST_SKIP() << "Biopython (python3-biopython for " << kPython << ") is not installed";
  const std::string script = write_temp_file("read_psl.py", kPslReader);
  int reverse_lines = 0;
  for (const auto& args : runs()) {
    SCOPED_TRACE(args_text(args));
    const std::string out = run_form(args, 5);
    const std::vector<Placement> where = placements(args);
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    for (const auto& l : text_lines(out)) {
      if (l.rfind("track ", 0) == 0) continue;  // the parser reads rows only
      ASSERT_LT(lines.size(), where.size());
      const Placement& at = where[lines.size()];
      lines.push_back(l);
      const auto f = split_tabs(l);
      ASSERT_EQ(f.size(), 21u) << l;
      const bool minus = at.reverse;
      reverse_lines += minus;
      const long qsize = to_long(f[10]);
      const auto sizes = csv_longs(f[18]);
      auto qstarts = csv_longs(f[19]);
      ASSERT_EQ(sizes.size(), qstarts.size());
      // vorn writes '-' query block starts on the reverse strand.
      if (minus) {
        for (size_t k = 0; k < qstarts.size(); ++k) qstarts[k] = qsize - qstarts[k] - sizes[k];
      }
      expected.push_back(at.query + "\t" + at.subject + "\t" + (minus ? "-1" : "1") + "\t" +
                         std::to_string(at.qstart) + "\t" + std::to_string(at.qend) + "\t" +
                         std::to_string(at.sstart) + "\t" + std::to_string(at.send) + "\t" + join_tabs(f, 0, 8) +
                         "\t" + f[17] + "\t" + csv(sizes) + "\t" + csv(qstarts) + "\t" + csv(csv_longs(f[20])));
    }
    ASSERT_FALSE(lines.empty()) << "no PSL record";
    ASSERT_EQ(lines.size(), where.size());
    const std::string path = write_lines("records.psl", lines);
    const auto [status, read] = shell(std::string(kPython) + " -W ignore '" + script + "' '" + path + "' 2>&1");
    ASSERT_EQ(status, 0) << read;
    std::vector<std::string> got = text_lines(read);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
  EXPECT_GT(reverse_lines, 0) << "the runs should include '-' lines";
}

// Prints one line per HSP read by SearchIO's blast-tab parser with the
// twelve default columns.
constexpr const char* kBlastTabReader = R"py(
import sys
from Bio import SearchIO
for qr in SearchIO.parse(sys.argv[1], "blast-tab"):
    for hit in qr:
        for h in hit:
            print("\t".join(str(x) for x in [
                qr.id, hit.id, h.query_start, h.query_end, h.hit_start, h.hit_end, h.hit_strand,
                h.aln_span, h.mismatch_num, h.gapopen_num, repr(h.ident_pct), repr(h.evalue), repr(h.bitscore)]))
)py";

TEST(Clients, BiopythonReadsTheBlastLikeTable) {
  if (!have_biopython()) GTEST_SKIP() << "Biopython (python3-biopython for " << kPython << ") is not installed";
  const std::string script = write_temp_file("read_blast_tab.py", kBlastTabReader);
  for (const auto& args : runs()) {
    SCOPED_TRACE(args_text(args));
    const std::string out = run_form(args, 2);
    // The single "# Fields:" line is not the comment block the parser's
    // commented mode expects (it needs "# Query:" lines and BLAST's own field
    // names), and the uncommented mode rejects '#' lines; the columns are the
    // parser's default twelve, so the header is dropped.
    std::vector<std::string> lines = text_lines(out);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0].rfind("# Fields: ", 0), 0u) << lines[0];
    lines.erase(lines.begin());
    ASSERT_FALSE(lines.empty()) << "no record";

    struct Row {
      std::string key;  // ids and integers
      double identity, evalue, bits;
    };
    const std::vector<Placement> where = placements(args);
    ASSERT_EQ(lines.size(), where.size());
    std::vector<Row> expected;
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto f = split_tabs(lines[i]);
      ASSERT_EQ(f.size(), 12u) << lines[i];
      // SearchIO gives 0-based half-open spans and reads a subject end
      // printed first as the minus strand.
      const Placement& at = where[i];
      const std::string key = at.query + "\t" + at.subject + "\t" + std::to_string(at.qstart) + "\t" +
                              std::to_string(at.qend) + "\t" + std::to_string(at.sstart) + "\t" +
                              std::to_string(at.send) + "\t" + (at.reverse ? "-1" : "1") + "\t" + f[3] + "\t" +
                              f[4] + "\t" + f[5];
      expected.push_back({key, to_double(f[2]), to_double(f[10]), to_double(f[11])});
    }
    const std::string path = write_lines("records.tsv", lines);
    const auto [status, read] = shell(std::string(kPython) + " -W ignore '" + script + "' '" + path + "' 2>&1");
    ASSERT_EQ(status, 0) << read;
    std::vector<Row> got;
    for (const auto& l : text_lines(read)) {
      const auto f = split_tabs(l);
      ASSERT_EQ(f.size(), 13u) << l;
      got.push_back({join_tabs(f, 0, 10), to_double(f[10]), to_double(f[11]), to_double(f[12])});
    }
    auto by_all = [](const Row& a, const Row& b) {
      return std::tie(a.key, a.identity, a.evalue, a.bits) < std::tie(b.key, b.identity, b.evalue, b.bits);
    };
    std::sort(got.begin(), got.end(), by_all);
    std::sort(expected.begin(), expected.end(), by_all);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].key, expected[i].key);
      EXPECT_EQ(got[i].identity, expected[i].identity) << got[i].key;
      EXPECT_EQ(got[i].evalue, expected[i].evalue) << got[i].key;
      EXPECT_EQ(got[i].bits, expected[i].bits) << got[i].key;
    }
  }
}

}  // namespace
}  // namespace vorn_test
