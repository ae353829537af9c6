#include "core/tuple_arena.h"

#include <atomic>
#include <cstdint>

#include "core/common.h"
#include "core/pool.h"

namespace vorn {

namespace {

std::atomic<int64_t> g_lost_tuples{0};
std::atomic<int64_t> g_lost_lists{0};

// Records start one cache line into a block, after its head.
constexpr size_t kFirstRecord = 64;
static_assert(sizeof(ArenaBlock) <= kFirstRecord);
// Records of both kinds follow each other 8-byte aligned.
static_assert(alignof(tuple) <= 8 && alignof(tuple_list) <= 8 && sizeof(tuple) % 8 == 0 && sizeof(tuple_list) % 8 == 0);
static_assert(kHugePage % TupleArena::kBlockBytes == 0);

ArenaBlock* block_of(const void* record) {
  return reinterpret_cast<ArenaBlock*>(reinterpret_cast<uintptr_t>(record) & ~(uintptr_t{TupleArena::kBlockBytes} - 1));
}

char* first_record(ArenaBlock* b) { return reinterpret_cast<char*>(b) + kFirstRecord; }

}  // namespace

int64_t arena_tuples_lost() { return g_lost_tuples.load(); }
int64_t arena_lists_lost() { return g_lost_lists.load(); }

void ArenaReturns::release(tuple* t) {
  ++tuples_;
#ifdef VORN_NO_POOL
  delete t;
#else
  give(t);
#endif
}

void ArenaReturns::release(tuple_list* tl) {
  ++lists_;
#ifdef VORN_NO_POOL
  delete tl;
#else
  give(tl);
#endif
}

void ArenaReturns::release_chain(tuple* first) {
  while (first != nullptr) {
    tuple* const n = first->next;
    release(first);
    first = n;
  }
}

void ArenaReturns::give(void* record) {
  ArenaBlock* const b = block_of(record);
  if (owner_ != nullptr) {
    if (--b->live == 0) owner_->emptied(b);
    return;
  }
  if (!entries_.empty() && entries_.back().block == b) {
    ++entries_.back().records;
    return;
  }
  try {
    entries_.push_back({b, 1});
  } catch (const std::bad_alloc&) {
    // The block then stays in use until the arena goes; the counts of
    // records stay exact.
    ++untallied_;
  }
}

void ArenaReturns::absorb(ArenaReturns& other) {
  tuples_ += other.tuples_;
  lists_ += other.lists_;
  untallied_ += other.untallied_;
  if (entries_.empty()) {
    entries_.swap(other.entries_);
  } else {
    try {
      entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
    } catch (const std::bad_alloc&) {
      for (const Entry& e : other.entries_) untallied_ += e.records;
    }
  }
  other.entries_.clear();
  other.tuples_ = other.lists_ = other.untallied_ = 0;
}

TupleArena::TupleArena() = default;

TupleArena::~TupleArena() {
  const int64_t tuples = live_tuples();
  const int64_t lists = live_lists();
  if (tuples != 0) g_lost_tuples += tuples;
  if (lists != 0) g_lost_lists += lists;
  for (void* s : slabs_) unmap_zeroed(s, kSlabBytes);
}

void* TupleArena::heap_record(size_t bytes, const char* what, const char* where) {
  void* r = ::operator new(bytes, std::nothrow);
  if (r == nullptr) allocation_error(what, where);
  return r;
}

void TupleArena::take_back(ArenaReturns& tally) {
  own_.tuples_ += tally.tuples_;
  own_.lists_ += tally.lists_;
  for (const ArenaReturns::Entry& e : tally.entries_) {
    e.block->live -= e.records;
    if (e.block->live == 0) emptied(e.block);
  }
  tally.entries_.clear();
  tally.tuples_ = tally.lists_ = tally.untallied_ = 0;
}

void TupleArena::emptied(ArenaBlock* b) {
  if (b == current_) {
    // Every record of the block being handed out is back: hand it out
    // again from its start, whose lines are the warmest.
    cursor_ = first_record(b);
    return;
  }
  b->next_empty = empty_;
  empty_ = b;
}

void TupleArena::next_block(const char* what, const char* where) {
  ArenaBlock* b = nullptr;
  if (empty_ != nullptr) {
    b = empty_;
    empty_ = b->next_empty;
  } else {
    if (slab_next_ == slab_end_) {
      void* s = map_zeroed(kSlabBytes);
      if (s == nullptr) allocation_error(what, where);
      try {
        slabs_.push_back(s);
      } catch (const std::bad_alloc&) {
        unmap_zeroed(s, kSlabBytes);
        allocation_error(what, where);
      }
      slab_next_ = static_cast<char*>(s);
      slab_end_ = slab_next_ + kSlabBytes;
    }
    b = new (slab_next_) ArenaBlock();
    slab_next_ += kBlockBytes;
  }
  // The block left behind is handed out again once its records are back
  // (at once when they are).
  ArenaBlock* const left = current_;
  current_ = b;
  cursor_ = first_record(b);
  end_ = reinterpret_cast<char*>(b) + kBlockBytes;
  if (left != nullptr && left->live == 0) emptied(left);
}

}  // namespace vorn
