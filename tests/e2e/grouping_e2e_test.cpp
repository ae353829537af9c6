// Grouping in whole runs: real similarities get linked, and the merged
// records stay well-formed in the output forms that rebuild their columns
// from the tuple chain (PSL blocks, aligned text).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using vorn_test::example;
using vorn_test::run_vorn;
using vorn_test::split_lines;

struct Pairing {
  const char* what;
  std::vector<std::string> files;  // example names
  bool links;                      // the similarities found come in pieces
};

const Pairing kPairings[] = {
    // Two isolates of one virus: the genome-long similarity is found in
    // pieces that grouping joins.
    {"two related viruses", {"dwv.fa", "vdv1.fa"}, true},
    // Lambda holds no repeat long enough to be found in pieces (blastn finds
    // only short ones): nothing to link, but every record is still checked.
    {"lambda against itself", {"lambda_virus.fa"}, false},
};

std::vector<std::string> paths(const Pairing& p) {
  std::vector<std::string> out;
  for (const std::string& f : p.files) out.push_back(example(f));
  return out;
}

// The letters of a one-sequence FASTA file.
std::string sequence_of(const std::string& path) {
  std::ifstream in(path);
  std::string line, seq;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '>' || line[0] == '#' || line[0] == ':') continue;
    for (char c : line) {
      if (c != '\r' && c != ' ' && c != '\t') seq += c;
    }
  }
  return seq;
}

char complement(char c) {
  static const std::string from = "ACGTURYKMSWBDHVNacgturykmswbdhvn";
  static const std::string to = "TGCAAYRMKSWVHDBNtgcaayrmkswvhdbn";
  const size_t i = from.find(c);
  return i == std::string::npos ? '?' : to[i];
}

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = complement(c);
  return r;
}

// The total of a footer counter line "  # <name> = f: .. r: .. total: ..".
long footer_total(const std::string& err, const std::string& name) {
  for (const std::string& line : split_lines(err)) {
    if (line.find("# " + name) == std::string::npos) continue;
    const size_t at = line.find("total:");
    if (at != std::string::npos) return std::strtol(line.c_str() + at + 6, nullptr, 10);
  }
  ADD_FAILURE() << "no footer line for " << name;
  return -1;
}

std::vector<long> numbers(const std::string& list) {
  std::vector<long> out;
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ',')) {
    if (!item.empty()) out.push_back(std::strtol(item.c_str(), nullptr, 10));
  }
  return out;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string item;
  while (std::getline(ss, item, '\t')) out.push_back(item);
  return out;
}

