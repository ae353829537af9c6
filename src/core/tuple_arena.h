// The tuples and tuple lists of one strand search, from an arena that the
// search owns.
//
// Records are handed out by bumping a pointer through blocks of kBlockBytes
// (carved from 2 MiB huge-page slabs), in the order the scan makes them, so
// that a list node sits beside its first tuple and the flush that walks the
// lists in order walks the arena nearly in address order. Every block
// counts its records still handed out; a record is released by address
// (its block is the aligned block around it) and a block whose count falls
// to zero is handed out again, the last emptied first, while its lines are
// still in cache. Nothing is returned to the system before the arena goes,
// at the end of the search: every record must have come back by then
// (what has not counts in live_tuples() / live_tuple_lists(), so that the
// leak checks of the tests see it).
//
// An arena serves one thread. Records are released through an
// ArenaReturns: the arena's own (returns()) on its thread, or a tally kept
// by another thread (the assembler of src/extend/assembly_pipeline.h) and
// given back to the arena in bulk with take_back() on the arena's thread.
// The records of the results (the tuples of MA records) outlive the search
// and come from the pools of core/tuple.h, never from an arena.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "core/tuple.h"

namespace vorn {

class TupleArena;

// The head of a block: its records handed out and not yet given back.
struct ArenaBlock {
  int64_t live = 0;
  ArenaBlock* next_empty = nullptr;
};

// Where released search records go: straight to the arena (the arena's own
// returns) or into a tally of blocks and counts that the arena takes back
// later. Releasing never touches the record itself (release_chain reads
// each `next` before it lets the record go) and never throws.
class ArenaReturns {
 public:
  // A tally for an arena served on another thread.
  ArenaReturns() = default;
  ArenaReturns(const ArenaReturns&) = delete;
  ArenaReturns& operator=(const ArenaReturns&) = delete;

  void release(tuple* t);
  void release(tuple_list* tl);
  // `first` and every tuple after it.
  void release_chain(tuple* first);

  // Moves everything tallied in `other` into this tally.
  void absorb(ArenaReturns& other);
  bool empty() const { return tuples_ == 0 && lists_ == 0; }

 private:
  friend class TupleArena;
  explicit ArenaReturns(TupleArena* owner) : owner_(owner) {}
  void give(void* record);

  struct Entry {
    ArenaBlock* block;
    int64_t records;
  };
  TupleArena* owner_ = nullptr;  // nullptr: a tally
  std::vector<Entry> entries_;   // a tally's blocks, in release order
  int64_t tuples_ = 0;           // released (a tally: not yet taken back)
  int64_t lists_ = 0;
  int64_t untallied_ = 0;        // records of a tally that found no room in it
};

class TupleArena {
 public:
  static constexpr size_t kBlockBytes = size_t{16} << 10;

  TupleArena();
  // Every slab goes; the records not given back count as lost (see above).
  ~TupleArena();
  TupleArena(const TupleArena&) = delete;
  TupleArena& operator=(const TupleArena&) = delete;

  // A tuple with next = nullptr ("_tuple_tmp"/"CreateTuple()" when memory
  // is exhausted).
  tuple* make_tuple(int32_t end, int32_t diagonal, int32_t size) {
    tuple* t = new (slot(sizeof(tuple), "_tuple_tmp", "CreateTuple()")) tuple{nullptr, end, diagonal, size};
    ++tuples_made_;
    return t;
  }
  // An empty list node; `what` names it in the allocation message ("tl"
  // for the head node, "_tl_tmp" for nodes made during the scan).
  tuple_list* make_list(const char* what = "_tl_tmp") {
    tuple_list* tl = new (slot(sizeof(tuple_list), what, "CreateTupleList()")) tuple_list{};
    ++lists_made_;
    return tl;
  }

  // The returns of this arena's own thread.
  ArenaReturns& returns() { return own_; }
  // Gives back every record of a tally (which is left empty).
  void take_back(ArenaReturns& tally);

  // Records handed out and not given back.
  int64_t live_tuples() const { return tuples_made_ - own_.tuples_; }
  int64_t live_lists() const { return lists_made_ - own_.lists_; }
  // Bytes of slabs mapped (the arena's share of the resident memory).
  size_t mapped_bytes() const { return slabs_.size() * kSlabBytes; }

 private:
  friend class ArenaReturns;
  static constexpr size_t kSlabBytes = size_t{2} << 20;

  // Room for a record of `bytes` (a multiple of 8), in the current block.
  void* slot(size_t bytes, const char* what, const char* where) {
#ifdef VORN_NO_POOL
    // The sanitizer build makes every record a heap object of its own, so
    // that a use after release is reported per record.
    return heap_record(bytes, what, where);
#else
    if (static_cast<size_t>(end_ - cursor_) < bytes) [[unlikely]] next_block(what, where);
    void* r = cursor_;
    cursor_ += bytes;
    ++current_->live;
    return r;
#endif
  }
  void* heap_record(size_t bytes, const char* what, const char* where);
  void next_block(const char* what, const char* where);
  // A block whose records have all come back.
  void emptied(ArenaBlock* b);

  ArenaReturns own_{this};
  int64_t tuples_made_ = 0;
  int64_t lists_made_ = 0;
  char* cursor_ = nullptr;  // the next record of the current block
  char* end_ = nullptr;     // ... and its end
  ArenaBlock* current_ = nullptr;  // the block records are handed out from
  ArenaBlock* empty_ = nullptr;  // blocks to hand out again, the last emptied first
  char* slab_next_ = nullptr;    // the next block never handed out
  char* slab_end_ = nullptr;
  std::vector<void*> slabs_;
};

// Search records that arenas lost (not given back before the arena went),
// over the process.
int64_t arena_tuples_lost();
int64_t arena_lists_lost();

}  // namespace vorn
