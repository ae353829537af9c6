// Hit search of query chunks on one strand: one chunk, or a batch of
// chunks searched in one walk over the second sequence.
//
// The seed index of every seed is built over the query (over all chunks of
// a batch, each occurrence naming its chunk); the second sequence
// is walked window by window and every occurrence of a window's code in the
// query is a hit (e1, e2), the end positions of the two windows, on the
// diagonal d = e2 - e1 + offset. Two tables indexed by (d AND mask) remember
// the last thing placed on each diagonal: its end in the second sequence and
// the tuple it belongs to (nullptr for a lone hit). A hit close to the last
// thing on its own or a nearby diagonal (within rho positions and delta
// diagonals) is chained to it; otherwise it is kept as a lone hit (-c 2) or,
// with -c 1, tested by an ungapped x-drop extension and may start a chain
// of its own. Every 16384 window starts and at the end of each second chunk
// the finished chains are handed to the assembly.
//
// The three variants share one walk (a template over the variant); they
// differ in the scanned sequence, the diagonal offset, the hit pairs they
// consider and the range that neighbouring diagonals are clamped into.
// Every chunk of a batch has its own tables, lists and record, and sees its
// own hits in the order of a search of that chunk alone; positions are
// 32-bit, within the bound of positions_fit().
#include "seed/search.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/common.h"
#include "core/pool.h"
#include "core/progress.h"
#include "core/test_seams.h"
#include "core/tuple_arena.h"
#include "extend/assemble.h"
#include "extend/assembly_pipeline.h"
#include "seed/key_index.h"
#include "seed/neighbour_window.h"
#include "seed/keylist.h"
#include "seed/hit_partners.h"
#include "seed/live_diagonals.h"
#include "seed/minimizers.h"
#include "seed/search_internal.h"
#include "seed/seed_scan.h"

namespace vorn {

namespace {

constexpr int32_t kFlushPeriod = 16384;
// Diagonal writes listed per second chunk; beyond this, or beyond an eighth
// of a table's entries, the tables are reset whole.
constexpr int32_t kUsedDiagonalsCapacity = 65535;
// A periodic flush stops at this many unfinished lists.
constexpr int kMaxUnfinished = 5;
// The scan works in blocks of kCodeBlock window starts: codes two blocks
// ahead (their index lookups fetched), occurrence ranges one block ahead
// (their occurrences fetched), hits in the current block; the ring holds
// the codes of 3 kCodeBlock window starts at most. Cache prefetch
// distances of the hit loop: the table entries of the first hits of the
// ranges kRangesAhead queued ranges ahead, and within a range of many
// occurrences kHitAhead occurrences ahead.
constexpr int32_t kCodeBlock = 8;
static_assert(HitBlock::kGroupWidth == kCodeBlock, "a block's groups are the walk's blocks");
constexpr int kRangesAhead = 4;
constexpr int kHitAhead = 8;
constexpr uint32_t kCodeRing = 32;
// Window starts between two sweeps of the live-diagonal stores (a multiple
// of kCodeBlock).
constexpr int32_t kSweepPeriod = 256;
// Windows by which the minimizer choice runs ahead of the lookups.
constexpr int32_t kSampleLead = 48;

// a when `pick` is 1, b when it is 0, without a branch (an address to
// prefetch: which one is unpredictable, and either is harmless).
inline const void* either(uint32_t pick, const void* a, const void* b) {
  const uintptr_t m = uintptr_t{0} - pick;
  return reinterpret_cast<const void*>((reinterpret_cast<uintptr_t>(a) & m) | (reinterpret_cast<uintptr_t>(b) & ~m));
}

FinishedListHook g_finished_list_hook = nullptr;

// The threads that may search at once (-j; 0: every core).
int64_t search_threads(int32_t threads) {
  return threads > 0 ? threads : std::max<int64_t>(1, std::thread::hardware_concurrency());
}
bool g_full_tables = false;
// Chaining only partnered hits is off: on one thread the marking costs
// more than the lone hits it skips on a genome pair (doc/design-scan.md).
bool g_hit_partners = false;
int64_t g_tuple_budget = 0;

// What the hit chaining reads at every hit, taken out of the run's
// configuration once per scan: plain values and pointers that the hit
// loop reads without going through the configuration.
struct HitRules {
  int32_t rho;                   // chaining window: positions ...
  int32_t delta;                 // ... and diagonals on either side
  const int32_t* delta_shift;    // 0, -1, 1, -2, 2, ... (2 delta + 1 entries)
  int32_t hit_criterion;         // -c
  int32_t min_span;              // of the seeds
  int64_t xdrop;                 // -X, of the single-hit test
  const int32_t (*matrix)[32];   // the run's score matrix, of the single-hit test
  int64_t threads;               // threads that may search at once

  explicit HitRules(const RunConfig& cfg)
      : rho(cfg.tab.window.rho),
        delta(cfg.tab.window.delta),
        delta_shift(cfg.tab.window.delta_shift.data()),
        hit_criterion(cfg.opt.hit_criterion),
        min_span(cfg.tab.motif.min_span),
        xdrop(cfg.opt.xdrop),
        matrix(cfg.tab.score.matrix),
        threads(search_threads(cfg.opt.threads)) {}
};

enum class Variant { kTwoSequence, kReverseSelf, kForwardSelf };

// The per-diagonal memory of the scan.
struct DiagonalTables {
  uint32_t mask = 0;
  // last_tuple_pos_with_diag: (end of the last hit or tuple on the
  // diagonal plus one) << 1, 0 for none (so that a fresh table is all zero
  // and costs only the pages a search writes). The low bit tells whether
  // the diagonal's entry of last_tuple_ptr_with_diag holds a tuple; while
  // it is clear that entry reads as nullptr (a lone hit) whatever it holds,
  // so a lone hit, by far the most common, writes only this table.
  // Both are slices of the scanner's zeroed blocks, mask + 1 entries each.
  uint32_t* last_pos = nullptr;
  tuple** last_ptr = nullptr;     // last_tuple_ptr_with_diag: its tuple, read only under the low bit
  bool track_used = false;        // two-sequence variant: list written diagonals
  std::vector<int32_t> used;      // last_chunk_diag_used (masked indices), grown on demand
  size_t used_count = 0;          // entries of `used` listed so far
  size_t used_room = 0;           // entries of `used` allocated

  static constexpr uint32_t kHasTuple = 1;
  // The end + 1 an entry holds (0: nothing placed on the diagonal).
  static int32_t end_plus_one(uint32_t entry) { return static_cast<int32_t>(entry >> 1); }
  static uint32_t entry_of(int32_t e2, uint32_t has_tuple) {
    return (static_cast<uint32_t>(e2 + 1) << 1) | has_tuple;
  }
  tuple* tuple_at(uint32_t idx) const { return (last_pos[idx] & kHasTuple) != 0 ? last_ptr[idx] : nullptr; }

  size_t used_capacity() const {
    return std::min(static_cast<size_t>(kUsedDiagonalsCapacity), (size_t{mask} + 1) / 8);
  }
  // Lists a written diagonal while the list has room; the growth of the
  // list stays out of the per-hit path.
  void note_used(uint32_t idx) {
    if (used_count < used_room) {
      used[used_count++] = static_cast<int32_t>(idx);
    } else if (track_used && used_count < used_capacity()) {
      grow_used(idx);
    }
  }
  __attribute__((noinline)) void grow_used(uint32_t idx) {
    used.resize(std::min(std::max<size_t>(2 * used.size(), 1024), used_capacity()));
    used_room = used.size();
    used[used_count++] = static_cast<int32_t>(idx);
  }
  // The diagonal's last thing ends at e2; its tuple stays what it was.
  void record(uint32_t idx, int32_t e2) {
    last_pos[idx] = entry_of(e2, last_pos[idx] & kHasTuple);
    note_used(idx);
  }
  // A lone hit ending at e2.
  void record_lone(uint32_t idx, int32_t e2) {
    last_pos[idx] = entry_of(e2, 0);
    note_used(idx);
  }
  // Tuple t ending at e2 is the diagonal's last thing.
  void record_tuple(uint32_t idx, int32_t e2, tuple* t) {
    last_ptr[idx] = t;
    last_pos[idx] = entry_of(e2, kHasTuple);
    note_used(idx);
  }
  // The lone hit on the diagonal became tuple t (its end is unchanged).
  void attach(uint32_t idx, tuple* t) {
    last_ptr[idx] = t;
    last_pos[idx] |= kHasTuple;
  }

  // Back to "nothing placed anywhere" before the next second chunk.
  void clear_for_next_chunk() {
    if (use_live) {
      live.clear();
      return;
    }
    if (used_count < used_capacity()) {
      for (size_t j = used_count; j-- > 0;) {
        const size_t idx = static_cast<size_t>(used[j]);
        last_pos[idx] = 0;
      }
    } else {
      std::fill(last_pos, last_pos + size_t{mask} + 1, 0u);
    }
    used_count = 0;
  }

