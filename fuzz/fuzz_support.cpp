/*
 * Sets up a fuzzing process once, then readies it for each input. Targets call initialise first,
 * since the scratch path stays empty until then and also marks the setup as done. Each input is
 * then cut into arguments or written to a file, and reset_vorn_state clears what the previous run
 * left behind.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/common.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "seed/motif.h"
#include "stats/scoring.h"

namespace vorn_fuzz {

namespace {

[[noreturn]] void throw_exit(int status) { throw RunExit{status}; }

std::string g_scratch;

// Removes the scratch folder when the fuzzing process ends (every fork
// job of -fork=N is a process of its own with its own folder).
void remove_scratch() {
  if (g_scratch.empty()) return;
  // rmdir removes only an empty folder, so any new scratch file name must be added to this list.
  for (const char* name : {"input.fa", "out.txt", "a.fa", "b.fa"}) std::remove((g_scratch + name).c_str());
  rmdir(g_scratch.c_str());
}

}  // namespace

void initialise() {
  if (!g_scratch.empty()) return;
  vorn::set_exit_handler(throw_exit);
  if (std::FILE* quiet = std::fopen("/dev/null", "w")) stderr = quiet;
  char pattern[] = "/tmp/vorn-fuzz-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) std::abort();
  g_scratch = std::string(dir) + "/";
  // Registered after g_scratch was constructed, so the handler runs before that string is
  // destroyed.
  std::atexit(remove_scratch);
}

const std::string& scratch_dir() { return g_scratch; }

void write_file(const std::string& path, const uint8_t* bytes, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(bytes, 1, size, f) != size) std::abort();
  std::fclose(f);
}

std::vector<std::string> split_arguments(const uint8_t* data, size_t size, size_t max_args) {
  std::vector<std::string> args;
  std::string cur;
  // i reaches size so that the end of input closes the last piece: "-d\n\n5" gives "-d" and "5".
  for (size_t i = 0; i <= size && args.size() < max_args; ++i) {
    if (i == size || data[i] == 0 || data[i] == '\n') {
      if (!cur.empty()) args.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  return args;
}

void reset_vorn_state() {
  using namespace vorn;
  // A run ended by an exception can leave its output file open; the standard streams must survive
  // for later runs.
  if (gv_output_stream != nullptr && gv_output_stream != stdout && gv_output_stream != stderr) {
    std::fclose(gv_output_stream);
  }
  reset_settings_to_defaults();
  gv_output_stream = stdout;
  gv_nb_files = 0;
  gv_file_name[0].clear();
  gv_file_name[1].clear();
  gv_query_data = Data{};
  gv_target_data = Data{};
  gv_data_rev.clear();
  gv_dots.clear();
  set_default_motifs();
  build_score_matrix_from_costs();
}

}  // namespace vorn_fuzz
