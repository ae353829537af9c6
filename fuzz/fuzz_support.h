// Shared pieces of the libFuzzer targets: every error path of vorn throws
// vorn::RunError (core/common.h) up to its caller, so that one process can
// run input after input; messages that vorn writes to stderr are sent to
// /dev/null (sanitizer and libFuzzer reports still reach file descriptor 2).
#pragma once

#include "core/config.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/common.h"  // vorn::RunError, what every failed run throws

namespace vorn_fuzz {

// Silences vorn's stderr messages and makes a
// private scratch folder; idempotent.
void initialise();

// The scratch folder (ends with '/').
const std::string& scratch_dir();

// Writes `bytes` to `path` (truncating it).
void write_file(const std::string& path, const uint8_t* bytes, size_t size);

// Splits the input into arguments at NUL and newline bytes (empty pieces
// dropped, at most `max_args`).
std::vector<std::string> split_arguments(const uint8_t* data, size_t size, size_t max_args);

// Replaces the value of every option that names a file to write (-o,
// --output, --dotplot, --partial) by a file of the scratch folder, so that
// a target writes nowhere else.
void redirect_outputs(std::vector<std::string>& args);

// Puts every run-wide record and setting back to its start-up state; closes
// the output and dot-plot streams.
void reset_vorn_state();

// Closes the streams a parse of options opened into `cfg` (-o, --dotplot).
void close_run_streams(vorn::RunConfig& cfg);

// Around each input: begin_input notes the open file descriptors;
// end_input resets the state and closes every descriptor opened since (a
// run that ends on an error may leave a descriptor to the end of the
// process, which never comes here).
void begin_input();
void end_input();

}  // namespace vorn_fuzz
