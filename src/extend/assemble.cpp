// Assembly of one finished tuple list into MA records.
//
// The tuples are walked in list order and grouped: a tuple joins the group
// when the gapped join from the group's last tuple adds to the score, with a
// look-ahead that may skip a tuple in favour of a better one behind it, and
// fallbacks that drop a tuple or start a new group. Tuples of a group are made
// disjoint before they are linked. A finished group above the strand's score
// threshold is extended at both ends (cheap hops where the room allows, the
// banded DP near the sequence ends), checked against the output limit and the
// triplet entropy of both intervals, and becomes an MA (with copies of its
// tuples: the list's records go back to the search's arena). Every tuple of
// the list is released to f.tuple_returns here; the list node is left to
// the caller.
//
// Within this file tuple diagonals still carry the strand's diagonal offset,
// so the query interval of t is [qe(t) - size, qe(t)) with
// qe(t) = end + offset - diagonal. Scores are summed and stored in 64 bits:
// with |cell| <= 2^29 (src/stats) and fewer than 2^31 letters a chunk, no
// sum of runs, joins and extensions can wrap.
#include "extend/assemble.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/common.h"
#include "core/diagnostics.h"
#include "core/test_seams.h"
#include "core/tuple_arena.h"
#include "core/progress.h"
#include "extend/create_ma.h"
#include "extend/xdrop.h"
#include "sequence/letters.h"

namespace vorn {

namespace {

// The output limit (-O): counts the candidate score in its class (its number
// of bits) and raises the threshold to the top of a class that has more than
// `max_alignments` (-O) candidates.
void output_limit_check(feature& f, int64_t s, int32_t max_alignments) {
  int cls = 0;
  while (cls < 31 && s >= (int64_t{1} << cls)) ++cls;  // stays 0 for s <= 0
  ++f.MAcount[cls];
  const int64_t top = (int64_t{1} << cls) - 1;
  if (f.MAcount[cls] > max_alignments && f.score_threshold < top) {
    if (f.speculative) {
      f.speculation_failed = true;
      f.score_threshold = static_cast<int32_t>(top);
      return;
    }
    progress_break_line();
    warning("* Warning : \"-O limit reached => increasing score threshold\"");
    std::fprintf(diagnostics_stream(), "the score threshold is now = %ld\n", static_cast<long>(top));
    f.score_threshold = static_cast<int32_t>(top);
  }
}

// Where the tuples of one strand lie: the query interval of t is
// [qe(t) - size, qe(t)), its second interval [end - size, end).
struct TupleFrame {
  const uint8_t* query;
  const uint8_t* second;
  int32_t offset;  // the strand's diagonal offset, still in the tuples' diagonals
  int32_t xdrop;
  const ExtendCosts* costs;

  int32_t qe(const tuple* t) const { return t->end + offset - t->diagonal; }
  int32_t qs(const tuple* t) const { return qe(t) - t->size; }
  int32_t se(const tuple* t) const { return t->end; }
  int32_t ss(const tuple* t) const { return t->end - t->size; }
  int64_t run_of(const tuple* t) const { return run_score(*costs, query, qs(t), second, ss(t), t->size); }
  // The banded join from the end of a to the start of b; false when the two
  // overlap in either sequence (no join is run then).
  bool join_between(const tuple* a, const tuple* b, JoinArgs& j) const { return join_between(a, b, j, run_of(b)); }
  // The same with the run score of b known.
  bool join_between(const tuple* a, const tuple* b, JoinArgs& j, int64_t run_b) const {
    const int64_t dq = int64_t{qs(b)} - qe(a);
    const int64_t ds = int64_t{ss(b)} - se(a);
    if (dq < 0 || ds < 0) return false;
    j.query = query;
    j.query_pos = qe(a);
    j.query_gap = static_cast<int32_t>(dq);
    j.second = second;
    j.second_pos = se(a);
    j.second_gap = static_cast<int32_t>(ds);
    j.xdrop = int64_t{xdrop} + run_b;
    return true;
  }
  // Whether b starts within rho letters of the end of a in both sequences.
  bool within_reach(const tuple* a, const tuple* b, int32_t rho) const {
    return qs(b) - qe(a) <= rho && ss(b) - se(a) <= rho;
  }
};

class Assembly {
 public:
  Assembly(const RunConfig& cfg, tuple_list* tl, const uint8_t* query, int32_t query_size, const uint8_t* second,
           int32_t second_size, feature& f)
      : tl_(tl), query_(query), query_size_(query_size), second_(second), second_size_(second_size), f_(f),
        returns_(*f.tuple_returns), scratch_(*f.scratch), costs_(extend_costs(cfg, scratch_)),
        frame_{query, second, f.diagonal_offset, cfg.opt.xdrop, &costs_}, rho_(cfg.tab.window.rho),
        span_(cfg.tab.window.span), xdrop_(cfg.opt.xdrop), max_abs_score_(cfg.tab.score.max_abs_score),
        max_alignments_(cfg.opt.max_alignments), min_entropy_(cfg.opt.min_entropy) {}

