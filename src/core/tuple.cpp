/*
 * Hands out and takes back tuple and tuple_list records through the calling thread's pools, with a
 * null record turned into an allocation error before it is used.
 */
#include "core/tuple.h"

#include "core/common.h"
#include "core/per_thread_pool.h"

namespace vorn {

namespace {
RecordPool<tuple, kHugePage>& tuple_pool() { return TuplePools::local(); }
RecordPool<tuple_list>& list_pool() { return PerThreadPools<tuple_list>::local(); }
}  // namespace

tuple* CreateTuple(int32_t end, int32_t diagonal, int32_t size) {
  tuple* t = tuple_pool().acquire();
  if (t == nullptr) allocation_error("_tuple_tmp", "CreateTuple()");
  t->end = end;
  t->diagonal = diagonal;
  t->size = size;
  return t;
}

void FreeTuple(tuple* t) { tuple_pool().release(t); }

void FreeTupleChain(tuple* first) {
  while (first != nullptr) {
    // The link is read before the release, because the record may be reused once it is back in the
    // pool.
    tuple* n = first->next;
    FreeTuple(first);
    first = n;
  }
}

tuple_list* CreateTupleList(const char* what) {
  tuple_list* tl = list_pool().acquire();
  if (tl == nullptr) allocation_error(what, "CreateTupleList()");
  return tl;
}

void FreeTupleList(tuple_list* tl) { list_pool().release(tl); }

long live_tuples() { return TuplePools::live(); }
long live_tuple_lists() { return PerThreadPools<tuple_list>::live(); }

}  // namespace vorn
