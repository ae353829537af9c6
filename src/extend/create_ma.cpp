/*
 * Cuts a run of tuples out of a search list and hands the same nodes, uncopied, to a new alignment
 * record at the end of the list in f.
 */
#include "extend/create_ma.h"

#include "core/feature.h"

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

  // Detach first..last from the search's tuple list.
  if (pred != nullptr) {
    pred->next = last->next;
  } else {
    tl->first = last->next;
  }
  // The diagonal loop below stops at this null; without it, tuples still in the search list would
  // lose their offset too.
  last->next = nullptr;
  ma->tuples = first;

  ma->reverse = static_cast<uint8_t>(f.reverse);
  ma->subject_chunk = f.second_chunk;
  ma->query_chunk = f.query_chunk;

  for (tuple* t = first; t != nullptr; t = t->next) t->diagonal -= f.diagonal_offset;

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
