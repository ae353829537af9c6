// The query-chunk loop on one thread and on several.
//
// Units are independent except through the output-limit histogram of each
// strand record (MAcount, never reset), which couples consecutive chunks of
// a strand. Workers run every unit speculatively from zero counts. A
// speculative unit gives the one-thread result exactly when it started from
// the true counts (all zero), or when it raised no threshold and no class
// count, entering plus its own, exceeds -O; the leaving counts are then
// entering plus own. Otherwise the unit is searched again on the committing
// thread with the true entering counts (only small -O values get there).
//
// When the query side cannot give every thread work and the target has
// chunks enough, a run's strand is cut further into ranges of target chunks
// (split units). The diagonal tables are cleared and every list is flushed
// at the end of each target chunk, so a range couples with the ranges
// before it only through the strand record: the order of the results, the
// counters, the histogram and the threshold it raises, the dots. Each chunk
// of a split unit is searched speculatively (zeroed counts, nothing
// printed); the commit takes a chunk's pieces in target order under the
// same rule with the counts the pieces before it left, searches a piece
// that fails the rule again in its turn, and then groups, filters and sorts
// the chunk's strand.
//
// Everything a unit writes to stderr is captured per chunk and written
// when the chunk is committed; a run error inside a unit is reported at its
// place in that order: it is thrown from the committing thread up to the
// top, which ends the run with status 1. Once a unit has failed, the
// workers start no later unit (each stops at its next one); should the
// commit find that failure spurious (a speculative unit searched again
// without it), it searches the units not started itself.
#include "driver/parallel_search.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/common.h"
#include "core/counters.h"
#include "core/diagnostics.h"
#include "core/ma.h"
#include "core/progress.h"
#include "core/test_seams.h"
#include "core/thread_pool.h"
#include "driver/batch.h"
#include "extend/assembly_pipeline.h"
#include "seed/search.h"

