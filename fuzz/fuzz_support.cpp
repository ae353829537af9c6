#include "fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/common.h"
#include "core/progress.h"
#include "core/config.h"
#include "driver/parts.h"

namespace vorn_fuzz {

namespace {

std::string g_scratch;
std::vector<int> g_open_at_start;  // descriptors open before the current input

// The names in folder `path` (without "." and "..").
std::vector<std::string> folder_entries(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    closedir(dir);
  }
  return names;
}

// The open file descriptors (without the one that lists them).
std::vector<int> open_descriptors() {
  std::vector<int> fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* e = readdir(dir)) {
      const int fd = std::atoi(e->d_name);
      if (e->d_name[0] != '.' && fd != dirfd(dir)) fds.push_back(fd);
    }
    closedir(dir);
  }
  std::sort(fds.begin(), fds.end());
  return fds;
}

// Removes the scratch folder and whatever the runs wrote in it when the
// fuzzing process ends (every fork job of -fork=N is a process of its own
// with its own folder).
void remove_scratch() {
  if (g_scratch.empty()) return;
  for (const std::string& name : folder_entries(g_scratch)) std::remove((g_scratch + name).c_str());
  rmdir(g_scratch.c_str());
}

}  // namespace

void initialise() {
  if (!g_scratch.empty()) return;
  if (std::FILE* quiet = std::fopen("/dev/null", "w")) stderr = quiet;
  // A private folder under $TMPDIR (or /tmp) for every file a run writes.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/vorn-fuzz-XXXXXX";
  const char* dir = mkdtemp(pattern.data());
  if (dir == nullptr) std::abort();
  g_scratch = std::string(dir) + "/";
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

void redirect_outputs(std::vector<std::string>& args) {
  struct Output {
    const char* option;
    const char* file;
  };
  static constexpr Output kOutputs[] = {
      {"-o", "out.txt"}, {"--output", "out.txt"}, {"--dotplot", "dotplot.svg"}, {"--partial", "part.vp"}};
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    for (const Output& o : kOutputs) {
      if (args[i] == o.option) {
        args[++i] = g_scratch + o.file;
        break;
      }
    }
  }
}

void begin_input() { g_open_at_start = open_descriptors(); }

void end_input() {
  reset_vorn_state();
  for (const int fd : open_descriptors()) {
    if (!std::binary_search(g_open_at_start.begin(), g_open_at_start.end(), fd)) close(fd);
  }
}

void reset_vorn_state() {
  using namespace vorn;
  // A run keeps its configuration, inputs and parts to itself; what stays
  // in the process is the progress mode.
  set_progress_mode(ProgressMode::kDots);
}

void close_run_streams(vorn::RunConfig& cfg) {
  if (cfg.io.output != nullptr && cfg.io.output != stdout && cfg.io.output != stderr) std::fclose(cfg.io.output);
  cfg.io.output = nullptr;
  if (cfg.io.dotplot != nullptr) std::fclose(cfg.io.dotplot);
  cfg.io.dotplot = nullptr;
}

}  // namespace vorn_fuzz
