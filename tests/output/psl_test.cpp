// PSL block lists: blocks of hand-made records, and a cross-check of the
// lists against the aligned text and the statistics of the same records.
#include "output/psl.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../post/border_test_util.h"
#include "core/feature.h"
#include "output/alignment_text.h"
#include "post/border.h"
#include "test_support.h"

namespace {

using border_test::default_scores;
using border_test::make_MA;
using border_test::OutputCapture;
using border_test::TupleDesc;
using vorn_test::encode;

struct Lists {
  std::string count, sizes, qstarts, tstarts;
};

Lists psl_lists(const vorn::RunConfig& cfg, const std::vector<uint8_t>& q, const std::vector<uint8_t>& s,
                const vorn::MA* ma) {
  Lists l;
  std::string* dest[] = {&l.qstarts, &l.tstarts, &l.sizes, &l.count};
  for (int kind = 1; kind <= 4; ++kind) {
    OutputCapture out;
    vorn::display_PSL_list(out.file(), vorn::border_costs(cfg), q.data(), s.data(), ma, kind);
    *dest[kind - 1] = out.text();
  }
  return l;
}

TEST(PslBlocks, HandMadeRecords) {
  struct Case {
    const char* what;
    std::string query;
    std::string subject;
    int32_t qs, ss, qe, se;
    std::vector<TupleDesc> tuples;
    Lists expected;
  };
  const std::string x = "GATTACAGCC";
  const std::string y = "TAGGCTTAAC";
  const std::vector<Case> cases = {
      {"one tuple", "TTTTT" + x + "GG", "CCCCCCC" + x, 5, 7, 15, 17, {{5, 7, 10}}, {"1", "10,", "5,", "7,"}},
      // One query letter against a gap between the tuples.
      {"one gap column", x + "G" + y, x + y, 0, 0, 21, 20, {{0, 0, 10}, {11, 10, 10}},
       {"2", "10,10,", "0,11,", "0,10,"}},
      // AC against ACG: two pairs join the first block, the G's gap column
      // ends it and the next tuple begins the second.
      {"path ends with a gap", x + "AC" + y, x + "ACG" + y, 0, 0, 22, 23, {{0, 0, 10}, {12, 13, 10}},
       {"2", "12,10,", "0,12,", "0,13,"}},
      {"abutting tuples", x + y, x + y, 0, 0, 20, 20, {{0, 0, 6}, {6, 6, 14}}, {"1", "20,", "0,", "0,"}},
      // Left region with a gap next to the anchor: block 1 is the border
      // letters, block 2 starts at the first tuple.
      {"left region gap", "AC" + x, "ACG" + x, 0, 0, 12, 13, {{2, 3, 10}}, {"2", "2,10,", "0,2,", "0,3,"}},
      // Right region ending in a gap: no block follows it.
      {"right region gap", x + "AC", x + "ACG", 0, 0, 12, 13, {{0, 0, 10}}, {"1", "12,", "0,", "0,"}},
      // A one-sided left region is not aligned: block 1 begins at the
      // first aligned column, the tuple's start.
      {"one-sided left region", x, "TTT" + x, 0, 0, 10, 13, {{0, 3, 10}}, {"1", "10,", "0,", "3,"}},
  };
  for (const Case& c : cases) {
    const vorn::RunConfig cfg = default_scores();
    const auto q = encode(c.query);
    const auto s = encode(c.subject);
    vorn::MA* ma = make_MA(c.qs, c.ss, c.qe, c.se, c.tuples);
    const Lists got = psl_lists(cfg, q, s, ma);
    EXPECT_EQ(got.count, c.expected.count) << c.what;
    EXPECT_EQ(got.sizes, c.expected.sizes) << c.what;
    EXPECT_EQ(got.qstarts, c.expected.qstarts) << c.what;
    EXPECT_EQ(got.tstarts, c.expected.tstarts) << c.what;
    vorn::FreeMA(ma);
  }
}

// --- cross-check -------------------------------------------------------------

std::string random_dna(std::mt19937& rng, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "ACGT"[rng() % 4];
  return s;
}

// A copy of `s` with one letter inserted or deleted and one substituted.
std::string mutate(std::mt19937& rng, const std::string& s) {
  std::string t = s;
  const size_t at = 1 + rng() % (t.size() - 2);
  if (rng() % 2) {
    t.insert(at, 1, "ACGT"[rng() % 4]);
  } else {
    t.erase(at, 1);
  }
  const size_t sub = rng() % t.size();
  t[sub] = t[sub] == 'A' ? 'C' : 'A';
  return t;
}

std::vector<int64_t> numbers(const std::string& list) {
  std::vector<int64_t> v;
  size_t pos = 0;
  while (pos < list.size()) {
    const size_t comma = list.find(',', pos);
    v.push_back(std::stoll(list.substr(pos, comma - pos)));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return v;
}

TEST(PslBlocks, AgreeWithTheAlignedTextAndTheStatistics) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 40; ++trial) {
    const vorn::RunConfig cfg = default_scores(2);
    // left region, tuple, middle region, tuple, middle region, tuple, right region
    std::string q, s;
    std::vector<TupleDesc> tuples;
    const std::string left = random_dna(rng, 6 + rng() % 5);
    q += left;
    s += mutate(rng, left);
    for (int k = 0; k < 3; ++k) {
      if (k > 0) {
        const std::string mid = random_dna(rng, 4 + rng() % 6);
        q += mid;
        s += mutate(rng, mid);
      }
      const std::string run = random_dna(rng, 8 + rng() % 8);
      tuples.push_back({static_cast<int32_t>(q.size()), static_cast<int32_t>(s.size()),
                        static_cast<int32_t>(run.size())});
      q += run;
      s += run;
    }
    const std::string right = random_dna(rng, 6 + rng() % 5);
    q += right;
    s += mutate(rng, right);
    const auto qa = encode(q);
    const auto sa = encode(s);
    vorn::MA* ma = make_MA(0, 0, static_cast<int32_t>(q.size()), static_cast<int32_t>(s.size()), tuples);

    // The aligned text, blocks joined.
    std::string text;
    {
      OutputCapture out;
      vorn::display_alignment_MA(out.file(), vorn::border_costs(cfg), vorn::ShownRecord{qa.data(), sa.data(), 0, 0},
                                 ma);
      text = out.text();
    }
    const auto lines = vorn_test::split_lines(text);
    ASSERT_EQ(lines.size() % 6, 0u);
    std::string top, bottom;
    for (size_t b = 0; b < lines.size(); b += 6) {
      top += lines[b + 1];
      bottom += lines[b + 3];
    }
    ASSERT_EQ(top.size(), bottom.size());

    // Blocks read from the text.
    std::vector<int64_t> sizes, qstarts, tstarts;
    int64_t qp = 0, sp = 0;
    bool in_block = false;
    int64_t pairs = 0, query_gaps = 0, subject_gaps = 0;
    for (size_t k = 0; k < top.size(); ++k) {
      const bool pair = top[k] != '-' && bottom[k] != '-';
      if (pair) {
        if (!in_block) {
          sizes.push_back(0);
          qstarts.push_back(qp);
          tstarts.push_back(sp);
          in_block = true;
        }
        ++sizes.back();
        ++pairs;
      } else {
        in_block = false;
        if (bottom[k] == '-') ++subject_gaps;
        if (top[k] == '-') ++query_gaps;
      }
      if (top[k] != '-') ++qp;
      if (bottom[k] != '-') ++sp;
    }
    ASSERT_EQ(qp, static_cast<int64_t>(q.size())) << "trial " << trial;
    ASSERT_EQ(sp, static_cast<int64_t>(s.size())) << "trial " << trial;
    EXPECT_GT(subject_gaps + query_gaps, 0) << "trial " << trial;

    const Lists got = psl_lists(cfg, qa, sa, ma);
    EXPECT_EQ(std::stoll(got.count), static_cast<int64_t>(sizes.size())) << "trial " << trial;
    EXPECT_EQ(numbers(got.sizes), sizes) << "trial " << trial;
    EXPECT_EQ(numbers(got.qstarts), qstarts) << "trial " << trial;
    EXPECT_EQ(numbers(got.tstarts), tstarts) << "trial " << trial;

    // The statistics count the same columns.
    auto f = vorn::InitFeature();
    vorn::alignment_stats_MA(vorn::border_costs(cfg), qa.data(), sa.data(), ma, *f);
    EXPECT_EQ(ma->gaps1, subject_gaps) << "trial " << trial;
    EXPECT_EQ(ma->gaps2, query_gaps) << "trial " << trial;
    EXPECT_EQ((static_cast<int64_t>(q.size()) + static_cast<int64_t>(s.size()) - ma->gap_columns) / 2, pairs);
    vorn::FreeMA(ma);
  }
}

}  // namespace