  // A list leaving the search must leave no table entry pointing into it.
  // The entries of its tuples are noted while the list is tested and
  // cleared, for every list of a flush at once, before the lists go to the
  // assembly (which never touches the tables): comparing the noted
  // addresses is exact because nothing is placed in the tables during a
  // flush and the tuples are still alive.
  struct Noted {
    int32_t d;
    const tuple* t;
  };
  std::vector<Noted> noted;

  void note(const tuple* t) { noted.push_back({t->diagonal, t}); }

  void forget_noted() {
    if (use_live) {
      for (const Noted& e : noted) live.forget(e.d, e.t);
      noted.clear();
      return;
    }
    constexpr size_t kAhead = 16;
    const size_t n = noted.size();
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) {
        const uint32_t ahead = static_cast<uint32_t>(noted[i + kAhead].d) & mask;
        __builtin_prefetch(last_pos + ahead, 1);
        __builtin_prefetch(last_ptr + ahead);
      }
      const Noted& e = noted[i];
      const uint32_t idx = static_cast<uint32_t>(e.d) & mask;
      if (tuple_at(idx) == e.t) last_pos[idx] &= ~kHasTuple;
    }
    noted.clear();
  }

  // Two-sequence search with the two-hit criterion of a long query chunk:
  // the entries live in `live` instead of the tables above.
  bool use_live = false;
  LiveDiagonals live;
};

// NeighbourWindow::test_each over the entries of `access` for the diagonals
// first .. first + 2 delta, read one by one.
template <class Access>
uint64_t window_each(const Access& access, int32_t first, int64_t base, const NeighbourWindow& nw) {
  uint64_t bits = 0;
  for (int32_t j = 0; j < nw.width; ++j) {
    const int64_t e = static_cast<int64_t>(access.entry(first + j) >> 1);
    bits |= static_cast<uint64_t>(e > 0 && e > base - 1 + nw.offset[j]) << j;
  }
  return bits;
}

// The diagonal memory as the hit chaining reads and writes it, by
// diagonal: the dense tables (indexed by diagonal AND mask) ...
struct DenseAccess {
  DiagonalTables& t;
  uint32_t entry(int32_t d) const { return t.last_pos[static_cast<uint32_t>(d) & t.mask]; }
  // The neighbour bits of the window of diagonals first .. first + 2 delta
  // (see NeighbourWindow), every one of them inside the window's range.
  uint64_t window(int32_t first, int64_t base, const NeighbourWindow& nw) const {
    const uint32_t first_idx = static_cast<uint32_t>(first) & t.mask;
    const uint32_t* const w = t.last_pos + first_idx;
    if (first_idx + static_cast<uint32_t>(nw.width) - 1 > t.mask) return window_each(*this, first, base, nw);
    // Near the table's last entry only the window itself is read.
    return first_idx + nw.reads - 1 <= t.mask ? nw.test(w, base) : nw.test_each(w, base);
  }
  tuple* tuple_at(int32_t d) const { return t.tuple_at(static_cast<uint32_t>(d) & t.mask); }
  void record(int32_t d, int32_t e2, int32_t) { t.record(static_cast<uint32_t>(d) & t.mask, e2); }
  void record_lone(int32_t d, int32_t e2, int32_t) { t.record_lone(static_cast<uint32_t>(d) & t.mask, e2); }
  void record_tuple(int32_t d, int32_t e2, tuple* u, int32_t) {
    t.record_tuple(static_cast<uint32_t>(d) & t.mask, e2, u);
  }
  void attach(int32_t d, tuple* u, int32_t) { t.attach(static_cast<uint32_t>(d) & t.mask, u); }
};

// ... and the live-diagonal store, which answers the same.
struct LiveAccess {
  LiveDiagonals& l;
  __attribute__((always_inline)) uint32_t entry(int32_t d) const { return l.entry(d); }
  __attribute__((always_inline)) uint64_t window(int32_t first, int64_t base, const NeighbourWindow& nw) const {
    const uint32_t first_slot = static_cast<uint32_t>(first) & l.mask();
    if (first_slot + static_cast<uint32_t>(nw.reads) - 1 <= l.mask()) {
      bool moved = false;
      const uint64_t bits = nw.test_owned(l.entries() + first_slot, l.ids() + first_slot, first, base, moved);
      if (!moved) return bits;
    }
    return window_each(*this, first, base, nw);
  }
  __attribute__((always_inline)) tuple* tuple_at(int32_t d) const { return l.tuple_at(d); }
  __attribute__((always_inline)) void record(int32_t d, int32_t e2, int32_t now) {
    l.set(d, DiagonalTables::entry_of(e2, l.entry(d) & DiagonalTables::kHasTuple), now);
  }
  __attribute__((always_inline)) void record_lone(int32_t d, int32_t e2, int32_t now) { l.set(d, DiagonalTables::entry_of(e2, 0), now); }
  void record_tuple(int32_t d, int32_t e2, tuple* u, int32_t now) {
    l.set(d, DiagonalTables::entry_of(e2, DiagonalTables::kHasTuple), u, now);
  }
  void attach(int32_t d, tuple* u, int32_t now) { l.set(d, l.entry(d) | DiagonalTables::kHasTuple, u, now); }
};

// Releases the list's remaining tuples and its node to the search's arena;
// `pred` is the node before it.
void delete_tuple_list(tuple_list* tl, tuple_list* pred, feature& f) {
  f.tuple_returns->release_chain(tl->first);
  tl->first = nullptr;
  if (pred != nullptr) {
    pred->next = tl->next;
  } else {
    f.tl_head = tl->next;
  }
  if (f.tl_tail == tl) f.tl_tail = pred;
  f.tuple_returns->release(tl);
}

// A list is finished when none of its tuples can still grow: every tuple
// ends more than the window span before the current window start. One walk
// both tests that and notes the tuples' table entries; on a tuple that can
// still grow it stops and drops what it noted of this list. Returns the
// list's tuples when it is finished, -1 otherwise.
int64_t walk_list(const tuple_list& tl, int64_t limit, DiagonalTables* tables) {
  const size_t noted_before = tables != nullptr ? tables->noted.size() : 0;
  int64_t tuples = 0;
  for (const tuple* t = tl.first; t != nullptr; t = t->next) {
    if (t->end >= limit) {
      if (tables != nullptr) tables->noted.resize(noted_before);
      return -1;
    }
    if (tables != nullptr) tables->note(t);
    ++tuples;
  }
  return tuples;
}

// Hands the finished lists to the assembly, in list order. The lists are
// chosen first (in the same walk and with the same stops as a walk that
// assembled each list as it met it: the choice depends only on the tuples'
// ends, which the assembly does not change); then the table entries of
// all their tuples are cleared in one pass whose cache misses overlap;
// then the lists are assembled and their records go back to `arena`, which
// also takes back what a pipeline's assembler released since the last
// flush. Returns the tuples handed on.
int64_t flush_tuple_lists(const RunConfig& cfg, const uint8_t* query, int32_t query_size, const uint8_t* second,
                          int32_t second_size, bool final_flush, feature& f, DiagonalTables* tables,
                          TupleArena& arena) {
  if (f.pipeline != nullptr) f.pipeline->reclaim(arena);
  tuple_list* const tail_at_start = f.tl_tail;
  // With the final flag every list is finished: no tuple end reaches the limit.
  const int64_t limit =
      final_flush ? std::numeric_limits<int64_t>::max() : int64_t{f.window_start} - cfg.tab.window.span;
  thread_local std::vector<tuple_list*> finished;
  finished.clear();
  int unfinished = 0;
  int64_t handed_on = 0;
  for (tuple_list* node = f.tl_head; node != nullptr; node = node->next) {
    if (!final_flush && node == tail_at_start) break;
    if (node->next != nullptr) {
      __builtin_prefetch(node->next);
      if (node->next->first != nullptr) __builtin_prefetch(node->next->first);
    }
    if (node->first == nullptr) continue;
    const int64_t tuples = walk_list(*node, limit, tables);
    if (tuples < 0) {
      if (++unfinished == kMaxUnfinished) break;
      continue;
    }
    handed_on += tuples;
    finished.push_back(node);
  }
  if (tables != nullptr) tables->forget_noted();

  // The joins the lists will ask for first, computed together (assembled
  // here; a pipeline does the same on its own thread).
  std::optional<JoinsOfBatch> joins;
  if (f.pipeline == nullptr && !finished.empty()) {
    thread_local std::vector<tuple*> firsts;
    firsts.clear();
    for (const tuple_list* l : finished) firsts.push_back(l->first);
    joins.emplace(cfg, firsts, query, second, f);
  }

  tuple_list* pred = nullptr;
  tuple_list* node = f.tl_head;
  for (size_t k = 0; k < finished.size();) {
    if (node != finished[k]) {
      pred = node;
      node = node->next;
      continue;
    }
    // Two lists ahead the first tuple, one list ahead the letters where
    // that tuple starts, which the assembly reads first.
    if (k + 2 < finished.size()) __builtin_prefetch(finished[k + 2]->first);
    if (k + 1 < finished.size()) {
      const tuple* const t = finished[k + 1]->first;
      if (t != nullptr) {
        const int64_t qe = int64_t{t->end} + f.diagonal_offset - t->diagonal;
        if (qe >= t->size && qe <= query_size) __builtin_prefetch(query + qe - t->size);
        if (t->end >= t->size && t->end <= second_size) __builtin_prefetch(second + t->end - t->size);
      }
    }
    ++f.align_tested;
    if (f.pipeline != nullptr) {
      f.pipeline->hand_over(node->first, query, query_size, second, second_size);
      node->first = nullptr;
    } else if (g_finished_list_hook == nullptr || !g_finished_list_hook(*node, f)) {
      joins->before_list(k);
      AlignTupleList(cfg, node, query, query_size, second, second_size, f);
    }
    tuple_list* const next = node->next;
    delete_tuple_list(node, pred, f);
    node = next;
    ++k;
  }
  if (f.pipeline != nullptr) f.pipeline->end_batch();
  return handed_on;
}

