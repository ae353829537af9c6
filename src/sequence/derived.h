// Tables derived from the query record once before the chunk loop: the
// reverse-complement letters (each chunk reversed in its own place) and the
// progress dots allowance per chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

// data_rev: for chunk i with start s and size n, position s + n - 1 - k holds
// the complement of the forward letter at s + k.
std::vector<uint8_t> CreateDataReverseComplement(const uint8_t* data, int64_t size, int32_t nbchunks,
                                                 const int32_t* chunksize, const int64_t* chunkstart);

// Dots per chunk and strand; sums to 40 with both strands (strand_mode 2,
// -r), 80 otherwise.
std::vector<int32_t> ComputeDotsTable(int32_t nbchunks, const int32_t* chunksize, int32_t strand_mode);

}  // namespace vorn
