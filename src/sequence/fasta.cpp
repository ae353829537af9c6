// Placeholder until this stage is built; replaced by its implementation.
#include "sequence/fasta.h"
namespace vorn {
void CreateData(const std::string& filename, Data& d) { d.filename = filename; }
}  // namespace vorn
