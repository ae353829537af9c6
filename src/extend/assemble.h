// Assembly of one finished tuple list into MA records. The assembly reads
// of the run configuration the score matrix, gap costs and x-drop, the
// chaining window (rho, delta, span), -O and -e; its kernels work in the
// scratch lent to `f` (f.scratch).
#pragma once

#include <cstdint>

#include "core/config.h"
#include "core/feature.h"

namespace vorn {

// Every tuple of `tl` (records of a search's arena) is released to
// f.tuple_returns, after a copy of it went into an MA or not; the node is
// left to the caller.
int AlignTupleList(const RunConfig& cfg, tuple_list* tl, const uint8_t* query, int32_t query_size, const uint8_t* second,
                   int32_t second_size, feature& f);

// Entropy in bits of the k-letter words of letters[start .. start+length-1].
double Entropy(const uint8_t* letters, int32_t start, int32_t length, int k);

}  // namespace vorn
