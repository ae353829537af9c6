// Reverse-complement letters and progress-dot allowances of the query record.
#include "sequence/derived.h"

#include "core/common.h"
#include "sequence/letters.h"

namespace vorn {

// Reverses and complements each chunk inside its own range, so the same chunkstart and chunksize
// index both strands, and shares out progress dots by chunk length. Chunk ranges must lie within
// size, since nothing checks them here.
std::vector<uint8_t> CreateDataReverseComplement(const uint8_t* data, int64_t size, int32_t nbchunks,
                                                 const int32_t* chunksize, const int64_t* chunkstart) {
  std::vector<uint8_t> rev;
  // Bytes that belong to no chunk keep this zero.
  guarded_assign(rev, static_cast<size_t>(size > 0 ? size : 0), uint8_t{0}, "data_rev",
                 "CreateDataReverseComplement()");
  for (int32_t i = 0; i < nbchunks; ++i) {
    const int32_t n = chunksize[i];
    if (n <= 0) continue;
    const uint8_t* forward = data + chunkstart[i];
    uint8_t* backward = rev.data() + chunkstart[i] + n - 1;
    for (int32_t k = 0; k < n; ++k) *(backward - k) = kComplement[forward[k]];
  }
  return rev;
}

std::vector<int32_t> ComputeDotsTable(int32_t nbchunks, const int32_t* chunksize, int32_t strand_mode) {
  std::vector<int32_t> dots;
  guarded_assign(dots, static_cast<size_t>(nbchunks > 0 ? nbchunks : 0), int32_t{0}, "dots", "ComputeDotsTable()");
  const int64_t width = strand_mode == 2 ? 40 : 80;
  int64_t total = 0;
  for (int32_t i = 0; i < nbchunks; ++i) total += chunksize[i];
  // Rounding the running sum, not each chunk's share, makes the dots add up to exactly width:
  // three chunks of equal length get 27, 27 and 26 of 80. If all chunks are empty, none are given.
  int64_t cumulative = 0;
  int64_t given = 0;
  for (int32_t i = 0; i < nbchunks; ++i) {
    cumulative += chunksize[i];
    // After chunk i, ceil(width * cumulative / total) dots have been given.
    while (total * given < width * cumulative) {
      ++dots[i];
      ++given;
    }
  }
  return dots;
}

}  // namespace vorn