// Slots a live-diagonal store starts with (4 MiB of slot ids and entries),
// unless a test sets another count.
constexpr uint32_t kLiveSlots = uint32_t{1} << 19;
uint32_t g_live_slots = 0;
uint32_t live_slots() { return g_live_slots != 0 ? g_live_slots : kLiveSlots; }

// Compact tables of up to this many entries (12 MiB, query chunks up to
// about 1 Mb) stay dense: their entries are read at the walk's prefetched
// addresses without the store's slot ids, which costs less time than the
// few MiB the store would save. A test that sets the store's slots gets the
// store for every chunk whose tables are larger than those slots.
constexpr uint64_t kDenseTableEntries = uint64_t{1} << 20;
uint64_t dense_table_limit() { return g_live_slots != 0 ? g_live_slots : kDenseTableEntries; }

// Whether a chunk of variant V keeps its diagonal entries in a live store:
// two-sequence searches with the two-hit criterion whose compact tables
// would be larger than dense_table_limit().
template <Variant V>
bool live_store(const RunConfig& cfg, int32_t query_size) {
  return V == Variant::kTwoSequence && cfg.opt.hit_criterion == 2 && !g_full_tables &&
         diagonal_table_entries(cfg, query_size) > dense_table_limit();
}

// Entries of a chunk's tables in variant V (none for a live store).
template <Variant V>
uint64_t table_entries(const RunConfig& cfg, int32_t query_size) {
  if (live_store<V>(cfg, query_size)) return 0;
  return V == Variant::kTwoSequence ? diagonal_table_entries(cfg, query_size)
                                    : full_table_entries(cfg.tab.window, query_size);
}

// The search state of one query chunk: its diagonal tables, its tuple
// lists (in its own record) and the hit chaining. Hits reach it in the
// order of the scan, from the scanner below.
template <Variant V>
class ChunkSearch {
 public:
  // The tables are table_entries<V>(run.cfg, query_size) zero entries
  // each. `dormant` counts the chunks of the scanner that stopped searching.
  // The chunk's tuples and lists come from `arena` (the scanner's), which
  // the record's tuple_returns lead back to while the search runs.
  ChunkSearch(const SearchContext& run, const HitRules& rules, const uint8_t* query, int32_t query_size, feature& f,
              uint32_t* last_pos, tuple** last_ptr, const NeighbourWindow& neighbours, size_t& dormant,
              TupleArena& arena)
      : run_(run),
        rules_(rules),
        query_(query),
        query_size_(query_size),
        f_(f),
        offset_(V == Variant::kForwardSelf ? 0 : query_size),
        neighbours_(neighbours),
        dormant_chunks_(dormant),
        arena_(arena) {
    f_.tuple_returns = &arena_.returns();
    f_.tl_head = arena_.make_list("tl");
    f_.tl_tail = f_.tl_head;
    f_.diagonal_offset = offset_;
    if (live_store<V>(run.cfg, query_size)) {
      // Dead once no hit at a later window start can chain to it or
      // extend a tuple ending there (see seed/live_diagonals.h).
      // A hit at window start p or later ends at p + min_span or after and
      // chains only to ends of at least its end minus rho; a tuple it
      // extends ends at most span + 1 before its end, and the tuple's
      // diagonal entry ends no earlier.
      const MotifTable& motif = run.cfg.tab.motif;
      const int64_t horizon =
          std::max<int64_t>(int64_t{rules.rho} - motif.min_span, int64_t{motif.max_span} + 1) + 1;
      tables_.use_live = true;
      const uint32_t max_slots = static_cast<uint32_t>(diagonal_table_entries(run.cfg, query_size));
      if (!tables_.live.reset(live_slots(), max_slots, horizon)) {
        allocation_error("last_tuple_pos_with_diag", "errmessage()");
      }
    } else {
      tables_.mask = static_cast<uint32_t>(table_entries<V>(run.cfg, query_size) - 1);
      tables_.last_pos = last_pos;
      tables_.last_ptr = last_ptr;
    }
    if constexpr (V == Variant::kTwoSequence) {
      tables_.track_used = true;
      f_.second_chunk = 0;
    }
  }

  ChunkSearch(const ChunkSearch&) = delete;
  ChunkSearch& operator=(const ChunkSearch&) = delete;

  // Returns every remaining list node, the head included, to the arena.
  ~ChunkSearch() {
    while (f_.tl_head != nullptr) delete_tuple_list(f_.tl_head, nullptr, f_);
    f_.tl_tail = nullptr;
    f_.tuple_returns = nullptr;
  }

  void clear_tables() { tables_.clear_for_next_chunk(); }
  void begin_second(const uint8_t* second, int32_t length) {
    second_ = second;
    second_length_ = length;
    // The speculative searches of all threads together hold one budget:
    // one that gives up early only sends its chunk to the sequential path.
    tuple_budget_ = chain_tuple_budget(query_size_, length);
    if (f_.speculative) tuple_budget_ /= std::max<int64_t>(1, rules_.threads);
  }

  __attribute__((always_inline)) void process_hit(int32_t e1, int32_t e2, int32_t span, int32_t p) {
    if (tables_.use_live) {
      process_hit_in(LiveAccess{tables_.live}, e1, e2, span, p);
    } else {
      process_hit_in(DenseAccess{tables_}, e1, e2, span, p);
    }
  }
  // Drops dead side entries of the live store at window start p; whether
  // its slots moved.
  bool sweep(int32_t p) { return tables_.use_live && tables_.live.sweep(p); }
  bool live() const { return tables_.use_live; }
  // After each hit: the chains may hold at most the tuple budget.
  void count_hit() {
    ++single_hit_;
    if (held_tuples_ > tuple_budget_) [[unlikely]] {
      over_budget();
    }
  }
  // After n hits that were not chained: the same as n calls of count_hit
  // (only the first could find the chains over the budget).
  void count_hits(int64_t n) {
    if (n == 0) return;
    single_hit_ += n;
    if (held_tuples_ > tuple_budget_) [[unlikely]] {
      over_budget();
    }
  }

  // Hands the finished lists on (all of them with final_flush). The
  // extension kernels work in the scratch of `scratch`, lent to this
  // chunk's record for the flush.
  void flush(bool final_flush, feature& scratch) {
    f_.single_hit += single_hit_;
    single_hit_ = 0;
    Scratch* const own = f_.scratch;
    f_.scratch = scratch.scratch;
    held_tuples_ -=
        flush_tuple_lists(run_.cfg, query_, query_size_, second_, second_length_, final_flush, f_, &tables_, arena_);
    f_.scratch = own;
  }

  feature& record() { return f_; }
  // Whether a periodic flush may hand anything on: a list past the head,
  // or a pipeline to serve.
  bool may_flush() const { return f_.tl_head->next != nullptr || f_.pipeline != nullptr; }
  const uint8_t* query() const { return query_; }
  int32_t query_size() const { return query_size_; }
  int32_t offset() const { return offset_; }
  // The entries and slot mask the scan prefetches from; ids: the slot ids
  // of a live store (the entries again for dense tables).
  const uint32_t* last_pos() const { return tables_.use_live ? tables_.live.entries() : tables_.last_pos; }
  const uint32_t* ids() const { return tables_.use_live ? tables_.live.ids() : tables_.last_pos; }
  uint32_t mask() const { return tables_.use_live ? tables_.live.mask() : tables_.mask; }

 private:
  // Inlined at both of its call sites, the scan's hit loop and the chaining
  // of partnered hits (with two of them the compiler would call it).
  template <class Access>
  __attribute__((always_inline)) inline void process_hit_in(Access tables, int32_t e1, int32_t e2, int32_t span,
                                                            int32_t p);
  template <class Access>
  void single_hit_test(Access tables, int32_t e1, int32_t e2, int32_t d, int32_t p);
  // A tuple made for the chains.
  tuple* hold_tuple(int32_t end, int32_t diagonal, int32_t size) {
    ++held_tuples_;
    return arena_.make_tuple(end, diagonal, size);
  }
  __attribute__((noinline, cold)) void over_budget();
  void append_list(tuple* t) {
    tuple_list* tl = arena_.make_list();
    tl->first = t;
    f_.tl_tail->next = tl;
    f_.tl_tail = tl;
  }

