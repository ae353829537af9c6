// Zero-page blocks and record pools: every block lies inside memory mapped
// for it, starts all zero, is 2 MiB-aligned from 2 MiB on; pools hand out
// distinct value-initialised records and reuse released ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/pool.h"

namespace {

using namespace vorn;

#ifndef VORN_NO_POOL
// Whether [begin, end) is covered by the process's mappings (adjacent
// mapping lines may split one block, e.g. after madvise).
bool mapped(uintptr_t begin, uintptr_t end) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
  while (std::getline(maps, line)) {
    uintptr_t a = 0, b = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &a, &b) == 2) ranges.push_back({a, b});
  }
  uintptr_t at = begin;
  bool moved = true;
  while (at < end && moved) {
    moved = false;
    for (const auto& r : ranges) {
      if (r.first <= at && at < r.second) {
        at = r.second;
        moved = true;
      }
    }
  }
  return at >= end;
}
#endif

TEST(ZeroedBlocks, LieInTheirMappingStartZeroAndAlignHugeOnes) {
  const size_t sizes[] = {1, 4095, kMappedBlock - 1, kMappedBlock, kMappedBlock + 1, kHugePage - 1, kHugePage,
                          kHugePage + 1, 3 * kHugePage - 4096, 3 * kHugePage + 5};
  for (size_t n : sizes) {
    SCOPED_TRACE(n);
    auto* p = static_cast<unsigned char*>(map_zeroed(n));
    ASSERT_NE(p, nullptr);
#ifndef VORN_NO_POOL
    const auto begin = reinterpret_cast<uintptr_t>(p);
    if (n >= kMappedBlock) {
      EXPECT_TRUE(mapped(begin, begin + n));
    }
    if (n >= kHugePage) {
      EXPECT_EQ(begin % kHugePage, 0u);
    }
#endif
    bool zero = true;
    for (size_t i = 0; i < n; i += 1024) zero = zero && p[i] == 0;
    EXPECT_TRUE(zero && p[n - 1] == 0);
    p[0] = 1;
    p[n - 1] = 2;
    unmap_zeroed(p, n);
  }
}

TEST(ZeroedBlocks, ArrayRefillsWithZero) {
  ZeroedArray<int32_t> a;
  ASSERT_TRUE(a.allocate(kHugePage / sizeof(int32_t) + 3));
  a[0] = 7;
  a[a.size() - 1] = 9;
  a.fill_zero();
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[a.size() - 1], 0);
  EXPECT_FALSE(a.allocate(SIZE_MAX / 2));  // too large: refused, not a crash
}

struct Record {
  Record* next = nullptr;
  int64_t value = 42;
};

TEST(RecordPools, HandOutDistinctFreshRecordsAndReuseReleasedOnes) {
  RecordPool<Record, kHugePage> pool;
  std::set<Record*> seen;
  std::vector<Record*> held;
  // More than one block's worth.
  const size_t n = 2 * RecordPool<Record, kHugePage>::kBlock + 5;
  for (size_t i = 0; i < n; ++i) {
    Record* r = pool.acquire();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value, 42);
    r->value = static_cast<int64_t>(i);
    EXPECT_TRUE(seen.insert(r).second);
    held.push_back(r);
  }
  EXPECT_EQ(pool.live(), static_cast<long>(n));
  for (Record* r : held) pool.release(r);
  EXPECT_EQ(pool.live(), 0);
  Record* again = pool.acquire();
  EXPECT_EQ(again->value, 42);  // value-initialised on reuse
#ifndef VORN_NO_POOL
  EXPECT_TRUE(seen.count(again) == 1);
#endif
  pool.release(again);
}

}  // namespace
