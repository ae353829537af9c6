/*
 * Decides how many query chunks share one walk over the target, runs that walk into a separate
 * record per chunk, then hands the results over chunk by chunk. batch_end picks the range, a
 * SpeculativeBatch searches it on one or both strands, and StrandRun::search asks take for each
 * chunk, falling back to process_strand when take returns false. A record owns its alignment list
 * until take moves the list into the strand record or frees it; the destructor frees what was not
 * taken.
 */
#include "driver/batch.h"

#include <optional>
#include <string>
#include <system_error>

#include "core/common.h"
#include "core/counters.h"
#include "core/progress.h"
#include "core/ma.h"
#include "driver/strand_unit.h"
#include "extend/assembly_pipeline.h"
#include "seed/key_index.h"
#include "seed/search.h"
#include "stats/karlin.h"

namespace vorn {

namespace {

// Bytes of the two diagonal tables of a query chunk.
int64_t table_bytes(const RunConfig& cfg, int32_t size) {
  // An entry costs one int32_t and one pointer, 12 bytes where pointers take 8. The cast comes
  // before the product so that it is computed in 64 bits.
  return static_cast<int64_t>(diagonal_table_entries(cfg, size)) *
         static_cast<int64_t>(sizeof(int32_t) + sizeof(void*));
}


}  // namespace

int64_t batch_bytes(const RunConfig& cfg, int32_t size) {
  return table_bytes(cfg, size) + int64_t{6} * cfg.tab.motif.count * size;
}

int32_t batch_end(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end) {
  if (cfg.opt.selected_chunk != 0) return first + 1;
  const bool budget = cfg.opt.batch_memory > 0;
  // With a memory budget and no explicit -B the letter limit is lifted, so only the bytes and the
  // number of chunks can end the batch.
  const int64_t max_letters = !budget || cfg.opt.batch_letters_given ? cfg.opt.batch_letters : INT64_MAX;
  const int64_t max_bytes = budget ? cfg.opt.batch_memory : kBatchTableBytes;
  int64_t letters = 0;
  int64_t tables = 0;
  size_t count = 0;
  int32_t m = first;
  for (; m < end; ++m) {
    if (!chunk_is_searchable(cfg, data, m)) continue;
    const int32_t size = data.query.chunksize[static_cast<size_t>(m)];
    const int64_t bytes = budget ? batch_bytes(cfg, size) : table_bytes(cfg, size);
    // The test on count lets the first searchable chunk in even when it alone passes a limit, so
    // an oversized chunk forms a batch instead of stalling the caller. With a limit of 4000000
    // letters, chunks of 3000000 and 2000000 letters are parted here, since together they reach
    // 5000000.
    if (count > 0 && (letters + size > max_letters || tables + bytes > max_bytes || count == KeyIndex::kMaxChunks)) {
      break;
    }
    letters += size;
    tables += bytes;
    ++count;
  }
  return m;
}

ChunkPair oversized_chunk_pair(const ChainWindow& window, const Data& query, const Data& target, int32_t first,
                               int32_t end) {
  ChunkPair pair;
  int32_t longest = 0;
  for (int32_t i = 0; i < target.nbchunks; ++i) {
    if (target.chunksize[static_cast<size_t>(i)] > target.chunksize[static_cast<size_t>(longest)]) longest = i;
  }
  // This has to come before the loop below, which reads the size of the longest target chunk.
  if (target.nbchunks == 0) return pair;
  for (int32_t m = first; m < end; ++m) {
    if (!positions_fit(window, query.chunksize[static_cast<size_t>(m)],
                       target.chunksize[static_cast<size_t>(longest)])) {
      pair.query = m;
      pair.target = longest;
      return pair;
    }
  }
  return pair;
}

void refuse_oversized_chunks(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end) {
  const ChunkPair pair = oversized_chunk_pair(cfg.tab.window, data.query, data.target, first, end);
  if (pair.query < 0) return;
  const size_t q = static_cast<size_t>(pair.query);
  const size_t t = static_cast<size_t>(pair.target);
  const std::string text = "* Error : query chunk \"" + data.query.chunkname[q] + "\" (" +
                           std::to_string(data.query.chunksize[q]) + " letters) and target chunk \"" +
                           data.target.chunkname[t] + "\" (" + std::to_string(data.target.chunksize[t]) +
                           " letters) are too long to be compared : their diagonals would pass 2^31 - 1, "
                           "split the longer sequence";
  fatal_error(text.c_str());
}

void SpeculativeBatch::prepare(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end,
                               int32_t reverse, std::vector<SearchChunk>& chunks) {
  first_ = first;
  units_.clear();
  units_.resize(static_cast<size_t>(end - first));
  int32_t searchable = 0;
  for (int32_t m = first; m < end; ++m) searchable += chunk_is_searchable(cfg, data, m) ? 1 : 0;
  // The slots stay null here, so take returns false for these chunks and they go through
  // process_strand.
  if (searchable < 2) return;
  for (int32_t m = first; m < end; ++m) {
    if (!chunk_is_searchable(cfg, data, m)) continue;
    auto unit = std::make_unique<feature>();
    reset_strand(*unit, data, reverse, m, chunk_score_threshold(cfg, data, m));
    unit->speculative = true;
    // The search chunk keeps a plain pointer to the record. Moving the unique_ptr into its slot
    // below does not change the record's address.
    chunks.push_back({unit->query, unit->query_size, unit.get()});
    units_[static_cast<size_t>(m - first)] = std::move(unit);
  }
}

void SpeculativeBatch::search(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end, int32_t reverse,
                              feature& strand) {
  std::vector<SearchChunk> chunks;
  prepare(cfg, data, first, end, reverse, chunks);
  if (!chunks.empty()) AssembleBatch(search_context(cfg, data), chunks, data.target, strand, false);
}

void SpeculativeBatch::search_both(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end,
                                   SpeculativeBatch& forward, SpeculativeBatch& reverse, feature& strand) {
  std::vector<SearchChunk> chunks;
  forward.prepare(cfg, data, first, end, 0, chunks);
  reverse.prepare(cfg, data, first, end, 1, chunks);
  if (chunks.size() <= KeyIndex::kMaxChunks) {
    if (!chunks.empty()) AssembleBatch(search_context(cfg, data), chunks, data.target, strand, false);
    return;
  }
  // Each search call runs prepare again, which replaces the records made above; the joint chunk
  // list points to the old ones and must not be used from here on.
  forward.search(cfg, data, first, end, 0, strand);
  reverse.search(cfg, data, first, end, 1, strand);
}

bool SpeculativeBatch::take(const RunConfig& cfg, const RunData& data, int32_t m, feature& strand) {
  if (m < first_ || m - first_ >= static_cast<int32_t>(units_.size())) return false;
  std::unique_ptr<feature>& slot = units_[static_cast<size_t>(m - first_)];
  if (!slot) return false;
  // Emptying the slot first means the destructor cannot free the same list a second time.
  const std::unique_ptr<feature> unit = std::move(slot);
  if (unit->speculation_failed || !within_output_limit(strand.MAcount, unit->MAcount, cfg.opt.max_alignments)) {
    FreeMAList(unit->ma_head);
    return false;
  }
  for (int c = 0; c < 32; ++c) strand.MAcount[c] += unit->MAcount[c];
  // From here the strand record holds the list; the unit is destroyed at return without freeing
  // it.
  strand.ma_head = unit->ma_head;
  strand.ma_tail = unit->ma_tail;
  strand.window_start = unit->window_start;
  strand.second_chunk = unit->second_chunk;
  strand.diagonal_offset = unit->diagonal_offset;
  add_footer_values(*unit, strand);
  strand.clock_stamp = cpu_clock_us();
  // The dots the chunk's own walk would have printed: they depend only on
  // the last position reached, the end of the last target chunk.
  const Data& target = data.target;
  if (target.nbchunks > 0) {
    const size_t last = static_cast<size_t>(target.nbchunks - 1);
    progress_dots(cfg.opt, data, static_cast<double>(target.chunkstart[last]) + target.chunksize[last], target.size,
                  strand);
  }
  return true;
}

SpeculativeBatch::~SpeculativeBatch() {
  for (auto& unit : units_) {
    if (unit) FreeMAList(unit->ma_head);
  }
}

StrandRun::StrandRun(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end, int32_t reverse,
                     feature& f, bool walk)
    : cfg_(cfg), data_(data), reverse_(reverse), f_(f) {
  if (walk) batch_.search(cfg, data, first, end, reverse, f);
}

int32_t StrandRun::search(int32_t m, int32_t pipeline, bool pipelined) {
  const int32_t threshold = chunk_score_threshold(cfg_, data_, m);
  reset_strand(f_, data_, reverse_, m, threshold);
  set_progress_points_reached(pipeline);
  std::optional<AssemblyPipeline> assembly;
  if (pipelined) {
    try {
      assembly.emplace(cfg_, f_);
    } catch (const std::system_error&) {
      // No thread for it: the chunk's lists are assembled here, as on one thread.
    }
  }
  // take relies on reset_strand having set the record for chunk m. Both branches leave the same
  // kind of result, but a taken one still needs the postprocessing step.
  if (batch_.take(cfg_, data_, m, f_)) {
    postprocess_strand(cfg_, data_, f_);
  } else {
    process_strand(cfg_, data_, f_, m);
  }
  return threshold;
}

}  // namespace vorn