  const SearchContext& run_;
  const HitRules rules_;
  const uint8_t* query_;
  int32_t query_size_;
  feature& f_;
  int32_t offset_;
  DiagonalTables tables_;
  const NeighbourWindow& neighbours_;  // the scanner's, shared by its chunks

  // The second sequence of the current scan.
  const uint8_t* second_ = nullptr;
  int32_t second_length_ = 0;
  int64_t single_hit_ = 0;
  // Tuples in this chunk's lists, and their bound for this second sequence.
  int64_t held_tuples_ = 0;
  int64_t tuple_budget_ = std::numeric_limits<int64_t>::max();
  bool dormant_ = false;  // gave up (speculative only): its hits no longer count
  size_t& dormant_chunks_;
  TupleArena& arena_;
};

// One walk over a second sequence for a batch of query chunks: the seed
// index of the whole batch is built once, each window's occurrences are
// looked up once, and every hit goes to the state of its own chunk. For
// each chunk the hits arrive in the order of its own one-chunk search
// (window start, then seed, then ascending query position), and its lists
// are flushed at the same window starts, so its results are those of a
// search of that chunk alone.
template <Variant V>
class Scanner {
 public:
  // second_total: the letters of every second sequence to be scanned.
  Scanner(const SearchContext& run, const std::vector<SearchChunk>& chunks, uint64_t second_total, feature& scratch,
          bool print_dots)
      : run_(run), rules_(run.cfg), scratch_(scratch), print_dots_(print_dots), neighbours_(rules_.delta) {
    const int64_t t0 = cpu_clock_us();
    // The diagonal tables of all chunks in one block each: zero pages, so
    // a chunk costs the pages its hits write. Huge pages where the tables
    // are written all over: for a lone chunk, and for a batch whose second
    // sequence is long beside its tables (the diagonals of a scan sweep
    // each table); a batch of short chunks against a short sequence writes
    // its tables in patches.
    size_t entries = 0;
    uint64_t widest = 0;
    for (const SearchChunk& c : chunks) {
      entries += static_cast<size_t>(table_entries<V>(run.cfg, c.size));
      widest = std::max(widest, table_entries<V>(run.cfg, c.size));
    }
    const bool huge = chunks.size() == 1 || second_total >= 2 * widest;
    if (!last_pos_.allocate(entries, huge)) allocation_error("last_tuple_pos_with_diag", "errmessage()");
    if (!last_ptr_.allocate(entries, huge)) allocation_error("last_tuple_ptr_with_diag", "errmessage()");
    states_.reserve(chunks.size());
    std::vector<KeyIndex::Chunk> index_chunks;
    size_t at = 0;
    for (const SearchChunk& c : chunks) {
      states_.push_back(std::make_unique<ChunkSearch<V>>(run, rules_, c.query, c.size, *c.f, last_pos_.data() + at,
                                                         last_ptr_.data() + at, neighbours_, dormant_, arena_));
      if (c.f->pipeline != nullptr) pipelines_.push_back(c.f->pipeline);
      at += static_cast<size_t>(table_entries<V>(run.cfg, c.size));
      index_chunks.push_back({c.query, c.size, c.f});
    }
    for (const auto& st : states_) {
      views_.push_back({st->last_pos(), st->ids(), st->mask(), st->offset(), st->query(), st->query_size()});
      any_live_ = any_live_ || st->live();
    }
    if (V == Variant::kTwoSequence && rules_.hit_criterion == 2 && g_hit_partners) plan_partners(chunks);
    const int32_t seeds = run.cfg.tab.motif.count;
    minimizer_window_ = run.cfg.tab.motif.minimizer_window;
    index_.resize(static_cast<size_t>(seeds));
    patterns_.reserve(static_cast<size_t>(seeds));
    for (int32_t s = 0; s < seeds; ++s) {
      index_[static_cast<size_t>(s)].build(run.cfg, run.frequent, index_chunks, s, minimizer_window_);
      patterns_.emplace_back(run.cfg.tab.motif, s);
    }
    const int64_t t1 = cpu_clock_us();
    states_[0]->record().time_preproc += t1 - t0;
    for (auto& st : states_) st->record().clock_stamp = t1;
    stamp_ = t1;
  }

  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // A search that ends before finish() (an error) stops the assemblers of
  // its pipelines and takes back their records before the arena goes.
  ~Scanner() {
    for (AssemblyPipeline* p : pipelines_) {
      p->abandon();
      p->reclaim(arena_);
    }
  }

  // The end of the search, after the last scan: the seed index, the
  // diagonal tables and the chunk states go first (an assembler may have
  // a long way to go, and the memory is wanted by the searches running
  // beside), then the pipelines attached to the chunks' records finish
  // (src/extend/assembly_pipeline.h) while the arena that their lists came
  // from is still there, and give its records back.
  void finish() {
    states_.clear();
    views_.clear();
    std::vector<KeyIndex>().swap(index_);
    last_pos_.allocate(0);
    last_ptr_.allocate(0);
    std::vector<AssemblyPipeline*> pipelines;
    pipelines.swap(pipelines_);
    for (AssemblyPipeline* p : pipelines) {
      try {
        p->finish();
      } catch (...) {
        p->reclaim(arena_);
        throw;
      }
      p->reclaim(arena_);
    }
  }

  void clear_tables(int32_t second_chunk) {
    for (auto& st : states_) {
      st->clear_tables();
      st->record().second_chunk = second_chunk;
    }
  }

  // The window loop over one second sequence (a chunk), then its final
  // flush. Progress is reported as progress_base + p out of progress_total.
  // `self` is the batch chunk whose letters are `second` (-1: none): its
  // trivial main diagonal is no hit.
  void scan(const uint8_t* second, int32_t length, double progress_base, double progress_total, int32_t self) {
    if (partners_) {
      scan_walk<true>(second, length, progress_base, progress_total, self);
    } else {
      scan_walk<false>(second, length, progress_base, progress_total, self);
    }
  }

 private:
  struct View {
    const uint32_t* last_pos;
    const uint32_t* ids;
    uint32_t mask;
    int32_t offset;
    const uint8_t* query;
    int32_t query_size;
  };

  template <bool Partners>
  void scan_walk(const uint8_t* second, int32_t length, double progress_base, double progress_total, int32_t self);

  // Flushes every chunk at window start p (final: all lists). The batch's
  // scan time goes to its first chunk; so does the flush time of a batch
  // of several chunks (read once per flush point), a lone chunk's to it.
  void flush_all(bool final_flush, int32_t p, double progress) {
    const int64_t start = cpu_clock_us();
    feature& first = states_[0]->record();
    first.time_chain += start - stamp_;
    const bool lone = states_.size() == 1;
    for (auto& st : states_) {
      feature& f = st->record();
      if (p >= 0) f.window_start = p;
      if (print_dots_) progress_dots(run_.cfg.opt, run_.data, progress, progress_total_, f);
      // A chunk without a list has nothing to hand on before the final
      // flush (its hit count is added then): in a batch of many short
      // chunks most have none at most flush points.
      if (final_flush || st->may_flush()) st->flush(final_flush, scratch_);
    }
    stamp_ = cpu_clock_us();
    first.time_align += stamp_ - start;
    if (lone || final_flush) {
      for (auto& st : states_) st->record().clock_stamp = stamp_;
    }
  }

  // The partner marking of the hits (seed/hit_partners.h): its reach, a
  // block width that keeps partners in the same or the next block, and
  // key bases that keep the chunks of a batch apart (every chunk at 0 when
  // their keys would not fit in 32 bits: partners across chunks are false
  // partners, which cost only time).
  void plan_partners(const std::vector<SearchChunk>& chunks) {
    const MotifTable& motif = run_.cfg.tab.motif;
    const int32_t spans = motif.max_span - motif.min_span;
    partner_rules_ = {partner_reach(rules_.rho, motif.max_span), rules_.delta};
    // Hits more than reach + spans window starts apart are never partners:
    // blocks twice that wide meet only their previous block's last half.
    partner_tail_ = partner_rules_.reach + spans;
    const int32_t least = std::max(2 * partner_tail_, 64);
    block_width_ = (least + kCodeBlock - 1) / kCodeBlock * kCodeBlock;
    // A hit's key, its diagonal minus its block's start plus the block
    // width, lies in [width + min_span, 2 width + max_span + query size);
    // the keys of the previous block, moved into this block's frame, one
    // width lower: a chunk's keys stay in [0, own + query size), and chunks
    // are delta apart beyond that.
    const uint64_t own = 2 * uint64_t{static_cast<uint32_t>(block_width_)} + static_cast<uint32_t>(motif.max_span);
    uint64_t base = 0;
    uint64_t top = 0;
    key_base_.clear();
    for (const SearchChunk& c : chunks) {
      key_base_.push_back(base);
      top = std::max(top, base + own + static_cast<uint32_t>(c.size));
      base += own + static_cast<uint32_t>(c.size) + static_cast<uint32_t>(rules_.delta) + 1;
    }
    if (top > UINT32_MAX) {
      top = 0;
      for (size_t j = 0; j < chunks.size(); ++j) {
        key_base_[j] = 0;
        top = std::max(top, own + static_cast<uint32_t>(chunks[j].size));
      }
    }
    key_bits_ = 0;
    while (key_bits_ < 32 && (top >> key_bits_) != 0) ++key_bits_;
    partners_ = true;
  }

