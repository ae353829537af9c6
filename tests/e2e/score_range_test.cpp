// Scores beyond 32 bits on the command line: huge substitution scores make
// alignment scores pass 2^31; the alignment must still be found and printed
// with its true score (the sum of the matrix cells of its pairs), and the
// run must end cleanly (under the sanitizer build: without a report).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "test_support.h"

using vorn_test::fmt;
using vorn_test::random_letters;
using vorn_test::run_vorn;
using vorn_test::split_lines;
using vorn_test::write_temp_file;

namespace {

// The A C G T block of the scores actually used, from the run report.
std::map<char, std::map<char, int64_t>> used_scores(const std::string& err) {
  std::map<char, std::map<char, int64_t>> m;
  const auto lines = split_lines(err);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("original substitution costs") == std::string::npos) continue;
    const char* bases = "ACGT";
    for (int r = 0; r < 4 && i + 1 + r < lines.size(); ++r) {
      std::stringstream row(lines[i + 1 + r]);
      std::string cell;
      for (int c = 0; c < 4 && std::getline(row, cell, ','); ++c) m[bases[r]][bases[c]] = std::atoll(cell.c_str());
    }
  }
  return m;
}

int64_t identity_score(const std::string& letters, std::map<char, std::map<char, int64_t>>& m) {
  int64_t sum = 0;
  for (char ch : letters) sum += m[ch][ch];
  return sum;
}

struct Alignment {
  long qs, qe, ss, se;
  std::string stats;  // the "* mutations ..." line
  int64_t score;
};

// The header blocks of the -d 1 form.
std::vector<Alignment> alignments(const std::string& out) {
  std::vector<Alignment> found;
  const auto lines = split_lines(out);
  for (size_t i = 0; i + 3 < lines.size(); ++i) {
    Alignment a{};
    if (std::sscanf(lines[i].c_str(), "*(%ld-%ld)(%ld-%ld)", &a.qs, &a.qe, &a.ss, &a.se) != 4) continue;
    long long score = 0;
    if (std::sscanf(lines[i + 2].c_str(), "* score = %lld", &score) != 1) continue;
    a.score = score;
    a.stats = lines[i + 3];
    found.push_back(a);
  }
  return found;
}

constexpr int64_t kInt32Max = 2147483647;

TEST(ScoreRange, HugeMatchScoreKeepsTheWholeIdentityAlignment) {
  const std::string s = random_letters(30000, 2718);
  const std::string a = write_temp_file("identity_a.fa", ">a\n" + s + "\n");
  const std::string b = write_temp_file("identity_b.fa", ">b\n" + s + "\n");
  const auto r = run_vorn({"-d", "1", "-C", "100000", a, b});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  auto m = used_scores(r.err);
  ASSERT_EQ(m.size(), 4u) << r.err;
  const int64_t expected = identity_score(s, m);
  ASSERT_GT(expected, kInt32Max);  // the fixture really passes the 32-bit range
  bool whole = false;
  for (const Alignment& al : alignments(r.out)) {
    if (al.qs == 1 && al.qe == 30000 && al.ss == 1 && al.se == 30000) {
      whole = true;
      EXPECT_EQ(al.score, expected);
    }
  }
  EXPECT_TRUE(whole) << r.out.substr(0, 2000);
}

// The extreme option values together: the largest scores, the smallest
// statistics (every alignment passes), single-hit seeding, lower case
// masked, no indel allowance. A record holding its first half twice gives
// repeats whose scores pass 2^31; each ungapped, mismatch-free one must carry
// exactly the sum of its pairs' cells.
TEST(ScoreRange, ExtremeOptionValuesRunCleanWithTrueScores) {
  const std::string s = random_letters(6000, 31415);
  const std::string half = s.substr(0, 3000);
  const std::string file = write_temp_file("extreme.fa", ">x\n" + s + "\n>y\n" + half + half + "\n");
  const auto r = run_vorn({"-d", "1", "-C", "1000000,-1000000", "-L", "1e-9,1e-9", "-c", "1", "-S", "1", "-l", "-i",
                           "0", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  auto m = used_scores(r.err);
  ASSERT_EQ(m.size(), 4u) << r.err;
  int checked = 0;
  for (const Alignment& al : alignments(r.out)) {
    EXPECT_GT(al.score, 0);
    const bool ungapped = al.qe - al.qs == al.se - al.ss && al.qs <= al.qe;
    if (!ungapped || al.stats.find("ts : 0 tv : 0") == std::string::npos) continue;
    // x against y on the forward strand: its query letters are those of x.
    const int64_t expected = identity_score(s.substr(static_cast<size_t>(al.qs - 1), al.qe - al.qs + 1), m);
    if (expected <= kInt32Max) continue;
    EXPECT_EQ(al.score, expected) << fmt("(%ld-%ld)(%ld-%ld)", al.qs, al.qe, al.ss, al.se);
    ++checked;
  }
  EXPECT_GE(checked, 1) << r.out.substr(0, 3000);
}

}  // namespace
