// Tuples (ungapped runs on one diagonal) and tuple lists (chains of tuples).
//
// During the search a tuple's diagonal is (second position - query position
// + the strand's diagonal offset); CreateMA removes the offset. A tuple
// covers the second-sequence interval [end - size, end) and the query
// interval [end + offset - diagonal - size, end + offset - diagonal).
// Tuples and lists come from per-thread pools (any thread may free them); whoever unlinks a record
// last returns it with FreeTuple / FreeTupleList.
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

// Allocation failure prints "_tuple_tmp"/"CreateTuple()" and exits.
tuple* CreateTuple(int32_t end, int32_t diagonal, int32_t size);
void FreeTuple(tuple* t);
// Frees `first` and every tuple after it.
void FreeTupleChain(tuple* first);

// `what` names the node in the allocation message: "tl" for the head node,
// "_tl_tmp" for nodes made during the scan.
tuple_list* CreateTupleList(const char* what = "_tl_tmp");
// Frees the node only (not its tuples).
void FreeTupleList(tuple_list* tl);

// Records of each kind currently handed out (for leak checks in tests).
long live_tuples();
long live_tuple_lists();

}  // namespace vorn