  // The walk with partner marking: `advance(b)` runs the lookups of the
  // walk ahead of window start b and returns the end of b's queued ranges,
  // `gather(k, block)` puts the hits of queued range k into `block`. Each
  // block of block_width_ window starts is gathered, sorted and marked,
  // and chained (chain_block) once the next block has been marked against
  // it: the chaining, the sweeps and the flushes run one block behind the
  // lookups, at the same window starts as in scan's own loop.
  template <class Advance, class Gather>
  __attribute__((always_inline)) void walk_partnered(int32_t length, double progress_base, Advance advance, Gather gather) {
    HitBlock* cur = &blocks_[0];
    HitBlock* prev = &blocks_[1];
    bool have_prev = false;  // prev holds a block to chain
    uint32_t head = 0;       // next range to gather
    cur->begin(0, nullptr, partner_tail_, block_width_);
    for (int32_t b = 0; b < length && dormant_ < states_.size(); b += kCodeBlock) {
      const uint32_t block_end = advance(b);
      if (b - cur->start() == block_width_) {
        cur->mark(partner_rules_, key_bits_);
        if (have_prev) chain_block(*prev, progress_base);
        std::swap(cur, prev);
        have_prev = true;
        cur->begin(b, prev, partner_tail_, block_width_);
      }
      cur->begin_group();
      for (; head != block_end; ++head) gather(head, *cur);
    }
    if (dormant_ < states_.size()) {
      cur->mark(partner_rules_, key_bits_);
      if (have_prev) chain_block(*prev, progress_base);
      chain_block(*cur, progress_base);
    }
    flush_all(true, length - 1, progress_base + length);
  }

  // The hits of queued range e into `block`, with their keys; `self` as
  // in scan (its trivial main diagonal is no hit, and is not counted).
  template <class Range>
  void gather_range(const Range& e, HitBlock& block, int32_t self) {
    const size_t s = static_cast<size_t>(e.s);
    const int32_t span = patterns_[s].span;
    const int32_t e2 = e.q + span;
    const int64_t from_start = int64_t{e2} - block.start() + block_width_;
    const KeyIndex::Occurrences list = index_[s].occurrences();
    for (uint32_t i = e.begin; i < e.end; ++i) {
      const int32_t e1 = list.end(i);
      const uint32_t j = list.chunk(i);
      if (e1 == e2 && static_cast<int32_t>(j) == self) continue;
      const uint64_t key = static_cast<uint64_t>(from_start - e1 + views_[j].offset) + key_base_[j];
      block.add({e1, e.q, span, j}, static_cast<uint32_t>(key));
    }
  }

  // Counts hits [lo, hi) of `block`, none of them chained.
  void count_gathered(const HitBlock& block, size_t lo, size_t hi) {
    if (states_.size() == 1) {
      states_[0]->count_hits(static_cast<int64_t>(hi - lo));
      return;
    }
    for (size_t i = lo; i < hi; ++i) states_[block.hit(i).chunk]->count_hit();
  }

  // Fetches the table entries that the chaining of gathered hit h reads.
  void prefetch_gathered(const GatheredHit& h) const {
    const View& v = views_[h.chunk];
    prefetch_window(v, static_cast<uint32_t>(h.e2() - h.e1 + v.offset), static_cast<uint32_t>(rules_.delta));
  }
  __attribute__((always_inline)) static void prefetch_window(const View& v, uint32_t d, uint32_t reach) {
    __builtin_prefetch(v.last_pos + ((d - reach) & v.mask), 1);
    __builtin_prefetch(v.last_pos + ((d + reach) & v.mask), 1);
    __builtin_prefetch(v.ids + ((d - reach) & v.mask));
    __builtin_prefetch(v.ids + ((d + reach) & v.mask));
  }

  // Chains the partnered hits of a marked block and counts all of its hits,
  // in scan order, with the sweeps and flushes of its window starts; stops
  // where the walk would stop, once every chunk has stopped searching.
  void chain_block(HitBlock& block, double progress_base) {
    constexpr size_t kAhead = 8;  // partnered hits whose entries are fetched ahead
    const std::vector<uint32_t>& marked = block.partnered_hits();
    size_t m = 0;
    for (size_t a = 0; a < std::min(kAhead, marked.size()); ++a) prefetch_gathered(block.hit(marked[a]));
    auto chain_hits = [&](size_t lo, size_t hi) {
      size_t at = lo;
      for (; m < marked.size() && marked[m] < hi; ++m) {
        const size_t i = marked[m];
        count_gathered(block, at, i);
        if (m + kAhead < marked.size()) prefetch_gathered(block.hit(marked[m + kAhead]));
        const GatheredHit& h = block.hit(i);
        ChunkSearch<V>& st = *states_[h.chunk];
        st.process_hit(h.e1, h.e2(), h.span, h.q);
        st.count_hit();
        at = i + 1;
      }
      count_gathered(block, at, hi);
    };
    for (size_t g = 0; g < block.groups(); ++g) {
      if (dormant_ >= states_.size()) return;
      const int32_t p = block.start() + static_cast<int32_t>(g) * kCodeBlock;
      if (any_live_ && p % kSweepPeriod == 0) sweep_live(p);
      size_t lo = block.group_begin(g);
      const size_t hi = block.group_end(g);
      if (p % kFlushPeriod == 0) {
        // A flush follows the hits of its window start, before the next one's.
        size_t mid = lo;
        while (mid < hi && block.hit(mid).q == p) ++mid;
        chain_hits(lo, mid);
        flush_all(false, p, progress_base + p);
        lo = mid;
      }
      chain_hits(lo, hi);
    }
  }

  // Sweeps every live store at window start p; a store whose slots moved
  // gets its view anew.
  void sweep_live(int32_t p) {
    for (size_t j = 0; j < states_.size(); ++j) {
      ChunkSearch<V>& st = *states_[j];
      if (st.sweep(p)) {
        views_[j].last_pos = st.last_pos();
        views_[j].ids = st.ids();
        views_[j].mask = st.mask();
      }
    }
  }

  const SearchContext& run_;
  const HitRules rules_;
  feature& scratch_;
  bool print_dots_;
  // The tuples and lists of every chunk (declared before the chunk states,
  // which give theirs back when they go).
  TupleArena arena_;
  std::vector<AssemblyPipeline*> pipelines_;  // of the chunks' records, until finish()
  size_t dormant_ = 0;  // chunks that stopped searching (ChunkSearch::over_budget)
  NeighbourWindow neighbours_;
  ZeroedArray<uint32_t> last_pos_;
  ZeroedArray<tuple*> last_ptr_;
  double progress_total_ = 0;
  int64_t stamp_ = 0;
  std::vector<std::unique_ptr<ChunkSearch<V>>> states_;
  std::vector<View> views_;
  bool any_live_ = false;  // a chunk keeps a live-diagonal store
  std::vector<KeyIndex> index_;
  std::vector<SeedPattern> patterns_;
  // Above 0: only the minimizers of this many windows are looked up, as
  // only those are indexed (seed/minimizers.h).
  int32_t minimizer_window_ = 0;
  // A non-empty occurrence range of seed s at window start q, queued
  // for the hit loop.
  struct Pending {
    int32_t q;
    int32_t s;
    uint32_t begin;
    uint32_t end;
  };
  // Ring entries for the ranges of two blocks of window starts (the one
  // processed and the one ahead) and the slot written after them.
  static size_t pending_room(size_t seeds) {
    size_t n = 1;
    while (n < 2 * static_cast<size_t>(kCodeBlock) * seeds + 1) n <<= 1;
    return n;
  }

  std::vector<KeyIndex::Lookup> codes_ahead_;  // kCodeRing code lookups per seed
  std::vector<Pending> pending_;

  // Chaining of partnered hits only (plan_partners).
  bool partners_ = false;
  PartnerRules partner_rules_{};
  int32_t block_width_ = 0;
  int32_t partner_tail_ = 0;
  uint32_t key_bits_ = 0;
  std::vector<uint64_t> key_base_;
  HitBlock blocks_[2];
};

