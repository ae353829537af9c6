/*
 * Turns a run of a chain into an MA: the tuples are copied first, then cut out of the list, and
 * the record is appended to f. The allocations come before any change to tl or f, so a failed copy
 * leaves both as they were.
 */
#include "extend/create_ma.h"

#include "core/feature.h"
#include "core/tuple_arena.h"

namespace vorn {

MA* CreateMA(int32_t query_start, int32_t subject_start, int32_t query_end, int32_t subject_end,
             tuple_list* tl, tuple* pred, tuple* first, tuple* last, int64_t score, feature& f) {
  MA* ma = NewMA();
  ma->next = nullptr;
  ma->query_start = query_start;
  ma->subject_start = subject_start;
  ma->query_end = query_end;
  ma->subject_end = subject_end;
  ma->score = score;

  // The MA outlives the search, its tuples the search's arena: they are
  // copied into pool tuples, then first..last leave the list.
  tuple* const after = last->next;
  tuple** link = &ma->tuples;
  try {
    for (const tuple* t = first; t != after; t = t->next) {
      *link = CreateTuple(t->end, t->diagonal - f.diagonal_offset, t->size);
      link = &(*link)->next;
    }
  } catch (...) {
    FreeMA(ma);
    throw;
  }
  // For a list A B C D with last = C, first = B makes A->next point to D, and first = A makes the
  // list start at D.
  if (pred != nullptr) {
    pred->next = after;
  } else {
    tl->first = after;
  }
  for (tuple* t = first; t != after;) {
    tuple* const n = t->next;
    f.tuple_returns->release(t);
    t = n;
  }

  ma->reverse = static_cast<uint8_t>(f.reverse);
  ma->subject_chunk = f.second_chunk;
  ma->query_chunk = f.query_chunk;

  if (f.ma_tail == nullptr || f.ma_head == nullptr) {
    f.ma_head = ma;
  } else {
    f.ma_tail->next = ma;
  }
  f.ma_tail = ma;
  ++f.align_detected;
  return ma;
}

}  // namespace vorn
