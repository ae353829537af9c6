// Progress dots on stderr while a search runs.
#pragma once

#include "core/feature.h"

namespace vorn {

// Prints the dots due at position p of a scanned sequence of length L
// (f.dots counts the dots already printed for this chunk and strand).
void progress_dots(double p, double L, feature& f);

}  // namespace vorn
