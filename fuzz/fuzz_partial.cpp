// libFuzzer target: the partial-results reader on arbitrary file contents.
// A read either succeeds, with a chunk table in ascending order inside the
// part's range and as many records as its end line counts, or fails with a
// message and holds no record; no crash, no sanitizer report.
#include <cstdlib>

#include "core/ma.h"
#include "fuzz_support.h"
#include "output/partial_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn_fuzz::initialise();
  vorn_fuzz::begin_input();
  const std::string path = vorn_fuzz::scratch_dir() + "part.vp";
  vorn_fuzz::write_file(path, data, size);
  const long live_before = vorn::live_MAs();
  vorn::PartialContents got;
  std::string error;
  // A small line bound, so that long lines meet it too.
  vorn::PartialReadLimits limits;
  limits.max_line_bytes = 4096;
  const bool ok = vorn::read_partial_file(path, got, error, limits);
  if (!ok) {
    if (error.empty() || vorn::live_MAs() != live_before) std::abort();
  } else {
    int64_t records = 0;
    int32_t last = -1;
    for (const vorn::PartialChunk& c : got.chunks) {
      if (c.chunk <= last || c.chunk < got.info.first_chunk || c.chunk >= got.info.end_chunk) std::abort();
      last = c.chunk;
      for (const vorn::MA* m = c.head; m != nullptr; m = m->next) {
        if (m->query_chunk != c.chunk) std::abort();
        ++records;
      }
    }
    if (records != got.records) std::abort();
    for (const vorn::PartialStrand& s : got.strands) {
      for (const int64_t v : s.counters) {
        if (v < 0 || v > vorn::kMaxPartialValue) std::abort();
      }
    }
  }
  vorn::free_partial_records(got);
  if (vorn::live_MAs() != live_before) std::abort();
  vorn_fuzz::end_input();
  return 0;
}
