// Multi-FASTA reader: two passes over the file, validation then filling.
// Header lines start with '>', '#' or ':' in column 1. Every failure prints
// its message and ends the process with status 1.
#pragma once

#include <string>

#include "core/data.h"

namespace vorn {

// Reads `filename` into `d`; adds to d.base_count and d.triplet_count.
void CreateData(const std::string& filename, Data& d);

}  // namespace vorn