// The walk of scan; with Partners, only the partnered hits are chained (a
// separate instance, so that the loop without it compiles as it did alone).
template <Variant V>
template <bool Partners>
void Scanner<V>::scan_walk(const uint8_t* second, int32_t length, double progress_base, double progress_total,
                           int32_t self) {
  progress_total_ = progress_total;
  for (auto& st : states_) st->begin_second(second, length);
  ExclusionTracker exclusion(second, length, run_.cfg.tab.seed_excluded);
  const size_t seeds = patterns_.size();
  const int32_t tandem = run_.cfg.opt.tandem_distance;
  const uint32_t reach = static_cast<uint32_t>(rules_.delta);
  const View* const views = views_.data();
  ChunkSearch<V>* const only = states_.size() == 1 ? states_[0].get() : nullptr;
  // The table entries that the candidate search of a hit on d reads or
  // writes. (Forced inline: as a separate call without side effects the
  // compiler would drop it.)
  // With the one-hit criterion a lone hit is extended without gaps from
  // its query end e1 both ways: the query letters there are fetched too.
  const bool one_hit = rules_.hit_criterion == 1;
  auto prefetch_diagonal = [reach, one_hit](const View& v, uint32_t d, int32_t e1) __attribute__((always_inline)) {
    prefetch_window(v, d, reach);
    if (one_hit) {
      __builtin_prefetch(v.query + std::max(0, e1 - 16));
      __builtin_prefetch(v.query + std::min(v.query_size - 1, e1 + 16));
    }
  };

  // The walk runs in blocks of kCodeBlock window starts, three blocks in
  // flight: the codes of the block two ahead (their index lookups fetched
  // into the cache), the occurrence ranges of the block one ahead (their
  // occurrences fetched), and the hits of the current block. Only the
  // non-empty ranges are queued, in (window start, seed) order, so the hit
  // loop visits what it has to do, with no branch per empty window and
  // seed; the table entries of the hits a few ranges ahead are fetched
  // while a range is processed. Nothing here changes which codes or hits
  // are processed, or their order, or the window starts of the flushes.
  codes_ahead_.assign(seeds * kCodeRing, KeyIndex::Lookup{-1, 0});
  auto ring = [](size_t s, int32_t q) { return s * kCodeRing + (static_cast<uint32_t>(q) & (kCodeRing - 1)); };
  PackedWindow packed(second, length);
  const bool extract_bits = fast_bit_extract();
  std::optional<WindowSampler> sampler;
  if (minimizer_window_ > 0) sampler.emplace(patterns_, second, length, minimizer_window_, run_.cfg.tab.seed_excluded);
  // Under sampling the walk visits the kept windows only, seed by seed,
  // in four steps, spaced more widely than the window starts without
  // sampling since only a third of them (W = 5) are kept: a window the
  // sampler lists (kSampleLead + kSampledAhead windows or more ahead of
  // its lookup) has its index line fetched; kSampledAhead windows before
  // the block two ahead it is looked up (its entry of occurrence offsets
  // fetched) and, when its code occurs, goes to the seed's ring of
  // lookups; in the block two ahead its range is read (its first
  // occurrences fetched) and goes to the seed's ring of ranges; in the
  // block one ahead the range is queued. Each ring holds kSampledRing
  // entries a seed, at most one a window start.
  constexpr int32_t kSampledAhead = 2 * kCodeBlock;
  constexpr uint32_t kSampledRing = 64;  // above the 4 kCodeBlock window starts in a ring at most
  int32_t unused = 0;                    // what a prefetch of no occurrence reads
  struct Looked {
    int32_t q;
    KeyIndex::Lookup code;
  };
  struct Ranged {
    int32_t q;
    KeyIndex::Range range;
  };
  std::vector<Looked> looked(sampler ? seeds * kSampledRing : 0);
  std::vector<Ranged> ranged(sampler ? seeds * kSampledRing : 0);
  struct SampledSeed {
    uint32_t announced = 0;    // listed windows whose index line was fetched
    uint32_t taken = 0;        // listed windows looked up
    uint32_t looked_head = 0;  // entries of `looked` whose range was read
    uint32_t looked_tail = 0;  // entries of `looked` written
    uint32_t ranged_head = 0;  // entries of `ranged` queued
    uint32_t ranged_tail = 0;  // entries of `ranged` written
  };
  std::vector<SampledSeed> sampled(sampler ? seeds : 0);
  // The steps of the window starts up to `to`, the end of the block two
  // ahead.
  auto sampled_codes = [&](int32_t to) __attribute__((always_inline)) {
    const int32_t look_to = to + kSampledAhead;
    sampler->advance(look_to - 1 + kSampleLead);
    for (size_t s = 0; s < seeds; ++s) {
      SampledSeed& st = sampled[s];
      const KeyIndex& index = index_[s];
      const uint32_t listed = sampler->kept_count(s);
      for (; st.announced != listed; ++st.announced) index.prefetch_code(sampler->kept(s, st.announced).code);
      Looked* const looked_of_seed = looked.data() + s * kSampledRing;
      for (; st.taken != listed; ++st.taken) {
        const WindowSampler::Kept k = sampler->kept(s, st.taken);
        if (k.start >= look_to) break;
        const KeyIndex::Lookup code = index.lookup(k.code);
        looked_of_seed[st.looked_tail & (kSampledRing - 1)] = {k.start, code};
        st.looked_tail += code.at >= 0 ? 1u : 0u;  // a code absent from the index has no range
        index.prefetch(code);
      }
      Ranged* const ranged_of_seed = ranged.data() + s * kSampledRing;
      const KeyIndex::Occurrences list = index.occurrences();
      for (; st.looked_head != st.looked_tail; ++st.looked_head) {
        const Looked& l = looked_of_seed[st.looked_head & (kSampledRing - 1)];
        if (l.q >= to) break;
        const KeyIndex::Range r = index.range(l.code);
        const uint32_t some = r.begin < r.end ? 1u : 0u;
        __builtin_prefetch(either(some, list.words + r.begin, &unused));
        if (list.chunks != nullptr) __builtin_prefetch(either(some, list.chunks + r.begin, &unused));
        ranged_of_seed[st.ranged_tail & (kSampledRing - 1)] = {l.q, r};
        st.ranged_tail += some;
      }
    }
  };
  auto code_at = [&](int32_t q) __attribute__((always_inline)) {
    const int32_t room = std::min(length, exclusion.next(q)) - q;  // letters that a window may cover
    const uint64_t window = packed.at(q);
    for (size_t s = 0; s < seeds; ++s) {
      const SeedPattern& seed = patterns_[s];
      KeyIndex::Lookup code{-1, 0};
      if (seed.span <= room) {
        // A code absent from the index has no occurrence to look up.
        code = index_[s].lookup(seed.window_code(second + q, window, extract_bits));
      }
      codes_ahead_[ring(s, q)] = code;
      index_[s].prefetch(code);
    }
  };
  pending_.resize(std::max<size_t>(pending_.size(), pending_room(seeds)));
  Pending* const pending = pending_.data();
  const uint32_t pending_mask = static_cast<uint32_t>(pending_.size() - 1);
  uint32_t tail = 0;  // ranges queued so far
  // Queues the range of seed s's lookup `code` at window start q when it
  // is not empty, its first occurrences fetched.
  auto queue_range = [&](int32_t q, size_t s, const KeyIndex::Lookup& code) __attribute__((always_inline)) {
    const KeyIndex::Range r = index_[s].range(code);
    const uint32_t some = r.begin < r.end ? 1u : 0u;
    const KeyIndex::Occurrences list = index_[s].occurrences();
    __builtin_prefetch(either(some, list.words + r.begin, &unused));
    if (list.chunks != nullptr) __builtin_prefetch(either(some, list.chunks + r.begin, &unused));
    pending[tail & pending_mask] = {q, static_cast<int32_t>(s), r.begin, r.end};
    tail += some;
  };
  // The sampled ranges of window starts before `to` in (window start,
  // seed) order: one seed's in their ring order, several seeds' merged by
  // window start.
  auto sampled_ranges = [&](int32_t to) {
    if (seeds == 1) {
      SampledSeed& st = sampled[0];
      for (; st.ranged_head != st.ranged_tail; ++st.ranged_head) {
        const Ranged& r = ranged[st.ranged_head & (kSampledRing - 1)];
        if (r.q >= to) break;
        pending[tail++ & pending_mask] = {r.q, 0, r.range.begin, r.range.end};
      }
      return;
    }
    while (true) {
      size_t next = seeds;
      int32_t at = to;
      for (size_t s = 0; s < seeds; ++s) {
        const SampledSeed& st = sampled[s];
        if (st.ranged_head == st.ranged_tail) continue;
        const int32_t q = ranged[s * kSampledRing + (st.ranged_head & (kSampledRing - 1))].q;
        if (q < at) {
          at = q;
          next = s;
        }
      }
      if (next == seeds) return;
      SampledSeed& st = sampled[next];
      const KeyIndex::Range r = ranged[next * kSampledRing + (st.ranged_head++ & (kSampledRing - 1))].range;
      pending[tail++ & pending_mask] = {at, static_cast<int32_t>(next), r.begin, r.end};
    }
  };
  auto ranges_of_block = [&](int32_t from) {
    const int32_t to = std::min(length, from + kCodeBlock);
    if (sampler) {
      sampled_ranges(to);
      return;
    }
    for (int32_t q = from; q < to; ++q) {
      for (size_t s = 0; s < seeds; ++s) queue_range(q, s, codes_ahead_[ring(s, q)]);
    }
  };
  // The codes of window starts [from, to), looked up.
  auto codes_of = [&](int32_t from, int32_t to) __attribute__((always_inline)) {
    if (from >= to) return;
    if (sampler) {
      sampled_codes(to);
      return;
    }
    for (int32_t q = from; q < to; ++q) code_at(q);
  };
  // Fetches the table entries of the hit of occurrence i ending at e2.
  auto prefetch_hit = [&](const KeyIndex::Occurrences& list, int32_t e2, uint32_t i) __attribute__((always_inline)) {
    const View& v = views[list.chunk(i)];
    const int32_t e1 = list.end(i);
    prefetch_diagonal(v, static_cast<uint32_t>(e2 - e1 + v.offset), e1);
  };
  // Fetches the table entries of the first hits of queued range k.
  auto prefetch_range = [&](uint32_t k) __attribute__((always_inline)) {
    const Pending& e = pending[k & pending_mask];
    const KeyIndex::Occurrences list = index_[static_cast<size_t>(e.s)].occurrences();
    const int32_t e2 = e.q + patterns_[static_cast<size_t>(e.s)].span;
    const uint32_t to = std::min(e.end, e.begin + static_cast<uint32_t>(kHitAhead));
    for (uint32_t i = e.begin; i < to; ++i) prefetch_hit(list, e2, i);
  };
  // The hits of queued range k, in ascending query position.
  auto hits_of_range = [&](uint32_t k) __attribute__((always_inline)) {
    const Pending& e = pending[k & pending_mask];
    const size_t s = static_cast<size_t>(e.s);
    const int32_t p = e.q;
    const int32_t span = patterns_[s].span;
    const int32_t e2 = p + span;
    const KeyIndex::Occurrences list = index_[s].occurrences();
    for (uint32_t i = e.begin; i < e.end; ++i) {
      const int32_t e1 = list.end(i);
      const int32_t j = static_cast<int32_t>(list.chunk(i));
      if constexpr (V == Variant::kReverseSelf) {
        if (e1 >= views[0].offset - e2) break;  // offset is the chunk size
      } else if constexpr (V == Variant::kForwardSelf) {
        if (e1 >= e2 - tandem) break;
      }
      if constexpr (V == Variant::kTwoSequence) {
        // A chunk scanned against its own letters (one-file runs): a
        // letter is never paired with itself, so the trivial main
        // diagonal is no hit, as in the one-sequence self search.
        if (e1 == e2 && j == self) continue;
      }
      if (e.end - i > static_cast<uint32_t>(kHitAhead)) prefetch_hit(list, e2, i + kHitAhead);
      ChunkSearch<V>* const st = only != nullptr ? only : states_[static_cast<size_t>(j)].get();
      st->process_hit(e1, e2, span, p);
      st->count_hit();
    }
  };

  codes_of(0, std::min(length, 2 * kCodeBlock));
  ranges_of_block(0);
  if constexpr (V == Variant::kTwoSequence && Partners) {
    walk_partnered(length, progress_base, [&](int32_t b) {
      codes_of(b + 2 * kCodeBlock, std::min(length, b + 3 * kCodeBlock));
      const uint32_t block_end = tail;
      ranges_of_block(b + kCodeBlock);
      return block_end;
    }, [&](uint32_t k, HitBlock& block) { gather_range(pending[k & pending_mask], block, self); });
    return;
  }
  uint32_t head = 0;     // next range to process
  uint32_t fetched = 0;  // ranges whose first table entries were fetched
  // Once every chunk has stopped searching the walk has nothing to do.
  for (int32_t b = 0; b < length && dormant_ < states_.size(); b += kCodeBlock) {
    codes_of(b + 2 * kCodeBlock, std::min(length, b + 3 * kCodeBlock));
    const uint32_t block_end = tail;  // the ranges of this block
    // Every hit before window start b is placed, every later one comes at
    // b or after: the live stores drop what is dead by then.
    if (any_live_ && b % kSweepPeriod == 0) sweep_live(b);
    ranges_of_block(b + kCodeBlock);
    // A flush follows the hits of its window start, before the next one's.
    uint32_t stop = block_end;
    const bool flush_here = b % kFlushPeriod == 0;
    if (flush_here) {
      stop = head;
      while (stop != block_end && pending[stop & pending_mask].q == b) ++stop;
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (; head != stop; ++head) {
        for (; fetched != tail && fetched - head <= static_cast<uint32_t>(kRangesAhead); ++fetched) {
          prefetch_range(fetched);
        }
        hits_of_range(head);
      }
      if (pass == 0 && flush_here) flush_all(false, b, progress_base + b);
      stop = block_end;
    }
  }
  flush_all(true, length - 1, progress_base + length);
}

