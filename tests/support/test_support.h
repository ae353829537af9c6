// Helpers shared by the unit and end-to-end tests: running the real vorn
// binary, writing small fixture files and encoding letters to letter codes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/data.h"

namespace vorn_test {

// The score tables the driver builds from the costs of `opt` (match,
// transition, transversion, other), by the builders of src/stats.
vorn::ScoreTables score_tables_from_costs(const vorn::Settings& opt);
// Brings t.max_abs_cell up to date after a test wrote cells of t.matrix,
// as the builders of src/stats do.
void note_cells(vorn::ScoreTables& t);
// Runs `work` as the top of the process does (vorn::run_to_exit_status) and
// ends the process with the status it gives: a death test of code that
// fails sees the message and exit status of the program.
[[noreturn]] void exit_as_top(const std::function<void()>& work);

// Restores the process-wide progress mode (-q, --progress; a run sets it
// when it starts) to its default.
void restore_default_settings();

// A fixture whose tests start and end with the default progress mode.
class DefaultSettingsTest : public testing::Test {
 protected:
  void SetUp() override { restore_default_settings(); }
  void TearDown() override { restore_default_settings(); }
};

struct RunResult {
  int status = -1;   // exit status, or 128 + signal number
  std::string out;   // standard output
  std::string err;   // standard error
};

// Runs the built vorn binary with `args` (no shell involved).
RunResult run_vorn(const std::vector<std::string>& args);

// The same in two steps, for a test that acts on the running process.
struct VornProcess {
  int pid = -1;
  std::string out_path, err_path;
};
// `input` goes to standard input through a pipe (`piped`) or as a regular
// file; none when empty and not piped.
VornProcess start_vorn(const std::vector<std::string>& args, const std::string& input = std::string(),
                       bool piped = false);
// The same for any `binary`; `extra_env` ("NAME=value") is put before the
// inherited environment.
VornProcess start_binary(const std::string& binary, const std::vector<std::string>& args, const std::string& input,
                         bool piped, const std::vector<std::string>& extra_env);
// Waits for the process and collects its status and streams.
RunResult finish_vorn(const VornProcess& p);

// run_vorn with `input` on standard input, through a pipe (`piped`) or as
// a regular file.
RunResult run_vorn_with_stdin(const std::vector<std::string>& args, const std::string& input, bool piped);

// Runs `binary` with `args`; `extra_env` ("NAME=value") is put before the
// inherited environment.
RunResult run_binary(const std::string& binary, const std::vector<std::string>& args,
                     const std::vector<std::string>& extra_env = {});

// The letters of chunk `chunk` of a sequence record, as text.
std::string chunk_letters(const vorn::Data& d, int32_t chunk);

// Path of a bundled example sequence file (examples/NAME).
std::string example(const std::string& name);

// Writes `content` to a fresh file named `name` in a per-process temporary
// folder and returns its path.
std::string write_temp_file(const std::string& name, const std::string& content);

// The whole contents of a file ("" when it cannot be read).
std::string read_file(const std::string& path);

// A fresh, empty temporary folder.
std::string make_temp_dir();

// Letter codes of a text of sequence letters ("ACGTRYNU..." either case).
std::vector<uint8_t> encode(const std::string& letters);

// printf-style formatting into a string.
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// `n` deterministic pseudo-random letters A C G T from `seed`.
std::string random_letters(size_t n, uint32_t seed);

// The seed table of these patterns as the command-line reader builds it
// (stored in order, then normalised).
vorn::MotifTable motif_table(const std::vector<std::string>& patterns);

// stderr of a run without the lines that measure time (cpu-time, real-time).
std::string without_times(const std::string& err);

// Splits `text` into lines (without the line breaks).
std::vector<std::string> split_lines(const std::string& text);

// The tab-separated fields of `line` (one empty field for an empty line).
std::vector<std::string> tab_fields(const std::string& line);

}  // namespace vorn_test
