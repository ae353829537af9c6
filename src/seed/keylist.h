// Key list index of one seed over a query chunk: for each seed code, the
// ascending window end positions (window start + span) where it occurs.
#pragma once

#include <cstdint>
#include <vector>

#include "core/feature.h"
#include "core/pool.h"

namespace vorn {

struct KeyList {
  // first[c] .. first[c+1]-1 index the occurrences of code c in listcompress;
  // first has 2^weight + 1 entries, the last one the total.
  HugeVector<int32_t> first;
  HugeVector<int32_t> listcompress;  // total + 1 entries
};

// Class of an occurrence count in the trimming histogram: the smallest n
// with c <= 2^(n+1) - 1.
int key_count_class(int32_t c);

int CreateKeyList(const uint8_t* letters, int32_t length, int seed, KeyList& out, feature& f);

}  // namespace vorn
