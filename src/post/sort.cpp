// Placeholder until this stage is built; replaced by its implementation.
#include "post/sort.h"
namespace vorn {
void sort_MA_list(feature&) {}
void partition_sort(MA*&, MA*&, uint32_t) {}
void partition_sort_blocks(MA*&, MA*&, uint32_t, int) {}
void merge_strand_lists(feature& fw, feature& rv, MA*& head, MA*& tail) {
  if (fw.ma_head == nullptr) { head = rv.ma_head; tail = rv.ma_tail; return; }
  head = fw.ma_head; tail = fw.ma_tail;
  if (rv.ma_head != nullptr) { tail->next = rv.ma_head; tail = rv.ma_tail; }
}
void MergeSort_MALists(MA* ch, MA* ct, MA*& rh, MA*& rt) {
  if (ch == nullptr) return;
  if (rh == nullptr) { rh = ch; rt = ct; return; }
  rt->next = ch; rt = ct;
}
}  // namespace vorn
