// Where a batch of query chunks ends: at 4,000,000 letters (-B) or 64 MiB of
// diagonal tables by default; under --batch-memory at the memory estimate
// of batch_bytes alone, unless -B is given too, which then still bounds the
// letters. A batch always takes its first chunk, however large.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/config.h"
#include "core/data.h"
#include "core/run_state.h"
#include "driver/batch.h"

namespace {

using namespace vorn;

class BatchBoundsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Two seeds of 12 and 15 letters: every chunk below is searchable and
    // counts two seeds' index entries.
    cfg.tab.motif.count = 2;
    cfg.tab.motif.span[0] = 12;
    cfg.tab.motif.span[1] = 15;
    cfg.tab.motif.min_span = 12;
    cfg.tab.motif.max_span = 15;
  }
  // Query chunks of these lengths (only the lengths are read).
  void set_chunks(const std::vector<int32_t>& sizes) {
    Data d;
    int64_t at = 0;
    for (int32_t s : sizes) {
      d.chunkstart.push_back(at);
      d.chunksize.push_back(s);
      d.chunkname.push_back("c");
      at += s;
    }
    d.nbchunks = static_cast<int32_t>(sizes.size());
    data.query = d;
  }
  // The first chunk of every batch over all the chunks.
  std::vector<int32_t> batch_starts() const {
    std::vector<int32_t> starts;
    const int32_t n = data.query.nbchunks;
    for (int32_t m = 0; m < n; m = batch_end(cfg, data, m, n)) starts.push_back(m);
    return starts;
  }
  static std::vector<int32_t> every(int32_t step, int32_t count) {
    std::vector<int32_t> v;
    for (int32_t m = 0; m < count; m += step) v.push_back(m);
    return v;
  }
  RunConfig cfg;
  RunData data;
};

TEST_F(BatchBoundsTest, MemoryBudgetReplacesTheFixedBoundsUnlessBIsGiven) {
  // 3000 reads of 3 kb: 9 Mb, more than the default 4,000,000 letters.
  set_chunks(std::vector<int32_t>(3000, 3000));
  const int64_t read_bytes = batch_bytes(cfg, 3000);
  ASSERT_GT(read_bytes, 0);

  // Default: letters first (1333 reads of 3 kb in 4,000,000 letters).
  EXPECT_EQ(batch_starts(), every(1333, 3000));

  // A budget of 1 GiB holds them all in one batch.
  cfg.opt.batch_memory = int64_t{1} << 30;
  ASSERT_LT(3000 * read_bytes, cfg.opt.batch_memory);
  EXPECT_EQ(batch_starts(), std::vector<int32_t>{0});

  // A budget of 16 MiB: as many reads as their estimate allows.
  cfg.opt.batch_memory = int64_t{16} << 20;
  const int32_t per_batch = static_cast<int32_t>(cfg.opt.batch_memory / read_bytes);
  ASSERT_GT(per_batch, 1);
  EXPECT_EQ(batch_starts(), every(per_batch, 3000));

  // -B given with a budget: the letters bound the batch as well.
  cfg.opt.batch_memory = int64_t{1} << 30;
  cfg.opt.batch_letters = 10000;
  cfg.opt.batch_letters_given = 1;
  EXPECT_EQ(batch_starts(), every(3, 3000));
}

TEST_F(BatchBoundsTest, AChunkLargerThanTheBudgetIsABatchOfItsOwn) {
  set_chunks({1000, 50000000, 1000, 1000});
  cfg.opt.batch_memory = int64_t{1} << 20;
  ASSERT_GT(batch_bytes(cfg, 50000000), cfg.opt.batch_memory);
  const std::vector<int32_t> starts = batch_starts();
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 1, 2}));
}

}  // namespace
