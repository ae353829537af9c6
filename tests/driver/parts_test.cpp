// The split of the first file's chunks into parts: every chunk in exactly
// one part, parts contiguous and in chunk order, balanced by letters (a
// chunk goes to the part that holds its middle letter), empty parts when
// there are more parts than chunks. The grid of parts over both files:
// its shape from the chunk lengths, and every pair of chunks in one cell.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(PartGrid, ShapeComesFromTheChunkLengths) {
  const std::vector<int32_t> ten(10, 1000);
  const std::vector<int32_t> reads(100, 10);
  struct Case {
    const char* what;
    std::vector<int32_t> query, target;
    int64_t parts;
    int64_t rows, columns;
  };
  const std::vector<Case> cases = {
      {"one part", ten, ten, 1, 1, 1},
      {"a one-chunk target is never cut", {100, 200, 300}, {5000}, 4, 4, 1},
      {"a one-chunk query is cut along the target", {5000}, {100, 100, 100, 100}, 4, 1, 4},
      {"more columns than target chunks are not used", {5000}, {100, 100, 100}, 8, 2, 3},
      // Ten by ten equal chunks: 2 x 2 quarters the work, 4 x 1 leaves
      // rows of three chunks.
      {"two ten-chromosome genomes in four", ten, ten, 4, 2, 2},
      // 16 x 1 gives rows of one chunk (a tenth of the work), 4 x 4 cells
      // of 3 x 3 hundredths (not clearly less), 5 x 3 cells of 2 x 4
      // hundredths in 15 parts (the sixteenth is empty).
      {"two ten-chromosome genomes in sixteen", ten, ten, 16, 5, 3},
      {"many short queries keep the split by query chunks", reads, ten, 4, 4, 1},
      // The largest chromosome caps every row split: the target is cut.
      {"a query of one large and small chunks", {9000, 500, 500}, ten, 4, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PartGrid g = choose_part_grid(c.query, c.target, c.parts);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.columns, c.columns);
  }
}

TEST(PartGrid, EveryPairOfChunksIsInExactlyOneCell) {
  std::vector<int32_t> query;
  std::vector<int32_t> target;
  for (int k = 0; k < 23; ++k) query.push_back(1 + (k * 7919) % 900);
  for (int k = 0; k < 9; ++k) target.push_back(50 + (k * 104729) % 4000);
  const int32_t offset = 5;  // the query chunks from chunk 5 on (-S or a row)
  for (const PartGrid grid : {PartGrid{1, 1}, PartGrid{7, 1}, PartGrid{1, 9}, PartGrid{3, 4}, PartGrid{5, 2}}) {
    for (const int64_t spare : {0, 3}) {
      const int64_t parts = grid.rows * grid.columns + spare;
      SCOPED_TRACE(std::to_string(grid.rows) + " x " + std::to_string(grid.columns) + " in " +
                   std::to_string(parts));
      std::vector<std::vector<int>> cover(query.size(), std::vector<int>(target.size(), 0));
      for (int64_t i = 1; i <= parts; ++i) {
        const PartCell c = part_cell(query, offset, target, grid, i);
        if (i > grid.rows * grid.columns) {
          EXPECT_EQ(c.row, -1);
          EXPECT_EQ(c.query_first, c.query_end);
          continue;
        }
        EXPECT_EQ(c.row, (i - 1) / grid.columns);
        EXPECT_EQ(c.column, (i - 1) % grid.columns);
        ASSERT_LE(offset, c.query_first);
        ASSERT_LE(c.query_first, c.query_end);
        ASSERT_LE(c.query_end, offset + static_cast<int32_t>(query.size()));
        ASSERT_LE(0, c.target_first);
        ASSERT_LE(c.target_first, c.target_end);
        ASSERT_LE(c.target_end, static_cast<int32_t>(target.size()));
        for (int32_t q = c.query_first; q < c.query_end; ++q) {
          for (int32_t t = c.target_first; t < c.target_end; ++t) ++cover[static_cast<size_t>(q - offset)][t];
        }
      }
      for (const auto& row : cover) {
        for (const int n : row) EXPECT_EQ(n, 1);
      }
    }
  }
}

TEST(PartGrid, LargestBlockIsTheHeaviestRangeOfTheSplit) {
  const std::vector<int32_t> sizes = {10, 10, 100, 10, 5, 5, 5};
  for (const int64_t count : {1, 2, 3, 4, 7, 20}) {
    SCOPED_TRACE(count);
    int64_t want = 0;
    const auto r = ranges(sizes, count);
    for (const auto& [first, end] : r) {
      int64_t held = 0;
      for (int32_t m = first; m < end; ++m) held += sizes[static_cast<size_t>(m)];
      want = std::max(want, held);
    }
    EXPECT_EQ(largest_block_letters(sizes, count), want);
  }
}

}  // namespace
}  // namespace vorn
