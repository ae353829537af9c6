// Filtering: the score test, the entropy test, the list kept consistent
// while records are removed, and the two triplet measures.
#include "post/filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "border_test_util.h"
#include "core/feature.h"
#include "core/config.h"
#include "sequence/letters.h"
#include "test_support.h"

namespace {

using border_test::default_scores;
using border_test::make_MA;
using vorn_test::encode;

// Each case fills a sparse set of counts and checks the entropy in bits. No counts at all must
// give 0 rather than a division by zero.
TEST(TripletEntropy, Values) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int32_t>> counts;  // (triplet, count)
    double bits;
  };
  std::vector<std::pair<int, int32_t>> uniform;
  // 64 triplets with equal counts each have share 1/64, which gives log2(64) = 6 bits, the largest
  // value 64 cells can reach.
  for (int k = 0; k < 64; ++k) uniform.push_back({k, 3});
  const std::vector<Case> cases = {
      {"empty", {}, 0.0},
      {"one triplet", {{5, 7}}, 0.0},
      {"two equal", {{0, 4}, {63, 4}}, 1.0},
      {"four equal", {{1, 2}, {2, 2}, {3, 2}, {4, 2}}, 2.0},
      {"uniform", uniform, 6.0},
      {"3:1", {{9, 3}, {10, 1}}, -(0.75 * std::log2(0.75) + 0.25 * std::log2(0.25))},
  };
  for (const Case& c : cases) {
    int32_t t[64] = {};
    for (auto [k, n] : c.counts) t[k] = n;
    EXPECT_NEAR(vorn::triplet_entropy(t), c.bits, 1e-12) << c.what;
  }
}

TEST(TripletMutualInformation, SameTripletUsesItsShareOtherPairsTheBackground) {
  double expected_prob[64][64] = {};
  std::vector<int32_t> table(64 * 64, 0);
  EXPECT_EQ(vorn::triplet_mutual_information(table.data(), expected_prob), 0.0);

  expected_prob[5][9] = 0.125;
  expected_prob[5][5] = 0.9;  // not used: a same-triplet cell uses c / N
  table[5 * 64 + 5] = 3;
  table[5 * 64 + 9] = 1;
  const double expected = 0.75 * std::log2(0.75) + 0.125 * std::log2(0.125);
  EXPECT_NEAR(vorn::triplet_mutual_information(table.data(), expected_prob), expected, 1e-12);
}

// The sum over the cells a row mask names must be the sum over the table's
// positive cells, bit for bit, whether the mask is exact or names cells
// that hold 0 (a superset is allowed); the cells are visited in one order.
TEST(TripletMutualInformation, RowMasksGiveTheWholeTableSum) {
  std::mt19937 rng(91);
  double expected_prob[64][64];
  for (auto& row : expected_prob)
    for (double& p : row) p = rng() % 5 == 0 ? 0.0 : (1 + rng() % 1000) / 4096.0;
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<int32_t> table(64 * 64, 0);
    const int cells = static_cast<int>(rng() % 300);
    for (int k = 0; k < cells; ++k) table[rng() % (64 * 64)] += 1 + static_cast<int32_t>(rng() % 40);
    for (int x = 0; x < 64; ++x) table[x * 65] += static_cast<int32_t>(rng() % 3);
    uint64_t exact[64] = {};
    uint64_t wide[64];
    for (int x = 0; x < 64; ++x) {
      for (int y = 0; y < 64; ++y) exact[x] |= static_cast<uint64_t>(table[x * 64 + y] > 0) << y;
      wide[x] = exact[x] | (uint64_t{rng()} << 32 | rng());
    }
    const double whole = vorn::triplet_mutual_information(table.data(), expected_prob);
    EXPECT_EQ(vorn::triplet_mutual_information(table.data(), exact, expected_prob), whole) << "trial " << trial;
    EXPECT_EQ(vorn::triplet_mutual_information(table.data(), wide, expected_prob), whole) << "trial " << trial;
  }
}

// Letters of one chunk used by the filtering tests: a varied sequence whose
// copy yields every kind of triplet, and a low-complexity one.
const std::string kVaried = "GATTACAGCCTAGGCTTAACGGATCCATGCAATCGTAGCTAGCTTGACCAGT";
// Must be at least as long as kVaried, because record() takes the tuple length from kVaried for
// both.
const std::string kRepeat = "ACACACACACACACACACACACACACACACACACACACACACACACACACAC";

