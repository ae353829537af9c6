#include "core/scratch.h"

#include "core/common.h"

namespace vorn {

std::unique_ptr<Scratch> NewScratch() {
  std::unique_ptr<Scratch> s(new (std::nothrow) Scratch());
  if (!s) allocation_error("feature", "InitFeature()");
  // initialise_aligment: the DP buffer is not cleared, only reserved.
  if (!s->buffer01.allocate(static_cast<size_t>(kBuffer01Size) + 1)) {
    allocation_error("feature->buffer01", "initialise_aligment()");
  }
  guarded_assign(s->triplet_pair, 64 * 64, 0, "itable", "int_directtable()");
  return s;
}

}  // namespace vorn
