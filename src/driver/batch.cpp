#include "driver/batch.h"

#include <string>

#include "core/common.h"
#include "core/counters.h"
#include "core/progress.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/ma.h"
#include "driver/run.h"
#include "seed/key_index.h"
#include "seed/search.h"
#include "stats/karlin.h"

namespace vorn {

namespace {

// Bytes of the two diagonal tables of a query chunk.
int64_t table_bytes(int32_t size) {
  return static_cast<int64_t>(diagonal_table_entries(size)) * static_cast<int64_t>(sizeof(int32_t) + sizeof(void*));
}


}  // namespace

int64_t batch_bytes(int32_t size) {
  return table_bytes(size) + int64_t{6} * gp_motif.count * size;
}

int32_t batch_end(int32_t first, int32_t end) {
  if (gv_selected_chunk != 0) return first + 1;
  const bool budget = gv_batch_memory > 0;
  const int64_t max_letters = !budget || gv_batch_letters_given ? gv_batch_letters : INT64_MAX;
  const int64_t max_bytes = budget ? gv_batch_memory : kBatchTableBytes;
  int64_t letters = 0;
  int64_t tables = 0;
  size_t count = 0;
  int32_t m = first;
  for (; m < end; ++m) {
    if (!chunk_is_searchable(m)) continue;
    const int32_t size = gv_query_data.chunksize[static_cast<size_t>(m)];
    const int64_t bytes = budget ? batch_bytes(size) : table_bytes(size);
    if (count > 0 && (letters + size > max_letters || tables + bytes > max_bytes || count == KeyIndex::kMaxChunks)) {
      break;
    }
    letters += size;
    tables += bytes;
    ++count;
  }
  return m;
}

ChunkPair oversized_chunk_pair(const Data& query, const Data& target, int32_t first, int32_t end) {
  ChunkPair pair;
  int32_t longest = 0;
  for (int32_t i = 0; i < target.nbchunks; ++i) {
    if (target.chunksize[static_cast<size_t>(i)] > target.chunksize[static_cast<size_t>(longest)]) longest = i;
  }
  if (target.nbchunks == 0) return pair;
  for (int32_t m = first; m < end; ++m) {
    if (!positions_fit(query.chunksize[static_cast<size_t>(m)], target.chunksize[static_cast<size_t>(longest)])) {
      pair.query = m;
      pair.target = longest;
      return pair;
    }
  }
  return pair;
}

void refuse_oversized_chunks(int32_t first, int32_t end) {
  const ChunkPair pair = oversized_chunk_pair(gv_query_data, gv_target_data, first, end);
  if (pair.query < 0) return;
  const size_t q = static_cast<size_t>(pair.query);
  const size_t t = static_cast<size_t>(pair.target);
  const std::string text = "* Error : query chunk \"" + gv_query_data.chunkname[q] + "\" (" +
                           std::to_string(gv_query_data.chunksize[q]) + " letters) and target chunk \"" +
                           gv_target_data.chunkname[t] + "\" (" + std::to_string(gv_target_data.chunksize[t]) +
                           " letters) are too long to be compared : their diagonals would pass 2^31 - 1, "
                           "split the longer sequence";
  fatal_error(text.c_str());
}

void SpeculativeBatch::prepare(int32_t first, int32_t end, int32_t reverse, std::vector<SearchChunk>& chunks) {
  first_ = first;
  units_.clear();
  units_.resize(static_cast<size_t>(end - first));
  int32_t searchable = 0;
  for (int32_t m = first; m < end; ++m) searchable += chunk_is_searchable(m) ? 1 : 0;
  if (searchable < 2) return;
  const uint8_t* const letters = reverse ? gv_data_rev.data() : gv_query_data.data;
  for (int32_t m = first; m < end; ++m) {
    if (!chunk_is_searchable(m)) continue;
    auto unit = std::make_unique<feature>();
    unit->query = letters + gv_query_data.chunkstart[static_cast<size_t>(m)];
    unit->query_size = gv_query_data.chunksize[static_cast<size_t>(m)];
    unit->reverse = reverse;
    unit->query_chunk = m;
    unit->score_threshold = chunk_score_threshold(m);
    unit->dots = 0;
    unit->speculative = true;
    chunks.push_back({unit->query, unit->query_size, unit.get()});
    units_[static_cast<size_t>(m - first)] = std::move(unit);
  }
}

void SpeculativeBatch::search(int32_t first, int32_t end, int32_t reverse, feature& strand) {
  std::vector<SearchChunk> chunks;
  prepare(first, end, reverse, chunks);
  if (!chunks.empty()) AssembleBatch(chunks, gv_target_data, strand, false);
}

void SpeculativeBatch::search_both(int32_t first, int32_t end, SpeculativeBatch& forward, SpeculativeBatch& reverse,
                                   feature& strand) {
  std::vector<SearchChunk> chunks;
  forward.prepare(first, end, 0, chunks);
  reverse.prepare(first, end, 1, chunks);
  if (chunks.size() <= KeyIndex::kMaxChunks) {
    if (!chunks.empty()) AssembleBatch(chunks, gv_target_data, strand, false);
    return;
  }
  forward.search(first, end, 0, strand);
  reverse.search(first, end, 1, strand);
}

bool SpeculativeBatch::take(int32_t m, feature& strand) {
  if (m < first_ || m - first_ >= static_cast<int32_t>(units_.size())) return false;
  std::unique_ptr<feature>& slot = units_[static_cast<size_t>(m - first_)];
  if (!slot) return false;
  const std::unique_ptr<feature> unit = std::move(slot);
  bool sequential = !unit->speculation_failed;
  for (int c = 0; c < 32; ++c) {
    if (int64_t{strand.MAcount[c]} + unit->MAcount[c] > gv_max_alignments) sequential = false;
  }
  if (!sequential) {
    FreeMAList(unit->ma_head);
    return false;
  }
  for (int c = 0; c < 32; ++c) strand.MAcount[c] += unit->MAcount[c];
  strand.ma_head = unit->ma_head;
  strand.ma_tail = unit->ma_tail;
  strand.window_start = unit->window_start;
  strand.second_chunk = unit->second_chunk;
  strand.diagonal_offset = unit->diagonal_offset;
  add_footer_values(*unit, strand);
  strand.clock_stamp = cpu_clock_us();
  // The dots the chunk's own walk would have printed: they depend only on
  // the last position reached, the end of the last target chunk.
  const Data& target = gv_target_data;
  if (target.nbchunks > 0) {
    const size_t last = static_cast<size_t>(target.nbchunks - 1);
    progress_dots(static_cast<double>(target.chunkstart[last]) + target.chunksize[last], target.size, strand);
  }
  return true;
}

SpeculativeBatch::~SpeculativeBatch() {
  for (auto& unit : units_) {
    if (unit) FreeMAList(unit->ma_head);
  }
}

}  // namespace vorn
