// Hit search of one query chunk on one strand.
//
// The key list of every seed is built over the query; the second sequence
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
#include "seed/search.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/common.h"
#include "core/progress.h"
#include "core/settings.h"
#include "extend/assemble.h"
#include "extend/assembly_pipeline.h"
#include "seed/keylist.h"
#include "seed/search_internal.h"
#include "seed/seed_scan.h"

namespace vorn {

namespace {

constexpr int32_t kFlushPeriod = 16384;
// Diagonal writes listed per second chunk; beyond this the tables are reset whole.
constexpr int32_t kUsedDiagonalsCapacity = 65535;
// A periodic flush stops at this many unfinished lists.
constexpr int kMaxUnfinished = 5;
// Cache prefetch distances of the scan: window starts ahead for the key-list
// entry, for the occurrences of a code and for the diagonal-table entries
// of its first occurrences; occurrences ahead for the table entries of
// codes with many occurrences. The ring of codes ahead holds more than
// kFirstAhead.
constexpr int32_t kFirstAhead = 8;
constexpr int32_t kListAhead = 4;
constexpr int32_t kTableAhead = 2;
constexpr int kHitAhead = 8;
constexpr uint32_t kCodeRing = 16;

FinishedListHook g_finished_list_hook = nullptr;

enum class Variant { kTwoSequence, kReverseSelf, kForwardSelf };

// The per-diagonal memory of the scan.
struct DiagonalTables {
  uint32_t mask = 0;
  std::vector<int32_t> last_pos;  // last_tuple_pos_with_diag: end of the last hit or tuple, -1 none
  std::vector<tuple*> last_ptr;   // last_tuple_ptr_with_diag: its tuple, nullptr for a lone hit
  bool track_used = false;        // two-sequence variant: list written diagonals
  std::vector<int32_t> used;      // last_chunk_diag_used (masked indices)
  int32_t used_count = 0;

  void record(uint32_t idx, int32_t e2) {
    last_pos[idx] = e2;
    if (track_used && used_count < kUsedDiagonalsCapacity) used[static_cast<size_t>(used_count++)] = static_cast<int32_t>(idx);
  }

  // Back to "nothing placed anywhere" before the next second chunk.
  void clear_for_next_chunk() {
    if (used_count < kUsedDiagonalsCapacity) {
      for (int32_t j = used_count - 1; j >= 0; --j) {
        const size_t idx = static_cast<size_t>(used[static_cast<size_t>(j)]);
        last_pos[idx] = -1;
        last_ptr[idx] = nullptr;
      }
    } else {
      std::fill(last_pos.begin(), last_pos.end(), -1);
      std::fill(last_ptr.begin(), last_ptr.end(), nullptr);
    }
    used_count = 0;
  }

  // A list leaving the search must leave no table entry pointing into it.
  // The entries of its tuples are noted (and fetched into the cache) before
  // the list goes to the assembly and cleared after it: the assembly never
  // touches the tables, and comparing the noted addresses stays exact even
  // once the tuples are freed, since nothing is placed in the tables during
  // a flush.
  struct Noted {
    uint32_t idx;
    const tuple* t;
  };
  std::vector<Noted> noted;

  void note(const tuple* t) {
    const uint32_t idx = static_cast<uint32_t>(t->diagonal) & mask;
    __builtin_prefetch(last_ptr.data() + idx, 1);
    noted.push_back({idx, t});
  }

