// The codes frequent in a target (--repeat-limit): the limit of a seed
// from its weight and the windows counted, the count over every chunk of
// the target with the seed exclusion of N and of lower case, and the batch
// keys that leave the frequent codes out.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/feature.h"
#include "seed/frequent_codes.h"
#include "seed/key_index.h"
#include "seed/motif.h"
#include "seed_test_config.h"
#include "test_support.h"

namespace {

using vorn::FrequentCodes;
using vorn_test::encode;

// A target of the given chunk texts.
struct Target {
  std::vector<uint8_t> letters;
  vorn::Data data;
  explicit Target(const std::vector<std::string>& chunks) {
    for (const std::string& c : chunks) {
      data.chunkstart.push_back(static_cast<int64_t>(letters.size()));
      data.chunksize.push_back(static_cast<int32_t>(c.size()));
      const auto e = encode(c);
      letters.insert(letters.end(), e.begin(), e.end());
    }
    data.data = letters.data();
    data.size = static_cast<int64_t>(letters.size());
    data.nbchunks = static_cast<int32_t>(chunks.size());
  }
};

TEST(FrequentCodesLimit, IsTheFactorTimesARandomCodesCountAboveAFloor) {
  struct Case {
    double factor;
    uint64_t windows;
    int32_t weight;
    uint32_t limit;
  };
  const std::vector<Case> cases = {
      {1, 1000, 22, 16},               // a small target: the floor
      {1, 100000000, 22, 23},          // 10^8 / 2^22 = 23.8, rounded down
      {2, 100000000, 22, 47},          // twice that
      {1, uint64_t{16} << 22, 22, 16},  // exactly the floor
      {1, uint64_t{17} << 22, 22, 17},
      {1e6, 100000000, 10, 65534},     // above what the counters hold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrequentCodes::limit(c.factor, c.windows, c.weight), c.limit)
        << c.factor << " x " << c.windows << " / 2^" << c.weight;
  }
}

TEST(FrequentCodesTest, CountsEveryChunkAndSkipsExcludedLetters) {
  // Seed "####" (8 bits): the floor of 16 applies on these short chunks.
  const vorn::RunConfig cfg = vorn_test::seed_config({"####"});
  const std::string a17(17, 'A');  // ACGT-free run: code AAAA 14 times
  // "ACGT" repeated: ACGT, CGTA, GTAC, TACG each about a quarter of the windows.
  std::string cycle;
  for (int i = 0; i < 20; ++i) cycle += "ACGT";  // 77 windows: ACGT 20 times
  const std::string spaced = "ACGTNACGTNACGT";    // windows across N have no code
  const auto code = [&cfg](const char* w) {
    const auto e = encode(w);
    return static_cast<uint32_t>(vorn::seed_code(cfg.tab, 0, e.data()));
  };
  FrequentCodes codes;
  EXPECT_FALSE(codes.active());
  {
    // AAAA: 14 + 14 windows over two chunks (more than 16); ACGT: 20 + 3.
    Target t({a17 + "C" + cycle, a17 + spaced});
    codes.count(cfg.tab.motif, cfg.tab.seed_excluded, t.data, 1.0);
    ASSERT_TRUE(codes.active());
    EXPECT_TRUE(codes.frequent(0, code("AAAA")));
    EXPECT_TRUE(codes.frequent(0, code("ACGT")));
    EXPECT_TRUE(codes.frequent(0, code("CGTA")));  // 19 in the cycle
    EXPECT_FALSE(codes.frequent(0, code("AAAC")));
    EXPECT_FALSE(codes.frequent(0, code("TTTT")));
  }
  {
    // The same chunks with the AAAA runs in lower case under -l: their
    // windows are not counted, so AAAA is no longer frequent.
    const vorn::RunConfig masked = vorn_test::seed_config({"####"}, true);
    const std::string a17_lower(17, 'a');
    Target t({a17_lower + "C" + cycle, a17_lower + spaced});
    codes.count(masked.tab.motif, masked.tab.seed_excluded, t.data, 1.0);
    EXPECT_FALSE(codes.frequent(0, code("AAAA")));
    EXPECT_TRUE(codes.frequent(0, code("ACGT")));
  }
  codes.clear();
  EXPECT_FALSE(codes.active());
}

// Over longer chunks, every code against a count made here window by
// window: chunks that end inside and on a border of the count's blocks of
// windows, N runs across those borders, and a limit (about 20 with seed
// "####" over some 5000 windows) that most codes' counts lie around.
TEST(FrequentCodesTest, EveryCodeAgainstADirectCount) {
  const vorn::RunConfig cfg = vorn_test::seed_config({"####"});
  std::string with_n = vorn_test::random_letters(1500, 41);
  for (size_t at : {60u, 61u, 127u, 700u}) with_n.replace(at, 5, "NNNNN");
  const std::vector<std::string> chunks = {vorn_test::random_letters(2000, 40), with_n,
                                           vorn_test::random_letters(64 + 3, 42), vorn_test::random_letters(1400, 43),
                                           "ACG"};
  Target t(chunks);
  FrequentCodes codes;
  codes.count(cfg.tab.motif, cfg.tab.seed_excluded, t.data, 1.0);
  std::map<int32_t, uint32_t> seen;
  uint64_t windows = 0;
  for (const std::string& c : chunks) {
    const auto e = encode(c);
    for (size_t p = 0; p + 4 <= e.size(); ++p) {
      if (c.substr(p, 4).find('N') != std::string::npos) continue;
      ++seen[vorn::seed_code(cfg.tab, 0, e.data() + p)];
      ++windows;
    }
  }
  const uint32_t limit = FrequentCodes::limit(1.0, windows, 8);
  ASSERT_GT(limit, 16u);  // the factor's limit, not the floor
  size_t frequent = 0;
  for (int32_t code = 0; code < 256; ++code) {
    const uint32_t n = seen.count(code) != 0 ? seen[code] : 0;
    EXPECT_EQ(codes.frequent(0, static_cast<uint32_t>(code)), n > limit) << code << ": " << n << " of " << limit;
    frequent += n > limit ? 1 : 0;
  }
  EXPECT_GT(frequent, 50u);
  EXPECT_LT(frequent, 200u);
}

TEST(FrequentCodesTest, BatchKeysLeaveOutTheFrequentCodesOnly) {
  const vorn::RunConfig cfg = vorn_test::seed_config({"######"});
  const std::string query = vorn_test::random_letters(3000, 5);
  const auto q = encode(query);
  auto record = vorn::InitFeature();
  FrequentCodes codes;
  std::vector<uint64_t> all;
  vorn::collect_chunk_keys(cfg, codes, q.data(), static_cast<int32_t>(q.size()), 0, all, *record);
  ASSERT_FALSE(all.empty());

  // A target holding the query's first 40 letters 20 times: the codes of
  // those windows are frequent, every other one is not.
  std::string target;
  for (int i = 0; i < 20; ++i) target += query.substr(0, 40) + "NNNNNNNNNN";
  Target t({target});
  codes.count(cfg.tab.motif, cfg.tab.seed_excluded, t.data, 1.0);
  std::vector<uint64_t> kept;
  vorn::collect_chunk_keys(cfg, codes, q.data(), static_cast<int32_t>(q.size()), 0, kept, *record);

  std::vector<uint64_t> want;
  size_t dropped = 0;
  for (const uint64_t k : all) {
    if (codes.frequent(0, static_cast<uint32_t>(k >> 32))) {
      ++dropped;
    } else {
      want.push_back(k);
    }
  }
  EXPECT_GE(dropped, 35u);  // the 35 windows of the 40 letters, and their other places in the query
  EXPECT_EQ(kept, want);
}

}  // namespace
