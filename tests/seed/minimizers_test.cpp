// The minimizer choice of seed windows against a direct reading of its
// rule (every run of W windows keeps its window of smallest order, the
// leftmost of equal ones; fewer than W windows: the one run), computed here
// from seed_code() window by window: edges, ties, the last window, excluded
// letters, several seeds at once, and the windows that two sequences
// sharing a stretch (on either strand) keep in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "seed/minimizers.h"
#include "seed/motif.h"
#include "seed/seed_scan.h"
#include "sequence/letters.h"
#include "test_support.h"

namespace {

// The configuration of the test being run: its seeds and seed exclusion.
vorn::RunConfig g_cfg;

void set_seeds(const std::vector<std::string>& patterns) { g_cfg.tab.motif = vorn_test::motif_table(patterns); }

// The ends of the kept windows of seed 0, read off the rule.
std::vector<int32_t> expected_ends(const std::string& text, int32_t w) {
  const auto letters = vorn_test::encode(text);
  const int32_t span = g_cfg.tab.motif.span[0];
  const int32_t n = std::max(0, static_cast<int32_t>(letters.size()) - span + 1);
  std::vector<int32_t> codes(static_cast<size_t>(n));
  for (int32_t p = 0; p < n; ++p) codes[static_cast<size_t>(p)] = vorn::seed_code(g_cfg.tab, 0, letters.data() + p);
  std::set<int32_t> kept;
  const int32_t runs = n < w ? (n > 0 ? 1 : 0) : n - w + 1;
  for (int32_t i = 0; i < runs; ++i) {
    int32_t best = -1;
    for (int32_t p = i; p < std::min(n, i + w); ++p) {
      const int32_t c = codes[static_cast<size_t>(p)];
      if (c < 0) continue;
      if (best < 0 || vorn::minimizer_order(static_cast<uint32_t>(c)) <
                          vorn::minimizer_order(static_cast<uint32_t>(codes[static_cast<size_t>(best)]))) {
        best = p;
      }
    }
    if (best >= 0) kept.insert(best + span);
  }
  return {kept.begin(), kept.end()};
}

std::vector<int32_t> sampled_ends(const std::string& text, int32_t w) {
  const auto letters = vorn_test::encode(text);
  return vorn::minimizer_window_ends(vorn::SeedPattern(g_cfg.tab.motif, 0), letters.data(), static_cast<int32_t>(letters.size()), w,
                                     g_cfg.tab.seed_excluded);
}

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

class Minimizers : public ::testing::Test {
 protected:
  void SetUp() override { g_cfg = vorn::RunConfig{}; }
};

TEST_F(Minimizers, KeepWhatTheRuleKeeps) {
  struct Case {
    const char* what;
    std::string seed;
    std::string text;
    int32_t w;
  };
  const std::string random = vorn_test::random_letters(3000, 5);
  std::string with_n = random;
  for (size_t i = 40; i < with_n.size(); i += 173) with_n[i] = 'N';
  with_n.replace(1000, 60, std::string(60, 'N'));  // runs of W windows without any code
  std::string tandem;
  while (tandem.size() < 600) tandem += "ACG";
  const std::vector<Case> cases = {
      {"random letters, W 1: every window", "###-#@-##@##", random, 1},
      {"random letters, W 5", "###-#-##-#-####", random, 5},
      {"random letters, W 10", "###-#@-##@##", random, 10},
      {"random letters, the largest W", "#@#--##", random, vorn::kMaxMinimizerWindow},
      {"N letters: no code, no part in the choice", "###-#-##-#-####", with_n, 7},
      // A period of 3 letters: the same codes again and again, ties to the leftmost.
      {"ties in a tandem repeat", "###-#@-##@##", tandem, 8},
      {"one letter: all codes equal", "####", std::string(200, 'C'), 6},
      {"fewer windows than W: the smallest of them", "###-#-##-#-####", random.substr(0, 20), 10},
      {"exactly W windows", "###-#-##-#-####", random.substr(0, 15 + 9), 10},
      {"one window", "###-#-##-#-####", random.substr(0, 15), 10},
      {"shorter than the seed: none", "###-#-##-#-####", random.substr(0, 14), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_seeds({c.seed});
    const auto want = expected_ends(c.text, c.w);
    EXPECT_EQ(sampled_ends(c.text, c.w), want);
    if (c.text.size() >= 3000) {
      // About 2/(W+1) of the windows: the choice thins out as it should.
      const double windows = static_cast<double>(c.text.size());
      EXPECT_LT(static_cast<double>(want.size()), 3.0 * windows / (c.w + 1) + 2);
    }
  }
}

TEST_F(Minimizers, TheLastWindowIsKeptOnlyAsTheSmallestOfTheLastRun) {
  set_seeds({"###-#@-##@##"});
  const std::string text = vorn_test::random_letters(400, 9);
  const int32_t w = 6;
  const int32_t span = g_cfg.tab.motif.span[0];
  const auto letters = vorn_test::encode(text);
  const int32_t n = static_cast<int32_t>(text.size()) - span + 1;
  // The last run [n - W, n): its smallest window is kept, the others of it
  // only as the smallest of an earlier run.
  int32_t best = n - w;
  for (int32_t p = n - w; p < n; ++p) {
    if (vorn::minimizer_order(static_cast<uint32_t>(vorn::seed_code(g_cfg.tab, 0, letters.data() + p))) <
        vorn::minimizer_order(static_cast<uint32_t>(vorn::seed_code(g_cfg.tab, 0, letters.data() + best)))) {
      best = p;
    }
  }
  const auto ends = sampled_ends(text, w);
  ASSERT_FALSE(ends.empty());
  EXPECT_NE(std::find(ends.begin(), ends.end(), best + span), ends.end());
  EXPECT_LE(ends.back(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(ends, expected_ends(text, w));
}

TEST_F(Minimizers, LowerCaseTakesNoPartUnderTheMask) {
  set_seeds({"###-#-##-#-####"});
  std::string text = vorn_test::random_letters(2000, 11);
  for (size_t i = 300; i < 700; ++i) text[i] = static_cast<char>(text[i] - 'A' + 'a');
  const auto open = sampled_ends(text, 9);
  EXPECT_EQ(open, expected_ends(text, 9));
  g_cfg.opt.mask_lowercase = 1;  // -l
  vorn::build_seed_exclusion(g_cfg.opt, g_cfg.tab.seed_excluded);
  const auto masked = sampled_ends(text, 9);
  EXPECT_EQ(masked, expected_ends(text, 9));
  EXPECT_NE(masked, open);
  for (const int32_t end : masked) {
    const int32_t start = end - g_cfg.tab.motif.span[0];
    EXPECT_TRUE(end <= 300 || start >= 700) << end;  // no kept window covers a lower-case letter
  }
}

TEST_F(Minimizers, EverySeedOfASamplerFollowsItsOwnRule) {
  set_seeds({"###-#@-##@##", "###--#-#--#-###", "##-#-#----##-###"});
  const std::string text = vorn_test::random_letters(2500, 13) + "NNNN" + vorn_test::random_letters(700, 14);
  const auto letters = vorn_test::encode(text);
  const int32_t length = static_cast<int32_t>(letters.size());
  const int32_t w = 11;
  std::vector<vorn::SeedPattern> seeds;
  for (int s = 0; s < g_cfg.tab.motif.count; ++s) seeds.emplace_back(g_cfg.tab.motif, s);
  vorn::WindowSampler sampler(seeds, letters.data(), length, w, g_cfg.tab.seed_excluded);
  std::vector<std::vector<int32_t>> ends(seeds.size());
  std::vector<uint32_t> read(seeds.size(), 0);
  for (int32_t q = 0; q < length; ++q) {
    sampler.advance(q);
    for (size_t s = 0; s < seeds.size(); ++s) {
      for (; read[s] != sampler.kept_count(s); ++read[s]) {
        const vorn::WindowSampler::Kept k = sampler.kept(s, read[s]);
        // A kept window comes with its own code.
        EXPECT_EQ(k.code, vorn::seed_code(g_cfg.tab, static_cast<int>(s), letters.data() + k.start));
        ends[s].push_back(k.start + seeds[s].span);
      }
    }
  }
  for (size_t s = 0; s < seeds.size(); ++s) {
    SCOPED_TRACE(g_cfg.tab.motif.pattern[s]);
    EXPECT_EQ(ends[s], vorn::minimizer_window_ends(seeds[s], letters.data(), length, w, g_cfg.tab.seed_excluded));
    // The rule of seed s alone: seed s moved to the front of the table.
    const std::vector<std::string> all = {"###-#@-##@##", "###--#-#--#-###", "##-#-#----##-###"};
    set_seeds({all[s]});
    EXPECT_EQ(ends[s], expected_ends(text, w));
    set_seeds(all);
  }
}

// The list of kept windows, which the scan walks instead of deciding at
// every window start: after advance(q) it holds every window up to q that
// the rule keeps, with its code, once each and in ascending start (the
// walk looks a window up once it is listed). Lengths around the borders
// of the scan's blocks of 8 window starts, of the list's ring, of the
// flush period and of a single run, for W = 1 to 16 and two seeds of
// different spans, over letters with N runs.
TEST_F(Minimizers, TheListHoldsEveryKeptWindowOnceItsStartIsDecided) {
  set_seeds({"###-#-##-#-####", "##-#@#"});
  const std::vector<std::string> patterns = {g_cfg.tab.motif.pattern[0], g_cfg.tab.motif.pattern[1]};  // table order
  const vorn::RunConfig both = g_cfg;
  std::vector<vorn::SeedPattern> seeds;
  for (int s = 0; s < both.tab.motif.count; ++s) seeds.emplace_back(both.tab.motif, s);
  std::string text = vorn_test::random_letters(16400 + 64, 31);
  for (size_t i = 500; i < text.size(); i += 997) text.replace(i, 1 + i % 23, std::string(1 + i % 23, 'N'));
  const int32_t span = seeds[0].span;
  const std::vector<int32_t> lengths = {span - 1, span, span + 1, span + 6, span + 7, span + 8, span + 15,
                                        span + 16, 1023, 1024 + span, 1025 + span, 3100, 16383, 16384,
                                        16385 + span, 16392 + span, 16400 + 64};
  for (int32_t w = 1; w <= 16; ++w) {
    for (const int32_t length : lengths) {
      SCOPED_TRACE("W " + std::to_string(w) + ", " + std::to_string(length) + " letters");
      const std::string part = text.substr(0, static_cast<size_t>(length));
      const auto letters = vorn_test::encode(part);
      // The starts the rule keeps, seed by seed.
      std::vector<std::vector<int32_t>> want(seeds.size());
      for (size_t s = 0; s < seeds.size(); ++s) {
        set_seeds({patterns[s]});
        for (const int32_t end : expected_ends(part, w)) want[s].push_back(end - seeds[s].span);
      }
      g_cfg = both;
      vorn::WindowSampler sampler(seeds, letters.data(), length, w, g_cfg.tab.seed_excluded);
      std::vector<std::vector<int32_t>> listed(seeds.size());
      std::vector<uint32_t> read(seeds.size(), 0);
      std::vector<size_t> due(seeds.size(), 0);  // kept windows up to q
      for (int32_t q = 0; q < length; ++q) {
        sampler.advance(q);
        for (size_t s = 0; s < seeds.size(); ++s) {
          for (; read[s] != sampler.kept_count(s); ++read[s]) {
            const vorn::WindowSampler::Kept k = sampler.kept(s, read[s]);
            ASSERT_EQ(k.code, vorn::seed_code(g_cfg.tab, static_cast<int>(s), letters.data() + k.start)) << k.start;
            listed[s].push_back(k.start);
          }
          while (due[s] < want[s].size() && want[s][due[s]] <= q) ++due[s];
          ASSERT_GE(listed[s].size(), due[s]) << "window " << want[s][due[s] - 1] << " listed late";
        }
      }
      for (size_t s = 0; s < seeds.size(); ++s) EXPECT_EQ(listed[s], want[s]) << patterns[s];
    }
  }
}

// A read is searched as given and as its reverse complement against the
// target's forward letters: the windows kept inside a shared stretch,
// W - 1 windows away from its ends, are the same in both sequences.
TEST_F(Minimizers, ASharedStretchKeepsTheSameWindowsOnEitherStrand) {
  set_seeds({"###-#-##-#-####"});
  const int32_t w = 7;
  const int32_t span = g_cfg.tab.motif.span[0];
  const std::string shared = vorn_test::random_letters(1500, 21);
  const std::string target = vorn_test::random_letters(800, 22) + shared + vorn_test::random_letters(900, 23);
  const int32_t at = 800;
  for (const bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reverse strand" : "forward strand");
    const std::string read_as_given = vorn_test::random_letters(300, 24) + (reverse ? reverse_complement(shared) : shared) +
                                      vorn_test::random_letters(200, 25);
    // The search's letters of the read on the strand that matches the target.
    const std::string read = reverse ? reverse_complement(read_as_given) : read_as_given;
    const int32_t read_at = reverse ? 200 : 300;
    auto inside = [&](const std::vector<int32_t>& ends, int32_t offset) {
      std::vector<int32_t> kept;
      for (const int32_t end : ends) {
        const int32_t start = end - span - offset;
        if (start >= w - 1 && start + span + w - 1 <= static_cast<int32_t>(shared.size())) kept.push_back(start);
      }
      return kept;
    };
    const auto in_target = inside(sampled_ends(target, w), at);
    EXPECT_FALSE(in_target.empty());
    EXPECT_EQ(inside(sampled_ends(read, w), read_at), in_target);
  }
}

}  // namespace
