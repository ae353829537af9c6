// The run's inputs as the driver holds them (RunData): the two sequence
// records, the reverse-complement query letters, the progress dots
// allowance and the run's frequent codes of -F. In a one-file run the target record is a copy of the query
// record sharing the same letter buffer. Stages receive the records they
// read as const references.
#pragma once

#include <cstdint>
#include <vector>

#include "core/data.h"

namespace vorn {

class FrequentCodes;

struct RunData {
  Data query;
  Data target;
  std::vector<uint8_t> rev;   // reverse-complement query letters; empty when only the forward strand is searched
  std::vector<int32_t> dots;  // progress dots allowed per query chunk
  // The codes --repeat-limit leaves out of the index (seed/frequent_codes.h),
  // owned by the run that holds this record; nullptr: none left out.
  const FrequentCodes* frequent = nullptr;

  // The query letters of one strand: forward, or the reverse complement.
  const uint8_t* strand_letters(int32_t reverse) const { return reverse ? rev.data() : query.data; }
};

}  // namespace vorn
