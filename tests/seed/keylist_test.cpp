// Key list index: window end positions per seed code, the low-complexity
// exclusion, the -t trimming and the compaction into first/listcompress.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/feature.h"
#include "seed/keylist.h"
#include "seed/motif.h"
#include "seed/seed_scan.h"
#include "sequence/letters.h"
#include "seed_test_config.h"
#include "test_support.h"

namespace {

using vorn_test::encode;

class KeyListTest : public testing::Test {
 protected:
  void SetUp() override { f_ = vorn::InitFeature(); }

  void set_seeds(const std::vector<std::string>& patterns) { cfg_.tab.motif = vorn_test::motif_table(patterns); }
  // The run's seed exclusion, with -l or without.
  void set_lowercase_masked(bool masked) {
    cfg_.opt.mask_lowercase = masked ? 1 : 0;
    vorn::build_seed_exclusion(cfg_.opt, cfg_.tab.seed_excluded);
  }

  vorn::KeyList build(const std::vector<uint8_t>& letters, int seed = 0) {
    vorn::KeyList k;
    EXPECT_EQ(vorn::CreateKeyList(cfg_, letters.data(), static_cast<int32_t>(letters.size()), seed, k, *f_), 0);
    return k;
  }
  int32_t seed_code(int s, const uint8_t* w) const { return vorn::seed_code(cfg_.tab, s, w); }

  // Every non-empty code with its positions, read through first/listcompress.
  static std::map<int32_t, std::vector<int32_t>> contents(const vorn::KeyList& k) {
    std::map<int32_t, std::vector<int32_t>> m;
    const size_t n = k.first.size() - 1;
    for (size_t c = 0; c < n; ++c) {
      for (int32_t i = k.first[c]; i < k.first[c + 1]; ++i) m[static_cast<int32_t>(c)].push_back(k.listcompress[i]);
    }
    return m;
  }

