// The split of the first file's chunks into parts: every chunk in exactly
// one part, parts contiguous and in chunk order, balanced by letters (a
// chunk goes to the part that holds its middle letter), empty parts when
// there are more parts than chunks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/parts.h"

namespace vorn {
namespace {

std::vector<std::pair<int32_t, int32_t>> ranges(const std::vector<int32_t>& sizes, int64_t n) {
  std::vector<int64_t> starts;
  int64_t total = 0;
  for (const int32_t s : sizes) {
    starts.push_back(total);
    total += s;
  }
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int64_t i = 1; i <= n; ++i) {
    int32_t first = -1;
    int32_t end = -1;
    part_chunk_range(starts, sizes, total, i, n, first, end);
    out.emplace_back(first, end);
  }
  return out;
}

TEST(PartChunkRange, SplitsByLettersIntoContiguousRanges) {
  using R = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    const char* what;
    std::vector<int32_t> sizes;
    int64_t parts;
    R want;
  };
  const std::vector<Case> cases = {
      {"one part takes all", {5, 7, 9}, 1, {{0, 3}}},
      {"equal chunks halve", {10, 10, 10, 10}, 2, {{0, 2}, {2, 4}}},
      {"one chunk per part", {10, 10, 10}, 3, {{0, 1}, {1, 2}, {2, 3}}},
      // The long chunk's middle (letter 60) lies in the second half.
      {"a long chunk fills a part", {10, 10, 100, 10}, 2, {{0, 2}, {2, 4}}},
      {"a long first chunk", {100, 1, 1, 1, 1}, 2, {{0, 1}, {1, 5}}},
      {"more parts than chunks", {10, 10}, 5, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}}},
      {"single chunk, many parts", {50}, 3, {{0, 0}, {0, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ranges(c.sizes, c.parts), c.want);
  }
}

TEST(PartChunkRange, CoversEveryChunkOnceForManySplits) {
  std::vector<int32_t> sizes;
  for (int k = 0; k < 200; ++k) sizes.push_back(1 + (k * 7919) % 5000);
  for (const int64_t n : {1, 2, 3, 7, 64, 199, 200, 201, 1000}) {
    SCOPED_TRACE(n);
    const auto r = ranges(sizes, n);
    int32_t next = 0;
    for (const auto& [first, end] : r) {
      EXPECT_EQ(first, next);
      EXPECT_LE(first, end);
      next = end;
    }
    EXPECT_EQ(next, 200);
  }
}

TEST(PartChunkRange, LargeFilesDoNotOverflowTheMiddleLetterArithmetic) {
  // Near the 32-bit limit of letters, times a part count near it too: the
  // doubled middle times the count comes close to 2^63.
  const std::vector<int64_t> starts = {0, 1000000000, 2000000000};
  const std::vector<int32_t> sizes = {1000000000, 1000000000, 147483647};
  const int64_t total = 2147483647;
  const int64_t n = 2147483647;
  // The 1-based part holding the middle letter of chunk m.
  const auto holder = [&](size_t m) { return (2LL * starts[m] + sizes[m]) * n / (2 * total) + 1; };
  struct Case {
    int64_t index;
    int32_t first, end;
  };
  const std::vector<Case> cases = {
      {1, 0, 0},           {holder(0), 0, 1}, {holder(0) + 1, 1, 1}, {holder(1), 1, 2},
      {holder(2), 2, 3},   {n, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    int32_t first = -1;
    int32_t end = -1;
    part_chunk_range(starts, sizes, total, c.index, n, first, end);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(end, c.end);
  }
}

}  // namespace
}  // namespace vorn
