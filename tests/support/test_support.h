// Helpers shared by the unit and end-to-end tests: running the real vorn
// binary, writing small fixture files and encoding letters to letter codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn_test {

struct RunResult {
  int status = -1;   // exit status, or 128 + signal number
  std::string out;   // standard output
  std::string err;   // standard error
};

// Runs the built vorn binary with `args` (no shell involved).
RunResult run_vorn(const std::vector<std::string>& args);

// Runs `binary` with `args`; `extra_env` ("NAME=value") is put before the
// inherited environment.
RunResult run_binary(const std::string& binary, const std::vector<std::string>& args,
                     const std::vector<std::string>& extra_env = {});

// Path of a bundled example sequence file (examples/NAME).
std::string example(const std::string& name);

// Writes `content` to a fresh file named `name` in a per-process temporary
// folder and returns its path.
std::string write_temp_file(const std::string& name, const std::string& content);

// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::string& path);

// A fresh, empty temporary folder.
std::string make_temp_dir();

// Letter codes of a text of sequence letters ("ACGTRYNU..." either case).
std::vector<uint8_t> encode(const std::string& letters);

// printf-style formatting into a string.
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// `n` deterministic pseudo-random letters A C G T from `seed`.
std::string random_letters(size_t n, uint32_t seed);

// Replaces the seed table by `patterns` as the command-line reader stores
// them, then normalises it (weights, spans, order).
void set_seeds(const std::vector<std::string>& patterns);

// Splits `text` into lines (without the line breaks).
std::vector<std::string> split_lines(const std::string& text);

}  // namespace vorn_test