struct FilterFixture : ::testing::Test {
  void SetUp() override {
    f = vorn::InitFeature();
    f->score_threshold = 50;
    letters = encode(kVaried + kRepeat);
  }
  // A record of one ungapped tuple over kVaried (offset 0) or kRepeat.
  vorn::MA* record(int32_t score, bool repeat = false) {
    const int32_t start = repeat ? static_cast<int32_t>(kVaried.size()) : 0;
    const int32_t n = static_cast<int32_t>(kVaried.size());
    return make_MA(start, start, start + n, start + n, {{start, start, n}}, score);
  }
  void set_list(const std::vector<vorn::MA*>& mas) {
    f->ma_head = mas.empty() ? nullptr : mas.front();
    f->ma_tail = mas.empty() ? nullptr : mas.back();
    for (size_t k = 0; k + 1 < mas.size(); ++k) mas[k]->next = mas[k + 1];
  }
  std::vector<vorn::MA*> list() const {
    std::vector<vorn::MA*> out;
    for (vorn::MA* m = f->ma_head; m != nullptr; m = m->next) out.push_back(m);
    return out;
  }
  void TearDown() override {
    for (vorn::MA* m : list()) vorn::FreeMA(m);
    f->ma_head = f->ma_tail = nullptr;
  }
  vorn::RunConfig cfg = default_scores();
  std::unique_ptr<vorn::feature> f;
  std::vector<uint8_t> letters;
};

TEST_F(FilterFixture, ScoreTestComesFirst) {
  vorn::MA* at = record(50);
  vorn::MA* above = record(51);
  at->ts = 99;  // untouched when the score test removes the record
  EXPECT_TRUE(vorn::filter_MA(cfg, *f, at, letters.data(), letters.data()));
  EXPECT_EQ(at->ts, 99);
  EXPECT_FALSE(vorn::filter_MA(cfg, *f, above, letters.data(), letters.data()));
  vorn::FreeMA(at);
  vorn::FreeMA(above);
}

TEST_F(FilterFixture, MeasuredRecordGetsItsEntropy) {
  vorn::MA* m = record(60);
  m->ts = 7;  // zeroed before the measurement
  f->scratch->triplet1[3] = 11;
  EXPECT_FALSE(vorn::filter_MA(cfg, *f, m, letters.data(), letters.data()));
  EXPECT_EQ(m->ts, 0);
  // An identical copy: the three triplet distributions are the sliding
  // triplets of the sequence.
  int32_t counts[64] = {};
  for (size_t k = 0; k + 3 <= kVaried.size(); ++k) {
    auto v = [](char c) { return c == 'C' ? 1 : c == 'G' ? 2 : c == 'T' ? 3 : 0; };
    ++counts[16 * v(kVaried[k]) + 4 * v(kVaried[k + 1]) + v(kVaried[k + 2])];
  }
  EXPECT_FLOAT_EQ(m->entropy, static_cast<float>(vorn::triplet_entropy(counts)));
  EXPECT_EQ(f->scratch->triplet1[3], counts[3]);
  EXPECT_GT(m->entropy, 2.8f);
  vorn::FreeMA(m);
}

TEST_F(FilterFixture, EntropyThreshold) {
  struct Case {
    const char* what;
    double min_entropy;
    bool repeat;
    bool mismatch_every_third;  // no three identical pairs in a row
    bool removed;
  };
  const std::vector<Case> cases = {
      {"varied kept", 2.8, false, false, false},
      {"repeat removed", 2.8, true, false, true},  // ACA/CAC only: 1 bit
      {"repeat kept with -e 0", 0.0, true, false, false},
      {"no conserved triplet removed", 0.5, false, true, true},
      {"no conserved triplet kept with -e 0", 0.0, false, true, false},
  };
  for (const Case& c : cases) {
    cfg.opt.min_entropy = c.min_entropy;
    std::vector<uint8_t> second = letters;
    if (c.mismatch_every_third) {
      for (size_t k = 2; k < kVaried.size(); k += 3) second[k] = second[k] == vorn::kA ? vorn::kC : vorn::kA;
    }
    vorn::MA* m = record(60, c.repeat);
    EXPECT_EQ(vorn::filter_MA(cfg, *f, m, letters.data(), second.data()), c.removed) << c.what;
    if (c.mismatch_every_third) {
      EXPECT_EQ(m->entropy, 0.0f) << c.what;
    }
    vorn::FreeMA(m);
  }
}

