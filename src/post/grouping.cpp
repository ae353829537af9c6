#include "post/grouping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/common.h"

namespace vorn {

namespace {

// Bound on the gap and on the banded area between two MAs that may pair.
constexpr int64_t kAreaBound = 131072;
// Largest area of a junction between two tuple chains that overlap nowhere.
constexpr int64_t kJunctionBound = 524288;

// Tuple borders; a tuple's diagonal is subject position - query position.
int64_t subject_end(const tuple* t) { return t->end; }
int64_t subject_begin(const tuple* t) { return static_cast<int64_t>(t->end) - t->size; }
int64_t query_end(const tuple* t) { return static_cast<int64_t>(t->end) - t->diagonal; }
int64_t query_begin(const tuple* t) { return query_end(t) - t->size; }

// `a` ends after `b`: at or after b's end on both sequences.
bool ends_after(const tuple* a, const tuple* b) {
  return subject_end(a) >= subject_end(b) && query_end(a) >= query_end(b);
}
bool ends_at_or_before(const tuple* a, const tuple* b) {
  return subject_end(a) <= subject_end(b) && query_end(a) <= query_end(b);
}

int32_t end_key(const MA* ma) { return ma->query_end - ma->subject_end; }

int64_t gap_bound(const GroupingCosts& c) { return kAreaBound / (2 * static_cast<int64_t>(c.delta) + 1); }

// Score of joining `first` (ending before) and `second` over the gaps g1
// (query) and g2 (subject) between them: both scores, a gap opening, the
// diagonal shift at the extension cost, and the unaligned stretch at the
// largest substitution score.
int64_t link_score(const GroupingCosts& c, int64_t first_score, int64_t second_score, int64_t g1, int64_t g2) {
  return first_score + second_score + c.gap_open + c.gap_extend * std::llabs(g1 - g2) -
         std::llabs(std::min(g1, g2) * c.max_abs_score);
}

tuple* last_tuple_of(const MA* ma) {
  tuple* t = ma->tuples;
  while (t != nullptr && t->next != nullptr) t = t->next;
  return t;
}

// Puts an element for `ma` (queue element `q`) into its entry of T. New
// tables are made unless `customer`/`producer` are handed over.
list_MA* insert_in_tree(GroupingState& g, MA* ma, list_MA* q, table_MA* customer, table_MA* producer) {
  bool created = false;
  GroupEntry* entry = g.tree.insert(end_key(ma), &created);
  list_MA* e;
  if (entry->elements.empty()) {
    if (customer == nullptr) {
      e = new_data(g.arena, entry, ma, q);
    } else {
      e = g.arena.new_element("first", "\"new_data()\"()");
      e->ma = ma;
      e->queue_link = q;
      e->customer = customer;
      e->producer = producer;
      entry->elements.head = entry->elements.tail = e;
    }
  } else {
    e = queue_push_and_sort_MA(g.arena, entry->elements, ma, q);
    e->customer = customer != nullptr ? customer : g.arena.new_table("l->customer", "\"main_regroup\"()");
    e->producer = producer != nullptr ? producer : g.arena.new_table("l->producer", "\"main_regroup\"()");
  }
  // The last tuple is found when a test first needs it (most elements are
  // never tested that far): the chain of an MA does not change while its
  // element is in T, since both MAs of a merge leave T first.
  e->last_tuple = nullptr;
  return e;
}

// Takes the element of `ma` out of its entry of T, deleting the entry when
// it becomes empty.
list_MA* remove_from_tree(GroupingState& g, MA* ma) {
  GroupEntry* entry = g.tree.find(end_key(ma));
  if (entry == nullptr) {
    warning("* Warning : \"tree_q_delete() searched element not found : data empty\"");
    return nullptr;
  }
  list_MA* e = queue_extract_MA(entry->elements, ma);
  if (entry->elements.empty()) g.tree.erase(entry);
  return e;
}

list_MA* find_in_list(const MAQueue& list, const MA* ma) {
  for (list_MA* e = list.head; e != nullptr; e = e->next) {
    if (e->ma == ma) return e;
  }
  return nullptr;
}

// Strikes `e` from the tables of all its partners before `e` is freed, so
// that no table keeps a reference to a freed element.
void detach(list_MA* e) {
  if (e->customer != nullptr) {
    for (int i = 0; i < e->customer->count; ++i) {
      list_MA* c = e->customer->element[i];
      if (c->producer != nullptr) table_MA_remove_all(c->producer, e);
    }
  }
  if (e->producer != nullptr) {
    for (int i = 0; i < e->producer->count; ++i) {
      list_MA* p = e->producer->element[i];
      if (p->customer != nullptr) table_MA_remove_all(p->customer, e);
    }
  }
}

struct Junction {
  tuple* o = nullptr;  // last tuple kept of the first MA
  tuple* c = nullptr;  // first tuple kept of the second MA
};

// Finds where the chain of `m` can be continued by the chain of `x`.
Junction find_junction(const MA* m, const MA* x) {
  Junction j;
  tuple* mf = m->tuples;
  tuple* xf = x->tuples;
  if (mf == nullptr || xf == nullptr) return j;

  if (!ends_after(xf, mf)) {
    tuple* c = xf;
    while (c != nullptr && !ends_after(c, mf)) c = c->next;
    if (c != nullptr) {
      j.o = mf;
      j.c = c;
    }
    return j;
  }

  tuple* o = mf;
  while (o->next != nullptr && ends_at_or_before(o->next, xf)) o = o->next;
  int64_t best_area = kJunctionBound;
  tuple* c = xf;
  for (tuple* cand = o; cand != nullptr; cand = cand->next) {
    while (c != nullptr && !ends_after(c, cand)) c = c->next;
    if (c == nullptr) break;
    const int64_t g1 = query_begin(c) - query_end(cand);
    const int64_t g2 = subject_begin(c) - subject_end(cand);
    const int64_t area = (g1 <= 0 || g2 <= 0) ? 0 : g1 * g2;
    if (area == 0 || area < best_area) {
      best_area = area;
      j.o = cand;
      j.c = c;
    }
  }
  return j;
}

// m's chain becomes its tuples up to o followed by c (shortened at its start
// so that it begins at or after o's end on both sequences) and x's tuples
// after c; the tuples left out are freed and x is left without tuples.
void splice(MA* x, const Junction& j) {
  tuple* o = j.o;
  tuple* c = j.c;
  const int64_t room = std::min(subject_end(c) - subject_end(o), query_end(c) - query_end(o));
  c->size = static_cast<int32_t>(std::clamp<int64_t>(room, 0, c->size));
  FreeTupleChain(o->next);
  for (tuple* t = x->tuples; t != c;) {
    tuple* n = t->next;
    FreeTuple(t);
    t = n;
  }
  o->next = c;
  x->tuples = nullptr;
}

// Merges the MA of k (the best customer) into the MA of s (leaving the
// window); the merged MA re-enters Q and T with its new end.
void merge(GroupingState& g, list_MA* s, list_MA* k, const Junction& j) {
  MA* m = s->ma;
  MA* x = k->ma;
  ++g.f.align_linked;

  remove_from_tree(g, x);
  list_MA* kq = k->queue_link;
  if (kq != nullptr) {
    if (kq->customer != nullptr) warning("* Warning : \"window_deleter : list_MA_pac->customer is not empty\"");
    if (kq->producer != nullptr) warning("* Warning : \"window_deleter : list_MA_pac->customer is not empty\"");
    queue_unlink(g.queue, kq);
  } else {
    kq = queue_extract_MA(g.queue, x);
  }
  g.arena.free_element(kq);
  k->queue_link = nullptr;

  splice(x, j);

  const int64_t g1 = static_cast<int64_t>(x->query_start) - m->query_end;
  const int64_t g2 = static_cast<int64_t>(x->subject_start) - m->subject_end;
  m->score = link_score(g.costs, m->score, x->score, g1, g2);
  m->query_end = x->query_end;
  m->subject_end = x->subject_end;

  for (int i = 0; i < s->customer->count; ++i) {
    list_MA* c = s->customer->element[i];
    if (c->ma != x) table_MA_delete(c->producer, s);
  }
  for (int i = 0; i < k->producer->count; ++i) {
    list_MA* p = k->producer->element[i];
    if (p->ma != m) table_MA_delete(p->customer, k);
  }
  g.arena.free_table(s->customer);
  g.arena.free_table(k->producer);
  s->customer = nullptr;
  k->producer = nullptr;

  // The merged MA keeps x's customers and m's producers.
  table_MA* customers = k->customer;
  table_MA* producers = s->producer;
  k->customer = nullptr;
  s->producer = nullptr;
  // s and k are about to be freed: neither may stay a partner of the new
  // element, and m's remaining producers must now point at the new element.
  for (list_MA* gone : {s, k}) {
    table_MA_remove_all(customers, gone);
    table_MA_remove_all(producers, gone);
  }
  list_MA* q = queue_push_and_sort_MA(g.arena, g.queue, m, nullptr);
  list_MA* n = insert_in_tree(g, m, q, customers, producers);
  for (int i = 0; i < producers->count; ++i) {
    list_MA* p = producers->element[i];
    if (p->customer != nullptr) table_MA_replace(p->customer, s, n);
  }
  for (int i = 0; i < customers->count; ++i) {
    list_MA* c = customers->element[i];
    table_MA_delete(c->producer, k);
    table_MA_insert(c->producer, n, m->score, c);
  }

  grouping_test(n, g);
  g.arena.free_element(s);
  g.arena.free_element(k);
}

}  // namespace

double next_grouping_window(double w, double coef) { return std::trunc(w * coef) + 1.0; }

std::vector<int32_t> grouping_window_sizes(int32_t window_min, int32_t window_max, double coef) {
  std::vector<int32_t> sizes;
  if (!(coef > 1.0)) return sizes;
  // In double precision: W * coef may exceed every integer type.
  for (double w = window_min; w <= window_max; w = next_grouping_window(w, coef)) {
    sizes.push_back(static_cast<int32_t>(w));
  }
  return sizes;
}

int64_t count_grouping_windows(double w, int32_t window_max, double coef) {
  if (!(coef > 1.0)) return 0;
  const double top = window_max;
  // Below 2, coef - 1 is exact. Where w * (coef - 1) lies at least kMargin
  // from an integer k, the rounded product w * coef lies strictly between
  // w + k and w + k + 1 (its rounding error is below 2^-21 for every w up to
  // 2^31), so the step is exactly k + 1 for every w up to the end of that
  // stretch, and the stretch is counted in one division. Near the stretch
  // borders the sizes are stepped one by one, as the passes step them.
  constexpr double kMargin = 1e-5;
  const bool stretches = coef < 2.0;
  const double c1 = coef - 1.0;
  int64_t n = 0;
  while (w <= top) {
    if (stretches) {
      const double x = w * c1;
      const double k = std::floor(x);
      if (x - k >= kMargin && k + 1.0 - x >= kMargin) {
        const double hi = std::min(top, std::floor((k + 1.0 - kMargin) / c1));
        if (hi >= w) {
          const double steps = std::floor((hi - w) / (k + 1.0)) + 1.0;
          n += static_cast<int64_t>(steps);
          w += steps * (k + 1.0);
          continue;
        }
      }
    }
    ++n;
    w = next_grouping_window(w, coef);
  }
  return n;
}

void grouping_test(list_MA* x, GroupingState& g) {
  MA* X = x->ma;
  GroupEntry* own = g.tree.find(end_key(X));
  if (own == nullptr || X->tuples == nullptr) return;

  const int64_t o = g.costs.gap_open;
  const int64_t e = g.costs.gap_extend;
  const int64_t bound = gap_bound(g.costs);
  const int64_t band = 2 * static_cast<int64_t>(g.costs.delta) + 1;
  // Diagonals farther than the score can pay for in gap extensions are not
  // worth a test. Without an extension cost every pair that can pass the gap
  // test (diagonal shift below twice the bound) is in reach.
  const int64_t reach = e != 0 ? X->score / (-e) + o / e : 2 * bound;
  const int64_t s = static_cast<int64_t>(X->query_start) - X->subject_start;
  const int64_t lowest = s - reach - 1;
  const int64_t highest = s + reach + 1;
  tuple* f = X->tuples;

  auto test = [&](list_MA* y) {
    MA* Y = y->ma;
    const int64_t g1 = static_cast<int64_t>(X->query_start) - Y->query_end;
    const int64_t g2 = static_cast<int64_t>(X->subject_start) - Y->subject_end;
    if (std::llabs(g1) >= bound || std::llabs(g2) >= bound) return;
    if (y->last_tuple == nullptr) y->last_tuple = last_tuple_of(Y);
    const tuple* p = y->last_tuple;
    if (p == nullptr) return;
    const int64_t d1 = query_begin(f) - query_end(p);
    const int64_t d2 = subject_begin(f) - subject_end(p);
    const int64_t shift = std::llabs(static_cast<int64_t>(f->diagonal) - p->diagonal);
    if ((shift + band) * std::min(d1, d2) > kAreaBound) return;
    const int64_t t = link_score(g.costs, Y->score, X->score, g1, g2);
    if (t <= X->score || t <= Y->score) return;
    if (table_MA_insert(y->customer, x, t, y)) {
      if (!table_MA_insert(x->producer, y, t, x)) table_MA_delete(y->customer, x);
    }
  };
  auto visit = [&](GroupEntry* entry) {
    for (list_MA* y = entry->elements.tail; y != nullptr; y = y->prev) {
      ++g.f.grouping_tests;
      if (y->ma != X) test(y);
    }
  };
  auto in_range = [&](const GroupEntry* c) { return c->key >= lowest && c->key <= highest; };

  visit(own);
  GroupEntry* lower = own->lower;
  GroupEntry* upper = own->higher;
  for (;;) {
    if (lower != nullptr && !in_range(lower)) lower = nullptr;
    if (upper != nullptr && !in_range(upper)) upper = nullptr;
    if (lower == nullptr && upper == nullptr) break;
    bool take_lower = upper == nullptr;
    if (lower != nullptr && upper != nullptr) {
      take_lower = std::llabs(lower->key - s) <= std::llabs(upper->key - s);
    }
    if (take_lower) {
      visit(lower);
      lower = lower->lower;
    } else {
      visit(upper);
      upper = upper->higher;
    }
  }
}

void window_deleter(int32_t limit, GroupingState& g) {
  while (!g.queue.empty() && g.queue.head->ma->subject_end < limit) {
    list_MA* head = g.queue.head;
    MA* m = head->ma;
    list_MA* s = remove_from_tree(g, m);
    queue_unlink(g.queue, head);
    g.arena.free_element(head);
    if (s == nullptr) {
      warning("* Warning : \"window_deleter : missing list_MA_left in T \"");
      continue;
    }
    s->queue_link = nullptr;  // that was `head`

    bool merged = false;
    while (s->customer->count > 0) {
      list_MA* k = s->customer->element[0];
      if (k->producer->count == 0 || k->producer->element[0] != s) {
        // The best customer prefers another producer: give up all customers.
        for (int i = 0; i < s->customer->count; ++i) table_MA_delete(s->customer->element[i]->producer, s);
        break;
      }
      const Junction j = find_junction(m, k->ma);
      if (j.o != nullptr) {
        merge(g, s, k, j);
        merged = true;
        break;
      }
      table_MA_delete(s->customer, k);
      table_MA_delete(k->producer, s);
    }
    if (!merged) {
      detach(s);
      g.arena.free_element(s);
    }
  }
}

void clear_tree(GroupingState& g) {
  while (!g.tree.empty()) {
    GroupEntry* root = g.tree.root();
    list_MA* e = root->elements.head;
    if (e == nullptr) {
      g.tree.erase(root);
      continue;
    }
    MA* ma = e->ma;
    if (e->queue_link != nullptr) {
      queue_unlink(g.queue, e->queue_link);
      g.arena.free_element(e->queue_link);
      e->queue_link = nullptr;
    } else {
      warning("* Warning : \"clear_tree() : missing prod_and_cust in Q \"");
    }
    bool removed = false;
    GroupEntry* entry = g.tree.find(end_key(ma));
    if (entry == nullptr) {
      warning("* Warning : \"tree_q_delete() searched element not found : data empty\"");
    } else {
      list_MA* found = find_in_list(entry->elements, ma);
      if (found == nullptr) {
        warning("* Warning : \"clear_tree() : missing prod_and_cust in T \"");
      } else if (found == e) {
        queue_unlink(entry->elements, e);
        if (entry->elements.empty()) g.tree.erase(entry);
        removed = true;
      }
    }
    if (!removed) {
      // The element is taken from where it was found, so the loop ends.
      queue_unlink(root->elements, e);
      if (root->elements.empty()) g.tree.erase(root);
    }
    g.arena.free_element(e);
  }
  while (!g.queue.empty()) {
    list_MA* q = g.queue.head;
    queue_unlink(g.queue, q);
    g.arena.free_element(q);
  }
}

MA* main_regroup(MA* prev, MA*& first, GroupingState& g) {
  feature& f = g.f;
  clear_tree(g);
  f.window_L = 0;

  const int32_t chunk = first->subject_chunk;
  MA* next_run = first;
  for (; next_run != nullptr && next_run->subject_chunk == chunk; next_run = next_run->next) {
    MA* m = next_run;
    if (m->tuples == nullptr) continue;  // absorbed already; freed below
    list_MA* q = queue_push_and_sort_MA(g.arena, g.queue, m, nullptr);
    list_MA* e = insert_in_tree(g, m, q, nullptr, nullptr);
    grouping_test(e, g);
    const int64_t limit = static_cast<int64_t>(m->subject_start) - f.window_W;
    if (limit > f.window_L) {
      f.window_L = static_cast<int32_t>(limit);
      window_deleter(f.window_L, g);
    }
    ++f.align_postpros;
  }
  f.window_L = g.second_total_size;
  window_deleter(f.window_L, g);
  clear_tree(g);

  // Sweep: free the absorbed MAs of the run.
  MA* before = prev;
  MA* kept_first = nullptr;
  for (MA* cur = first; cur != next_run;) {
    MA* after = cur->next;
    if (cur->tuples == nullptr) {
      // The run's first MA was absorbed by a later one: it is unlinked from
      // wherever it stands, and the next pass starts at the first MA kept.
      if (cur == first) warning("* Warning : \"main_regroup() : prev_MA undefined\"");
      if (before != nullptr) {
        before->next = after;
      } else {
        f.ma_head = after;
      }
      FreeMA(cur);
    } else {
      if (kept_first == nullptr) kept_first = cur;
      before = cur;
    }
    cur = after;
  }
  f.ma_tail = before;
  first = kept_first != nullptr ? kept_first : next_run;
  return next_run;
}

namespace {

// The largest subject start among the MAs of the run that starts at `first`.
int64_t largest_subject_start(const MA* first) {
  int64_t top = 0;
  for (const MA* m = first; m != nullptr && m->subject_chunk == first->subject_chunk; m = m->next) {
    if (m->tuples != nullptr) top = std::max<int64_t>(top, m->subject_start);
  }
  return top;
}

}  // namespace

void group_MA_list(const RunConfig& cfg, feature& f, int32_t second_total_size) {
  const int32_t window_min = cfg.opt.window_min;
  const int32_t window_max = cfg.opt.window_max;
  const double coef = cfg.opt.window_coef;
  // The list is head..tail; whatever the tail still points at is not part
  // of it and must not be swept.
  if (f.ma_tail != nullptr) f.ma_tail->next = nullptr;
  const bool grouping = coef > 1.0 && window_min <= window_max;
  if (grouping && f.ma_head != nullptr) {
    GroupingState g(grouping_costs(cfg), f, second_total_size);
    MA* prev = nullptr;
    MA* first = f.ma_head;
    while (first != nullptr) {
      MA* next_run = first;
      // A window at least as large as every subject start of the run never
      // lets an MA leave before the end of the pass, so every such pass
      // does the same work. Merging never moves a start to the right, so
      // the bound taken before the passes holds for all of them. Once such
      // a pass links nothing, the list is left as it was and each further
      // pass would repeat it exactly: their counts are added without
      // running them (-w just above 1 with a huge -W asks for up to 2^31
      // passes).
      const int64_t covering = largest_subject_start(first);
      for (double w = window_min; w <= window_max; w = next_grouping_window(w, coef)) {
        f.window_W = static_cast<int32_t>(w);
        const int64_t tests_before = f.grouping_tests;
        const int64_t postpros_before = f.align_postpros;
        const int64_t linked_before = f.align_linked;
        next_run = main_regroup(prev, first, g);
        if (first == next_run) break;  // nothing of the run is left
        if (w >= covering && f.align_linked == linked_before) {
          const int64_t repeats = count_grouping_windows(next_grouping_window(w, coef), window_max, coef);
          f.grouping_tests += repeats * (f.grouping_tests - tests_before);
          f.align_postpros += repeats * (f.align_postpros - postpros_before);
          break;
        }
      }
      prev = f.ma_tail;
      first = next_run;
    }
  }
  if (f.ma_tail != nullptr) f.ma_tail->next = nullptr;
}

}  // namespace vorn
