// The data structures of one grouping pass: the partner tables (`table_MA`),
// the window elements (`list_MA`) and their sorted lists, and the AVL tree T
// of entries keyed by an MA's end diagonal (query end - subject end), whose
// entries are also threaded into an ordered chain (lower / higher) so that the
// partner search can walk outwards from a key without new tree searches.
// Everything here lives for one pass only and is owned by the pass: elements
// and tables come from a GroupingArena, tree nodes from the GroupTree itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/pool.h"
#include "core/ma.h"

namespace vorn {

constexpr int kTableMASize = 4;
// Longest search path the tree records; a deeper search is a fatal error.
constexpr int kMaxTreePath = 255;

struct list_MA;

// Best partners of one element, in descending order of link score (ties keep
// the earlier entry first). Customers may follow the owner, producers may
// precede it; the relation is kept symmetric by the callers.
struct table_MA {
  table_MA* next = nullptr;  // free-list link of the pool only
  int32_t count = 0;
  int64_t score[kTableMASize] = {};
  list_MA* element[kTableMASize] = {};
};

// One MA in the window queue Q (no tables, no queue link) or in a tree entry
// (queue link = the MA's element in Q, both tables set).
struct list_MA {
  list_MA* next = nullptr;
  list_MA* prev = nullptr;
  MA* ma = nullptr;
  list_MA* queue_link = nullptr;
  table_MA* customer = nullptr;
  table_MA* producer = nullptr;
  tuple* last_tuple = nullptr;  // the MA's last tuple once a test needed it (elements in T only)
};

// A doubly linked list of elements in ascending order of subject end.
struct MAQueue {
  list_MA* head = nullptr;
  list_MA* tail = nullptr;
  bool empty() const { return head == nullptr; }
};

// A node of T: one per distinct key.
struct GroupEntry {
  GroupEntry* next = nullptr;  // free-list link of the pool only
  GroupEntry* child[2] = {nullptr, nullptr};  // left (smaller keys), right
  int8_t balance = 0;  // height(right) - height(left)
  int32_t key = 0;
  MAQueue elements;
  GroupEntry* lower = nullptr;   // entry with the next lower key
  GroupEntry* higher = nullptr;  // entry with the next higher key
};

// Owner of the elements and tables of a pass.
class GroupingArena {
 public:
  // Allocation failures print "<what>"/"<where>" and end the run.
  list_MA* new_element(const char* what, const char* where);
  table_MA* new_table(const char* what, const char* where);
  // Frees the element and the tables it still holds.
  void free_element(list_MA* e);
  void free_table(table_MA* t);
  long live_elements() const { return elements_.live(); }
  long live_tables() const { return tables_.live(); }

 private:
  RecordPool<list_MA> elements_;
  RecordPool<table_MA> tables_;
};

// --- tables -----------------------------------------------------------------

// Inserts `e` with link score `score` into `table`, whose owner element is
// `owner`. A full table refuses a score that does not beat its weakest one;
// otherwise the weakest is evicted and loses its reciprocal entry in its own
// table. Returns whether `e` was taken.
bool table_MA_insert(table_MA* table, list_MA* e, int64_t score, list_MA* owner);
// Removes the first occurrence of `e`; warns when it is not in the table.
void table_MA_delete(table_MA* table, list_MA* e);
// Removes every occurrence of `e`, silently; returns how many were removed.
int table_MA_remove_all(table_MA* table, list_MA* e);
// Replaces every occurrence of `from` by `to`, keeping the link scores.
void table_MA_replace(table_MA* table, list_MA* from, list_MA* to);

// --- element lists ----------------------------------------------------------

// Creates an element for `ma` (with the given queue link, no tables) and
// inserts it into `list` after every element whose MA ends at or before
// ma's subject end.
list_MA* queue_push_and_sort_MA(GroupingArena& arena, MAQueue& list, MA* ma, list_MA* queue_link);
// Inserts an existing element in the same order.
void queue_insert_sorted(MAQueue& list, list_MA* e);
// Unlinks `e` from `list` (which must hold it).
void queue_unlink(MAQueue& list, list_MA* e);
// Removes and returns the element of `ma`; warns and returns nullptr when the
// list does not hold one.
list_MA* queue_extract_MA(MAQueue& list, MA* ma);

// --- tree -------------------------------------------------------------------

class GroupTree {
 public:
  explicit GroupTree(int max_path = kMaxTreePath) : max_path_(max_path) {}
  ~GroupTree();
  GroupTree(const GroupTree&) = delete;
  GroupTree& operator=(const GroupTree&) = delete;

  bool empty() const { return root_ == nullptr; }
  size_t size() const { return size_; }
  GroupEntry* root() const { return root_; }
  GroupEntry* lowest() const { return lowest_; }

  // The entry with `key`, or nullptr.
  GroupEntry* find(int32_t key) const;
  // Finds or inserts the entry for `key`; a new entry is empty and linked
  // into the ordered chain. Sets *created accordingly.
  GroupEntry* insert(int32_t key, bool* created);
  // Unlinks `entry` from the chain and the tree and frees it. Returns false
  // (and changes nothing) when the tree holds no entry with its key.
  bool erase(GroupEntry* entry);

  // Lowers the recorded path limit (tests of the depth errors).
  void set_max_path(int max_path) { max_path_ = max_path; }

 private:
  GroupEntry* new_avl_node(int32_t key);
  void set_link(int depth, GroupEntry* node);

  GroupEntry* root_ = nullptr;
  GroupEntry* lowest_ = nullptr;
  size_t size_ = 0;
  int max_path_;
  // Path of the last recording search: nodes and the direction taken.
  std::array<GroupEntry*, kMaxTreePath + 1> path_node_{};
  std::array<uint8_t, kMaxTreePath + 1> path_dir_{};
  RecordPool<GroupEntry> nodes_;
};

// The entry with `key`; else the one with the greatest smaller key; else the
// one with the smallest greater key; nullptr when the tree is empty.
GroupEntry* nearest_entry(const GroupTree& tree, int32_t key);

// Creates the first element of a new entry for `ma`, with empty tables.
list_MA* new_data(GroupingArena& arena, GroupEntry* entry, MA* ma, list_MA* queue_link);

}  // namespace vorn
