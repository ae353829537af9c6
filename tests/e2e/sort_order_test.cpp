// The order of the printed records for every chunk mode (tens digit of -s)
// on one run of two three-chunk files with both strands. Expectations are
// built from the printed records' own fields (chunk names, score, subject
// start): each query chunk's results are the subsequence of its records,
// they must be ordered as the mode sorts one chunk, and the whole output
// must be what the mode's way of combining the chunks gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "result_parsing.h"
#include "test_support.h"

namespace vorn_test {
namespace {

struct Rec {
  int c1 = 0, c2 = 0;
  long key = 0;
  bool reverse = false;
  bool operator==(const Rec& o) const { return c1 == o.c1 && c2 == o.c2 && key == o.key && reverse == o.reverse; }
};

std::ostream& operator<<(std::ostream& os, const Rec& r) {
  return os << "(c1 " << r.c1 << ", c2 " << r.c2 << ", key " << r.key << (r.reverse ? ", r)" : ", f)");
}

// Two files of three chunks cut from the related virus genomes, with
// overlaps and reverse-complemented pieces so that every query chunk meets
// several second-file chunks on both strands.
struct Fixture {
  std::string first, second;
  std::vector<std::string> first_names{"A1", "A2", "A3"};
  std::vector<std::string> second_names{"B1", "B2", "B3"};
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture x;
    const std::string dwv = read_fasta(example("dwv.fa")).at(0).letters;
    const std::string vdv = read_fasta(example("vdv1.fa")).at(0).letters;
    const std::string a[3] = {dwv.substr(0, 3600), reverse_complement(dwv.substr(3000, 3600)), dwv.substr(6000)};
    const std::string b[3] = {vdv.substr(0, 4200), vdv.substr(3400, 4200), reverse_complement(vdv.substr(6800))};
    std::string fa, fb;
    for (int i = 0; i < 3; ++i) {
      fa += ">" + x.first_names[i] + "\n" + a[i] + "\n";
      fb += ">" + x.second_names[i] + "\n" + b[i] + "\n";
    }
    x.first = write_temp_file("three_a.fa", fa);
    x.second = write_temp_file("three_b.fa", fb);
    return x;
  }();
  return f;
}

int index_of(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  ADD_FAILURE() << "unknown chunk " << name;
  return -1;
}

// The printed records of a run with sort code `code` (criterion 0: score;
// 5: the smaller subject start first, key 2147483647 - start).
std::vector<Rec> printed(int code) {
  const Fixture& fx = fixture();
  const RunResult r = run_vorn({fx.first, fx.second, "-s", std::to_string(code)});
  EXPECT_EQ(r.status, 0) << r.err;
  // The lists handed from stage to stage keep their tails right.
  EXPECT_EQ(r.err.find("list is corrupted"), std::string::npos) << r.err;
  std::vector<Rec> recs;
  for (const TextRecord& t : parse_default_form(r.out)) {
    EXPECT_TRUE(t.well_formed) << t.position_line;
    if (!t.well_formed) break;
    Rec x;
    x.c1 = index_of(fx.first_names, t.query_name);
    x.c2 = index_of(fx.second_names, t.subject_name);
    x.reverse = t.strand == 'r';
    x.key = code % 10 == 0 ? t.score : 2147483647L - (t.c - 1);
    recs.push_back(x);
  }
  return recs;
}

using Seq = std::vector<Rec>;

// Each query chunk's records, in printed order, by chunk index.
std::map<int, Seq> chunk_lists(const Seq& all) {
  std::map<int, Seq> m;
  for (const Rec& r : all) m[r.c1].push_back(r);
  return m;
}

::testing::AssertionResult keys_descend(const Seq& s) {
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i].key > s[i - 1].key) return ::testing::AssertionFailure() << s[i - 1] << " before " << s[i];
  }
  return ::testing::AssertionSuccess();
}

