// Placeholder until this stage is built; replaced by its implementation.
#include "seed/motif.h"
namespace vorn {
void set_default_motifs() {}
void normalise_motifs() {}
}  // namespace vorn
