// The seams of the multi-threaded run, as the test build of the binary
// (vorn_shuffled) defines them:
//   VORN_TEST_UNIT_DELAY_MS=N    each unit finishes 0..N ms late, by a fixed
//                                hash of its index and VORN_TEST_UNIT_SEED,
//                                so units complete in a shuffled order;
//   VORN_TEST_FAIL_STRAND=C,R    the search of query chunk C (0-based) on
//                                strand R (0 forward, 1 reverse) ends as an
//                                allocation failure would;
//   VORN_TEST_FAIL_STRAND_ONCE=C,R  the same for the first search of that
//                                strand only (a failure that a search
//                                again does not meet);
//   VORN_TEST_FAIL_LIST=C,R,P    so does the assembly of the first tuple list
//                                of that strand whose first tuple ends at or
//                                after position P of the second sequence;
//   VORN_TEST_TUPLE_BUDGET=N     the chains of one query chunk may hold N
//                                tuples at once (instead of the search's bound);
//   VORN_TEST_EVENTS=PATH        how the work was cut ("units U split S
//                                pipelined P") and every unit searched again
//                                without its pipeline are appended to PATH.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/common.h"
#include "core/test_seams.h"

namespace vorn {

namespace {

long env_long(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::strtol(v, nullptr, 10) : fallback;
}

uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

void note_event(const std::string& text) {
  static const char* path = std::getenv("VORN_TEST_EVENTS");
  if (path == nullptr) return;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  if (FILE* f = std::fopen(path, "a")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

}  // namespace

void search_planned(size_t units, size_t split_units, size_t pipelined_units) {
  note_event("units " + std::to_string(units) + " split " + std::to_string(split_units) + " pipelined " +
             std::to_string(pipelined_units) + "\n");
}

void unit_searched_again_without_pipeline() { note_event("searched again without the pipeline\n"); }

// VORN_TEST_THREADS_REFUSED=N: the first N worker starts of the run
// succeed (N may be 0), every later one fails.
bool thread_start_refused() {
  static const long allowed = env_long("VORN_TEST_THREADS_REFUSED", -1);
  static std::atomic<long> started{0};
  return allowed >= 0 && started++ >= allowed;
}

// VORN_TEST_PRINT_MEMORY_REFUSED=1: the blocks of records from an odd
// record on find no memory for their text.
bool print_memory_refused(size_t first_record) {
  static const bool on = env_long("VORN_TEST_PRINT_MEMORY_REFUSED", 0) != 0;
  return on && first_record % 2 == 1;
}

void record_printed(size_t record) {
  static const long target = env_long("VORN_TEST_FAIL_RECORD", -1);
  if (target >= 0 && record == static_cast<size_t>(target)) allocation_error("injected", "record_printed()");
}

void unit_completion_delay(size_t unit) {
  static const long max_ms = env_long("VORN_TEST_UNIT_DELAY_MS", 0);
  static const long seed = env_long("VORN_TEST_UNIT_SEED", 1);
  if (max_ms <= 0) return;
  const uint64_t ms = mix(unit * 1000003u + static_cast<uint64_t>(seed)) % static_cast<uint64_t>(max_ms + 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
bool names_strand(const char* target, int32_t chunk, int32_t reverse) {
  long c = -1;
  long r = -1;
  return target != nullptr && std::sscanf(target, "%ld,%ld", &c, &r) == 2 && c == chunk && r == reverse;
}
}  // namespace

void strand_searched(int32_t chunk, int32_t reverse) {
  static const char* target = std::getenv("VORN_TEST_FAIL_STRAND");
  static const char* once = std::getenv("VORN_TEST_FAIL_STRAND_ONCE");
  static std::atomic<bool> failed_once{false};
  if (names_strand(target, chunk, reverse)) allocation_error("injected", "strand_searched()");
  if (names_strand(once, chunk, reverse) && !failed_once.exchange(true)) {
    allocation_error("injected once", "strand_searched()");
  }
}

void list_assembly_starts(int32_t chunk, int32_t reverse, int32_t list_end) {
  static const char* target = std::getenv("VORN_TEST_FAIL_LIST");
  if (target == nullptr) return;
  long c = -1;
  long r = -1;
  long p = -1;
  if (std::sscanf(target, "%ld,%ld,%ld", &c, &r, &p) == 3 && c == chunk && r == reverse && list_end >= p) {
    allocation_error("injected", "list_assembly_starts()");
  }
}

int64_t chain_tuple_budget_override() {
  static const long budget = env_long("VORN_TEST_TUPLE_BUDGET", 0);
  return budget;
}

}  // namespace vorn