namespace vorn {

namespace {

constexpr int kClasses = static_cast<int>(sizeof(feature::MAcount) / sizeof(feature::MAcount[0]));
// The place of keys_removed among the footer values.
constexpr size_t kKeysRemoved = footer_row(&feature::keys_removed);
static_assert(kKeysRemoved < kFooterCounterCount);

// Consecutive query chunks [first_chunk, end_chunk) on one strand.
struct StrandUnit {
  int32_t first_chunk = 0;
  int32_t end_chunk = 0;
  int32_t reverse = 0;
  // Strand pipelines before this unit's first one in the one-thread order.
  int32_t pipelines_before = 0;
  // Its tuple lists are assembled on a thread of their own during the scan.
  bool pipelined = false;
  // A split unit searches its chunks over the target chunks
  // [first_target, end_target) only, each chunk in a record of its own
  // (speculative: zeroed counts, nothing printed); the commit joins the
  // pieces of a chunk in target order and groups, filters and sorts them.
  // The units of one run and strand are consecutive, `ranges` of them.
  bool split = false;
  int32_t first_target = 0;
  int32_t end_target = 0;
  int32_t ranges = 1;
  // The one-thread run has no batch walk for this run's chunks (they are
  // alone in their batch): it always ends their strand search itself.
  bool alone_in_batch = false;
};

struct ChunkLists {
  MA* head = nullptr;
  MA* tail = nullptr;
};

// One chunk's share of a split unit: its alignments over the unit's target
// chunks (not yet grouped), counters and output-limit counts.
struct Piece {
  ChunkLists list;
  FooterValues totals = {};
  int32_t counts[kClasses] = {};
  bool spoiled = false;  // it met a message or raised its threshold
  int32_t window_start = 0;
  int32_t second_chunk = 0;
  int32_t diagonal_offset = 0;
};

struct UnitOutcome {
  std::vector<ChunkLists> lists;   // per chunk searched to the end
  std::vector<Piece> pieces;       // split unit: per chunk
  std::vector<std::string> texts;  // stderr per chunk started
  FooterValues totals = {};
  int32_t own_counts[kClasses] = {};
  bool raised = false;             // a score threshold was raised
  bool skipped = false;            // not run: an earlier unit failed
  std::optional<std::string> failure;  // text of a fatal error
  std::exception_ptr error;            // any other exception
  bool failed() const { return failure.has_value() || error != nullptr; }
};

void free_list(ChunkLists& l) {
  FreeMAList(l.head);
  l.tail = nullptr;
}

void free_lists(UnitOutcome& o) {
  for (ChunkLists& l : o.lists) free_list(l);
  o.lists.clear();
  for (Piece& p : o.pieces) free_list(p.list);
  o.pieces.clear();
}

// Runs split unit u: its chunks over its target chunks, in one walk, each
// in a speculative record of its own; `scratch` lends the DP scratch.
void run_split_unit(const RunConfig& cfg, const RunData& data, const StrandUnit& u, feature& scratch,
                    UnitOutcome& out) {
  out = UnitOutcome{};
  std::vector<std::unique_ptr<feature>> records;
  try {
    DiagnosticsCapture capture;
    std::vector<SearchChunk> chunks;
    for (int32_t m = u.first_chunk; m < u.end_chunk; ++m) {
      auto f = std::make_unique<feature>();
      reset_strand(*f, data, u.reverse, m, chunk_score_threshold(cfg, data, m));
      f->speculative = true;
      chunks.push_back({f->query, f->query_size, f.get()});
      records.push_back(std::move(f));
    }
    AssembleBatchRange(search_context(cfg, data), chunks, data.target, u.first_target, u.end_target, scratch, false);
    for (const std::unique_ptr<feature>& f : records) {
      Piece p;
      p.list = {f->ma_head, f->ma_tail};
      f->ma_head = f->ma_tail = nullptr;
      copy_footer_values(*f, p.totals);
      std::copy(std::begin(f->MAcount), std::end(f->MAcount), std::begin(p.counts));
      p.spoiled = f->speculation_failed || capture.size() != 0;
      p.window_start = f->window_start;
      p.second_chunk = f->second_chunk;
      p.diagonal_offset = f->diagonal_offset;
      out.pieces.push_back(p);
    }
  } catch (RunError& e) {
    out.failure = std::move(e.text);
  } catch (...) {
    out.error = std::current_exception();
  }
  if (out.failed()) {
    // The commit searches the pieces again in order and meets the error there.
    free_lists(out);
    for (const std::unique_ptr<feature>& f : records) {
      ChunkLists l{f->ma_head, f->ma_tail};
      free_list(l);
    }
  }
}

// Runs unit u on record f starting from the histogram `entering`, each
// chunk's stderr texts captured apart.
void run_unit_once(const RunConfig& cfg, const RunData& data, const StrandUnit& u, feature& f,
                   const int32_t (&entering)[kClasses], UnitOutcome& out) {
  out = UnitOutcome{};
  clear_footer_values(f);
  std::copy(std::begin(entering), std::end(entering), std::begin(f.MAcount));
  std::optional<DiagnosticsCapture> capture;
  size_t written = 0;
  auto cut_text = [&] {
    std::string all = capture->text();
    out.texts.push_back(all.substr(written));
    written = all.size();
  };
  try {
    capture.emplace();
    // A unit of several chunks is one batch: one walk over the target,
    // each chunk's result taken when it is the chunk-by-chunk one.
    StrandRun run(cfg, data, u.first_chunk, u.end_chunk, u.reverse, f, !u.pipelined);
    for (int32_t m = u.first_chunk; m < u.end_chunk; ++m) {
      const int32_t threshold =
          run.search(m, u.pipelines_before + (m - u.first_chunk) * strand_count(cfg.opt), u.pipelined);
      out.raised = out.raised || f.score_threshold != threshold;
      out.lists.push_back({f.ma_head, f.ma_tail});
      f.ma_head = f.ma_tail = nullptr;
      cut_text();
    }
  } catch (RunError& e) {
    out.failure = std::move(e.text);
  } catch (...) {
    out.error = std::current_exception();
  }
  if (out.failed() && capture) cut_text();
  if (out.failed()) {
    // The records of the chunk it failed in: the record is lent to the next unit.
    ChunkLists left{f.ma_head, f.ma_tail};
    free_list(left);
    f.ma_head = f.ma_tail = nullptr;
  }
  copy_footer_values(f, out.totals);
  for (int c = 0; c < kClasses; ++c) out.own_counts[c] = f.MAcount[c] - entering[c];
}

// Runs unit u as run_unit_once does. With -c 1 the scan of a pipelined
// unit reads the score threshold as it stood when the unit started, while
// the assembly beside it may raise it: a unit whose threshold was raised
// (or that failed, perhaps after a raise) is searched again without the
// pipeline, the exact one-thread path.
void run_unit(const RunConfig& cfg, const RunData& data, const StrandUnit& u, feature& f,
              const int32_t (&entering)[kClasses], UnitOutcome& out) {
  run_unit_once(cfg, data, u, f, entering, out);
  if (u.pipelined && !pipelined_assembly_is_exact(cfg.opt) && (out.raised || out.failed())) {
    free_lists(out);
    unit_searched_again_without_pipeline();
    StrandUnit exact = u;
    exact.pipelined = false;
    run_unit_once(cfg, data, exact, f, entering, out);
  }
}

// True when the speculative outcome o, run from zero counts, is the
// one-thread outcome for the entering histogram.
bool speculation_holds(const Settings& opt, const int32_t (&entering)[kClasses], const UnitOutcome& o) {
  bool all_zero = true;
  for (int c = 0; c < kClasses; ++c) all_zero = all_zero && entering[c] == 0;
  if (all_zero) return true;
  return !o.raised && !o.failed() && within_output_limit(entering, o.own_counts, opt.max_alignments);
}

// A run of query chunks searched in target ranges holds at least this many
// letters: below it the walk over the target, not the query, makes the
// work, and cutting the target instead of the queries saves walks.
constexpr int64_t kMinSplitRunLetters = int64_t{1} << 20;

struct TargetSplit {
  int32_t ranges = 1;  // most target ranges of one run (1: no split)
};

// Whether the target is cut into ranges searched as units of their own,
// and into how many at most. It pays when the query side cannot give every
// thread work: its share of a thread is short beside the target walk (many
// short queries), or one chunk holds more than a thread's share (one
// genome). It needs a target of several chunks that ranges of whole chunks
// can balance: at most twice the target letters over its longest chunk.
TargetSplit plan_target_split(const RunConfig& cfg, const RunData& data, int32_t first_chunk, int32_t end_chunk,
                              int threads, int64_t searchable_letters) {
  TargetSplit split;
  const Data& target = data.target;
  const bool two_sequence = cfg.opt.nb_files == 2 || data.query.nbchunks > 1;
  if (!two_sequence || target.nbchunks < 2 || threads < 2) return split;
  int64_t letters = 0;
  int64_t longest = 1;
  for (int32_t i = 0; i < target.nbchunks; ++i) {
    letters += target.chunksize[static_cast<size_t>(i)];
    longest = std::max<int64_t>(longest, target.chunksize[static_cast<size_t>(i)]);
  }
  bool pays = searchable_letters / threads < kMinSplitRunLetters;
  for (int32_t m = first_chunk; m < end_chunk && !pays; ++m) {
    pays = chunk_is_searchable(cfg, data, m) &&
           int64_t{data.query.chunksize[static_cast<size_t>(m)]} * threads > searchable_letters;
  }
  if (!pays) return split;
  split.ranges = static_cast<int32_t>(std::min<int64_t>({threads, target.nbchunks, 2 * letters / longest}));
  if (split.ranges < 2) split.ranges = 1;
  return split;
}

// The target cut into at most `ranges` ranges of whole chunks of about equal
// letters: range r is the chunks [cuts[r], cuts[r + 1]).
std::vector<int32_t> target_cuts(const Data& target, int32_t ranges) {
  std::vector<int32_t> cuts{0};
  int64_t letters = 0;
  for (int32_t i = 0; i < target.nbchunks; ++i) letters += target.chunksize[static_cast<size_t>(i)];
  int64_t held = 0;
  for (int32_t i = 0; i + 1 < target.nbchunks && static_cast<int32_t>(cuts.size()) < ranges; ++i) {
    held += target.chunksize[static_cast<size_t>(i)];
    if (held * ranges >= letters * static_cast<int64_t>(cuts.size())) cuts.push_back(i + 1);
  }
  cuts.push_back(target.nbchunks);
  return cuts;
}

// The progress position at the end of target chunk `end - 1`.
double target_progress_at(const Data& target, int32_t end) {
  const size_t last = static_cast<size_t>(end - 1);
  return static_cast<double>(target.chunkstart[last]) + target.chunksize[last];
}

// Ends the run with a unit's failure, after the texts before it: the
// standard streams are flushed here (the others are the captures of units
// still running) and the failure is thrown up to the top, which prints its
// text; the pool stops and joins its workers on the way.
[[noreturn]] void end_run_with(const std::exception_ptr& error, const std::optional<std::string>& failure) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (error) std::rethrow_exception(error);
  throw RunError{failure ? *failure : std::string()};
}

// The units of a threaded search, in the one-thread order, and how they
// run: the planning step of search_chunks_in_parallel.
struct UnitPlan {
  std::vector<StrandUnit> units;
  std::vector<size_t> unit_of[2];  // per strand, per chunk from the first: its unit
  int workers = 1;                 // threads of the pool
};

// Cuts the query chunks [first_chunk, end_chunk) into units for `threads`
// workers. The size check of a chunk selected with -S ends the run here,
// before any worker starts.
UnitPlan plan_units(const RunConfig& cfg, const RunData& data, int32_t first_chunk, int32_t end_chunk, int threads) {
  UnitPlan plan;
  std::vector<StrandUnit>& units = plan.units;
  plan.unit_of[0].assign(static_cast<size_t>(end_chunk - first_chunk), 0);
  plan.unit_of[1].assign(static_cast<size_t>(end_chunk - first_chunk), 0);
  // A unit is a run of consecutive searchable chunks that fits in one batch
  // (one walk over the target per strand) and holds about one thread's
  // share of the letters, so that many short queries keep the batch search
  // and every worker still has work.
  int64_t searchable_letters = 0;
  for (int32_t m = first_chunk; m < end_chunk; ++m) {
    if (chunk_is_searchable(cfg, data, m)) searchable_letters += data.query.chunksize[static_cast<size_t>(m)];
  }
  // Both strands of a run are units: a run holds about one thread's share
  // of the letters of both strands, so that the target is walked about
  // once per thread.
  const int32_t strands = strand_count(cfg.opt);
  const int64_t share = std::max<int64_t>(1, searchable_letters * strands / threads);
  const TargetSplit split = plan_target_split(cfg, data, first_chunk, end_chunk, threads, searchable_letters);
  const int64_t run_share = split.ranges > 1 ? std::max(share, kMinSplitRunLetters) : share;
  // Chunks whose one-thread batch holds no other searchable chunk.
  std::vector<char> alone(static_cast<size_t>(end_chunk - first_chunk), 0);
  for (int32_t b = first_chunk; b < end_chunk;) {
    const int32_t stop = batch_end(cfg, data, b, end_chunk);
    int32_t searchable = 0;
    for (int32_t c = b; c < stop; ++c) searchable += chunk_is_searchable(cfg, data, c);
    for (int32_t c = b; c < stop; ++c) alone[static_cast<size_t>(c - first_chunk)] = searchable < 2;
    b = stop;
  }
  // The runs end near the multiples of the letters over their number (a
  // chunk goes to the run that holds its middle), so that they come out
  // even and no short remainder run is left for the end.
  const int64_t runs_wanted = std::max<int64_t>(1, (searchable_letters + run_share / 2) / run_share);
  const auto size_of = [&](int32_t m) { return data.query.chunksize[static_cast<size_t>(m)]; };
  int64_t letters_before = 0;  // searchable letters of the chunks before m
  int32_t pipelines = 0;
  for (int32_t m = first_chunk; m < end_chunk;) {
    if (!chunk_is_searchable(cfg, data, m)) {
      if (cfg.opt.selected_chunk != 0) chunk_is_searched(cfg, data, m);
      ++m;
      continue;
    }
    const int32_t batch_stop = batch_end(cfg, data, m, end_chunk);
    // The first boundary past the middle of the run's first chunk.
    const int64_t middle = letters_before + size_of(m) / 2;
    const int64_t boundary =
        (middle * runs_wanted / std::max<int64_t>(1, searchable_letters) + 1) * searchable_letters / runs_wanted;
    int32_t stop = m;
    int64_t held = 0;
    while (stop < batch_stop && chunk_is_searchable(cfg, data, stop) &&
           (stop == m || 2 * (letters_before + held) + size_of(stop) <= 2 * boundary)) {
      held += size_of(stop);
      ++stop;
    }
    letters_before += held;
    // The run's share of the threads, in target ranges.
    const int64_t wanted = (held * threads + searchable_letters - 1) / std::max<int64_t>(1, searchable_letters);
    const std::vector<int32_t> cuts =
        target_cuts(data.target, static_cast<int32_t>(std::clamp<int64_t>(wanted, 1, split.ranges)));
    const int32_t ranges = static_cast<int32_t>(cuts.size()) - 1;
    int32_t before = pipelines;
    for (int32_t reverse = 0; reverse < 2; ++reverse) {
      if (!searches_strand(cfg.opt, reverse)) continue;
      for (int32_t c = m; c < stop; ++c) plan.unit_of[reverse][static_cast<size_t>(c - first_chunk)] = units.size();
      for (int32_t r = 0; r < ranges; ++r) {
        StrandUnit u{m, stop, reverse, before};
        u.split = ranges > 1;
        u.first_target = cuts[static_cast<size_t>(r)];
        u.end_target = cuts[static_cast<size_t>(r) + 1];
        u.ranges = ranges;
        u.alone_in_batch = stop - m == 1 && alone[static_cast<size_t>(m - first_chunk)];
        units.push_back(u);
      }
      ++before;
    }
    pipelines += (stop - m) * strands;
    m = stop;
  }

  // A unit holding well over one thread's share of the letters (a quarter
  // more: runs of many chunks come out at about one share each) would be
  // left running alone at the end: when there are threads enough, the
  // assembly of such a unit runs on a thread of its own beside its scan,
  // and one worker fewer runs for each.
  auto unit_letters = [&](const StrandUnit& u) {
    int64_t n = 0;
    for (int32_t m = u.first_chunk; m < u.end_chunk; ++m) n += size_of(m);
    return n;
  };
  int64_t letters = 0;
  for (const StrandUnit& u : units) letters += unit_letters(u);
  auto is_big = [&](const StrandUnit& u) { return !u.split && 4 * unit_letters(u) * threads > 5 * letters; };
  int big = 0;
  for (const StrandUnit& u : units) big += is_big(u);
  const bool pipelining = big > 0 && threads >= 2 * big;
  if (pipelining) {
    for (StrandUnit& u : units) u.pipelined = is_big(u);
  }
  size_t split_units = 0;
  size_t pipelined_units = 0;
  for (const StrandUnit& u : units) {
    split_units += u.split;
    pipelined_units += u.pipelined;
  }
  search_planned(units.size(), split_units, pipelined_units);
  const int pool_threads = pipelining ? threads - big : threads;
  plan.workers =
      static_cast<int>(std::min<size_t>(static_cast<size_t>(pool_threads), std::max<size_t>(units.size(), 1)));
  return plan;
}

// The running and committing steps: the workers run every unit
// speculatively (from zero counts), and the calling thread takes their
// outcomes in the one-thread order, searching again what does not hold.
class UnitCommit {
 public:
  UnitCommit(const RunConfig& cfg, const RunData& data, const UnitPlan& plan, feature* const records[4])
      : cfg_(cfg), data_(data), units_(plan.units), records_(records), outcomes_(units_.size()),
        settled_(units_.size(), 0), first_failed_(units_.size()) {
    for (int w = 0; w <= plan.workers; ++w) workspace_.push_back(InitFeature());  // the last one reruns units here
  }