// Second-file chunk ascending, key descending within one.
::testing::AssertionResult by_c2_then_key(const Seq& s) {
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i].c2 < s[i - 1].c2 || (s[i].c2 == s[i - 1].c2 && s[i].key > s[i - 1].key)) {
      return ::testing::AssertionFailure() << s[i - 1] << " before " << s[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// Runs of records with the same value of `unit`: each value forms a single
// run, the runs descend by the key of their first record and, when
// `inside_descends` is set, the records of a run descend by key.
template <class Unit>
::testing::AssertionResult blocks_by_first_key(const Seq& s, Unit unit, bool inside_descends = true) {
  std::set<long> seen;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool starts = i == 0 || unit(s[i]) != unit(s[i - 1]);
    if (starts) {
      if (!seen.insert(unit(s[i])).second) return ::testing::AssertionFailure() << "block split at " << s[i];
      if (i > 0) {
        size_t prev = i - 1;
        while (prev > 0 && unit(s[prev - 1]) == unit(s[i - 1])) --prev;
        if (s[i].key > s[prev].key) {
          return ::testing::AssertionFailure() << "block of " << s[i] << " after block of " << s[prev];
        }
      }
    } else if (inside_descends && s[i].key > s[i - 1].key) {
      return ::testing::AssertionFailure() << s[i - 1] << " before " << s[i] << " in one block";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult query_chunks_ascend(const Seq& s) {
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i].c1 < s[i - 1].c1) return ::testing::AssertionFailure() << s[i - 1] << " before " << s[i];
  }
  return ::testing::AssertionSuccess();
}

// The merge of a new chunk list into the results: the new record is taken
// only when it is strictly better, so earlier results win ties.
Seq merge(const Seq& result, const Seq& chunk, bool by_c2) {
  Seq out;
  size_t i = 0, j = 0;
  while (i < result.size() && j < chunk.size()) {
    const Rec& r = result[i];
    const Rec& c = chunk[j];
    const bool take_chunk = by_c2 && c.c2 != r.c2 ? c.c2 < r.c2 : c.key > r.key;
    out.push_back(take_chunk ? chunk[j++] : result[i++]);
  }
  out.insert(out.end(), result.begin() + i, result.end());
  out.insert(out.end(), chunk.begin() + j, chunk.end());
  return out;
}

Seq merged_in_chunk_order(const std::map<int, Seq>& lists, bool by_c2) {
  Seq result;
  for (const auto& [c1, list] : lists) result = merge(result, list, by_c2);
  return result;
}

void check_order(int tens, const Seq& all) {
  const auto lists = chunk_lists(all);
  auto c1_of = [](const Rec& r) { return static_cast<long>(r.c1); };
  auto c2_of = [](const Rec& r) { return static_cast<long>(r.c2); };
  auto pair_of = [](const Rec& r) { return static_cast<long>(r.c1) * 100 + r.c2; };
  // How one query chunk's records are ordered.
  for (const auto& [c1, list] : lists) {
    SCOPED_TRACE("query chunk " + std::to_string(c1));
    switch (tens) {
      case 0:
      case 1:
        EXPECT_TRUE(keys_descend(list));
        break;
      case 2:
      case 3:
      case 4:
      case 6:
        EXPECT_TRUE(by_c2_then_key(list));
        break;
      default:  // 5, 7, 8: second-file chunk blocks ordered by their first record
        EXPECT_TRUE(blocks_by_first_key(list, c2_of));
        break;
    }
  }
  // How the query chunks are combined.
  switch (tens) {
    case 0:
      EXPECT_EQ(all, merged_in_chunk_order(lists, false));
      break;
    case 2:
    case 5:
      EXPECT_EQ(all, merged_in_chunk_order(lists, true));
      break;
    case 1:
    case 3:
    case 7:
      EXPECT_TRUE(query_chunks_ascend(all));
      break;
    case 4:
    case 6:
      // Whole query chunks move; inside, the order checked above holds.
      EXPECT_TRUE(blocks_by_first_key(all, c1_of, false));
      break;
    case 8:
      EXPECT_TRUE(blocks_by_first_key(all, pair_of));
      break;
  }
}

TEST(SortOrder, FixtureHasHitsAcrossChunksAndStrands) {
  const Seq all = printed(0);
  std::set<int> c1s;
  std::map<int, std::set<int>> c2s;
  int reverse = 0;
  for (const Rec& r : all) {
    c1s.insert(r.c1);
    c2s[r.c1].insert(r.c2);
    reverse += r.reverse;
  }
  EXPECT_GE(c1s.size(), 2u);
  size_t widest = 0;
  for (const auto& [c1, set] : c2s) widest = std::max(widest, set.size());
  EXPECT_GE(widest, 2u) << "some query chunk should meet two second-file chunks";
  EXPECT_GT(reverse, 0);
  EXPECT_LT(reverse, static_cast<int>(all.size()));
}

TEST(SortOrder, EveryChunkModeOrdersAsDocumented) {
  for (int tens = 0; tens <= 8; ++tens) {
    for (const int criterion : {0, 5}) {
      const int code = tens * 10 + criterion;
      SCOPED_TRACE("-s " + std::to_string(code));
      const Seq all = printed(code);
      ASSERT_FALSE(all.empty());
      check_order(tens, all);
    }
  }
}

TEST(SortOrder, ChunkModesPrintTheSameRecords) {
  // Sorting only reorders: every code prints the same multiset of records.
  auto sorted = [](Seq s) {
    std::sort(s.begin(), s.end(), [](const Rec& a, const Rec& b) {
      return std::tie(a.c1, a.c2, a.key, a.reverse) < std::tie(b.c1, b.c2, b.key, b.reverse);
    });
    return s;
  };
  const Seq reference = sorted(printed(0));
  for (const int code : {10, 20, 30, 40, 50, 60, 70, 80}) EXPECT_EQ(sorted(printed(code)), reference) << code;
}

}  // namespace
}  // namespace vorn_test
