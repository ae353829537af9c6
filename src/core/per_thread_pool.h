// One record pool per thread for each record kind, so that searches running
// on several threads never share a free list. A record may be released on
// any thread: it then joins that thread's free list. Every pool stays
// registered until the process ends, so records made on a worker thread
// remain valid after the worker has finished (the results of a unit outlive
// the thread that searched it).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/pool.h"
#include "core/tuple.h"

namespace vorn {

template <class T, size_t kBlockBytes = 0>
class PerThreadPools {
 public:
  // The calling thread's pool, made and registered on first use.
  static RecordPool<T, kBlockBytes>& local() {
    thread_local RecordPool<T, kBlockBytes>* mine = nullptr;
    if (mine == nullptr) mine = add();
    return *mine;
  }

  // Records handed out and not yet released, over all threads. Call it only
  // while no other thread acquires or releases records of this kind.
  static long live() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    long n = 0;
    for (const auto& p : r.pools) n += p->live();
    return n;
  }

 private:
  struct Registry {
    std::mutex mutex;
    std::vector<std::unique_ptr<RecordPool<T, kBlockBytes>>> pools;
  };
  static Registry& registry() {
    static Registry r;
    return r;
  }
  static RecordPool<T, kBlockBytes>* add() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.pools.push_back(std::make_unique<RecordPool<T, kBlockBytes>>());
    return r.pools.back().get();
  }
};

// The pool tuples are those of the results (MA chains), few beside the
// search's (core/tuple_arena.h): their pools take ordinary blocks.
using TuplePools = PerThreadPools<tuple>;

}  // namespace vorn
