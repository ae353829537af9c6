// Turning a run of tuples of a chain into an alignment record.
#pragma once

#include <cstdint>

#include "core/feature.h"
#include "core/ma.h"

namespace vorn {

// Creates an MA with the given borders and score from the tuples
// first..last of tuple list `tl` (`pred` is the tuple before `first`, or
// nullptr when `first` is the list's first tuple): the MA gets pool copies
// of them (core/tuple.h), without the strand's diagonal offset, and the
// list's records leave the list for f.tuple_returns. Copies strand and
// chunk indices from `f`, appends the MA to f's list and counts it.
MA* CreateMA(int32_t query_start, int32_t subject_start, int32_t query_end, int32_t subject_end,
             tuple_list* tl, tuple* pred, tuple* first, tuple* last, int64_t score, feature& f);

}  // namespace vorn
