/*
 * Builds a search record on the heap whose scratch pointer borrows the Scratch it owns.
 */
#include "core/feature.h"

#include "core/common.h"

namespace vorn {

std::unique_ptr<feature> InitFeature() {
  std::unique_ptr<feature> f(new (std::nothrow) feature());
  if (!f) allocation_error("feature", "InitFeature()");
  f->own_scratch = NewScratch();
  f->scratch = f->own_scratch.get();
  return f;
}

}  // namespace vorn
