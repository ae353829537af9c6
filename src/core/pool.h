// A free-list pool for the small records that the algorithms splice
// (tuples, tuple lists, MA records). Records are handed out from blocks and
// returned by release(); the record's own `next` field links the free list.
// Built with VORN_NO_POOL (the sanitizer build) every record is a separate
// heap object, so leaks and use-after-free are reported per record.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace vorn {

// Large blocks come from anonymous memory mapped for them: their pages are
// zero and cost nothing until written, so a big table that a search touches
// in a few places costs only those places. Blocks of kHugePage bytes and
// more are aligned on kHugePage with transparent huge pages requested
// (madvise; where the system refuses, ordinary pages are used silently).
// Built with VORN_NO_POOL (the sanitizer build) every block is a heap block.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMappedBlock = size_t{64} << 10;

// Returns a zero-filled block of `bytes` bytes, or nullptr. Without `huge`
// no huge pages are requested: for blocks written sparsely, where zeroing
// whole huge pages would cost more than the page walks saved.
inline void* map_zeroed(size_t bytes, bool huge = true) {
#ifdef VORN_NO_POOL
  // The sanitizer build keeps every block on the heap, where overruns are
  // reported.
  (void)huge;
  return std::calloc(bytes == 0 ? 1 : bytes, 1);
#endif
  if (bytes < kMappedBlock) return std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (bytes < kHugePage || !huge) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
  }
  // Whole huge pages, from a mapping one huge page longer so that an
  // aligned start lies within it; the unused head and tail are returned.
  const size_t whole = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  const size_t span = whole + kHugePage;
  void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  if (aligned > start) munmap(p, aligned - start);
  const uintptr_t end = aligned + whole;
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

// Returns a block of map_zeroed(bytes, huge).
inline void unmap_zeroed(void* p, size_t bytes, bool huge = true) {
  if (p == nullptr) return;
#ifdef VORN_NO_POOL
  (void)bytes;
  (void)huge;
  std::free(p);
  return;
#endif
  if (bytes < kMappedBlock) {
    std::free(p);
  } else if (bytes < kHugePage || !huge) {
    munmap(p, bytes);
  } else {
    munmap(p, (bytes + kHugePage - 1) & ~(kHugePage - 1));
  }
}

// A fixed-size array of trivially copyable values that starts all zero.
template <class T>
class ZeroedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  ZeroedArray() = default;
  ZeroedArray(const ZeroedArray&) = delete;
  ZeroedArray& operator=(const ZeroedArray&) = delete;
  ~ZeroedArray() { unmap_zeroed(cells_, size_ * sizeof(T), huge_); }

  // n zero values (huge: see map_zeroed); returns false when memory is
  // exhausted.
  bool allocate(size_t n, bool huge = true) {
    unmap_zeroed(cells_, size_ * sizeof(T), huge_);
    cells_ = nullptr;
    size_ = 0;
    huge_ = huge;
    if (n > SIZE_MAX / sizeof(T)) return false;
    cells_ = static_cast<T*>(map_zeroed(n * sizeof(T), huge));
    if (cells_ == nullptr) return false;
    size_ = n;
    return true;
  }
  void fill_zero() {
    if (size_ != 0) std::memset(static_cast<void*>(cells_), 0, size_ * sizeof(T));
  }

  T* data() { return cells_; }
  const T* data() const { return cells_; }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return cells_[i]; }
  const T& operator[](size_t i) const { return cells_[i]; }

 private:
  T* cells_ = nullptr;
  size_t size_ = 0;
  bool huge_ = true;
};

// A std::vector allocator whose blocks of kHugePage bytes and more are
// map_zeroed blocks: 2 MiB aligned, with huge pages requested.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}
  // Below kHugePage the heap serves: vectors are filled whole, and a heap
  // block reused from the last query chunk costs no page faults.
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    void* p = bytes < kHugePage ? std::malloc(bytes == 0 ? 1 : bytes) : map_zeroed(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kHugePage) {
      std::free(p);
    } else {
      unmap_zeroed(p, bytes);
    }
  }
  template <class U>
  bool operator==(const HugePageAllocator<U>&) const { return true; }
};

template <class T>
using HugeVector = std::vector<T, HugePageAllocator<T>>;

// Records come in blocks of kBlockBytes (at least kMinRecords records),
// from map_zeroed: 2 MiB-aligned huge-page blocks for the pools that hand
// out millions of records.
template <class T, size_t kBlockBytes = 0>
class RecordPool {
 public:
  static constexpr size_t kMinRecords = 4096;
  static constexpr size_t kBlock =
      kBlockBytes / sizeof(T) > kMinRecords ? kBlockBytes / sizeof(T) : kMinRecords;

  RecordPool() = default;
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;
  ~RecordPool() {
    for (T* block : blocks_) {
      for (size_t i = 0; i < kBlock; ++i) block[i].~T();
      unmap_zeroed(block, kBlock * sizeof(T));
    }
  }

  // A value-initialised record; returns nullptr when memory is exhausted.
  T* acquire() {
    ++live_;
#ifdef VORN_NO_POOL
    return new (std::nothrow) T();
#else
    if (free_ == nullptr && !grow()) {
      --live_;
      return nullptr;
    }
    T* r = free_;
    free_ = r->next;
    // The record after it is the next one handed out: fetch it now rather
    // than miss the cache on the next call.
    if (free_ != nullptr) __builtin_prefetch(free_, 1);
    *r = T();
    return r;
#endif
  }

  void release(T* r) {
    --live_;
#ifdef VORN_NO_POOL
    delete r;
#else
    r->next = free_;
    free_ = r;
#endif
  }

  // Records handed out and not yet released.
  long live() const { return live_; }

  // Hands the whole free list to the caller: its first record (nullptr when
  // empty) and, in `tail`, its last. The records stay valid; the pool keeps
  // owning their blocks. Lets records freed on one thread go back to the
  // pool of the thread that makes them.
  T* take_free(T*& tail) {
    T* head = free_;
    tail = head;
    while (tail != nullptr && tail->next != nullptr) tail = tail->next;
    free_ = nullptr;
    return head;
  }

  // Adds a chain of free records head .. tail (from take_free) to the free list.
  void add_free(T* head, T* tail) {
    if (head == nullptr) return;
    tail->next = free_;
    free_ = head;
  }

 private:
  bool grow() {
    T* block = static_cast<T*>(map_zeroed(kBlock * sizeof(T)));
    if (block == nullptr) return false;
    try {
      blocks_.push_back(block);
    } catch (const std::bad_alloc&) {
      unmap_zeroed(block, kBlock * sizeof(T));
      return false;
    }
    // Linked so that records are handed out in ascending addresses.
    for (size_t i = kBlock; i-- > 0;) {
      new (&block[i]) T();
      block[i].next = free_;
      free_ = &block[i];
    }
    return true;
  }

  std::vector<T*> blocks_;
  T* free_ = nullptr;
  long live_ = 0;
};

}  // namespace vorn
