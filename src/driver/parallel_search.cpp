// The query-chunk loop on several threads.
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
// Everything a unit writes to stderr is captured per chunk and written
// when the chunk is committed; a fatal error inside a unit is reported at
// its place in that order and ends the run with status 1.
#include "driver/parallel_search.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/diagnostics.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/thread_pool.h"
#include "driver/batch.h"
#include "driver/run.h"
#include "extend/assembly_pipeline.h"

namespace vorn {

namespace {

constexpr int kClasses = static_cast<int>(sizeof(feature::MAcount) / sizeof(feature::MAcount[0]));
constexpr size_t kTotals = std::size(kRunTotals);

// Consecutive query chunks [first_chunk, end_chunk) on one strand.
struct StrandUnit {
  int32_t first_chunk = 0;
  int32_t end_chunk = 0;
  int32_t reverse = 0;
  // Strand pipelines before this unit's first one in the one-thread order.
  int32_t pipelines_before = 0;
  // Its tuple lists are assembled on a thread of their own during the scan.
  bool pipelined = false;
};

struct ChunkLists {
  MA* head = nullptr;
  MA* tail = nullptr;
};

struct UnitOutcome {
  std::vector<ChunkLists> lists;   // per chunk searched to the end
  std::vector<std::string> texts;  // stderr per chunk started
  int64_t totals[kTotals] = {};
  int32_t own_counts[kClasses] = {};
  bool raised = false;             // a score threshold was raised
  std::optional<std::string> failure;  // text of a fatal error
  std::exception_ptr error;            // any other exception
  bool failed() const { return failure.has_value() || error != nullptr; }
};

void free_lists(UnitOutcome& o) {
  for (ChunkLists& l : o.lists) {
    while (l.head != nullptr) {
      MA* next = l.head->next;
      FreeMA(l.head);
      l.head = next;
    }
  }
  o.lists.clear();
}

// Runs unit u on record f starting from the histogram `entering`.
void run_unit(const StrandUnit& u, feature& f, const int32_t (&entering)[kClasses], UnitOutcome& out) {
  out = UnitOutcome{};
  for (int64_t feature::*field : kRunTotals) f.*field = 0;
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
    SpeculativeBatch batch;
    if (!u.pipelined && u.end_chunk - u.first_chunk > 1) batch.search(u.first_chunk, u.end_chunk, u.reverse, f);
    for (int32_t m = u.first_chunk; m < u.end_chunk; ++m) {
      const int32_t threshold = chunk_score_threshold(m);
      const uint8_t* letters = u.reverse ? gv_data_rev.data() : gv_query_data.data;
      reset_strand(f, letters + gv_query_data.chunkstart[m], gv_query_data.chunksize[m], u.reverse, m, threshold);
      set_progress_points_reached(u.pipelines_before + (m - u.first_chunk) * (gv_strand_mode == 2 ? 2 : 1));
      std::optional<AssemblyPipeline> pipeline;
      if (u.pipelined) pipeline.emplace(f);
      if (batch.take(m, f)) {
        postprocess_strand(f);
      } else {
        process_strand(f, m);
      }
      out.raised = out.raised || f.score_threshold != threshold;
      out.lists.push_back({f.ma_head, f.ma_tail});
      f.ma_head = f.ma_tail = nullptr;
      cut_text();
    }
  } catch (UnitFailure& e) {
    out.failure = std::move(e.text);
  } catch (...) {
    out.error = std::current_exception();
  }
  if (out.failed() && capture) cut_text();
  for (size_t i = 0; i < kTotals; ++i) out.totals[i] = f.*kRunTotals[i];
  for (int c = 0; c < kClasses; ++c) out.own_counts[c] = f.MAcount[c] - entering[c];
}

// True when the speculative outcome o, run from zero counts, is the
// one-thread outcome for the entering histogram.
bool speculation_holds(const int32_t (&entering)[kClasses], const UnitOutcome& o) {
  bool all_zero = true;
  for (int c = 0; c < kClasses; ++c) all_zero = all_zero && entering[c] == 0;
  if (all_zero) return true;
  if (o.raised || o.failed()) return false;
  for (int c = 0; c < kClasses; ++c) {
    if (int64_t{entering[c]} + o.own_counts[c] > gv_max_alignments) return false;
  }
  return true;
}

}  // namespace

