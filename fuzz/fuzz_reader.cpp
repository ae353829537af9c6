// libFuzzer target: the sequence reader on arbitrary file contents. A run
// may end with vorn's error status, never with a crash, a sanitizer report
// or a chunk table that disagrees with the letters.
#include <cstdlib>

#include "core/data.h"
#include "fuzz_support.h"
#include "sequence/fasta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn_fuzz::initialise();
  vorn_fuzz::begin_input();
  const std::string path = vorn_fuzz::scratch_dir() + "input.fa";
  vorn_fuzz::write_file(path, data, size);
  vorn::Data d;
  try {
    vorn::CreateData(path, d);
  } catch (const vorn::RunError& e) {
    if (e.status != 1) std::abort();
    vorn_fuzz::end_input();
    return 0;
  }
  vorn_fuzz::end_input();
  // A successful read describes its letters consistently.
  if (d.size <= 0 || d.nbchunks <= 0) std::abort();
  if (static_cast<size_t>(d.nbchunks) != d.chunksize.size() || d.chunksize.size() != d.chunkstart.size() ||
      d.chunkname.size() != d.chunksize.size()) {
    std::abort();
  }
  int64_t next = 0;
  for (int32_t i = 0; i < d.nbchunks; ++i) {
    if (d.chunkstart[i] != next || d.chunksize[i] <= 0) std::abort();
    next += d.chunksize[i];
  }
  if (next != d.size) std::abort();
  // Every letter is readable (ASan checks the buffer bounds).
  uint8_t seen = 0;
  for (int32_t i = 0; i < d.size; ++i) seen |= d.data[i];
  if (seen >= 32) std::abort();  // letter codes: 0..15, +16 for lower case
  return 0;
}