  // Starts the workers; false when the system refused a thread (nothing
  // is committed yet: what the workers started is dropped).
  bool start(int workers) {
    static const int32_t kZeroCounts[kClasses] = {};
    try {
      pool_.emplace(workers, units_.size(), 4 * static_cast<size_t>(workers), [this](int worker, size_t k) {
        if (k > first_failed_.load()) {
          outcomes_[k].skipped = true;
          return;
        }
        feature& space = *workspace_[static_cast<size_t>(worker)];
        if (units_[k].split) {
          run_split_unit(cfg_, data_, units_[k], space, outcomes_[k]);
        } else {
          run_unit(cfg_, data_, units_[k], space, kZeroCounts, outcomes_[k]);
        }
        if (outcomes_[k].failed()) {
          size_t seen = first_failed_.load();
          while (k < seen && !first_failed_.compare_exchange_weak(seen, k)) {
          }
        }
      });
    } catch (const std::system_error&) {
      for (UnitOutcome& o : outcomes_) free_lists(o);
      return false;
    }
    return true;
  }

  // The strand `reverse` of chunk m, committed from unit k: its lists,
  // after its texts; a unit that failed in this chunk ends the run here,
  // as its error would have ended the one-thread run.
  ChunkLists take(int32_t m, int32_t reverse, size_t k) {
    if (units_[k].split) return commit_split(m, reverse, k);
    if (!settled_[k]) settle(k);
    UnitOutcome& o = outcomes_[k];
    const size_t i = static_cast<size_t>(m - units_[k].first_chunk);
    if (i < o.texts.size()) std::fputs(o.texts[i].c_str(), stderr);
    if (i >= o.lists.size()) end_run_with(o.error, o.failure);
    return o.lists[i];
  }

