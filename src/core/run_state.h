// The run's inputs as the driver holds them (RunData): the two sequence
// records, the reverse-complement query letters and the progress dots
// allowance. In a one-file run the target record is a copy of the query
// record sharing the same letter buffer. Stages receive the records they
// read as const references.
#pragma once

#include <cstdint>
#include <vector>

#include "core/data.h"

namespace vorn {

struct RunData {
  Data query;
  Data target;
  std::vector<uint8_t> rev;   // reverse-complement query letters; empty when only the forward strand is searched
  std::vector<int32_t> dots;  // progress dots allowed per query chunk

  // The query letters of one strand: forward, or the reverse complement.
  const uint8_t* strand_letters(int32_t reverse) const { return reverse ? rev.data() : query.data; }
};

// Transitional: one process-wide RunData and its old names, for the code
// that does not yet receive the records as parameters.
extern RunData g_process_data;
inline Data& gv_query_data = g_process_data.query;
inline Data& gv_target_data = g_process_data.target;
inline std::vector<uint8_t>& gv_data_rev = g_process_data.rev;
inline std::vector<int32_t>& gv_dots = g_process_data.dots;

// The query letters of one strand: forward, or the reverse complement.
inline const uint8_t* strand_letters(int32_t reverse) { return g_process_data.strand_letters(reverse); }

}  // namespace vorn
