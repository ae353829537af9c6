// 32-bit positions at their limit: which query/target chunk lengths the
// scan may compare (every diagonal, its neighbours, the look-ahead and the
// diagonal tables below 2^31), and which pair a run refuses up front.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/data.h"
#include "core/config.h"
#include "driver/batch.h"
#include "seed/search.h"

namespace {

using namespace vorn;

// Chunk lengths only: the refusal never reads the letters.
Data lengths(const std::vector<int32_t>& sizes) {
  Data d;
  int64_t at = 0;
  for (int32_t s : sizes) {
    d.chunkstart.push_back(static_cast<int32_t>(at));
    d.chunksize.push_back(s);
    d.chunkname.push_back("c");
    at += s;
  }
  d.nbchunks = static_cast<int32_t>(sizes.size());
  return d;
}

class Positions : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg.tab.window.rho = 63;
    cfg.tab.window.delta = 5;
  }
  RunConfig cfg;
};

TEST_F(Positions, LargestComparableSumIsExact) {
  // Find the largest total that fits by bisection, then check its edges:
  // the bound must sit below 2^31 - 1 by at least the table reach.
  int64_t lo = 0;
  int64_t hi = INT32_MAX;
  while (lo + 1 < hi) {
    const int64_t mid = (lo + hi) / 2;
    (positions_fit(cfg.tab.window, 10000, mid - 10000) ? lo : hi) = mid;
  }
  const int64_t largest = lo;
  EXPECT_LE(largest + cfg.tab.window.rho + cfg.tab.window.delta + 16388, INT32_MAX);
  EXPECT_GT(largest, INT32_MAX - 20000);
  // The same total fits however it is split, and one letter more never does.
  for (int64_t q : {int64_t{12}, int64_t{10000}, largest / 2, largest - 12}) {
    SCOPED_TRACE(q);
    EXPECT_TRUE(positions_fit(cfg.tab.window, q, largest - q));
    EXPECT_FALSE(positions_fit(cfg.tab.window, q, largest - q + 1));
    EXPECT_FALSE(positions_fit(cfg.tab.window, largest - q + 1, q));
  }
  // The diagonal tables of the longest comparable query chunk hold 2^31
  // entries at most, so their masks stay 32-bit values.
  EXPECT_LE(diagonal_table_entries(cfg, static_cast<int32_t>(largest - 12)), uint64_t{1} << 31);
  // A wider neighbour reach narrows the range.
  cfg.tab.window.delta = 500;
  EXPECT_FALSE(positions_fit(cfg.tab.window, 10000, largest - 10000));
}

TEST_F(Positions, RefusedPairIsTheFirstQueryChunkAgainstTheLongestTarget) {
  const Data target = lengths({5000, INT32_MAX - 30000, 7000});
  struct Case {
    std::vector<int32_t> queries;
    int32_t first, end;
    ChunkPair want;
  };
  const std::vector<Case> cases = {
      {{100, 200, 10000}, 0, 3, {-1, -1}},                  // all fit
      {{100, 40000, 10000, 50000}, 0, 4, {1, 1}},           // first offending chunk, longest target
      {{100, 40000, 10000, 50000}, 2, 4, {3, 1}},           // only the selected range counts
      {{100, 40000, 10000, 50000}, 2, 3, {-1, -1}},
  };
  for (const Case& c : cases) {
    const ChunkPair got = oversized_chunk_pair(cfg.tab.window, lengths(c.queries), target, c.first, c.end);
    EXPECT_EQ(got.query, c.want.query);
    EXPECT_EQ(got.target, c.want.target);
  }
  // A target chunk of 2^31 - 1 letters cannot be compared with any query.
  const ChunkPair full = oversized_chunk_pair(cfg.tab.window, lengths({12}), lengths({INT32_MAX}), 0, 1);
  EXPECT_EQ(full.query, 0);
  EXPECT_EQ(full.target, 0);
}

}  // namespace
