// Hit search of one query chunk on one strand: the key lists of every seed,
// the scan of the second sequence, chaining of hits into tuple lists and the
// periodic hand-over of finished lists to the assembly.
#pragma once

#include <cstdint>

#include "core/feature.h"
#include "core/data.h"

namespace vorn {

// Two-sequence variant: query against every chunk of `target`.
int Assemble(const uint8_t* query, int32_t query_size, const Data& target, feature& f);
// Reverse self variant: the reverse complement of a chunk against its forward letters.
int AssembleSelfReverse(const uint8_t* query, int32_t size, const uint8_t* forward, feature& f);
// Forward self variant: a chunk against itself, with the tandem distance -T.
int AssembleSelf(const uint8_t* query, int32_t size, feature& f);

// Hands finished tuple lists to AlignTupleList and deletes them.
void FlushTupleLists(const uint8_t* query, int32_t query_size, const uint8_t* second, int32_t second_size,
                     bool final_flush, feature& f);

}  // namespace vorn
