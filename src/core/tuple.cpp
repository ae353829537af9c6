/*
 * Hands out and takes back result tuples through the calling thread's pool, and adds the tuples
 * that search arenas lost to the count the leak checks read.
 */
#include "core/tuple.h"

#include "core/common.h"
#include "core/per_thread_pool.h"
#include "core/tuple_arena.h"

namespace vorn {

namespace {
RecordPool<tuple>& tuple_pool() { return TuplePools::local(); }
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
    // Read the link first: once released, the record may be handed out again.
    tuple* n = first->next;
    FreeTuple(first);
    first = n;
  }
}

long live_tuples() { return TuplePools::live() + static_cast<long>(arena_tuples_lost()); }
long live_tuple_lists() { return static_cast<long>(arena_lists_lost()); }

}  // namespace vorn
