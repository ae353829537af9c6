// A free-list pool for the small records that the algorithms splice
// (tuples, tuple lists, MA records). Records are handed out from blocks and
// returned by release(); the record's own `next` field links the free list.
// Built with VORN_NO_POOL (the sanitizer build) every record is a separate
// heap object, so leaks and use-after-free are reported per record.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace vorn {

template <class T>
class RecordPool {
 public:
  static constexpr size_t kBlock = 4096;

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
    std::unique_ptr<T[]> block(new (std::nothrow) T[kBlock]);
    if (!block) return false;
    for (size_t i = 0; i < kBlock; ++i) {
      block[i].next = free_;
      free_ = &block[i];
    }
    blocks_.push_back(std::move(block));
    return true;
  }

  std::vector<std::unique_ptr<T[]>> blocks_;
  T* free_ = nullptr;
  long live_ = 0;
};

}  // namespace vorn