  void forget_noted() {
    for (const Noted& n : noted) {
      if (last_ptr[n.idx] == n.t) last_ptr[n.idx] = nullptr;
    }
    noted.clear();
  }
};

// Frees the list's remaining tuples and its node; `pred` is the node before it.
void delete_tuple_list(tuple_list* tl, tuple_list* pred, feature& f) {
  FreeTupleChain(tl->first);
  tl->first = nullptr;
  if (pred != nullptr) {
    pred->next = tl->next;
  } else {
    f.tl_head = tl->next;
  }
  if (f.tl_tail == tl) f.tl_tail = pred;
  FreeTupleList(tl);
}

// A list is finished when none of its tuples can still grow: every tuple
// ends more than the window span before the current window start. One walk
// both tests that and notes the tuples' table entries; on a tuple that can
// still grow it stops and drops what it noted.
bool walk_list(const tuple_list& tl, int64_t limit, DiagonalTables* tables) {
  for (const tuple* t = tl.first; t != nullptr; t = t->next) {
    if (t->end >= limit) {
      if (tables != nullptr) tables->noted.clear();
      return false;
    }
    if (tables != nullptr) tables->note(t);
  }
  return true;
}

void flush_tuple_lists(const uint8_t* query, int32_t query_size, const uint8_t* second, int32_t second_size,
                       bool final_flush, feature& f, DiagonalTables* tables) {
  if (f.pipeline != nullptr) f.pipeline->reclaim();
  tuple_list* const tail_at_start = f.tl_tail;
  // With the final flag every list is finished: no tuple end reaches the limit.
  const int64_t limit =
      final_flush ? std::numeric_limits<int64_t>::max() : int64_t{f.window_start} - gv_window_span;
  tuple_list* pred = nullptr;
  tuple_list* node = f.tl_head;
  int unfinished = 0;
  while (node != nullptr) {
    if (!final_flush && node == tail_at_start) break;
    if (node->next != nullptr) __builtin_prefetch(node->next);
    if (node->first == nullptr) {
      pred = node;
      node = node->next;
      continue;
    }
    if (!walk_list(*node, limit, tables)) {
      if (++unfinished == kMaxUnfinished) break;
      pred = node;
      node = node->next;
      continue;
    }
    if (node->next != nullptr && node->next->first != nullptr) __builtin_prefetch(node->next->first);
    ++f.align_tested;
    if (f.pipeline != nullptr) {
      f.pipeline->hand_over(node->first, query, query_size, second, second_size);
      node->first = nullptr;
    } else if (g_finished_list_hook == nullptr || !g_finished_list_hook(*node, f)) {
      AlignTupleList(node, query, query_size, second, second_size, f);
    }
    tuple_list* const next = node->next;
    delete_tuple_list(node, pred, f);
    if (tables != nullptr) tables->forget_noted();
    node = next;
  }
  if (f.pipeline != nullptr) f.pipeline->end_batch();
}

template <Variant V>
class Search {
 public:
  Search(const uint8_t* query, int32_t query_size, feature& f)
      : query_(query), query_size_(query_size), f_(f),
        offset_(V == Variant::kForwardSelf ? 0 : query_size) {
    f_.tl_head = CreateTupleList("tl");
    f_.tl_tail = f_.tl_head;
    f_.diagonal_offset = offset_;
    const uint64_t reach = static_cast<uint64_t>(query_size < 0 ? 0 : query_size) +
                           static_cast<uint64_t>(gv_rho) + static_cast<uint64_t>(gv_delta) + 16388u;
    uint64_t m = 1;
    while (m - 1 <= reach) m <<= 1;
    tables_.mask = static_cast<uint32_t>(m - 1);

    const int64_t t0 = cpu_clock_us();
    const int32_t seeds = gp_motif.count;
    keys_.resize(static_cast<size_t>(seeds));
    patterns_.reserve(static_cast<size_t>(seeds));
    for (int32_t s = 0; s < seeds; ++s) {
      CreateKeyList(query, query_size, s, keys_[static_cast<size_t>(s)], f_);
      patterns_.emplace_back(s);
    }
    guarded_assign(tables_.last_pos, static_cast<size_t>(m), int32_t{-1}, "last_tuple_pos_with_diag", "errmessage()");
    guarded_assign(tables_.last_ptr, static_cast<size_t>(m), static_cast<tuple*>(nullptr), "last_tuple_ptr_with_diag",
                   "errmessage()");
    if constexpr (V == Variant::kTwoSequence) {
      tables_.track_used = true;
      guarded_assign(tables_.used, static_cast<size_t>(kUsedDiagonalsCapacity), int32_t{0}, "last_chunk_diag_used",
                     "\"Assemble\"()");
      f_.second_chunk = 0;
    }
    const int64_t t1 = cpu_clock_us();
    f_.time_preproc += t1 - t0;
    f_.clock_stamp = t1;
  }

  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // Returns every remaining list node, the head included, to the pool.
  ~Search() {
    while (f_.tl_head != nullptr) delete_tuple_list(f_.tl_head, nullptr, f_);
    f_.tl_tail = nullptr;
  }

  void clear_tables() { tables_.clear_for_next_chunk(); }

  // The window loop over one second sequence (a chunk), then its final
  // flush. Progress is reported as progress_base + p out of progress_total.
  void scan(const uint8_t* second, int32_t length, double progress_base, double progress_total);

