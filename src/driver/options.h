// Command-line options: recognition, value readers, messages and usage.
#pragma once

#include <initializer_list>
#include <string_view>

namespace vorn {

// Handles the option at argv[i] (argv[i][0] == '-'); consumes its value if
// it takes one and leaves i at the last argument consumed.
void parse_option(int argc, char** argv, int& i);

// Prints the usage text (with the current values) and exits: status 0 for
// -h, kExitFailure after an error.
[[noreturn]] void usage_and_exit(int status);

// "** ERROR:\n  " + pieces + "\n", then the usage text; exit status 1.
// --repeat-limit needs two files (the second is counted) and seeds of at
// most FrequentCodes::kMaxWeight bits: a command-line error otherwise.
void check_repeat_limit();

[[noreturn]] void command_line_error(std::initializer_list<std::string_view> pieces);

}  // namespace vorn