 private:
  // Accepts unit k's outcome or searches it again with the true counts,
  // then adds its work to the strand record.
  void settle(size_t k) {
    pool_->wait(k);
    UnitOutcome& o = outcomes_[k];
    feature& record = *records_[units_[k].reverse];
    if (o.skipped || !speculation_holds(cfg_.opt, record.MAcount, o)) {
      free_lists(o);
      run_unit(cfg_, data_, units_[k], *workspace_.back(), record.MAcount, o);
    }
    add_footer_values(o.totals, record);
    for (int c = 0; c < kClasses; ++c) record.MAcount[c] += o.own_counts[c];
    settled_[k] = 1;
  }

  // Joins the pieces of chunk m on strand `reverse` (the split units from
  // first_unit on) into the strand record, in target order: a piece is
  // taken when it met no message and, from the counts the pieces before it
  // left, stays within -O in every class (then it is what the search of its
  // target chunks would have found in order); any other piece is searched
  // again here with the true counts and threshold. Then the strand is
  // grouped, filtered and sorted as a one-thread run does it.
  ChunkLists commit_split(int32_t m, int32_t reverse, size_t first_unit);

  const RunConfig& cfg_;
  const RunData& data_;
  const std::vector<StrandUnit>& units_;
  feature* const* records_;
  std::vector<std::unique_ptr<feature>> workspace_;
  std::vector<UnitOutcome> outcomes_;
  std::vector<char> settled_;
  // The earliest unit that failed on a worker: no unit after it starts.
  std::atomic<size_t> first_failed_;
  std::optional<OrderedUnits> pool_;
};

ChunkLists UnitCommit::commit_split(int32_t m, int32_t reverse, size_t first_unit) {
  feature& record = *records_[reverse];
  const StrandUnit& first = units_[first_unit];
  std::optional<DiagnosticsCapture> capture;
  try {
    capture.emplace();
    reset_strand(record, data_, reverse, m, chunk_score_threshold(cfg_, data_, m));
    bool all_taken = true;
    for (size_t k = first_unit; k < first_unit + static_cast<size_t>(first.ranges); ++k) {
      if (!settled_[k]) {
        pool_->wait(k);
        settled_[k] = 1;
      }
      const StrandUnit& u = units_[k];
      UnitOutcome& o = outcomes_[k];
      Piece* p = o.failed() || o.skipped ? nullptr : &o.pieces[static_cast<size_t>(m - u.first_chunk)];
      const bool take =
          p != nullptr && !p->spoiled && within_output_limit(record.MAcount, p->counts, cfg_.opt.max_alignments);
      // The query index is built for every range, but its trimmed codes
      // count once per chunk and strand, with the first range.
      const bool already_counted = k != first_unit;
      if (!take) {
        all_taken = false;
        if (p != nullptr) free_list(p->list);
        const int64_t keys_removed = record.keys_removed;
        AssembleBatchRange(search_context(cfg_, data_), {SearchChunk{record.query, record.query_size, &record}},
                           data_.target, u.first_target, u.end_target, record, true);
        if (already_counted) record.keys_removed = keys_removed;
        continue;
      }
      if (already_counted) p->totals[kKeysRemoved] = 0;
      if (p->list.head != nullptr) {
        if (record.ma_head == nullptr) {
          record.ma_head = p->list.head;
        } else {
          record.ma_tail->next = p->list.head;
        }
        record.ma_tail = p->list.tail;
      }
      p->list = {};
      add_footer_values(p->totals, record);
      for (int c = 0; c < kClasses; ++c) record.MAcount[c] += p->counts[c];
      record.window_start = p->window_start;
      record.second_chunk = p->second_chunk;
      record.diagonal_offset = p->diagonal_offset;
      // The dots its walk would have printed: they depend only on the
      // last position reached.
      progress_dots(cfg_.opt, data_, target_progress_at(data_.target, u.end_target),
                    static_cast<double>(data_.target.size), record);
    }
    // The one-thread run searches a chunk alone, and so ends its strand
    // search, when the chunk is alone in its run or its batch result was
    // not taken.
    if (!all_taken || first.alone_in_batch) strand_searched(m, reverse);
    set_progress_points_reached(first.pipelines_before + (m - first.first_chunk) * strand_count(cfg_.opt));
    record.clock_stamp = cpu_clock_us();
    postprocess_strand(cfg_, data_, record);
  } catch (RunError& e) {
    if (capture) std::fputs(capture->text().c_str(), stderr);
    end_run_with(nullptr, e.text);
  } catch (...) {
    if (capture) std::fputs(capture->text().c_str(), stderr);
    end_run_with(std::current_exception(), std::nullopt);
  }
  const std::string text = capture->text();
  capture.reset();
  std::fputs(text.c_str(), stderr);
  ChunkLists lists{record.ma_head, record.ma_tail};
  record.ma_head = record.ma_tail = nullptr;
  return lists;
}

// The one-thread loop: query chunks in batches (driver/batch.h), one walk
// over the target per batch and strand, then each chunk's strands in chunk
// order, each merged into the results as soon as both are done. It is the
// oracle of the threaded search: same results, same stderr, same counters.
int32_t search_on_this_thread(const RunConfig& cfg, const RunData& data, int32_t first_chunk, int32_t end_chunk,
                              feature* const records[4], ResultList& results) {
  int32_t searched = 0;
  int32_t pipelines = 0;
  for (int32_t batch_first = first_chunk; batch_first < end_chunk;) {
    const int32_t batch_stop = batch_end(cfg, data, batch_first, end_chunk);
    std::optional<StrandRun> strand[2];
    // Sampled windows make the walk over the target the larger part of the
    // cost: then one walk for both strands.
    const bool both_at_once = cfg.opt.strand_mode == 2 && cfg.tab.motif.minimizer_window > 0;
    for (int32_t reverse = 0; reverse < 2; ++reverse) {
      if (searches_strand(cfg.opt, reverse)) {
        strand[reverse].emplace(cfg, data, batch_first, batch_stop, reverse, *records[reverse], !both_at_once);
      }
    }
    if (both_at_once) {
      SpeculativeBatch::search_both(cfg, data, batch_first, batch_stop, strand[0]->batch(), strand[1]->batch(),
                                    *records[0]);
    }
    for (int32_t m = batch_first; m < batch_stop; ++m) {
      if (!chunk_is_searched(cfg, data, m)) continue;
      ++searched;
      for (int32_t reverse = 0; reverse < 2; ++reverse) {
        records[reverse]->ma_head = records[reverse]->ma_tail = nullptr;
        if (strand[reverse]) strand[reverse]->search(m, pipelines++, false);
      }
      merge_chunk_results(cfg, data, m, *records[0], *records[1], results);
    }
    batch_first = batch_stop;
  }
  return searched;
}

}  // namespace

