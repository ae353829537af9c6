// Tuples (ungapped runs on one diagonal) and tuple lists (chains of tuples).
//
// During the search a tuple's diagonal is (second position - query position
// + the strand's diagonal offset); CreateMA removes the offset. A tuple
// covers the second-sequence interval [end - size, end) and the query
// interval [end + offset - diagonal - size, end + offset - diagonal).
// The tuples and lists of a search come from the search's arena
// (core/tuple_arena.h); the tuples of the results (MA chains), which
// outlive the search, from per-thread pools (any thread may free them):
// whoever unlinks such a tuple last returns it with FreeTuple.
#pragma once

#include <cstdint>

namespace vorn {

struct tuple {
  tuple* next = nullptr;
  int32_t end = 0;       // exclusive end in the second sequence
  int32_t diagonal = 0;
  int32_t size = 0;      // letters of the run
};

struct tuple_list {
  tuple_list* next = nullptr;
  tuple* first = nullptr;  // nullptr for the head node
};

// A pool tuple; allocation failure is the error "_tuple_tmp"/"CreateTuple()".
tuple* CreateTuple(int32_t end, int32_t diagonal, int32_t size);
void FreeTuple(tuple* t);
// Frees `first` and every tuple after it.
void FreeTupleChain(tuple* first);

// For leak checks in tests, while no search runs: the pool tuples handed
// out and not freed, plus the search records of each kind that an arena
// lost (not given back before the search ended).
long live_tuples();
long live_tuple_lists();

}  // namespace vorn