int32_t search_chunks_in_parallel(int32_t first_chunk, int32_t end_chunk, int threads, feature* const records[4],
                                  MA*& result_head, MA*& result_tail) {
  // The units, in the one-thread order. The size check of a chunk selected
  // with -S ends the run here, before any worker starts.
  std::vector<StrandUnit> units;
  std::vector<size_t> unit_of[2];  // per strand, per chunk: its unit
  unit_of[0].assign(static_cast<size_t>(end_chunk - first_chunk), 0);
  unit_of[1].assign(static_cast<size_t>(end_chunk - first_chunk), 0);
  // A unit is a run of consecutive searchable chunks that fits in one batch
  // (one walk over the target per strand) and holds about one thread's
  // share of the letters, so that many short queries keep the batch search
  // and every worker still has work.
  int64_t searchable_letters = 0;
  for (int32_t m = first_chunk; m < end_chunk; ++m) {
    if (chunk_is_searchable(m)) searchable_letters += gv_query_data.chunksize[m];
  }
  const int64_t share = std::max<int64_t>(1, searchable_letters / threads);
  const int32_t strands = gv_strand_mode == 2 ? 2 : 1;
  int32_t pipelines = 0;
  for (int32_t m = first_chunk; m < end_chunk;) {
    if (!chunk_is_searchable(m)) {
      if (gv_selected_chunk != 0) chunk_is_searched(m);
      ++m;
      continue;
    }
    const int32_t batch_stop = batch_end(m, end_chunk);
    int32_t stop = m;
    int64_t held = 0;
    while (stop < batch_stop && chunk_is_searchable(stop) && (stop == m || held + gv_query_data.chunksize[stop] <= share)) {
      held += gv_query_data.chunksize[stop];
      ++stop;
    }
    int32_t before = pipelines;
    for (int32_t reverse = 0; reverse < 2; ++reverse) {
      if (gv_strand_mode == (reverse ? 0 : 1)) continue;
      for (int32_t c = m; c < stop; ++c) unit_of[reverse][static_cast<size_t>(c - first_chunk)] = units.size();
      units.push_back({m, stop, reverse, before++});
    }
    pipelines += (stop - m) * strands;
    m = stop;
  }

  // A unit holding more than one thread's share of the letters would be
  // left running alone at the end: when there are threads enough, the
  // assembly of such a unit runs on a thread of its own beside its scan,
  // and one worker fewer runs for each.
  auto unit_letters = [](const StrandUnit& u) {
    int64_t n = 0;
    for (int32_t m = u.first_chunk; m < u.end_chunk; ++m) n += gv_query_data.chunksize[m];
    return n;
  };
  int64_t letters = 0;
  for (const StrandUnit& u : units) letters += unit_letters(u);
  auto is_big = [&](const StrandUnit& u) { return unit_letters(u) * threads > letters; };
  int big = 0;
  for (const StrandUnit& u : units) big += is_big(u);
  const bool pipelining = big > 0 && threads >= 2 * big && pipelined_assembly_is_exact();
  if (pipelining) {
    for (StrandUnit& u : units) u.pipelined = is_big(u);
  }
  const int pool_threads = pipelining ? threads - big : threads;
  const int workers =
      static_cast<int>(std::min<size_t>(static_cast<size_t>(pool_threads), std::max<size_t>(units.size(), 1)));
  std::vector<std::unique_ptr<feature>> workspace;
  for (int w = 0; w <= workers; ++w) workspace.push_back(InitFeature());  // the last one reruns units here
  feature& rerun_space = *workspace.back();
  std::vector<UnitOutcome> outcomes(units.size());
  std::vector<char> settled(units.size(), 0);

  static const int32_t kZeroCounts[kClasses] = {};
  OrderedUnits pool(workers, units.size(), 4 * static_cast<size_t>(workers),
                    [&](int worker, size_t k) { run_unit(units[k], *workspace[static_cast<size_t>(worker)], kZeroCounts, outcomes[k]); });

  // Accepts unit k's outcome or searches it again with the true counts,
  // then adds its work to the strand record.
  auto settle = [&](size_t k) {
    pool.wait(k);
    UnitOutcome& o = outcomes[k];
    feature& record = *records[units[k].reverse];
    if (!speculation_holds(record.MAcount, o)) {
      free_lists(o);
      run_unit(units[k], rerun_space, record.MAcount, o);
    }
    for (size_t i = 0; i < kTotals; ++i) record.*kRunTotals[i] += o.totals[i];
    for (int c = 0; c < kClasses; ++c) record.MAcount[c] += o.own_counts[c];
    settled[k] = 1;
  };

  int32_t searched = 0;
  for (int32_t m = first_chunk; m < end_chunk; ++m) {
    if (!chunk_is_searched(m)) continue;
    ++searched;
    ChunkLists strand[2];
    for (int32_t reverse = 0; reverse < 2; ++reverse) {
      if (gv_strand_mode == (reverse ? 0 : 1)) continue;
      const size_t k = unit_of[reverse][static_cast<size_t>(m - first_chunk)];
      if (!settled[k]) settle(k);
      UnitOutcome& o = outcomes[k];
      const size_t i = static_cast<size_t>(m - units[k].first_chunk);
      if (i < o.texts.size()) std::fputs(o.texts[i].c_str(), stderr);
      if (i >= o.lists.size()) {
        // The unit failed in this chunk: its error ends the run here, as
        // it would have ended the one-thread run.
        // Only the standard streams are flushed: the others are the
        // captures of units still running.
        std::fflush(stdout);
        std::fflush(stderr);
        if (o.error) std::rethrow_exception(o.error);
        std::fputs(o.failure ? o.failure->c_str() : "", stderr);
        std::fflush(stderr);
        std::_Exit(kExitFailure);
      }
      strand[reverse] = o.lists[i];
    }
    records[0]->ma_head = strand[0].head;
    records[0]->ma_tail = strand[0].tail;
    records[1]->ma_head = strand[1].head;
    records[1]->ma_tail = strand[1].tail;
    merge_chunk_results(m, *records[0], *records[1], result_head, result_tail);
  }
  std::fflush(stderr);
  return searched;
}

}  // namespace vorn