template <Variant V>
template <class Access>
void ChunkSearch<V>::process_hit_in(Access tables, int32_t e1, int32_t e2, int32_t span, int32_t p) {
  const int32_t d = e2 - e1 + offset_;
  const int64_t pos_limit = int64_t{e2} - rules_.rho;            // in the second sequence
  const int64_t query_limit = int64_t{e2} - d - rules_.rho;      // through the diagonal, in the query
  // Diagonal range of the window: neighbouring candidates are clamped into it.
  const int32_t range_lo = V == Variant::kForwardSelf ? 0 : e2;
  const int32_t range_hi = V == Variant::kForwardSelf ? p : offset_ + p;

  // Candidate search: d itself, then d-1, d+1, ..., d-delta, d+delta,
  // each clamped into the diagonal range of the window.
  int32_t c = d;
  int32_t L = DiagonalTables::end_plus_one(tables.entry(c)) - 1;
  bool found = L >= 0 && L >= pos_limit && int64_t{L} - c >= query_limit;
  if (!found) {
    const int32_t delta = rules_.delta;
    const int32_t shifts = 2 * delta;
    if (shifts < 64 && d - delta >= range_lo && d + delta <= range_hi) {
      // Every neighbour lies inside the range: test all of them at once,
      // then take the first qualifying one in shift order. Entry j is
      // diagonal c = d - delta + j; L - c >= query_limit reads
      // L >= e2 - rho + (c - d), so with base = e2 - rho a neighbour
      // qualifies when L >= max(0, base) for c <= d and
      // L >= max(0, base + c - d) above d (the table holds L + 1).
      uint64_t bits = tables.window(d - delta, pos_limit + 1, neighbours_);
      bits &= ~(uint64_t{1} << delta);  // d itself was tested above
      if (bits != 0) {
        for (int32_t k = 1; k <= shifts; ++k) {
          const int32_t j = delta + rules_.delta_shift[k];
          if ((bits >> j) & 1u) {
            c = d + rules_.delta_shift[k];
            L = DiagonalTables::end_plus_one(tables.entry(c)) - 1;
            found = true;
            break;
          }
        }
      }
    } else {
      // Near the edges of the range: candidates clamped one by one.
      for (int32_t k = 1; k <= shifts; ++k) {
        c = d + rules_.delta_shift[k];
        if (c > range_hi) {
          c = range_hi;
        } else if (c < range_lo) {
          c = range_lo;
        }
        L = DiagonalTables::end_plus_one(tables.entry(c)) - 1;
        if (L >= 0 && L >= pos_limit && int64_t{L} - c >= query_limit) {
          found = true;
          break;
        }
      }
    }
  }

  if (!found) {
    if (rules_.hit_criterion == 2) {
      tables.record_lone(d, e2, p);
    } else {
      if constexpr (V != Variant::kTwoSequence) {
        const int32_t Ld = DiagonalTables::end_plus_one(tables.entry(d)) - 1;
        if (Ld != -1 && Ld >= p - rules_.rho) {
          tables.record_lone(d, e2, p);
          return;
        }
      }
      single_hit_test(tables, e1, e2, d, p);
    }
    return;
  }

  tuple* t = tables.tuple_at(c);
  if (t == nullptr) {
    // The candidate holds a lone hit: it becomes the first tuple of a new chain.
    ++f_.chains_built;
    t = hold_tuple(L, c, rules_.min_span);
    append_list(t);
    tables.attach(c, t, p);
  }
  tuple* last = t;
  for (tuple* u = t; u != nullptr; u = u->next) {
    last = u;
    if (u->diagonal == d && e2 - u->end <= span + 1) {
      if (e2 >= u->end) {
        u->size += e2 - u->end;
        u->end = e2;
        tables.record(d, e2, p);
      }
      return;
    }
  }
  tuple* const fresh = hold_tuple(e2, d, span);
  last->next = fresh;
  tables.record_tuple(d, e2, fresh, p);
}