  vorn::RunConfig cfg_ = vorn_test::seed_config({"#"});
  const vorn::MotifTable& motif = cfg_.tab.motif;
  std::unique_ptr<vorn::feature> f_;
};

// Code of a window of "###": 4 x 4 x 4, first letter most significant.
int32_t code3(const char* w) {
  auto v = [](char c) { return std::string("ACGT").find(c); };
  return static_cast<int32_t>(v(w[0]) * 16 + v(w[1]) * 4 + v(w[2]));
}

TEST_F(KeyListTest, PositionsAreWindowEndsAscendingWithinACode) {
  set_seeds({"###"});
  const vorn::KeyList k = build(encode("ACGTACGTAC"));
  ASSERT_EQ(k.first.size(), 64u + 1);
  const std::map<int32_t, std::vector<int32_t>> expected = {
      {code3("ACG"), {3, 7}}, {code3("CGT"), {4, 8}}, {code3("GTA"), {5, 9}}, {code3("TAC"), {6, 10}}};
  EXPECT_EQ(contents(k), expected);
  EXPECT_EQ(k.first[64], 8);
  EXPECT_EQ(k.listcompress.size(), 8u + 1);
}

TEST_F(KeyListTest, ExcludedLettersSkipOnlyTheirWindows) {
  struct Case {
    const char* what;
    const char* letters;
    bool lowercase_masked;
    std::map<int32_t, std::vector<int32_t>> expected;
  };
  const Case cases[] = {
      // the three windows holding N are skipped, the ones beside them are not
      {"N", "ACGNACGT", false, {{code3("ACG"), {3, 7}}, {code3("CGT"), {8}}}},
      // an ambiguity letter is excluded like N
      {"W", "ACGWACGT", false, {{code3("ACG"), {3, 7}}, {code3("CGT"), {8}}}},
      // with -l a lower-case letter is excluded like N
      {"masked a", "ACGaACGT", true, {{code3("ACG"), {3, 7}}, {code3("CGT"), {8}}}},
      // without -l a lower-case letter counts as its upper-case value
      {"unmasked a",
       "ACGaACGT",
       false,
       {{code3("ACG"), {3, 7}}, {code3("CGA"), {4}}, {code3("GAA"), {5}}, {code3("AAC"), {6}}, {code3("CGT"), {8}}}},
      // R counts as A and U as T
      {"R U", "RCGU", false, {{code3("ACG"), {3}}, {code3("CGT"), {4}}}},
  };
  set_seeds({"###"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_lowercase_masked(c.lowercase_masked);
    EXPECT_EQ(contents(build(encode(c.letters))), c.expected);
  }
}

TEST_F(KeyListTest, LowComplexityCodesAreExcludedByWeight) {
  // One-letter codes are excluded above 11 bits, two-letter codes above 15.
  struct Case {
    const char* pattern;
    std::string letters;
    int32_t indexed;  // windows kept in the index
  };
  const std::string polyA(40, 'A');
  std::string acac;
  for (int i = 0; i < 20; ++i) acac += "AC";
  const Case cases[] = {
      {"#####@", polyA, 35},           // weight 11: every window of the run is kept
      {"######", polyA, 0},            // weight 12: poly-A excluded
      {"###-#@-##@##", polyA, 0},      // weight 18: excluded
      {"######", acac, 35},            // weight 12: two-letter codes kept
      {"#######@", acac, 33},          // weight 15: still kept
      {"########", acac, 0},           // weight 16: ACAC... excluded
      {"###-#@-##@##", acac, 0},       // weight 18: excluded
      {"###--#-#--#-###", acac, 0},    // weight 18, span 15: excluded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.letters.substr(0, 4));
    set_seeds({c.pattern});
    EXPECT_EQ(build(encode(c.letters)).first.back(), c.indexed);
  }
  // A run of T inside other letters: only the windows wholly inside it go.
  set_seeds({"######"});
  const vorn::KeyList k = build(encode("ACGTAC" + std::string(10, 'T') + "GACGTA"));
  EXPECT_EQ(k.first.back(), 22 - 6 + 1 - (10 - 6 + 1));
}

TEST_F(KeyListTest, TransitionPositionsExcludeBothLettersOfAClass) {
  // At '@' positions A and G give the same bit, so AGAG... is a
  // one-letter code for "@@@@@@@@@@@@" and is excluded above 11 bits.
  set_seeds({"@@@@@@@@@@@@"});
  std::string ag;
  for (int i = 0; i < 15; ++i) ag += "AG";
  EXPECT_EQ(build(encode(ag)).first.back(), 0);
  // The same seed over ACAC... alternates the bit: a two-letter code,
  // kept at 12 bits.
  std::string ac;
  for (int i = 0; i < 15; ++i) ac += "AC";
  EXPECT_EQ(build(encode(ac)).first.back(), 30 - 12 + 1);
}

TEST_F(KeyListTest, TrimmingRemovesWholeFrequentClasses) {
  // Seed "#": 4 codes, sqrt 2. Classes of a count: 0 for 0..1, 1 for 2..3,
  // 2 for 4..7, 3 for 8..15.
  struct Case {
    const char* letters;
    double t;
    int64_t removed;
    std::map<int32_t, std::vector<int32_t>> kept;
  };
  // A 3 times, C 3, G 1, T 8: classes A 1, C 1, G 0, T 3.
  const char* mixed = "AAACCCGTTTTTTTT";
  const std::map<int32_t, std::vector<int32_t>> all = {
      {0, {1, 2, 3}}, {1, {4, 5, 6}}, {2, {7}}, {3, {8, 9, 10, 11, 12, 13, 14, 15}}};
  const Case cases[] = {
      // t = 0: the bound equals the number of codes, nothing is trimmed
      {mixed, 0.0, 0, all},
      // the default: the cut-off is the class of the most frequent code
      {mixed, 0.001, 0, all},
      // t = 1: bound 4 x (1 - 1/2) = 2; classes 0..1 hold 3 codes > 2, so the
      // cut-off class is 1 (limit 3): T goes, A and C at exactly 3 stay
      {mixed, 1.0, 1, {{0, {1, 2, 3}}, {1, {4, 5, 6}}, {2, {7}}}},
      // a huge t: cut-off class 0 (limit 1), every code seen twice or more goes
      {mixed, 1e100, 3, {{2, {7}}}},
      // A 1, C 1, G 3, T 8 with bound 2: class 0 holds exactly 2 codes, which
      // does not exceed the bound; the cut-off is class 1 and only T goes
      {"ACGGGTTTTTTTT", 1.0, 1, {{0, {1}}, {1, {2}}, {2, {3, 4, 5}}}},
  };
  set_seeds({"#"});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.letters) + " t " + std::to_string(c.t));
    cfg_.opt.trim = c.t;
    f_->keys_removed = 0;
    const vorn::KeyList k = build(encode(c.letters));
    EXPECT_EQ(f_->keys_removed, c.removed);
    EXPECT_EQ(contents(k), c.kept);
    int32_t total = 0;
    for (const auto& [code, positions] : c.kept) total += static_cast<int32_t>(positions.size());
    EXPECT_EQ(k.first.back(), total);
    EXPECT_EQ(k.listcompress.size(), static_cast<size_t>(total) + 1);
  }
}