  void run();

 private:
  int32_t qe(const tuple* t) const { return frame_.qe(t); }
  int32_t qs(const tuple* t) const { return frame_.qs(t); }
  int32_t se(const tuple* t) const { return frame_.se(t); }
  int32_t ss(const tuple* t) const { return frame_.ss(t); }

  int64_t run_of(const tuple* t) const { return frame_.run_of(t); }
  bool within_reach(const tuple* a, const tuple* b) const { return frame_.within_reach(a, b, rho_); }
  int64_t gap(const tuple* a, const tuple* b);
  void resolve_overlaps(tuple* a, tuple* b);
  void print_tuple(const tuple* t) const;

  // Frees the tuples first .. last (consecutive in the list) and unlinks
  // them; `pred` is the tuple before `first`, or nullptr at the list start.
  void free_run(tuple* pred, tuple* first, tuple* last);
  // Extends, tests and stores the group first .. last of score s, or frees it.
  void finish_group(tuple* pred, tuple* first, tuple* last, int64_t s);
  // Finishes the group when it is above the threshold, else frees it.
  void close_group(tuple* pred, tuple* first, tuple* last, int64_t s) {
    if (s > f_.score_threshold) {
      finish_group(pred, first, last, s);
    } else {
      free_run(pred, first, last);
    }
  }

