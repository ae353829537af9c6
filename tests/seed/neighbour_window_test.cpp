// The four-lane neighbour test of the scan, and its one-entry-at-a-time
// form for windows at a table's end, against their definition: entry j
// of the window qualifies when end + 1 >= max(1, base + max(0, j - delta)),
// for every delta the vector path serves, table entries with and without
// the tuple flag, empty entries, and bases below zero, at zero and near the
// top of the 32-bit positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "seed/neighbour_window.h"

namespace {

uint64_t expected_bits(const std::vector<uint32_t>& w, int32_t delta, int64_t base) {
  uint64_t bits = 0;
  for (int32_t j = 0; j <= 2 * delta; ++j) {
    const int64_t e = w[static_cast<size_t>(j)] >> 1;
    const int64_t need = std::max<int64_t>(1, base + std::max(0, j - delta));
    if (e >= need) bits |= uint64_t{1} << j;
  }
  return bits;
}

TEST(NeighbourWindow, MatchesTheDefinition) {
  std::mt19937_64 rng(2026);
  const int64_t top = INT32_MAX - 16388;
  const std::vector<int64_t> bases = {-300, -136, -1, 0, 1, 2, 5, 137, 100000, top - 200, top};
  for (int32_t delta : {0, 1, 2, 3, 6, 7, 15, 16, 30, 31}) {
    const vorn::NeighbourWindow nw(delta);
    ASSERT_EQ(nw.reads, std::max(2 * delta + 1, 4));
    for (int64_t base : bases) {
      for (int round = 0; round < 200; ++round) {
        // Ends around the thresholds of the window, some entries empty.
        std::vector<uint32_t> w(64);
        for (uint32_t& entry : w) {
          const int64_t e = std::clamp<int64_t>(base + static_cast<int64_t>(rng() % 80) - 40, 0, INT32_MAX);
          const bool empty = rng() % 5 == 0;
          entry = empty ? 0u : static_cast<uint32_t>(e << 1 | static_cast<int64_t>(rng() & 1));
        }
        SCOPED_TRACE(testing::Message() << "delta " << delta << " base " << base << " round " << round);
        ASSERT_EQ(nw.test(w.data(), base), expected_bits(w, delta, base));
        // One entry at a time, from a block holding the window only (the
        // sanitizer build notices a read past it).
        const std::vector<uint32_t> alone(w.begin(), w.begin() + 2 * delta + 1);
        ASSERT_EQ(nw.test_each(alone.data(), base), expected_bits(w, delta, base));
      }
    }
  }
}

TEST(NeighbourWindow, IgnoresEntriesPastTheWindow) {
  // Entries past 2 delta that would qualify are read but never reported.
  for (int32_t delta : {0, 1, 6, 31}) {
    const vorn::NeighbourWindow nw(delta);
    std::vector<uint32_t> w(64, 0);
    for (int32_t j = 2 * delta + 1; j < 64; ++j) w[static_cast<size_t>(j)] = 1000u << 1;
    EXPECT_EQ(nw.test(w.data(), 10), 0u) << "delta " << delta;
    std::fill(w.begin(), w.end(), 1000u << 1 | 1u);
    EXPECT_EQ(nw.test(w.data(), 10), (uint64_t{1} << (2 * delta + 1)) - 1) << "delta " << delta;
  }
}

TEST(NeighbourWindow, OwnedTestKeepsTheEntriesOfTheirOwnDiagonals) {
  // The live-store form: entry j counts only where its slot names diagonal
  // first + j; a moved flag on a slot of the window is reported, one past
  // the window is not. First diagonals up to 2^31 - 1 - 63.
  std::mt19937_64 rng(31);
  for (int32_t delta : {0, 1, 6, 15, 31}) {
    const vorn::NeighbourWindow nw(delta);
    for (int64_t first : {int64_t{0}, int64_t{12345}, int64_t{INT32_MAX} - 63}) {
      const int64_t base = 1000;
      for (int round = 0; round < 300; ++round) {
        std::vector<uint32_t> w(64);
        std::vector<uint32_t> ids(64);
        bool flag_in_window = false;
        for (size_t j = 0; j < 64; ++j) {
          w[j] = rng() % 5 == 0 ? 0u : static_cast<uint32_t>((base + static_cast<int64_t>(rng() % 60) - 30) << 1);
          const uint32_t own = static_cast<uint32_t>(first + static_cast<int64_t>(j));
          const uint64_t pick = rng() % 8;
          ids[j] = pick < 5 ? own : pick == 5 ? own ^ 64u : pick == 6 ? (own | 0x80000000u) : own ^ 1u;
          if (pick == 6 && static_cast<int32_t>(j) < nw.width) flag_in_window = true;
        }
        uint64_t expected = 0;
        for (int32_t j = 0; j < nw.width; ++j) {
          const bool owned = ids[static_cast<size_t>(j)] == static_cast<uint32_t>(first + j);
          if (owned) expected |= expected_bits(w, delta, base) & (uint64_t{1} << j);
        }
        bool moved = false;
        SCOPED_TRACE(testing::Message() << "delta " << delta << " first " << first << " round " << round);
        ASSERT_EQ(nw.test_owned(w.data(), ids.data(), static_cast<int32_t>(first), base, moved), expected);
        ASSERT_EQ(moved, flag_in_window);
      }
    }
  }
}

}  // namespace
