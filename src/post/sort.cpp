// Sorting and merging of the MA lists of a run.
//
// The bit-partition sort orders records (or blocks of records) by the low
// 31 bits of their criterion key, highest first: at each level the list is
// split, order kept, into the units whose key has the current bit set and
// the others, each side is sorted on the next lower bit, and the set side
// goes first. The recursion descends one bit per level, so it is at most
// 31 levels deep whatever the list length.
#include "post/sort.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/common.h"

namespace vorn {

namespace {

// Truncation towards zero of a single-precision product, made total: a NaN
// gives 0 and values beyond the 32-bit range give its bounds, so that a
// corrupt statistic cannot make the conversion undefined.
int32_t truncate_to_int32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// 1000 - 1000 * differences / letters, truncated towards zero. With no
// letters to measure (an empty or inverted interval) no difference can be
// measured either, so the record counts as identical (1000); this keeps a
// degenerate record from dividing by zero.
int32_t per_mille_identity(int64_t differences, int64_t letters) {
  if (letters == 0) return 1000;
  const int64_t key = 1000 - (1000 * differences) / letters;
  if (key > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (key < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(key);
}

// True when `a` and `b` belong to one block of the block sort: an equal
// chunk key. In mode 8 the key c2 * (chunks of file 2) + c1 is unique only
// among records of one query chunk (c1 constant), so a change of c1 also
// ends a block; otherwise the results of two query chunks could fuse.
bool same_block(const SortOrder& order, const MA* a, const MA* b) {
  if (sort_chunk_key(order, a) != sort_chunk_key(order, b)) return false;
  if (order.chunk_mode == 8 && a->query_chunk != b->query_chunk) return false;
  return true;
}

// The last record of the unit that starts at `first`: the record itself
// when units are single records, else the end of its block.
MA* unit_end(const SortOrder& order, MA* first, bool blocks) {
  MA* last = first;
  if (blocks) {
    while (last->next != nullptr && same_block(order, last, last->next)) last = last->next;
  }
  return last;
}

void append_unit(MA*& head, MA*& tail, MA* first, MA* last) {
  if (head == nullptr) {
    head = first;
  } else {
    tail->next = first;
  }
  tail = last;
}

// Sorts the list head..tail on `bit` and every lower bit; units are single
// records, or blocks (found anew at each level) when `blocks` is set.
void sort_units(const SortOrder& order, MA*& head, MA*& tail, uint32_t bit, bool blocks) {
  if (head == nullptr || bit == 0) return;
  MA* set_head = nullptr;
  MA* set_tail = nullptr;
  MA* clear_head = nullptr;
  MA* clear_tail = nullptr;
  int units = 0;
  for (MA* u = head; u != nullptr;) {
    MA* last = unit_end(order, u, blocks);
    MA* following = last->next;
    last->next = nullptr;
    const uint32_t key = static_cast<uint32_t>(sort_criterion_key(order, u));
    if ((key & bit) != 0) {
      append_unit(set_head, set_tail, u, last);
    } else {
      append_unit(clear_head, clear_tail, u, last);
    }
    ++units;
    u = following;
  }
  if (units > 1 && bit > 1) {
    sort_units(order, clear_head, clear_tail, bit >> 1, blocks);
    sort_units(order, set_head, set_tail, bit >> 1, blocks);
  }
  if (set_head == nullptr) {
    head = clear_head;
    tail = clear_tail;
  } else if (clear_head == nullptr) {
    head = set_head;
    tail = set_tail;
  } else {
    head = set_head;
    set_tail->next = clear_head;
    tail = clear_tail;
  }
  tail->next = nullptr;
}

// Bit 31 is never looked at: a start above bit 30 is brought down to it,
// and a start that is not a power of two begins at its highest set bit.
uint32_t start_bit(uint32_t bit) {
  bit &= 0x7FFFFFFFu;
  if (bit == 0) return 0;
  uint32_t top = 1;
  while ((bit >> 1) >= top) top <<= 1;
  return top;
}

void relink_tail(MA*& tail, MA* head) {
  tail = head;
  if (tail == nullptr) return;
  while (tail->next != nullptr) tail = tail->next;
}

// Takes the head of `list` onto the end of out_head..out_tail.
void take_head(MA*& list, MA*& out_head, MA*& out_tail) {
  MA* m = list;
  list = list->next;
  m->next = nullptr;
  append_unit(out_head, out_tail, m, m);
}

}  // namespace

int32_t sort_criterion_key(const SortOrder& order, const MA* ma) {
  switch (order.criterion) {
    case 0:
      return saturate_int32(ma->score);
    case 1:
      return truncate_to_int32(ma->entropy * 1000.0f);
    case 2:
      return truncate_to_int32(ma->mutual_information * 1000.0f);
    case 3:
      return truncate_to_int32(static_cast<float>(ma->score) * ma->entropy);
    case 4: {
      // The record that ends first on the forward strand of its query chunk
      // gets the highest key. Reverse-strand starts are already distances
      // from the forward chunk end.
      if (ma->reverse) return ma->query_start;
      int32_t chunk_size = 0;
      const std::vector<int32_t>* sizes = order.query_chunk_sizes;
      if (sizes != nullptr && ma->query_chunk >= 0 && ma->query_chunk < static_cast<int32_t>(sizes->size())) {
        chunk_size = (*sizes)[static_cast<size_t>(ma->query_chunk)];
      }
      return static_cast<int32_t>(static_cast<int64_t>(chunk_size) - ma->query_end);
    }
    case 5:
      return static_cast<int32_t>(2147483647LL - ma->subject_start);
    case 6:
      return per_mille_identity(static_cast<int64_t>(ma->ts) + ma->tv + ma->gap_columns,
                                static_cast<int64_t>(ma->subject_end) - ma->subject_start + ma->gaps1);
    case 7:
      return per_mille_identity(static_cast<int64_t>(ma->ts) + ma->tv + ma->gaps1,
                                std::llabs(static_cast<int64_t>(ma->query_end) - ma->query_start));
    case 8:
      return per_mille_identity(static_cast<int64_t>(ma->ts) + ma->tv + ma->gaps2,
                                static_cast<int64_t>(ma->subject_end) - ma->subject_start);
    default:
      return saturate_int32(ma->score);
  }
}

int64_t sort_chunk_key(const SortOrder& order, const MA* ma) {
  switch (order.chunk_mode) {
    case 4:
    case 6:
      return ma->query_chunk;
    case 5:
    case 7:
      return ma->subject_chunk;
    case 8:
      return static_cast<int64_t>(ma->subject_chunk) * order.target_chunks + ma->query_chunk;
    default:
      return 0;
  }
}

void partition_sort(const SortOrder& order, MA*& head, MA*& tail, uint32_t bit) {
  if (head == nullptr) {
    tail = nullptr;
    return;
  }
  sort_units(order, head, tail, start_bit(bit), false);
  if (tail == nullptr) relink_tail(tail, head);
}

// Without a chunk key (chunk modes 0 to 3) or with a zero flag every record
// is its own block, which makes this the record sort.
void partition_sort_blocks(const SortOrder& order, MA*& head, MA*& tail, uint32_t bit, int block_flag) {
  if (head == nullptr) {
    tail = nullptr;
    return;
  }
  const bool blocks = block_flag != 0 && order.chunk_mode >= 4;
  sort_units(order, head, tail, start_bit(bit), blocks);
  if (tail == nullptr) relink_tail(tail, head);
}

void sort_MA_list(const SortOrder& order, feature& f) {
  if (f.ma_head == nullptr) {
    f.ma_tail = nullptr;
    return;
  }
  if (order.code < 20) {
    partition_sort(order, f.ma_head, f.ma_tail, 1073741824u);
    return;
  }
  // Sort each maximal run of equal second-file chunk in its place.
  MA* out_head = nullptr;
  MA* out_tail = nullptr;
  for (MA* run = f.ma_head; run != nullptr;) {
    MA* last = run;
    while (last->next != nullptr && last->next->subject_chunk == run->subject_chunk) last = last->next;
    MA* following = last->next;
    last->next = nullptr;
    if (run != last) partition_sort(order, run, last, 1073741824u);
    append_unit(out_head, out_tail, run, last);
    run = following;
  }
  f.ma_head = out_head;
  f.ma_tail = out_tail;
}

void merge_strand_lists(const SortOrder& order, feature& forward, feature& reverse, MA*& head, MA*& tail) {
  if (forward.ma_head == nullptr) {
    head = reverse.ma_head;
    tail = reverse.ma_head == nullptr ? nullptr : reverse.ma_tail;
    return;
  }
  if (reverse.ma_head == nullptr) {
    head = forward.ma_head;
    tail = forward.ma_tail;
    return;
  }
  const bool by_chunk = order.code >= 20;
  MA* f = forward.ma_head;
  MA* r = reverse.ma_head;
  head = nullptr;
  tail = nullptr;
  while (f != nullptr && r != nullptr) {
    bool take_forward;
    if (by_chunk && f->subject_chunk != r->subject_chunk) {
      take_forward = f->subject_chunk < r->subject_chunk;
    } else {
      // Equal keys: the reverse-strand record comes first.
      take_forward = sort_criterion_key(order, f) > sort_criterion_key(order, r);
    }
    take_head(take_forward ? f : r, head, tail);
  }
  if (f != nullptr) {
    tail->next = f;
    tail = forward.ma_tail;
  } else {
    tail->next = r;
    tail = reverse.ma_tail;
  }
}

void MergeSort_MALists(const SortOrder& order, MA* chunk_head, MA* chunk_tail, MA*& result_head, MA*& result_tail) {
  if (chunk_head == nullptr) return;
  const int mode = order.chunk_mode;
  const bool merge_by_key = mode == 0;
  const bool merge_by_chunk = mode == 2 || mode == 5;

  if (chunk_tail->next != nullptr) {
    warning("* Warning : \"MergeSort_MALists() : \\\"query chunk sorted\\\" list is corrupted\"");
    // The successor is not part of the chunk's results; cutting it keeps
    // the result list free of stray records and cycles.
    chunk_tail->next = nullptr;
  }
  if (result_head == nullptr) {
    result_head = chunk_head;
    result_tail = chunk_tail;
    return;
  }

  if (merge_by_key || merge_by_chunk) {
    // On equal keys (and equal c2) the record already in the result list
    // comes first.
    MA* c = chunk_head;
    MA* r = result_head;
    MA* head = nullptr;
    MA* tail = nullptr;
    while (c != nullptr && r != nullptr) {
      bool take_chunk;
      if (merge_by_chunk && c->subject_chunk != r->subject_chunk) {
        take_chunk = c->subject_chunk < r->subject_chunk;
      } else {
        take_chunk = sort_criterion_key(order, c) > sort_criterion_key(order, r);
      }
      take_head(take_chunk ? c : r, head, tail);
    }
    if (c != nullptr) {
      tail->next = c;
      tail = chunk_tail;
    } else {
      tail->next = r;
      tail = result_tail;
    }
    result_head = head;
    result_tail = tail;
    return;
  }

  // Insert the chunk list as a whole, by query chunk.
  const int32_t c1 = chunk_head->query_chunk;
  if (result_tail->query_chunk < c1) {
    result_tail->next = chunk_head;
    result_tail = chunk_tail;
    return;
  }
  if (result_head->query_chunk >= c1) {
    chunk_tail->next = result_head;
    result_head = chunk_head;
    return;
  }
  MA* before = result_head;
  while (before->next != nullptr && before->next->query_chunk < c1) before = before->next;
  chunk_tail->next = before->next;
  before->next = chunk_head;
  if (chunk_tail->next == nullptr) result_tail = chunk_tail;
}

}  // namespace vorn
