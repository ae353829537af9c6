// The strand unit alone, on hand-made configurations and inputs: the
// output-limit rule that decides whether a search run from zeroed counts
// is the sequential one, how a strand record is set for a chunk (the
// letters of the right strand at the chunk's start), and which chunks are
// long enough for the seeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/config.h"
#include "core/feature.h"
#include "core/run_state.h"
#include "driver/strand_unit.h"

namespace {

using namespace vorn;

TEST(OutputLimit, EnteringPlusOwnMustStayWithinTheLimitInEveryClass) {
  struct Case {
    const char* what;
    int class_index;
    int32_t entering;
    int64_t own;
    bool within;
  };
  const Case cases[] = {
      {"nothing counted", 5, 0, 0, true},
      {"exactly at the limit", 7, 2, 1, true},
      {"one past the limit", 7, 2, 2, false},
      {"the unit alone passes it", 0, 0, 4, false},
      {"the entering counts alone pass it", 31, 4, 0, false},
      {"the last class counts too", 31, 1, 2, true},
  };
  constexpr int32_t kLimit = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t entering[32] = {};
    int64_t own[32] = {};
    entering[c.class_index] = c.entering;
    own[c.class_index] = c.own;
    EXPECT_EQ(within_output_limit(entering, own, kLimit), c.within);
    // The 32-bit counts of a unit follow the same rule.
    int32_t own32[32] = {};
    own32[c.class_index] = static_cast<int32_t>(c.own);
    EXPECT_EQ(within_output_limit(entering, own32, kLimit), c.within);
  }
  // Counts near 2^31 do not wrap around into a pass.
  int32_t entering[32] = {};
  int32_t own[32] = {};
  entering[3] = INT32_MAX;
  own[3] = INT32_MAX;
  EXPECT_FALSE(within_output_limit(entering, own, INT32_MAX));
}

// Three query chunks of 10, 4 and 12 letters; the reverse letters are
// distinct from the forward ones so that the strand taken shows.
RunData three_chunks() {
  RunData data;
  static std::vector<uint8_t> forward(26, 1);
  data.query.data = forward.data();
  data.query.size = 26;
  data.query.nbchunks = 3;
  data.query.chunksize = {10, 4, 12};
  data.query.chunkstart = {0, 10, 14};
  data.query.chunkname = {"a", "b", "c"};
  data.rev.assign(26, 2);
  data.target = data.query;
  return data;
}

TEST(StrandUnit, ResetStrandSetsTheChunkOnTheRightStrand) {
  const RunData data = three_chunks();
  feature f;
  f.window_start = 9;
  f.diagonal_offset = 9;
  f.dots = 9;
  for (int32_t reverse = 0; reverse < 2; ++reverse) {
    SCOPED_TRACE(reverse);
    reset_strand(f, data, reverse, 2, 77);
    EXPECT_EQ(f.query, data.strand_letters(reverse) + 14);
    EXPECT_EQ(f.query_size, 12);
    EXPECT_EQ(f.reverse, reverse);
    EXPECT_EQ(f.query_chunk, 2);
    EXPECT_EQ(f.score_threshold, 77);
    EXPECT_EQ(f.ma_head, nullptr);
    EXPECT_EQ(f.window_start, 0);
    EXPECT_EQ(f.diagonal_offset, 0);
    EXPECT_EQ(f.dots, 0);
  }
}

TEST(StrandUnit, AChunkIsSearchableFromTheSmallestSeedSpan) {
  const RunData data = three_chunks();
  RunConfig cfg;
  cfg.tab.motif.min_span = 10;
  EXPECT_TRUE(chunk_is_searchable(cfg, data, 0));   // exactly the span
  EXPECT_FALSE(chunk_is_searchable(cfg, data, 1));  // shorter
  EXPECT_TRUE(chunk_is_searchable(cfg, data, 2));
  cfg.tab.motif.min_span = 11;
  EXPECT_FALSE(chunk_is_searchable(cfg, data, 0));
}

TEST(StrandUnit, StrandsOfTheStrandMode) {
  const struct {
    int32_t mode;
    bool forward, reverse;
    int32_t count;
  } cases[] = {{0, true, false, 1}, {1, false, true, 1}, {2, true, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Settings opt;
    opt.strand_mode = c.mode;
    EXPECT_EQ(searches_strand(opt, 0), c.forward);
    EXPECT_EQ(searches_strand(opt, 1), c.reverse);
    EXPECT_EQ(strand_count(opt), c.count);
  }
}

}  // namespace
