// Run-wide tables held by the run driver and read by the later stages:
// the two sequence records, the reverse-complement query letters and the
// progress dots allowance. In a one-file run gv_target_data is a copy of
// gv_query_data sharing the same letter buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "core/data.h"

namespace vorn {

extern Data gv_query_data;
extern Data gv_target_data;
extern std::vector<uint8_t> gv_data_rev;  // empty when only the forward strand is searched
extern std::vector<int32_t> gv_dots;

// The query letters of one strand: forward, or the reverse complement.
inline const uint8_t* strand_letters(int32_t reverse) { return reverse ? gv_data_rev.data() : gv_query_data.data; }

}  // namespace vorn
