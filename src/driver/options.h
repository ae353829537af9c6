// Command-line options: recognition, value readers, messages and usage.
// The parser applies every option to the RunConfig it is given (its
// Settings; -M, -C and -p also rebuild the score matrix and the seed
// table); the usage text and the messages show that configuration's values.
#pragma once

#include <functional>
#include <initializer_list>
#include <string_view>

#include "core/config.h"

namespace vorn {

struct PartsRun;

// Reads argv[first..argc): every option is applied in order (parse_option)
// and `file` gets every other argument. An option may be written
// "--name=value" as well as "--name value"; "--" ends the options (every
// later argument goes to `file`); a lone "-" is a file argument.
// --part and --partial go to `parts`.
void parse_command_line(RunConfig& cfg, PartsRun& parts, int argc, char** argv, int first,
                        const std::function<void(const char*)>& file);

// Handles the option at argv[i] (argv[i][0] == '-'); consumes its value if
// it takes one and leaves i at the last argument consumed. --part and
// --partial go to `parts`; without it (a caller that only checks options,
// a preset) they are checked and dropped.
void parse_option(RunConfig& cfg, int argc, char** argv, int& i, PartsRun* parts = nullptr);

// Before any option is applied (nothing is created yet): refuses every
// output path (-o, --dotplot, --partial) that names an input, in any
// spelling ("-" as /dev/stdin or /proc/self/fd/0, a symbolic or hard
// link): writing it would destroy the input before it is read, or block on
// the pipe being read. (A character device, such as the terminal, read and
// written is no such loss.) A --partial path must also be a regular file or a
// new name (partial_destination). Arguments from `first_argument` on are
// walked as the parser walks them; `merge`: the arguments of the merge
// subcommand (whose partial-results files are inputs).
void refuse_outputs_naming_inputs(const RunConfig& cfg, int argc, char** argv, int first_argument, bool merge);

// Prints the usage text (with the current values) and exits: status 0 for
// -h, kExitFailure after an error.
[[noreturn]] void usage_and_exit(const RunConfig& cfg, int status);

// "** ERROR:\n  " + pieces + "\n", then the usage text; exit status 1.
// --repeat-limit needs two files (the second is counted) and seeds of at
// most FrequentCodes::kMaxWeight bits: a command-line error otherwise.
void check_repeat_limit(const RunConfig& cfg);

[[noreturn]] void command_line_error(const RunConfig& cfg, std::initializer_list<std::string_view> pieces);

}  // namespace vorn
