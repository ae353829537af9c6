#include "output/ordered_print.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/common.h"
#include "core/diagnostics.h"
#include "core/settings.h"
#include "core/test_seams.h"
#include "core/thread_pool.h"

namespace vorn {

namespace {

thread_local FILE* t_block_stream = nullptr;

// Records per block: several blocks per thread so that blocks of long
// alignments do not leave the others idle; a block ends at kMaxBlock
// records or once its records' estimated text reaches kBlockBytes, so
// that the text held in memory (kAheadPerThread blocks per thread at
// most) stays small beside the search's own memory.
constexpr size_t kMaxBlock = 64;
constexpr size_t kBlocksPerThread = 8;
constexpr size_t kBlockBytes = size_t{1} << 20;
constexpr size_t kAheadPerThread = 4;

struct Block {
  char* text = nullptr;  // open_memstream's buffer
  size_t size = 0;
  bool direct = false;  // no memory stream: printed by the calling thread
  CapturedRun end;      // what it wrote to stderr, and how it ended
};

// The block stream of this thread while it prints a block.
struct BlockStream {
  explicit BlockStream(FILE* f) { t_block_stream = f; }
  ~BlockStream() { t_block_stream = nullptr; }
  BlockStream(const BlockStream&) = delete;
  BlockStream& operator=(const BlockStream&) = delete;
};

void render(Block& b, const PrintRange& print, size_t first, size_t end) {
  FILE* mem = print_memory_refused(first) ? nullptr : open_memstream(&b.text, &b.size);
  if (mem == nullptr) {
    b.direct = true;
    return;
  }
  run_captured(
      [&] {
        BlockStream stream(mem);
        print(mem, first, end);
      },
      b.end);
  const bool lost = std::ferror(mem) != 0;
  if (std::fclose(mem) != 0 || lost) {
    // The memory stream could not take it all (memory exhausted): the
    // calling thread prints the block itself, where it meets the same
    // records, errors included.
    std::free(b.text);
    b = Block{};
    b.direct = true;
  }
}

}  // namespace

FILE* block_results_stream() { return t_block_stream; }

std::vector<size_t> print_blocks(size_t count, int threads, const RecordBytes& bytes) {
  const size_t most =
      std::clamp<size_t>(count / (static_cast<size_t>(std::max(threads, 1)) * kBlocksPerThread), 1, kMaxBlock);
  std::vector<size_t> starts{0};
  size_t held = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i > starts.back() && (i - starts.back() == most || held >= kBlockBytes)) {
      starts.push_back(i);
      held = 0;
    }
    held += bytes(i);
  }
  starts.push_back(count);
  return starts;
}

size_t record_text_bytes(const MA& ma) {
  // Five text lines a column (positions, letters, marks) at most.
  const int64_t columns = std::max<int64_t>(
      {int64_t{ma.query_end} - ma.query_start, int64_t{ma.subject_end} - ma.subject_start, 0});
  return static_cast<size_t>(6 * columns + 256);
}

std::vector<const MA*> printed_records(const MA* head) {
  std::vector<const MA*> v;
  for (const MA* ma = head; ma != nullptr && static_cast<int64_t>(v.size()) < gv_max_alignments; ma = ma->next) {
    v.push_back(ma);
  }
  return v;
}

void print_in_order(FILE* out, const std::vector<const MA*>& records, const PrintRange& print) {
  const size_t count = records.size();
  const int threads = run_threads(g_process_config.opt);
  if (threads <= 1 || count < 2) {
    print(out, 0, count);
    return;
  }
  const std::vector<size_t> starts =
      print_blocks(count, threads, [&records](size_t i) { return record_text_bytes(*records[i]); });
  const size_t blocks = starts.size() - 1;
  std::vector<Block> rendered(blocks);
  CapturedRun failed;  // the end of the first block that failed
  {
    std::optional<OrderedUnits> workers;
    try {
      workers.emplace(threads, blocks, kAheadPerThread * static_cast<size_t>(threads),
                      [&](int, size_t k) { render(rendered[k], print, starts[k], starts[k + 1]); });
    } catch (const std::system_error&) {
      // No threads to be had: printed here, as on one thread.
      for (Block& b : rendered) std::free(b.text);
      print(out, 0, count);
      return;
    }
    OrderedUnits& pool = *workers;
    for (size_t k = 0; k < blocks; ++k) {
      pool.wait(k);
      Block& b = rendered[k];
      if (b.direct) {
        print(out, starts[k], starts[k + 1]);
      } else if (!std::ferror(out) && b.size != 0) {
        std::fwrite(b.text, 1, b.size, out);
      }
      if (!b.end.texts.empty()) std::fputs(b.end.texts.c_str(), stderr);
      std::free(b.text);
      b.text = nullptr;
      if (b.end.failure || b.end.error) {
        failed = std::move(b.end);
        break;
      }
    }
    // Leaving the scope joins the workers; blocks not started are dropped.
  }
  for (Block& b : rendered) std::free(b.text);
  if (failed.error) std::rethrow_exception(failed.error);
  if (failed.failure) fatal_text(*failed.failure);
}

}  // namespace vorn