TEST_F(FilterFixture, RemovingKeepsTheListConsistent) {
  struct Case {
    const char* what;
    std::vector<int32_t> scores;  // > 50 survives
  };
  const std::vector<Case> cases = {
      {"head", {10, 60, 70}},
      {"tail", {60, 70, 10}},
      {"middle", {60, 10, 70}},
      {"head and tail", {10, 60, 70, 20}},
      {"all", {10, 20, 30}},
      {"none", {60, 70}},
      {"single removed", {50}},
  };
  const int64_t starts[] = {0};
  for (const Case& c : cases) {
    std::vector<vorn::MA*> mas;
    std::vector<vorn::MA*> survivors;
    for (int32_t s : c.scores) {
      mas.push_back(record(s));
      if (s > 50) survivors.push_back(mas.back());
    }
    set_list(mas);
    const long before = vorn::live_MAs();
    vorn::filter_MA_list(cfg, *f, letters.data(), letters.data(), starts);
    EXPECT_EQ(list(), survivors) << c.what;
    EXPECT_EQ(f->ma_head, survivors.empty() ? nullptr : survivors.front()) << c.what;
    EXPECT_EQ(f->ma_tail, survivors.empty() ? nullptr : survivors.back()) << c.what;
    if (f->ma_tail != nullptr) {
      EXPECT_EQ(f->ma_tail->next, nullptr) << c.what;
    }
    EXPECT_EQ(vorn::live_MAs(), before - static_cast<long>(c.scores.size() - survivors.size())) << c.what;
    TearDown();
  }
}

TEST_F(FilterFixture, SecondLettersComeFromTheRecordsChunk) {
  // The second file holds two chunks; the record lies in chunk 1, which is
  // the varied sequence, while chunk 0 is the repeat.
  const std::vector<uint8_t> second = encode(kRepeat + kVaried);
  const int64_t starts[] = {0, static_cast<int64_t>(kRepeat.size())};
  vorn::MA* m = record(60);
  m->subject_chunk = 1;
  set_list({m});
  vorn::filter_MA_list(cfg, *f, letters.data(), second.data(), starts);
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(m->ts + m->tv, 0);
  EXPECT_GT(m->entropy, 2.8f);
}

// One scratch measures record after record (the pair table is cleared over
// the cells the previous record counted): every record must get the
// entropy, the mutual information and the pair table of a fresh scratch.
TEST_F(FilterFixture, AReusedScratchMeasuresAsAFreshOne) {
  cfg.tab.score.triplet_prob[0][0] = 0.0;
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) cfg.tab.score.triplet_prob[x][y] = (1 + (x * 7 + y * 13) % 50) / 4096.0;
  // The second sequence: kVaried with a substitution every fifth letter,
  // then kRepeat with one every ninth.
  std::string mutated = kVaried + kRepeat;
  for (size_t k = 0; k < kVaried.size(); k += 5) mutated[k] = mutated[k] == 'A' ? 'G' : 'A';
  for (size_t k = kVaried.size(); k < mutated.size(); k += 9) mutated[k] = 'T';
  const auto second = encode(mutated);
  const int32_t n = static_cast<int32_t>(kVaried.size());
  struct Span {
    int32_t start;
    int32_t length;
  };
  const std::vector<Span> order = {{0, n}, {n, n}, {0, n}, {5, 30}, {n, n}, {12, 3}, {0, n}};
  for (size_t k = 0; k < order.size(); ++k) {
    const Span sp = order[k];
    vorn::MA* reused = make_MA(sp.start, sp.start, sp.start + sp.length, sp.start + sp.length,
                               {{sp.start, sp.start, sp.length}}, 60);
    vorn::MA* fresh = make_MA(sp.start, sp.start, sp.start + sp.length, sp.start + sp.length,
                              {{sp.start, sp.start, sp.length}}, 60);
    auto f_fresh = vorn::InitFeature();
    f_fresh->score_threshold = 50;
    vorn::filter_MA(cfg, *f, reused, letters.data(), second.data());
    vorn::filter_MA(cfg, *f_fresh, fresh, letters.data(), second.data());
    EXPECT_EQ(reused->entropy, fresh->entropy) << "record " << k;
    EXPECT_EQ(reused->mutual_information, fresh->mutual_information) << "record " << k;
    EXPECT_EQ(f->scratch->triplet_pair, f_fresh->scratch->triplet_pair) << "record " << k;
    if (sp.length > 3) {
      EXPECT_NE(fresh->mutual_information, 0.0f) << "record " << k;  // not a vacuous comparison
    }
    vorn::FreeMA(reused);
    vorn::FreeMA(fresh);
  }
}

}  // namespace