TEST_F(KeyListTest, KeysRemovedAccumulatesOverCalls) {
  set_seeds({"#"});
  cfg_.opt.trim = 1e100;
  build(encode("AAACCCGTTTTTTTT"));
  build(encode("AAACCCGTTTTTTTT"));
  EXPECT_EQ(f_->keys_removed, 6);
}

TEST_F(KeyListTest, ChunkShorterThanTheSpanGivesAnEmptyIndex) {
  cfg_.tab.motif = vorn::default_motifs();
  const vorn::KeyList k = build(encode("ACGTACGTAC"), 1);  // span 15
  ASSERT_EQ(k.first.size(), (size_t{1} << 18) + 1);
  for (int32_t v : k.first) ASSERT_EQ(v, 0);
  EXPECT_EQ(k.listcompress.size(), 1u);
}

// Whether `code` of a seed is a one-letter (or, above 15 bits, two-letter)
// code: decodes the bits of every coded position and looks for a letter
// (pair) that explains all of them.
bool low_complexity(const std::string& pattern, int32_t weight, int32_t code) {
  if (weight <= 11) return false;
  std::vector<std::pair<char, int>> fields;  // kind, bits, in pattern order
  int bits = weight;
  for (char ch : pattern) {
    if (ch == '#') {
      bits -= 2;
      fields.push_back({'#', (code >> bits) & 3});
    } else if (ch == '@') {
      bits -= 1;
      fields.push_back({'@', (code >> bits) & 1});
    }
  }
  auto explained = [&](int k, int j) {
    for (const auto& [kind, v] : fields) {
      if (kind == '#' && v != k && v != j) return false;
      if (kind == '@' && v != (k & 1) && v != (j & 1)) return false;
    }
    return true;
  };
  for (int k = 0; k < 4; ++k) {
    if (explained(k, k)) return true;
    if (weight > 15) {
      for (int j = k + 1; j < 4; ++j) {
        if (explained(k, j)) return true;
      }
    }
  }
  return false;
}

TEST(LowComplexityCodes, ListAndTestAgreeWithTheDecodedLetters) {
  // Both index builds leave out the same codes: the list the counting build
  // marks and the test the sorted build applies must each be exactly the
  // codes whose decoded letters are one letter (above 11 bits) or two
  // (above 15), for every code of seeds around both weight limits, with
  // and without transition positions.
  struct Case {
    const char* pattern;
    int64_t count;  // -1: not counted here
  };
  const Case cases[] = {
      {"#####@", 0},          // 11 bits: nothing is low-complexity
      {"######", 4},          // 12 bits: the four one-letter codes
      {"#######@", 4},        // 15 bits: still one-letter only
      {"########", 4 + 6 * (256 - 2)},  // 16 bits: and every mix of two letters over 8 places
      {"@@@@@@@@@@@@", 2},    // A and G, C and T share every bit
      {"##@#-#@##", -1},
      {"###-#@-##@##", -1},
      {"#@#-##-#@#-#@#", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const vorn::MotifTable motif = vorn_test::motif_table({c.pattern});
    const vorn::SeedPattern pattern(motif, 0);
    const vorn::LowComplexity low(pattern);
    const size_t codes = size_t{1} << pattern.weight;
    std::vector<bool> listed(codes, false);
    low.for_each([&](uint32_t code) {
      ASSERT_LT(code, codes);
      listed[code] = true;
    });
    int64_t count = 0;
    for (uint32_t code = 0; code < codes; ++code) {
      const bool want = low_complexity(motif.pattern[0], pattern.weight, static_cast<int32_t>(code));
      ASSERT_EQ(listed[code], want) << code;
      ASSERT_EQ(low.excluded(code), want) << code;
      count += want ? 1 : 0;
    }
    if (c.count >= 0) {
      EXPECT_EQ(count, c.count);
    }
  }
}

TEST_F(KeyListTest, MatchesABruteForceIndexOfRandomSequences) {
  // Random letters with runs of low complexity, N and lower case; every
  // window's code from seed_code, low-complexity codes dropped.
  std::mt19937 rng(12345);
  std::string text;
  const std::string alphabet = "ACGTACGTACGTACGTRYNacgt";
  while (text.size() < 20000) {
    const int kind = static_cast<int>(rng() % 10);
    if (kind == 0) {
      text += std::string(20, "ACGT"[rng() % 4]);
    } else if (kind == 1) {
      for (int i = 0; i < 10; ++i) text += (i & 1) ? 'T' : 'G';
    } else {
      for (int i = 0; i < 50; ++i) text += alphabet[rng() % alphabet.size()];
    }
  }
  const std::vector<uint8_t> letters = encode(text);
  for (bool masked : {false, true}) {
    set_lowercase_masked(masked);
    for (const std::vector<std::string>& seeds : std::vector<std::vector<std::string>>{
             {"###-#@-##@##", "###--#-#--#-###"}, {"#@#@-##", "##@#-#@##"}}) {
      set_seeds(seeds);
      for (int s = 0; s < motif.count; ++s) {
        SCOPED_TRACE(motif.pattern[s] + (masked ? " with -l" : ""));
        std::map<int32_t, std::vector<int32_t>> expected;
        const int32_t span = motif.span[s];
        for (int32_t p = 0; p + span <= static_cast<int32_t>(letters.size()); ++p) {
          const int32_t code = seed_code(s, letters.data() + p);
          if (code < 0 || low_complexity(motif.pattern[s], motif.weight[s], code)) continue;
          expected[code].push_back(p + span);
        }
        f_->keys_removed = 0;
        EXPECT_EQ(contents(build(letters, s)), expected);
        EXPECT_EQ(f_->keys_removed, 0);
      }
    }
  }
}

}  // namespace

