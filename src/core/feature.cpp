#include "core/feature.h"

#include "core/common.h"

namespace vorn {

std::unique_ptr<feature> InitFeature() {
  std::unique_ptr<feature> f(new (std::nothrow) feature());
  if (!f) allocation_error("feature", "InitFeature()");
  // initialise_aligment: the DP buffer is not cleared, only reserved.
  if (!f->buffer01.allocate(static_cast<size_t>(kBuffer01Size) + 1)) {
    allocation_error("feature->buffer01", "initialise_aligment()");
  }
  guarded_assign(f->triplet_pair, 64 * 64, 0, "itable", "int_directtable()");
  return f;
}

}  // namespace vorn