  tuple_list* tl_;
  const uint8_t* query_;
  int32_t query_size_;
  const uint8_t* second_;
  int32_t second_size_;
  feature& f_;
  ArenaReturns& returns_;  // where the tuples left out go
  Scratch& scratch_;
  const ExtendCosts costs_;
  const TupleFrame frame_;
  // Of the run configuration, hoisted once per list.
  int32_t rho_;
  int32_t span_;
  int32_t xdrop_;
  int32_t max_abs_score_;
  int32_t max_alignments_;
  double min_entropy_;
};

int64_t Assembly::gap(const tuple* a, const tuple* b) {
  const int64_t dq = int64_t{qs(b)} - qe(a);
  const int64_t ds = int64_t{ss(b)} - se(a);
  JoinArgs j;
  if (!frame_.join_between(a, b, j)) {
    return std::min(dq, ds) * max_abs_score_ + costs_.gap_open + std::llabs(dq - ds) * costs_.gap_extend;
  }
  return join_score(costs_, j, scratch_);
}

void Assembly::print_tuple(const tuple* t) const {
  std::fprintf(diagnostics_stream(), "\t tuple : [(%9ld,%9ld),(%9ld,%9ld)] \t diag : %9ld \t size : %9ld \n",
               static_cast<long>(t->end) - t->diagonal - t->size, static_cast<long>(t->end) - t->diagonal,
               static_cast<long>(t->end) - t->size, static_cast<long>(t->end), static_cast<long>(t->diagonal),
               static_cast<long>(t->size));
}

// Makes a (earlier) and b (later) disjoint: both lose the larger of the two
// overlaps, a at its end and b at its start, so the overlapped stretch is
// left to the alignment of the gap. A pair in the wrong order is reported on
// stderr (never on the result stream) and left as it is.
void Assembly::resolve_overlaps(tuple* a, tuple* b) {
  if (qe(b) < qs(a) || se(b) < ss(a)) {
    if (f_.speculative) {
      f_.speculation_failed = true;
      return;
    }
    warning("* Warning : \"negative tuple size in RESOLVE_OVERLAPS\"");
    print_tuple(a);
    print_tuple(b);
    flush_diagnostics();
    return;
  }
  if (qs(b) < qe(a) || ss(b) < se(a)) {
    const int32_t v = std::max(qe(a) - qs(b), se(a) - ss(b));
    b->size = std::max(b->size - v, 0);
    const int32_t old_start = a->end - a->size;
    a->size -= v;
    a->end -= v;
    if (a->size < 0) {
      a->end = old_start;
      a->size = 0;
    }
  }
}

void Assembly::free_run(tuple* pred, tuple* first, tuple* last) {
  tuple* after = last->next;
  if (pred != nullptr) {
    pred->next = after;
  } else {
    tl_->first = after;
  }
  for (tuple* t = first; t != after;) {
    tuple* n = t->next;
    returns_.release(t);
    t = n;
  }
}

void Assembly::finish_group(tuple* pred, tuple* first, tuple* last, int64_t s) {
  const int32_t R = span_;
  ExtensionArgs left;
  left.query = query_;
  left.query_anchor = qs(first);
  left.query_room = std::min(qs(first), R);
  left.second = second_;
  left.second_anchor = ss(first);
  left.second_room = std::min(ss(first), R);
  left.xdrop = xdrop_;
  left.second_length = second_size_;

  ExtensionArgs right = left;
  right.query_anchor = qe(last);
  right.query_room = std::min(std::max(query_size_ - qe(last), 0), R);
  right.second_anchor = se(last);
  right.second_room = std::min(std::max(second_size_ - se(last), 0), R);

  const ExtensionBest left_start{0, left.query_anchor, left.second_anchor};
  const ExtensionBest right_start{0, right.query_anchor, right.second_anchor};
  const bool left_hopped = left.query_room == R && left.second_room == R;
  const bool right_hopped = right.query_room == R && right.second_room == R;

  ExtensionBest lb = left_start;
  ExtensionBest rb = right_start;
  if (left_hopped) {
    left_hop(costs_, left, lb);
  } else {
    left_dp(costs_, left, lb, scratch_);
  }
  if (right_hopped) {
    right_hop(costs_, right, rb);
  } else {
    right_dp(costs_, right, rb, scratch_);
  }

  const int64_t candidate = s + lb.best + rb.best;
  output_limit_check(f_, candidate, max_alignments_);
  if (candidate <= f_.score_threshold ||
      Entropy(query_, lb.query_pos, rb.query_pos - lb.query_pos, 3) <= min_entropy_ ||
      Entropy(second_, lb.second_pos, rb.second_pos - lb.second_pos, 3) <= min_entropy_) {
    free_run(pred, first, last);
    return;
  }

  // The hops only served the tests; the stored borders come from the DP.
  if (left_hopped) {
    lb = left_start;
    left_dp(costs_, left, lb, scratch_);
  }
  if (right_hopped) {
    rb = right_start;
    right_dp(costs_, right, rb, scratch_);
  }
  CreateMA(lb.query_pos, lb.second_pos, rb.query_pos, rb.second_pos, tl_, pred, first, last,
           s + lb.best + rb.best, f_);
}

void Assembly::run() {
  // Every group that is closed leaves the list, so the current group always
  // starts the list: no tuple precedes it.
  tuple* first = tl_->first;
  if (first == nullptr) return;
  tuple* last = first;
  int64_t score = run_of(last);
  tuple* prev = nullptr;  // P: the tuple that was last before `last`
  int64_t prev_score = 0;  // S_P: the group score when P was last

  while (last->next != nullptr) {
    tuple* next = last->next;
    const int64_t s_next = run_of(next);
    const int64_t j = gap(last, next);

    if (score + j + s_next > std::max(score, s_next)) {
      // Joining helps; first look for a better tuple within reach behind it.
      bool skipped = false;
      for (tuple* n2 = next->next; n2 != nullptr && within_reach(last, n2); n2 = n2->next) {
        const int64_t s2 = run_of(n2);
        if (s2 <= s_next) continue;
        const int64_t j2 = gap(last, n2);
        if (s2 + j2 <= 0) continue;
        const int64_t j3 = gap(next, n2);
        if ((j + s_next) + j3 + s2 < j2 + s2) {
          resolve_overlaps(last, n2);
          for (tuple* t = next; t != n2;) {
            tuple* n = t->next;
            returns_.release(t);
            t = n;
          }
          last->next = n2;
          skipped = true;
          break;
        }
      }
      if (skipped) continue;
      resolve_overlaps(last, next);
      prev = last;
      prev_score = score;
      score = score + j + s_next;
      last = next;
      continue;
    }

    // Joining does not help: replace the last tuple by `next`, ...
    if (prev != nullptr && within_reach(prev, next)) {
      const int64_t jp = gap(prev, next);
      if (std::max(score, s_next) <= prev_score + s_next + jp) {
        resolve_overlaps(prev, next);
        prev->next = next;
        returns_.release(last);
        last = next;
        score = prev_score + s_next + jp;
        continue;
      }
    }
    // ... or skip `next` for the tuple behind it, ...
    tuple* n2 = next->next;
    if (n2 != nullptr && within_reach(last, n2)) {
      const int64_t s2 = run_of(n2);
      const int64_t j2 = gap(last, n2);
      if (std::max(score, s2) <= score + s2 + j2) {
        resolve_overlaps(last, n2);
        last->next = n2;
        returns_.release(next);
        prev = last;
        prev_score = score;
        last = n2;
        score = score + s2 + j2;
        continue;
      }
    }
    // ... or go on without `next` (alone it may still be an alignment), ...
    if (s_next < score) {
      if (s_next > f_.score_threshold) {
        finish_group(last, next, next, s_next);
      } else {
        free_run(last, next, next);
      }
      continue;
    }
    // ... or close the group and start a new one with `next`.
    close_group(nullptr, first, last, score);
    first = last = next;
    score = s_next;
    prev = nullptr;
    prev_score = 0;
  }
  close_group(nullptr, first, last, score);
}

}  // namespace

int AlignTupleList(const RunConfig& cfg, tuple_list* tl, const uint8_t* query, int32_t query_size,
                   const uint8_t* second, int32_t second_size, feature& f) {
  if (tl->first != nullptr) list_assembly_starts(f.query_chunk, f.reverse, tl->first->end);
  Assembly a(cfg, tl, query, query_size, second, second_size, f);
  a.run();
  return 0;
}

JoinsOfBatch::JoinsOfBatch(const RunConfig& cfg, const std::vector<tuple*>& firsts, const uint8_t* query,
                           const uint8_t* second, feature& f)
    : cfg_(cfg), firsts_(firsts.begin(), firsts.end()), query_(query), second_(second), f_(f) {}

void JoinsOfBatch::before_list(size_t k) {
  if (k < computed_) return;
  // Joins of one window: enough for the lanes to stay busy, few enough to
  // keep in cache.
  constexpr size_t kWindowJoins = 4096;
  const ExtendCosts costs = extend_costs(cfg_, *f_.scratch);
  const TupleFrame frame{query_, second_, f_.diagonal_offset, cfg_.opt.xdrop, &costs};
  const int32_t rho = cfg_.tab.window.rho;
  thread_local std::vector<JoinArgs> joins;
  thread_local std::vector<const tuple*> tuples;
  thread_local std::vector<int64_t> runs;
  joins.clear();
  for (computed_ = k; computed_ < firsts_.size() && joins.size() < kWindowJoins; ++computed_) {
    const tuple* first = firsts_[computed_];
    if (first == nullptr || first->next == nullptr) continue;  // a list of one tuple joins nothing
    tuples.clear();
    runs.clear();
    for (const tuple* t = first; t != nullptr; t = t->next) {
      tuples.push_back(t);
      runs.push_back(frame.run_of(t));
    }
    // From each tuple: the join to the next one, and the look-ahead's
    // joins to the tuples within reach behind it that score more than the
    // next one (and to the one after the next, which the fallbacks ask for).
    for (size_t i = 0; i + 1 < tuples.size(); ++i) {
      const tuple* a = tuples[i];
      for (size_t n = i + 1; n < tuples.size(); ++n) {
        const tuple* b = tuples[n];
        if (n > i + 1 && !frame.within_reach(a, b, rho)) break;
        if (n > i + 2 && runs[n] <= runs[i + 1]) continue;
        JoinArgs j;
        if (frame.join_between(a, b, j, runs[n])) joins.push_back(j);
      }
    }
  }
  compute_joins_ahead(costs, joins, *f_.scratch);
}

JoinsOfBatch::~JoinsOfBatch() { forget_joins_ahead(*f_.scratch); }

double Entropy(const uint8_t* letters, int32_t start, int32_t length, int k) {
  const int32_t words = length - k + 1;
  if (k <= 0 || words <= 0) return 0.0;
  if (k > 15) allocation_error("freq", "Entropy()");
  const size_t cells = size_t{1} << (2 * k);
  const uint32_t mask = static_cast<uint32_t>(cells - 1);
  int32_t small[64] = {};
  std::vector<int32_t> large;
  int32_t* freq = small;
  if (cells > 64) {
    guarded_assign(large, cells, int32_t{0}, "freq", "Entropy()");
    freq = large.data();
  }
  uint32_t code = 0;
  for (int32_t p = 0; p < length; ++p) {
    code = ((code << 2) | static_cast<uint32_t>(kNucleotideValue[letters[start + p]])) & mask;
    if (p >= k - 1) ++freq[code];
  }
  double h = 0.0;
  const double total = words;
  for (size_t c = 0; c < cells; ++c) {
    if (freq[c] == 0) continue;
    const double p = freq[c] / total;
    h -= p * std::log2(p);
  }
  return h;
}

}  // namespace vorn