// Messages that grouping prints only when its window structures are broken.
void expect_no_grouping_warning(const std::string& err) {
  for (const char* name : {"tree_q_delete", "window_deleter", "queue_extract_MA", "clear_tree", "table_MA_"}) {
    EXPECT_EQ(err.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos);
  EXPECT_EQ(err.find("runtime error"), std::string::npos);
}

TEST(GroupingEndToEnd, SimilaritiesAreLinkedAndDisablingGroupingLinksNone) {
  for (const Pairing& p : kPairings) {
    SCOPED_TRACE(p.what);
    const auto on = run_vorn(paths(p));
    ASSERT_EQ(on.status, 0) << on.err;
    if (p.links) {
      EXPECT_GT(footer_total(on.err, "align. linked"), 0);
    }
    EXPECT_GT(footer_total(on.err, "grouping tests"), 0);
    EXPECT_GT(footer_total(on.err, "align. postpros"), 0);
    expect_no_grouping_warning(on.err);

    std::vector<std::string> args = paths(p);
    args.insert(args.begin(), {"-w", "0"});
    const auto off = run_vorn(args);
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(footer_total(off.err, "align. linked"), 0);
    EXPECT_EQ(footer_total(off.err, "align. postpros"), 0);
  }
}

TEST(GroupingEndToEnd, PslBlocksOfEveryRecordAreOrderedAndDisjoint) {
  for (const Pairing& p : kPairings) {
    SCOPED_TRACE(p.what);
    std::vector<std::string> args = paths(p);
    args.insert(args.begin(), {"-d", "5"});
    const auto r = run_vorn(args);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_no_grouping_warning(r.err);
    int records = 0;
    for (const std::string& line : split_lines(r.out)) {
      if (line.rfind("track", 0) == 0) continue;
      const std::vector<std::string> c = fields(line);
      ASSERT_EQ(c.size(), 21u) << line;
      ++records;
      const long matches = std::stol(c[0]), mismatches = std::stol(c[1]);
      const bool reverse = c[8] == "-";
      const long q_size = std::stol(c[10]);
      long q_lo = std::stol(c[11]), q_hi = std::stol(c[12]);
      if (reverse) {  // block starts are on the reverse complement
        const long lo = q_size - q_hi;
        q_hi = q_size - q_lo;
        q_lo = lo;
      }
      const long t_lo = std::stol(c[15]), t_hi = std::stol(c[16]);
      const std::vector<long> sizes = numbers(c[18]), qs = numbers(c[19]), ts = numbers(c[20]);
      ASSERT_EQ(static_cast<long>(sizes.size()), std::stol(c[17])) << line;
      ASSERT_EQ(qs.size(), sizes.size()) << line;
      ASSERT_EQ(ts.size(), sizes.size()) << line;
      long sum = 0;
      for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_GE(sizes[i], 0) << line;
        sum += sizes[i];
        if (i + 1 < sizes.size()) {
          EXPECT_LE(qs[i] + sizes[i], qs[i + 1]) << line;
          EXPECT_LE(ts[i] + sizes[i], ts[i + 1]) << line;
        }
      }
      EXPECT_EQ(sum, matches + mismatches) << line;
      EXPECT_GE(qs.front(), q_lo) << line;
      EXPECT_LE(qs.back() + sizes.back(), q_hi) << line;
      EXPECT_GE(ts.front(), t_lo) << line;
      EXPECT_LE(ts.back() + sizes.back(), t_hi) << line;
    }
    EXPECT_GT(records, 0);
  }
}

TEST(GroupingEndToEnd, AlignedTextShowsTheInputLettersOfEveryRecord) {
  for (const Pairing& p : kPairings) {
    SCOPED_TRACE(p.what);
    const std::vector<std::string> files = paths(p);
    const std::string query = sequence_of(files.front());
    const std::string subject = sequence_of(files.back());
    const auto r = run_vorn(files);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_no_grouping_warning(r.err);

    const std::vector<std::string> lines = split_lines(r.out);
    int records = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      long a = 0, b = 0, c = 0, d = 0;
      if (std::sscanf(lines[i].c_str(), "*(%ld-%ld)(%ld-%ld)", &a, &b, &c, &d) != 4) continue;
      ++records;
      const bool reverse = lines[i].back() == 'r';
      // Three statistics lines and an empty line, then blocks of five lines
      // and an empty line up to the next record.
      std::string q_text, s_text;
      size_t k = i + 5;
      while (k + 4 < lines.size() && lines[k].rfind("*(", 0) != 0) {
        q_text += lines[k + 1];
        s_text += lines[k + 3];
        k += 6;
      }
      std::string q_letters, s_letters;
      for (char ch : q_text) {
        if (ch != '-') q_letters += ch;
      }
      for (char ch : s_text) {
        if (ch != '-') s_letters += ch;
      }
      ASSERT_EQ(q_text.size(), s_text.size()) << lines[i];
      const std::string expected_q =
          reverse ? reverse_complement(query.substr(b - 1, a - b + 1)) : query.substr(a - 1, b - a + 1);
      EXPECT_EQ(q_letters, expected_q) << lines[i];
      EXPECT_EQ(s_letters, subject.substr(c - 1, d - c + 1)) << lines[i];
      i = k - 1;
    }
    EXPECT_GT(records, 0);
  }
}

}  // namespace