 private:
  void process_hit(int32_t e1, int32_t e2, int32_t span, int32_t p);
  void single_hit_test(int32_t e1, int32_t e2, uint32_t d_idx, int32_t d);
  void store_lone_hit(uint32_t idx, int32_t e2) {
    tables_.last_ptr[idx] = nullptr;
    tables_.record(idx, e2);
  }
  void append_list(tuple* t) {
    tuple_list* tl = CreateTupleList();
    tl->first = t;
    f_.tl_tail->next = tl;
    f_.tl_tail = tl;
  }
  void account_chain_time() {
    const int64_t now = cpu_clock_us();
    f_.time_chain += now - f_.clock_stamp;
    f_.clock_stamp = now;
  }
  void flush(bool final_flush) {
    f_.single_hit += single_hit_;
    single_hit_ = 0;
    flush_tuple_lists(query_, query_size_, second_, second_length_, final_flush, f_, &tables_);
    const int64_t now = cpu_clock_us();
    f_.time_align += now - f_.clock_stamp;
    f_.clock_stamp = now;
  }

  const uint8_t* query_;
  int32_t query_size_;
  feature& f_;
  int32_t offset_;
  DiagonalTables tables_;
  std::vector<KeyList> keys_;
  std::vector<SeedPattern> patterns_;

