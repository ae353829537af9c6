// Seed table: defaults, normalisation and span order, and the seed code of
// a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "seed/motif.h"
#include "sequence/letters.h"
#include "seed_test_config.h"
#include "test_support.h"

namespace {

using vorn_test::encode;

class Motif : public testing::Test {
 protected:
  // Stores the pieces as the command-line reader does, then normalises.
  void set_patterns(const std::vector<std::string>& pieces, bool mask_lowercase = false) {
    cfg_ = vorn_test::seed_config(pieces, mask_lowercase);
  }
  int32_t seed_code(const std::string& window) const {
    return vorn::seed_code(cfg_.tab, 0, encode(window).data());
  }

  vorn::RunConfig cfg_;
  vorn::MotifTable& motif = cfg_.tab.motif;
};

TEST_F(Motif, DefaultSeeds) {
  motif = vorn::default_motifs();
  ASSERT_EQ(motif.count, 2);
  EXPECT_EQ(motif.pattern[0], "###-#@-##@##");
  EXPECT_EQ(motif.pattern[1], "###--#-#--#-###");
  EXPECT_EQ(motif.weight[0], 18);
  EXPECT_EQ(motif.weight[1], 18);
  EXPECT_EQ(motif.span[0], 12);
  EXPECT_EQ(motif.span[1], 15);
  EXPECT_EQ(motif.min_span, 12);
  EXPECT_EQ(motif.max_span, 15);

  // Normalising the defaults changes nothing.
  const vorn::MotifTable before = motif;
  motif = vorn::normalised_motifs(motif);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(motif.pattern[s], before.pattern[s]);
    EXPECT_EQ(motif.weight[s], before.weight[s]);
    EXPECT_EQ(motif.span[s], before.span[s]);
  }
}

TEST_F(Motif, NormalisationAndSpanOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::vector<std::string> patterns;  // after normalisation, in table order
    std::vector<int32_t> weights;
    int32_t min_span, max_span;
  };
  const std::vector<Case> cases = {
      {"'_' is a joker", {"##_#"}, {"##-#"}, {6}, 4, 4},
      {"'-' is a joker", {"##-#"}, {"##-#"}, {6}, 4, 4},
      {"'@' weighs one bit", {"#@#"}, {"#@#"}, {5}, 3, 3},
      {"any other character becomes a joker", {"#x.@ 1#"}, {"#--@--#"}, {5}, 7, 7},
      {"spans in order stay", {"###", "#-#-#"}, {"###", "#-#-#"}, {6, 6}, 3, 5},
      {"a longer first seed moves behind", {"#-#-#", "###"}, {"###", "#-#-#"}, {6, 6}, 3, 5},
      {"an all-joker seed beside a real one weighs 0", {"##", "---"}, {"##", "---"}, {4, 0}, 2, 3},
      // i = 1: 5 > 4, exchange -> B A C (spans 4 5 4); i = 2: j = 1, 5 > 4,
      // exchange -> B C A. The two span-4 seeds keep their order here.
      {"three seeds", {"#@@@@", "##@#", "@@@#"}, {"##@#", "@@@#", "#@@@@"}, {7, 5, 6}, 4, 5},
      // i = 1: no exchange; i = 2: j = 0, 6 > 4: exchange -> C B A (4 6 6)
      // then j = 1: 6 > 6 no. The equal-span seeds A and B end up reversed.
      {"equal spans may change order", {"#####@", "@#####", "####"}, {"####", "@#####", "#####@"},
       {8, 11, 11}, 4, 6},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    set_patterns(tc.pieces);
    ASSERT_EQ(motif.count, static_cast<int32_t>(tc.patterns.size()));
    for (size_t s = 0; s < tc.patterns.size(); ++s) {
      EXPECT_EQ(motif.pattern[s], tc.patterns[s]) << "seed " << s;
      EXPECT_EQ(motif.weight[s], tc.weights[s]) << "seed " << s;
      EXPECT_EQ(motif.span[s], static_cast<int32_t>(tc.patterns[s].size())) << "seed " << s;
    }
    EXPECT_EQ(motif.min_span, tc.min_span);
    EXPECT_EQ(motif.max_span, tc.max_span);
  }
}

