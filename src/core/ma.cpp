/*
 * Hands out alignment records from the calling thread's pool and takes them back together with the
 * tuples and border path they own.
 */
#include "core/ma.h"

#include "core/common.h"
#include "core/per_thread_pool.h"

namespace vorn {

namespace {
RecordPool<MA>& ma_pool() { return PerThreadPools<MA>::local(); }
}  // namespace

MA* NewMA() {
  MA* ma = ma_pool().acquire();
  if (ma == nullptr) allocation_error("ma", "CreateMA()");
  return ma;
}

void FreeMA(MA* ma) {
  FreeTupleChain(ma->tuples);
  ma->tuples = nullptr;
  delete ma->border_path;
  ma->border_path = nullptr;
  ma_pool().release(ma);
}

void FreeMAList(MA*& head) {
  while (head != nullptr) {
    // Read before FreeMA, because release() overwrites next or deletes the record.
    MA* next = head->next;
    FreeMA(head);
    head = next;
  }
}

long live_MAs() { return PerThreadPools<MA>::live(); }

}  // namespace vorn