  // The second sequence of the current scan.
  const uint8_t* second_ = nullptr;
  int32_t second_length_ = 0;
  // Diagonal range of the current window: neighbouring candidates are clamped into it.
  int32_t range_lo_ = 0;
  int32_t range_hi_ = 0;
  int64_t single_hit_ = 0;
  std::vector<int32_t> codes_ahead_;  // kCodeRing codes per seed
};

template <Variant V>
void Search<V>::scan(const uint8_t* second, int32_t length, double progress_base, double progress_total) {
  second_ = second;
  second_length_ = length;
  ExclusionTracker exclusion(second, length);
  const size_t seeds = patterns_.size();
  const int32_t tandem = gv_tandem_distance;
  const int32_t* const last_pos = tables_.last_pos.data();
  tuple* const* const last_ptr = tables_.last_ptr.data();
  const uint32_t mask = tables_.mask;
  const uint32_t reach = static_cast<uint32_t>(gv_delta);
  // The table entries that the candidate search of a hit on d reads or
  // writes. (Forced inline: as a separate call without side effects the
  // compiler would drop it.)
  auto prefetch_diagonal = [last_pos, last_ptr, mask, reach](uint32_t d) __attribute__((always_inline)) {
    __builtin_prefetch(last_pos + ((d - reach) & mask));
    __builtin_prefetch(last_pos + ((d + reach) & mask));
    __builtin_prefetch(last_ptr + (d & mask), 1);
  };

  // The codes of the windows ahead of p, so that their key-list entries
  // and occurrences can be fetched into the cache before they are read.
  // Nothing here changes which codes or hits are processed, or their order.
  codes_ahead_.assign(seeds * kCodeRing, -1);
  auto code_at = [&](int32_t q) {
    const int32_t next_excluded = exclusion.next(q);
    for (size_t s = 0; s < seeds; ++s) {
      const SeedPattern& seed = patterns_[s];
      int32_t code = -1;
      if (q <= length - seed.span && next_excluded >= q + seed.span) code = seed.code(second + q);
      codes_ahead_[s * kCodeRing + (static_cast<uint32_t>(q) & (kCodeRing - 1))] = code;
      if (code >= 0) __builtin_prefetch(keys_[s].first.data() + code);
    }
  };
  for (int32_t q = 0; q < kFirstAhead && q < length; ++q) code_at(q);

  for (int32_t p = 0; p < length; ++p) {
    f_.window_start = p;
    if (p + kFirstAhead < length) code_at(p + kFirstAhead);
    if (p + kListAhead < length) {
      for (size_t s = 0; s < seeds; ++s) {
        const int32_t ahead = codes_ahead_[s * kCodeRing + (static_cast<uint32_t>(p + kListAhead) & (kCodeRing - 1))];
        if (ahead >= 0) __builtin_prefetch(keys_[s].listcompress.data() + keys_[s].first[static_cast<size_t>(ahead)]);
      }
    }
    if (p + kTableAhead < length) {
      const int32_t q = p + kTableAhead;
      for (size_t s = 0; s < seeds; ++s) {
        const int32_t ahead = codes_ahead_[s * kCodeRing + (static_cast<uint32_t>(q) & (kCodeRing - 1))];
        if (ahead < 0) continue;
        const KeyList& keys = keys_[s];
        const int32_t* const list = keys.listcompress.data();
        const int32_t from = keys.first[static_cast<size_t>(ahead)];
        const int32_t to = std::min(keys.first[static_cast<size_t>(ahead) + 1], from + kHitAhead);
        const int32_t e2_ahead = q + patterns_[s].span;
        for (int32_t i = from; i < to; ++i) prefetch_diagonal(static_cast<uint32_t>(e2_ahead - list[i] + offset_));
      }
    }
    for (size_t s = 0; s < seeds; ++s) {
      const int32_t code = codes_ahead_[s * kCodeRing + (static_cast<uint32_t>(p) & (kCodeRing - 1))];
      if (code < 0) continue;
      const int32_t span = patterns_[s].span;
      const int32_t e2 = p + span;
      const KeyList& keys = keys_[s];
      const int32_t* occ = keys.listcompress.data() + keys.first[static_cast<size_t>(code)];
      const int32_t* const occ_end = keys.listcompress.data() + keys.first[static_cast<size_t>(code) + 1];
      if constexpr (V == Variant::kForwardSelf) {
        range_lo_ = 0;
        range_hi_ = p;
      } else {
        range_lo_ = e2;
        range_hi_ = offset_ + p;
      }
      for (; occ < occ_end; ++occ) {
        const int32_t e1 = *occ;
        if constexpr (V == Variant::kReverseSelf) {
          if (e1 >= query_size_ - e2) break;
        } else if constexpr (V == Variant::kForwardSelf) {
          if (e1 >= e2 - tandem) break;
        }
        if constexpr (V == Variant::kTwoSequence) {
          // A chunk scanned against its own letters (one-file runs): a
          // letter is never paired with itself, so the trivial main
          // diagonal is no hit, as in the one-sequence self search.
          if (e1 == e2 && second == query_) continue;
        }
        if (occ_end - occ > kHitAhead) prefetch_diagonal(static_cast<uint32_t>(e2 - occ[kHitAhead] + offset_));
        process_hit(e1, e2, span, p);
        ++single_hit_;
      }
    }
    if (p % kFlushPeriod == 0) {
      progress_dots(progress_base + p, progress_total, f_);
      account_chain_time();
      flush(false);
    }
  }
  progress_dots(progress_base + length, progress_total, f_);
  account_chain_time();
  flush(true);
}

template <Variant V>
void Search<V>::process_hit(int32_t e1, int32_t e2, int32_t span, int32_t p) {
  const int32_t d = e2 - e1 + offset_;
  const uint32_t mask = tables_.mask;
  const uint32_t d_idx = static_cast<uint32_t>(d) & mask;
  const int32_t* const last_pos = tables_.last_pos.data();
  const int64_t pos_limit = int64_t{e2} - gv_rho;            // in the second sequence
  const int64_t query_limit = int64_t{e2} - d - gv_rho;      // through the diagonal, in the query

  // Candidate search: d itself, then d-1, d+1, ..., d-delta, d+delta,
  // each clamped into the diagonal range of the window.
  int32_t c = d;
  uint32_t c_idx = d_idx;
  int32_t L = last_pos[c_idx];
  bool found = L >= 0 && L >= pos_limit && int64_t{L} - c >= query_limit;
  if (!found) {
    const int32_t delta = gv_delta;
    const int32_t shifts = 2 * delta;
    const uint32_t first_idx = static_cast<uint32_t>(d - delta) & mask;
    if (shifts < 64 && d - delta >= range_lo_ && d + delta <= range_hi_ &&
        first_idx + static_cast<uint32_t>(shifts) <= mask) {
      // Every neighbour lies inside the range and the table entries are
      // contiguous: test all of them at once, then take the first
      // qualifying one in shift order. Entry j is diagonal c = d - delta + j;
      // L - c >= query_limit reads L >= e2 - rho + (c - d), so with
      // base = e2 - rho a neighbour qualifies when L >= max(0, base) for
      // c <= d and L >= max(0, base + c - d) above d.
      const int32_t* const w = last_pos + first_idx;
      const int64_t base = pos_limit;
      const int64_t low = base > 0 ? base : 0;
      uint64_t bits = 0;
      for (int32_t j = 0; j <= delta; ++j) bits |= static_cast<uint64_t>(w[j] >= low) << j;
      for (int32_t j = delta + 1; j <= shifts; ++j) {
        const int64_t t = base + (j - delta);
        bits |= static_cast<uint64_t>(w[j] >= (t > 0 ? t : 0)) << j;
      }
      bits &= ~(uint64_t{1} << delta);  // d itself was tested above
      if (bits != 0) {
        for (int32_t k = 1; k <= shifts; ++k) {
          const int32_t j = delta + gv_delta_shift[k];
          if ((bits >> j) & 1u) {
            c = d + gv_delta_shift[k];
            c_idx = first_idx + static_cast<uint32_t>(j);
            L = w[j];
            found = true;
            break;
          }
        }
      }
    } else {
      // Near the edges of the range: candidates clamped one by one.
      for (int32_t k = 1; k <= shifts; ++k) {
        c = d + gv_delta_shift[k];
        if (c > range_hi_) {
          c = range_hi_;
        } else if (c < range_lo_) {
          c = range_lo_;
        }
        c_idx = static_cast<uint32_t>(c) & mask;
        L = last_pos[c_idx];
        if (L >= 0 && L >= pos_limit && int64_t{L} - c >= query_limit) {
          found = true;
          break;
        }
      }
    }
  }

  if (!found) {
    if (gv_hit_criterion == 2) {
      store_lone_hit(d_idx, e2);
    } else {
      if constexpr (V != Variant::kTwoSequence) {
        const int32_t Ld = last_pos[d_idx];
        if (Ld != -1 && Ld >= p - gv_rho) {
          store_lone_hit(d_idx, e2);
          return;
        }
      }
      single_hit_test(e1, e2, d_idx, d);
    }
    return;
  }

  tuple* t = tables_.last_ptr[c_idx];
  if (t == nullptr) {
    // The candidate holds a lone hit: it becomes the first tuple of a new chain.
    ++f_.chains_built;
    t = CreateTuple(L, c, gp_motif.min_span);
    append_list(t);
    tables_.last_ptr[c_idx] = t;
  }
  tuple* last = t;
  for (tuple* u = t; u != nullptr; u = u->next) {
    last = u;
    if (u->diagonal == d && e2 - u->end <= span + 1) {
      if (e2 >= u->end) {
        u->size += e2 - u->end;
        u->end = e2;
        tables_.record(d_idx, e2);
      }
      return;
    }
  }
  tuple* const fresh = CreateTuple(e2, d, span);
  last->next = fresh;
  tables_.last_ptr[d_idx] = fresh;
  tables_.record(d_idx, e2);
}

// Ungapped x-drop extension of a hit on both sides; a hit scoring above the
// strand's threshold starts a chain, any other is kept as a lone hit.
template <Variant V>
void Search<V>::single_hit_test(int32_t e1, int32_t e2, uint32_t d_idx, int32_t d) {
  const int64_t X = gv_xdrop;
  const uint8_t* const q = query_;
  const uint8_t* const s = second_;

  int64_t right_best = 0;
  int32_t right_end = e2;
  if (e2 < second_length_ && e1 < query_size_) {
    int64_t run = 0;
    for (int32_t i = 0;; ++i) {
      run += gv_score_matrix[q[e1 + i]][s[e2 + i]];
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
      run += gv_score_matrix[q[e1 - i]][s[e2 - i]];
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
    store_lone_hit(d_idx, e2);
    return;
  }
  ++f_.single_hit_exts;
  ++f_.chains_built;
  tuple* const t = CreateTuple(right_end, d, right_end - left_start);
  tables_.last_ptr[d_idx] = t;
  tables_.record(d_idx, right_end);
  append_list(t);
}

}  // namespace

void set_finished_list_hook(FinishedListHook hook) { g_finished_list_hook = hook; }

// Outside a running scan there are no diagonal tables that could still
// point at the tuples handed on, so none are cleared here.
void FlushTupleLists(const uint8_t* query, int32_t query_size, const uint8_t* second, int32_t second_size,
                     bool final_flush, feature& f) {
  flush_tuple_lists(query, query_size, second, second_size, final_flush, f, nullptr);
}

int Assemble(const uint8_t* query, int32_t query_size, const Data& target, feature& f) {
  Search<Variant::kTwoSequence> search(query, query_size, f);
  for (int32_t i = 0; i < target.nbchunks; ++i) {
    search.clear_tables();
    f.second_chunk = i;
    const int64_t start = target.chunkstart[static_cast<size_t>(i)];
    search.scan(target.data + start, target.chunksize[static_cast<size_t>(i)], static_cast<double>(start),
                static_cast<double>(target.size));
  }
  return 0;
}

int AssembleSelfReverse(const uint8_t* query, int32_t size, const uint8_t* forward, feature& f) {
  Search<Variant::kReverseSelf> search(query, size, f);
  search.scan(forward, size, 0, size);
  return 0;
}

int AssembleSelf(const uint8_t* query, int32_t size, feature& f) {
  Search<Variant::kForwardSelf> search(query, size, f);
  search.scan(query, size, 0, size);
  return 0;
}

}  // namespace vorn