TEST_F(Motif, SeedCodes) {
  struct Case {
    const char* what;
    std::string pattern;
    std::string window;
    int32_t expected;  // -1: no code
  };
  const std::vector<Case> cases = {
      {"'@' keeps the class: A and G are purines", "#@#", "AGC", (0 * 2 + 0) * 4 + 1},
      {"same code for A at the '@'", "#@#", "AAC", 1},
      {"C at the '@' is a pyrimidine", "#@#", "ACC", (0 * 2 + 1) * 4 + 1},
      {"first position in the high bits", "##", "TA", 3 * 4 + 0},
      {"jokers add no bits", "#-#", "GCT", 2 * 4 + 3},
      {"an excluded letter under a joker still makes no code", "#-#", "GKT", -1},
      {"R is coded as A, Y as C", "##", "RY", 0 * 4 + 1},
      {"U is coded as T", "#@", "UU", 3 * 2 + 1},
      {"lower case codes like upper case", "###", "acg", 0 * 16 + 1 * 4 + 2},
      {"N makes no code", "###", "ANC", -1},
      {"every other ambiguity letter makes no code", "#@#", "AWC", -1},
      {"even under '@'", "#@#", "ASC", -1},
      {"an all-joker seed codes 0", "---", "ACG", 0},
      {"an all-joker seed still rejects N", "---", "ANG", -1},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    set_patterns({tc.pattern});
    EXPECT_EQ(seed_code(tc.window), tc.expected);
  }
}

TEST_F(Motif, LowercaseMaskingExcludesLowercaseLetters) {
  set_patterns({"###"}, true);  // as with -l
  EXPECT_EQ(seed_code("aCG"), -1);
  EXPECT_EQ(seed_code("ACg"), -1);
  EXPECT_EQ(seed_code("ACG"), 6);
  set_patterns({"###"}, false);  // without -l lower case codes as upper case
  EXPECT_EQ(seed_code("aCg"), 6);
}

TEST_F(Motif, WeightThirtyTwoCodesWithTheSignBitSetAreNoCode) {
  set_patterns({std::string(16, '#')});
  EXPECT_EQ(motif.weight[0], 32);
  // T = 3 in the first place sets the top bit.
  EXPECT_EQ(seed_code("TAAAAAAAAAAAAAAA"), -1);
  // C = 1 first: 1 << 30, no sign bit.
  EXPECT_EQ(seed_code("CAAAAAAAAAAAAAAA"), 1 << 30);
}

// The cost of the seeds on random letters: a '#' agrees with probability
// 1/4, a '@' with 1/2, so a seed of w bits hits a pair with 2^-w.
TEST_F(Motif, SeedCostOnRandomLetters) {
  struct Case {
    const char* what;
    std::vector<std::string> seeds;
    double per_pair;  // sum over the seeds of 2^-weight
  };
  const std::vector<Case> cases = {
      {"one match", {"#"}, 1.0 / 4},
      {"two matches", {"##"}, 1.0 / 16},
      {"a transition position counts one bit", {"#@#"}, 1.0 / 32},
      {"jokers cost nothing", {"#--#"}, 1.0 / 16},
      {"seeds add up", {"##", "####"}, 1.0 / 16 + 1.0 / 256},
      {"the default seeds", {"###-#@-##@##", "###--#-#--#-###"}, 2.0 / 262144},
  };
  vorn::ChainWindow window;
  window.rho = 10;
  window.delta = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_patterns(c.seeds);
    const vorn::SeedCost cost = vorn::seed_cost(motif, window, 1000.0, 3000.0, 2);
    EXPECT_DOUBLE_EQ(cost.random_hits, c.per_pair * 1000 * 3000 * 2);
    EXPECT_DOUBLE_EQ(cost.hits_per_window, c.per_pair * 10 * 5);
    EXPECT_DOUBLE_EQ(vorn::seed_cost(motif, window, 1000.0, 3000.0, 1).random_hits, c.per_pair * 1000 * 3000);
  }
}

TEST_F(Motif, OnlySeedsBothLightAndCostlyAreLight) {
  // The thresholds: 1e8 random hits and 0.1 random hit per chaining window.
  EXPECT_TRUE(vorn::seeds_are_light({1e8, 0.1}));
  EXPECT_FALSE(vorn::seeds_are_light({0.99e8, 5.0}));
  EXPECT_FALSE(vorn::seeds_are_light({1e15, 0.099}));
  // The default seeds (rho 135, delta 6 as their statistics give) are not
  // light for two human genomes; "##" (rho 8, delta 2) is for 30 kb pairs.
  vorn::ChainWindow window;
  window.rho = 135;
  window.delta = 6;
  EXPECT_FALSE(vorn::seeds_are_light(vorn::seed_cost(vorn::default_motifs(), window, 3.1e9, 3.1e9, 2)));
  set_patterns({"##"});
  window.rho = 8;
  window.delta = 2;
  EXPECT_FALSE(vorn::seeds_are_light(vorn::seed_cost(motif, window, 10000, 10000, 2)));
  EXPECT_TRUE(vorn::seeds_are_light(vorn::seed_cost(motif, window, 30000, 30000, 2)));
}

}  // namespace
