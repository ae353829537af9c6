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

}  // namespace vorn