namespace {

TEST_F(KeyListTest, TrimmingOfRandomSequencesLeavesExcludedCodesOut) {
  // Low-complexity runs give the excluded codes the largest counts; they must
  // count as empty codes in the classes and take no room in listcompress,
  // whatever the -t bound trims of the remaining codes.
  std::mt19937 rng(777);
  std::string text;
  while (text.size() < 30000) {
    const uint32_t kind = rng() % 8;
    if (kind == 0) {
      text += std::string(40 + rng() % 40, "ACGT"[rng() % 4]);
    } else if (kind == 1) {
      const char pair[2] = {"ACGT"[rng() % 4], "ACGT"[rng() % 4]};
      for (int i = 0; i < 60; ++i) text += pair[rng() % 2];
    } else {
      for (int i = 0; i < 60; ++i) text += "ACGTN"[rng() % (i % 17 == 0 ? 5 : 4)];
    }
  }
  const std::vector<uint8_t> letters = encode(text);
  // 12 and 16 bits: one-letter codes excluded, and two-letter codes too.
  for (const std::string& pattern : {std::string("######"), std::string("##-#@-##@#"), std::string("########")}) {
    set_seeds({pattern});
    const int32_t weight = motif.weight[0];
    const int32_t span = motif.span[0];
    const size_t n_codes = size_t{1} << weight;
    std::map<int32_t, std::vector<int32_t>> indexed;
    for (int32_t p = 0; p + span <= static_cast<int32_t>(letters.size()); ++p) {
      const int32_t code = seed_code(0, letters.data() + p);
      if (code < 0 || low_complexity(motif.pattern[0], weight, code)) continue;
      indexed[code].push_back(p + span);
    }
    for (double t : {0.0, 0.001, 1.0, 3.0, 8.0, 30.0, 1e100}) {
      SCOPED_TRACE(pattern + " t " + std::to_string(t));
      auto cls = [](size_t c) {
        int n = 0;
        while (n < 31 && c > (size_t{1} << (n + 1)) - 1) ++n;
        return n;
      };
      std::vector<size_t> histogram(32, 0);
      histogram[0] = n_codes - indexed.size();
      for (const auto& [code, positions] : indexed) ++histogram[static_cast<size_t>(cls(positions.size()))];
      const double bound = static_cast<double>(n_codes) * (1.0 - (t + 1e-32) / std::sqrt(static_cast<double>(n_codes)));
      int cutoff = -1;
      size_t cumulative = 0;
      for (int n = 0; n < 32 && cutoff < 0; ++n) {
        cumulative += histogram[static_cast<size_t>(n)];
        if (static_cast<double>(cumulative) > bound) cutoff = n;
      }
      std::map<int32_t, std::vector<int32_t>> kept;
      int64_t removed = 0;
      int32_t total = 0;
      for (const auto& [code, positions] : indexed) {
        if (cutoff >= 0 && positions.size() > (size_t{1} << (cutoff + 1)) - 1) {
          ++removed;
        } else {
          kept[code] = positions;
          total += static_cast<int32_t>(positions.size());
        }
      }
      cfg_.opt.trim = t;
      f_->keys_removed = 0;
      const vorn::KeyList k = build(letters);
      EXPECT_EQ(contents(k), kept);
      EXPECT_EQ(f_->keys_removed, removed);
      EXPECT_EQ(k.first.back(), total);
      EXPECT_EQ(k.listcompress.size(), static_cast<size_t>(total) + 1);
    }
  }
}

}  // namespace