// Ungapped x-drop extension of a hit on both sides; a hit scoring above the
// strand's threshold starts a chain, any other is kept as a lone hit.
template <Variant V>
template <class Access>
void ChunkSearch<V>::single_hit_test(Access tables, int32_t e1, int32_t e2, int32_t d, int32_t p) {
  const int64_t X = rules_.xdrop;
  const int32_t (*const matrix)[32] = rules_.matrix;
  const uint8_t* const q = query_;
  const uint8_t* const s = second_;

  int64_t right_best = 0;
  int32_t right_end = e2;
  if (e2 < second_length_ && e1 < query_size_) {
    int64_t run = 0;
    for (int32_t i = 0;; ++i) {
      run += matrix[q[e1 + i]][s[e2 + i]];
      if (run > right_best) {
        right_best = run;
        right_end = e2 + i + 1;
      } else if (run < -X - right_best) {
        break;
      }
      if (e1 + i + 1 >= query_size_ || e2 + i + 1 >= second_length_) break;
    }
  }

  int64_t left_best = 0;
  int32_t left_start = e2;
  if (e1 >= 1 && e2 >= 1) {
    int64_t run = 0;
    for (int32_t i = 1;; ++i) {
      run += matrix[q[e1 - i]][s[e2 - i]];
      if (run > left_best) {
        left_best = run;
        left_start = e2 - i;
      } else if (run < -X - left_best) {
        break;
      }
      if (e1 - i == 0 || e2 - i == 0) break;
    }
  }

  ++f_.single_hit_tests;
  if (left_best + right_best <= f_.score_threshold) {
    tables.record_lone(d, e2, p);
    return;
  }
  ++f_.single_hit_exts;
  ++f_.chains_built;
  tuple* const t = hold_tuple(right_end, d, right_end - left_start);
  tables.record_tuple(d, right_end, t, p);
  append_list(t);
}

// The chains hold more tuples than chain_tuple_budget allows: random hits
// chain with each other (seeds too light for the sequences) and memory
// would grow with the hits. A search whose result counts ends the run with
// the error (inside a captured unit: the unit fails with it and the run
// meets it in order). A speculative search gives up instead: its result is
// dropped and the chunk searched again on the sequential path, which meets
// the same error. Its lists are freed and its tables cleared (no entry may
// point at a freed tuple); it stops searching, and the scan stops once all
// of its chunks have.
template <Variant V>
void ChunkSearch<V>::over_budget() {
  if (!f_.speculative) {
    const std::string text = "* Error : the chains of query chunk \"" +
                             run_.data.query.chunkname[static_cast<size_t>(f_.query_chunk)] + "\" (" +
                             (f_.reverse ? "reverse" : "forward") + " strand) hold more than " +
                             std::to_string(tuple_budget_) +
                             " runs of seed hits at once : random hits chain with each other, the seeds are too light for "
                             "these sequences ; use heavier seeds (-p) or a preset (-P)";
    fatal_error(text.c_str());
  }
  f_.speculation_failed = true;
  while (f_.tl_head->next != nullptr) delete_tuple_list(f_.tl_head->next, f_.tl_head, f_);
  if (tables_.use_live) {
    tables_.live.clear();
  } else {
    std::fill(tables_.last_pos, tables_.last_pos + size_t{tables_.mask} + 1, 0u);
  }
  held_tuples_ = 0;
  if (!dormant_) ++dormant_chunks_;
  dormant_ = true;
}

}  // namespace

void set_finished_list_hook(FinishedListHook hook) { g_finished_list_hook = hook; }
void set_full_diagonal_tables(bool on) { g_full_tables = on; }
void set_live_diagonal_slots(uint32_t slots) { g_live_slots = slots; }
void set_hit_partners(bool on) { g_hit_partners = on; }
void set_chain_tuple_budget(int64_t budget) { g_tuple_budget = budget; }
bool uses_live_diagonals(const RunConfig& cfg, int32_t query_size) {
  return live_store<Variant::kTwoSequence>(cfg, query_size);
}

bool positions_fit(const ChainWindow& window, int64_t query_size, int64_t second_size) {
  // The table reach of diagonal_table_entries and the farthest look-ahead.
  const int64_t margin = int64_t{window.rho} + window.delta + 16388 + 3 * kCodeBlock;
  return query_size >= 0 && second_size >= 0 && query_size + second_size + margin <= INT32_MAX;
}

namespace {

uint64_t power_of_two_above(uint64_t reach) {
  uint64_t m = 1;
  while (m - 1 <= reach) m <<= 1;
  return m;
}

}  // namespace

int64_t chain_tuple_budget(int64_t query_size, int64_t second_size) {
  if (g_tuple_budget > 0) return g_tuple_budget;
  const int64_t test_budget = chain_tuple_budget_override();
  if (test_budget > 0) return test_budget;
  return std::max(kMinChainTuples, kChainTuplesPerLetter * (query_size + second_size));
}

uint64_t full_table_entries(const ChainWindow& window, int32_t query_size) {
  return power_of_two_above(static_cast<uint64_t>(query_size < 0 ? 0 : query_size) +
                            static_cast<uint64_t>(window.rho) + static_cast<uint64_t>(window.delta) + 16388u);
}

// With the two-hit criterion the two-sequence tables need only outreach the
// diagonals that a hit may chain with. Every position in a table is then
// the end e2' of the hit that wrote it, on its own diagonal, in
// [e2', e2' + query_size); a hit ending at e2 reads only diagonals in
// [e2, e2 + query_size) (its neighbours are clamped into that range) and
// chains only to ends of at least e2 - rho, written at most
// max_span - min_span past e2. With more than
// query_size + rho + (max_span - min_span) entries (2 delta + 64 more are
// kept as margin) two diagonals sharing an entry are never both within
// those reaches, and what a diagonal a table length below left in an entry
// is too old to chain with and is overwritten before it is read: the hits,
// chains and their order are those of the full table. The ungapped
// extension of the one-hit criterion places ends far ahead of the scan, so
// -c 1 keeps the full table.
uint64_t diagonal_table_entries(const RunConfig& cfg, int32_t query_size) {
  const ChainWindow& window = cfg.tab.window;
  if (cfg.opt.hit_criterion != 2 || g_full_tables) return full_table_entries(window, query_size);
  const uint64_t spans = static_cast<uint64_t>(std::max(0, cfg.tab.motif.max_span - cfg.tab.motif.min_span));
  const uint64_t reach = static_cast<uint64_t>(query_size < 0 ? 0 : query_size) + static_cast<uint64_t>(window.rho) +
                         2 * static_cast<uint64_t>(std::max(0, window.delta)) + spans + 64u;
  return std::min(power_of_two_above(reach), full_table_entries(window, query_size));
}

void AssembleBatch(const SearchContext& run, const std::vector<SearchChunk>& chunks, const Data& target,
                   feature& scratch, bool print_dots) {
  AssembleBatchRange(run, chunks, target, 0, target.nbchunks, scratch, print_dots);
}

void AssembleBatchRange(const SearchContext& run, const std::vector<SearchChunk>& chunks, const Data& target,
                        int32_t first_target, int32_t end_target, feature& scratch, bool print_dots) {
  if (chunks.empty()) return;
  Scanner<Variant::kTwoSequence> scanner(run, chunks, static_cast<uint64_t>(target.size), scratch, print_dots);
  for (int32_t i = first_target; i < end_target; ++i) {
    scanner.clear_tables(i);
    const int64_t start = target.chunkstart[static_cast<size_t>(i)];
    const uint8_t* const second = target.data + start;
    int32_t self = -1;
    for (size_t j = 0; j < chunks.size(); ++j) {
      if (chunks[j].query == second) {
        self = static_cast<int32_t>(j);
        break;
      }
    }
    scanner.scan(second, target.chunksize[static_cast<size_t>(i)], start, target.size, self);
  }
  scanner.finish();
}

int Assemble(const SearchContext& run, const uint8_t* query, int32_t query_size, const Data& target, feature& f) {
  AssembleBatch(run, {SearchChunk{query, query_size, &f}}, target, f, true);
  return 0;
}

int AssembleSelfReverse(const SearchContext& run, const uint8_t* query, int32_t size, const uint8_t* forward,
                        feature& f) {
  Scanner<Variant::kReverseSelf> scanner(run, {SearchChunk{query, size, &f}}, static_cast<uint64_t>(size), f, true);
  scanner.scan(forward, size, 0, size, -1);
  scanner.finish();
  return 0;
}

int AssembleSelf(const SearchContext& run, const uint8_t* query, int32_t size, feature& f) {
  Scanner<Variant::kForwardSelf> scanner(run, {SearchChunk{query, size, &f}}, static_cast<uint64_t>(size), f, true);
  scanner.scan(query, size, 0, size, -1);
  scanner.finish();
  return 0;
}

}  // namespace vorn