int32_t search_chunks_in_parallel(const RunConfig& cfg, const RunData& data, int32_t first_chunk,
                                  int32_t end_chunk, int threads, feature* const records[4], ResultList& results) {
  const UnitPlan plan = plan_units(cfg, data, first_chunk, end_chunk, threads);
  UnitCommit commit(cfg, data, plan, records);
  if (!commit.start(plan.workers)) return -1;
  int32_t searched = 0;
  for (int32_t m = first_chunk; m < end_chunk; ++m) {
    if (!chunk_is_searched(cfg, data, m)) continue;
    ++searched;
    ChunkLists strand[2];
    for (int32_t reverse = 0; reverse < 2; ++reverse) {
      if (!searches_strand(cfg.opt, reverse)) continue;
      strand[reverse] = commit.take(m, reverse, plan.unit_of[reverse][static_cast<size_t>(m - first_chunk)]);
    }
    for (int32_t reverse = 0; reverse < 2; ++reverse) {
      records[reverse]->ma_head = strand[reverse].head;
      records[reverse]->ma_tail = strand[reverse].tail;
    }
    merge_chunk_results(cfg, data, m, *records[0], *records[1], results);
  }
  std::fflush(stderr);
  return searched;
}

int32_t search_query_chunks(const RunConfig& cfg, const RunData& data, int32_t first_chunk, int32_t end_chunk,
                            feature* const records[4], ResultList& results) {
  const int32_t threads = run_threads(cfg.opt.threads);
  if (threads > 1) {
    const int32_t searched =
        search_chunks_in_parallel(cfg, data, first_chunk, end_chunk, threads, records, results);
    if (searched >= 0) return searched;
    // No threads to be had: the same search on this one.
  }
  return search_on_this_thread(cfg, data, first_chunk, end_chunk, records, results);
}

}  // namespace vorn
