#include "output/ordered_print.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/diagnostics.h"
#include "core/thread_pool.h"

namespace vorn {

namespace {

thread_local FILE* t_block_stream = nullptr;

// Records per block: several blocks per thread so that blocks of long
// alignments do not leave the others idle, at most kMaxBlock records so
// that the text held in memory stays a few blocks per thread.
constexpr size_t kMaxBlock = 64;
constexpr size_t kBlocksPerThread = 8;

struct Block {
  char* text = nullptr;  // open_memstream's buffer
  size_t size = 0;
  bool direct = false;                   // no memory stream: printed by the calling thread
  std::string diagnostics;               // what the block wrote to stderr
  std::optional<std::string> failure;    // fatal error text
  std::exception_ptr error;              // any other exception
};

void render(Block& b, const PrintRange& print, size_t first, size_t end) {
  FILE* mem = open_memstream(&b.text, &b.size);
  if (mem == nullptr) {
    b.direct = true;
    return;
  }
  try {
    DiagnosticsCapture capture;
    t_block_stream = mem;
    try {
      print(mem, first, end);
    } catch (UnitFailure& e) {
      b.failure = std::move(e.text);
    }
    t_block_stream = nullptr;
    b.diagnostics = capture.text();
  } catch (...) {
    t_block_stream = nullptr;
    b.error = std::current_exception();
  }
  std::fclose(mem);
}

}  // namespace

FILE* block_results_stream() { return t_block_stream; }

void print_in_order(FILE* out, size_t count, const PrintRange& print) {
  const int threads = run_threads();
  if (threads <= 1 || count < 2) {
    print(out, 0, count);
    return;
  }
  const size_t block = std::clamp<size_t>(count / (static_cast<size_t>(threads) * kBlocksPerThread), 1, kMaxBlock);
  const size_t blocks = (count + block - 1) / block;
  std::vector<Block> rendered(blocks);
  std::optional<std::string> failure;
  std::exception_ptr error;
  {
    OrderedUnits pool(threads, blocks, 4 * static_cast<size_t>(threads), [&](int, size_t k) {
      render(rendered[k], print, k * block, std::min(count, (k + 1) * block));
    });
    for (size_t k = 0; k < blocks; ++k) {
      pool.wait(k);
      Block& b = rendered[k];
      if (b.direct) {
        print(out, k * block, std::min(count, (k + 1) * block));
      } else if (!std::ferror(out) && b.size != 0) {
        std::fwrite(b.text, 1, b.size, out);
      }
      if (!b.diagnostics.empty()) std::fputs(b.diagnostics.c_str(), stderr);
      std::free(b.text);
      b.text = nullptr;
      if (b.failure || b.error) {
        failure = std::move(b.failure);
        error = b.error;
        break;
      }
    }
    // Leaving the scope joins the workers; blocks not started are dropped.
  }
  for (Block& b : rendered) std::free(b.text);
  if (error) std::rethrow_exception(error);
  if (failure) {
    std::fputs(failure->c_str(), stderr);
    vorn_exit(kExitFailure);
  }
}

}  // namespace vorn
