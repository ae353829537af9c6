#include "core/ma.h"

#include "core/common.h"
#include "core/pool.h"

namespace vorn {

namespace {
RecordPool<MA>& ma_pool() {
  static RecordPool<MA> pool;
  return pool;
}
}  // namespace

MA* NewMA() {
  MA* ma = ma_pool().acquire();
  if (ma == nullptr) allocation_error("ma", "CreateMA()");
  return ma;
}

void FreeMA(MA* ma) {
  FreeTupleChain(ma->tuples);
  ma->tuples = nullptr;
  ma_pool().release(ma);
}

long live_MAs() { return ma_pool().live(); }

}  // namespace vorn
