/*
 * Implements the storage behind a window sweep: score-ordered partner tables, element lists sorted
 * by subject end, and a height-balanced tree whose nodes are also chained in key order. A new tree
 * entry comes back empty, and new_data then gives it a first element with its two tables. Insert
 * and erase both record the path from the root in the same member arrays, change the links, then
 * walk that path back up to rebalance, so a recorded path is good for one operation. Elements and
 * tables belong to the arena and nodes to the tree, so freeing one side leaves the other
 * untouched.
 */
#include "post/grouping_tree.h"

#include <utility>

#include "core/common.h"

namespace vorn {

namespace {

constexpr const char* kInsertDepthError =
    "* Error : \"maximal avl tree heigh exceeded, (try with -w 0 parameter)\\n\"";
constexpr const char* kDeleteDepthError =
    "* Error : \"maximal avltree heigh exceeded, (try with -w 0 parameter)\"";

// The sort key is read from the MA each time, so changing an MA's subject end while its element is
// linked can break the list order.
int32_t subject_end(const list_MA* e) { return e->ma->subject_end; }

}  // namespace

// --- arena ------------------------------------------------------------------

list_MA* GroupingArena::new_element(const char* what, const char* where) {
  list_MA* e = elements_.acquire();
  if (e == nullptr) allocation_error(what, where);
  return e;
}

table_MA* GroupingArena::new_table(const char* what, const char* where) {
  table_MA* t = tables_.acquire();
  if (t == nullptr) allocation_error(what, where);
  return t;
}

void GroupingArena::free_table(table_MA* t) {
  if (t != nullptr) tables_.release(t);
}

// Releases the tables along with the element but does not touch neighbours or partners: unlink it
// and remove it from partner tables first, or they keep dangling pointers.
void GroupingArena::free_element(list_MA* e) {
  if (e == nullptr) return;
  free_table(e->customer);
  free_table(e->producer);
  elements_.release(e);
}

// --- tables -----------------------------------------------------------------

namespace {

// Moves the pair at `i` up past every pair with a strictly lower score.
void move_up(table_MA* t, int i) {
  // The strict comparison leaves a newcomer behind equal scores: 5 added to 9, 5 stays last, while
  // 7 moves to index 1.
  while (i > 0 && t->score[i - 1] < t->score[i]) {
    std::swap(t->score[i - 1], t->score[i]);
    std::swap(t->element[i - 1], t->element[i]);
    --i;
  }
}

// Closes the gap by shifting, which keeps the descending order; `i` must be below count.
void remove_at(table_MA* t, int i) {
  for (int k = i; k + 1 < t->count; ++k) {
    t->score[k] = t->score[k + 1];
    t->element[k] = t->element[k + 1];
  }
  --t->count;
  t->score[t->count] = 0;
  t->element[t->count] = nullptr;
}

}  // namespace

// Only the eviction is mirrored here; the caller must enter the owner in the opposite table of `e`
// itself. With scores 9, 7, 5, 3 a new 3 is refused, while a 6 drops the 3 and gives 9, 7, 6, 5.
bool table_MA_insert(table_MA* table, list_MA* e, int64_t score, list_MA* owner) {
  if (table->count < kTableMASize) {
    int i = table->count++;
    table->score[i] = score;
    table->element[i] = e;
    move_up(table, i);
    return true;
  }
  const int last = kTableMASize - 1;
  if (table->score[last] >= score) return false;
  list_MA* evicted = table->element[last];
  table->score[last] = score;
  table->element[last] = e;
  move_up(table, last);
  // The table's identity tells the direction: someone evicted from the owner's producers lists the
  // owner as a customer, and the other way round. With a null owner the pair is still stored, but
  // no reciprocal entry is removed.
  if (owner != nullptr && table == owner->producer) {
    if (evicted->customer != nullptr) table_MA_delete(evicted->customer, owner);
  } else if (owner != nullptr && table == owner->customer) {
    if (evicted->producer != nullptr) table_MA_delete(evicted->producer, owner);
  } else {
    warning("* Warning : \"table_MA_insert() : missing l in concurrent list\"");
  }
  return true;
}

void table_MA_delete(table_MA* table, list_MA* e) {
  for (int i = 0; i < table->count; ++i) {
    if (table->element[i] == e) {
      remove_at(table, i);
      return;
    }
  }
  warning("* Warning : \"table_MA_delete() element not found\"");
}

int table_MA_remove_all(table_MA* table, list_MA* e) {
  int removed = 0;
  // No step forward after a removal, because the next pair has just moved into slot `i`.
  for (int i = 0; i < table->count;) {
    if (table->element[i] == e) {
      remove_at(table, i);
      ++removed;
    } else {
      ++i;
    }
  }
  return removed;
}

// Scores stay put, so the order holds, but a table that already lists `to` ends up with it twice.
void table_MA_replace(table_MA* table, list_MA* from, list_MA* to) {
  for (int i = 0; i < table->count; ++i) {
    if (table->element[i] == from) table->element[i] = to;
  }
}

// --- element lists ----------------------------------------------------------

void queue_insert_sorted(MAQueue& list, list_MA* e) {
  // New MAs mostly end last, so the place is searched from the tail.
  list_MA* after = list.tail;
  while (after != nullptr && subject_end(after) > subject_end(e)) after = after->prev;
  // `after` is now the last element ending at or before `e`, or null if `e` goes first. With ends
  // 10, 20, 20, 30, a new 20 lands behind the second 20.
  e->prev = after;
  e->next = after != nullptr ? after->next : list.head;
  if (e->next != nullptr) {
    e->next->prev = e;
  } else {
    list.tail = e;
  }
  if (after != nullptr) {
    after->next = e;
  } else {
    list.head = e;
  }
}

list_MA* queue_push_and_sort_MA(GroupingArena& arena, MAQueue& list, MA* ma, list_MA* queue_link) {
  list_MA* e = arena.new_element("new_list_MA", "\"queue_push_and_sort_MA\"()");
  e->ma = ma;
  e->queue_link = queue_link;
  queue_insert_sorted(list, e);
  return e;
}

// A null neighbour is taken to mean an end of the list, so passing an unlinked element would reset
// head and tail and lose the whole list.
void queue_unlink(MAQueue& list, list_MA* e) {
  if (e->prev != nullptr) {
    e->prev->next = e->next;
  } else {
    list.head = e->next;
  }
  if (e->next != nullptr) {
    e->next->prev = e->prev;
  } else {
    list.tail = e->prev;
  }
  e->next = e->prev = nullptr;
}

list_MA* queue_extract_MA(MAQueue& list, MA* ma) {
  for (list_MA* e = list.head; e != nullptr; e = e->next) {
    if (e->ma == ma) {
      queue_unlink(list, e);
      return e;
    }
  }
  warning("* Warning : \"queue_extract_MA() : missing MA in the queue\"");
  return nullptr;
}

// Overwrites head and tail, so the entry must hold no elements yet.
list_MA* new_data(GroupingArena& arena, GroupEntry* entry, MA* ma, list_MA* queue_link) {
  list_MA* first = arena.new_element("first", "\"new_data()\"()");
  first->ma = ma;
  first->queue_link = queue_link;
  first->customer = arena.new_table("first->customer", "\"new_data()\"()");
  first->producer = arena.new_table("first->producer", "\"new_data()\"()");
  entry->elements.head = entry->elements.tail = first;
  return first;
}

// --- tree -------------------------------------------------------------------

GroupTree::~GroupTree() {
  // Walks the ordered chain instead of the tree, which needs no recursion; the successor is read
  // before its node is released.
  GroupEntry* e = lowest_;
  while (e != nullptr) {
    GroupEntry* n = e->higher;
    nodes_.release(e);
    e = n;
  }
}

GroupEntry* GroupTree::new_avl_node(int32_t key) {
  GroupEntry* n = nodes_.acquire();
  if (n == nullptr) allocation_error("n", "\"new_avl_node\"()");
  n->key = key;
  return n;
}

// Stores `node` in the link that the recorded path followed at `depth`
// (the root for depth -1).
void GroupTree::set_link(int depth, GroupEntry* node) {
  if (depth < 0) {
    root_ = node;
  } else {
    path_node_[depth]->child[path_dir_[depth]] = node;
  }
}

GroupEntry* GroupTree::find(int32_t key) const {
  GroupEntry* p = root_;
  while (p != nullptr && p->key != key) p = p->child[key > p->key ? 1 : 0];
  return p;
}

// The last node where the search turned right is the nearest smaller key, the last left turn the
// nearest greater. With keys 10, 20, 30, a search for 25 gives 20 and one for 5 gives 10.
GroupEntry* nearest_entry(const GroupTree& tree, int32_t key) {
  GroupEntry* below = nullptr;
  GroupEntry* above = nullptr;
  GroupEntry* p = tree.root();
  while (p != nullptr) {
    if (p->key == key) return p;
    if (p->key < key) {
      below = p;
      p = p->child[1];
    } else {
      above = p;
      p = p->child[0];
    }
  }
  return below != nullptr ? below : above;
}

namespace {

// Single rotation of `a` towards the lighter side `dir` (0 = left rotation
// when the right side is heavy). Returns the new subtree root.
GroupEntry* rotate_single(GroupEntry* a, int heavy) {
  GroupEntry* b = a->child[heavy];
  // The inner subtree of `b` has keys between those of `a` and `b`, so it can change parents
  // without breaking the order.
  a->child[heavy] = b->child[1 - heavy];
  b->child[1 - heavy] = a;
  const int8_t sign = heavy == 1 ? 1 : -1;
  // With `heavy` 1 and `b` even, `a` keeps a right side one level taller (+1) and `b` now leans
  // left (-1).
  if (b->balance == 0) {  // only after a deletion: height unchanged
    a->balance = sign;
    b->balance = static_cast<int8_t>(-sign);
  } else {
    a->balance = 0;
    b->balance = 0;
  }
  return b;
}

// Double rotation of `a` whose `heavy` child leans the other way.
GroupEntry* rotate_double(GroupEntry* a, int heavy) {
  GroupEntry* b = a->child[heavy];
  GroupEntry* c = b->child[1 - heavy];
  a->child[heavy] = c->child[1 - heavy];
  b->child[1 - heavy] = c->child[heavy];
  c->child[1 - heavy] = a;
  c->child[heavy] = b;
  const int8_t sign = heavy == 1 ? 1 : -1;
  // The subtrees of `c` are split between `a` and `b`, and whichever receives the shorter one
  // leans away from it. For `heavy` 1 and `c` at +1, `a` gets the short one and ends at -1; with
  // `c` at -1, `b` ends at +1.
  if (c->balance == sign) {
    a->balance = static_cast<int8_t>(-sign);
    b->balance = 0;
  } else if (c->balance == 0) {
    a->balance = 0;
    b->balance = 0;
  } else {
    a->balance = 0;
    b->balance = sign;
  }
  c->balance = 0;
  return c;
}

}  // namespace

GroupEntry* GroupTree::insert(int32_t key, bool* created) {
  int n = 0;
  for (GroupEntry* p = root_; p != nullptr;) {
    if (p->key == key) {
      *created = false;
      return p;
    }
    // Checked before each recorded step, so the limit must not exceed the size of the path arrays.
    if (n >= max_path_) fatal_error(kInsertDepthError);
    const uint8_t dir = key > p->key ? 1 : 0;
    path_node_[n] = p;
    path_dir_[n] = dir;
    ++n;
    p = p->child[dir];
  }

  // Must run before the new node is linked, or the search would find that node itself.
  GroupEntry* neighbour = nearest_entry(*this, key);
  GroupEntry* q = new_avl_node(key);
  *created = true;
  ++size_;

  // Thread the entry into the ordered chain next to its nearest neighbour.
  if (neighbour == nullptr) {
    // A greater neighbour is returned only when no smaller key exists, so in that case the new
    // entry becomes the lowest.
    lowest_ = q;
  } else if (neighbour->key > key) {
    q->higher = neighbour;
    neighbour->lower = q;
    lowest_ = q;
  } else {
    q->lower = neighbour;
    q->higher = neighbour->higher;
    if (q->higher != nullptr) q->higher->lower = q;
    neighbour->higher = q;
  }

  set_link(n - 1, q);
  for (int i = n - 1; i >= 0; --i) {
    GroupEntry* a = path_node_[i];
    const int heavy = path_dir_[i];
    a->balance = static_cast<int8_t>(a->balance + (heavy == 1 ? 1 : -1));
    // Zero means the shorter side was filled and the height is unchanged, so ancestors are
    // unaffected. At +1 or -1 the subtree grew and the walk goes on. At +2 or -2 one rotation
    // restores the old height: inserting 1, 2, 3 takes a single rotation, 1, 3, 2 a double one.
    if (a->balance == 0) break;
    if (a->balance == 1 || a->balance == -1) continue;
    const int8_t sign = heavy == 1 ? 1 : -1;
    GroupEntry* top = a->child[heavy]->balance == sign ? rotate_single(a, heavy) : rotate_double(a, heavy);
    set_link(i - 1, top);
    break;
  }
  return q;
}

// Elements still listed in the entry are not freed, and the entry pointer is invalid after a
// successful return.
bool GroupTree::erase(GroupEntry* entry) {
  const int32_t key = entry->key;
  int n = 0;
  GroupEntry* p = root_;
  while (p != nullptr && p->key != key) {
    if (n >= max_path_) fatal_error(kDeleteDepthError);
    const uint8_t dir = key > p->key ? 1 : 0;
    path_node_[n] = p;
    path_dir_[n] = dir;
    ++n;
    p = p->child[dir];
  }
  if (p == nullptr || p != entry) return false;

  // Take the node out of the ordered chain.
  if (p->lower != nullptr) {
    p->lower->higher = p->higher;
  } else {
    lowest_ = p->higher;
  }
  if (p->higher != nullptr) p->higher->lower = p->lower;

  // Unlink the node from the tree, moving its in-order successor into its
  // place when it has two children; `n` ends as the depth where rebalancing
  // starts.
  if (p->child[1] == nullptr) {
    set_link(n - 1, p->child[0]);
  } else {
    GroupEntry* r = p->child[1];
    // The right child is itself the successor: it takes over the left subtree and balance, and is
    // recorded with direction 1 because its right side is now one level lower.
    if (r->child[0] == nullptr) {
      r->child[0] = p->child[0];
      r->balance = p->balance;
      set_link(n - 1, r);
      if (n >= max_path_) fatal_error(kDeleteDepthError);
      path_node_[n] = r;
      path_dir_[n] = 1;
      ++n;
    } else {
      if (n >= max_path_) fatal_error(kDeleteDepthError);
      // Reserves the path step for the successor, which is not known yet. Erasing 20 with right
      // child 40 and its left child 30 records 40 after this slot, then puts 30 into it.
      const int slot = n++;
      GroupEntry* s = nullptr;
      for (;;) {
        if (n >= max_path_) fatal_error(kDeleteDepthError);
        path_node_[n] = r;
        path_dir_[n] = 0;
        ++n;
        s = r->child[0];
        if (s->child[0] == nullptr) break;
        r = s;
      }
      s->child[0] = p->child[0];
      // Must precede the next assignment, which overwrites the successor's right subtree.
      r->child[0] = s->child[1];
      s->child[1] = p->child[1];
      // The balance still describes the heights before the removal; the loop below corrects it.
      s->balance = p->balance;
      set_link(slot - 1, s);
      path_node_[slot] = s;
      path_dir_[slot] = 1;
    }
  }

  for (int i = n - 1; i >= 0; --i) {
    GroupEntry* a = path_node_[i];
    // The side of path_dir_ lost one level of height.
    const int lighter = path_dir_[i];
    const int heavy = 1 - lighter;
    const int8_t sign = heavy == 1 ? 1 : -1;
    a->balance = static_cast<int8_t>(a->balance + sign);
    if (a->balance == sign) break;  // was balanced: height unchanged
    if (a->balance == 0) continue;  // height dropped by one
    GroupEntry* b = a->child[heavy];
    GroupEntry* top;
    if (b->balance == -sign) {
      top = rotate_double(a, heavy);
      set_link(i - 1, top);
    } else {
      // Read before the rotation changes it. An even `b` means the height stays and the walk can
      // stop; otherwise the subtree is one level lower and the parent must be adjusted too.
      const bool height_kept = b->balance == 0;
      top = rotate_single(a, heavy);
      set_link(i - 1, top);
      if (height_kept) break;
    }
  }

  --size_;
  nodes_.release(p);
  return true;
}

}  // namespace vorn
