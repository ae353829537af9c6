// The blocks the results are printed in on several threads: about eight a
// thread, at most 64 records each, and cut where the records' text would
// pass 1 MiB, so that a run of long alignments holds little text at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/ordered_print.h"

namespace {

struct Case {
  const char* what;
  size_t count;
  int threads;
  std::vector<size_t> bytes;  // per record; the last value repeats
  std::vector<size_t> starts;
};

TEST(PrintBlocks, CutByCountAndByBytes) {
  const size_t kMiB = size_t{1} << 20;
  const std::vector<Case> cases = {
      {"fewer records than blocks wanted: one record each", 5, 4, {100}, {0, 1, 2, 3, 4, 5}},
      {"eight blocks a thread", 64, 2, {100}, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64}},
      {"eight blocks on one thread", 200, 1, {100}, {0, 25, 50, 75, 100, 125, 150, 175, 200}},
      {"many records, 64 each", 2000, 2, {100}, {0, 64, 128, 192, 256, 320, 384, 448, 512, 576, 640, 704, 768,
                                                 832, 896, 960, 1024, 1088, 1152, 1216, 1280, 1344, 1408, 1472, 1536,
                                                 1600, 1664, 1728, 1792, 1856, 1920, 1984, 2000}},
      {"blocks of five, cut early once they hold 1 MiB", 40, 1, {kMiB, 10, 10, kMiB / 2, kMiB / 2, 10},
       {0, 1, 5, 10, 15, 20, 25, 30, 35, 40}},
      {"blocks of two, records bigger than a block", 16, 1, {3 * kMiB},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"one record", 1, 8, {100}, {0, 1}},
      {"none", 0, 8, {100}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = [&c](size_t i) { return c.bytes[std::min(i, c.bytes.size() - 1)]; };
    EXPECT_EQ(vorn::print_blocks(c.count, c.threads, bytes), c.starts);
  }
}

}  // namespace
