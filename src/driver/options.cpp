// Placeholder until this stage is built; replaced by its implementation.
#include "driver/options.h"
#include <cstdio>
#include "driver/common.h"
namespace vorn {
void parse_option(int, char** argv, int&) { command_line_error({"\"", argv[0], "\" is not a valid argument"}); }
void usage_and_exit(int status) { vorn_exit(status); }
void command_line_error(std::initializer_list<std::string_view> pieces) {
  std::fputs("** ERROR:\n  ", stderr);
  for (auto p : pieces) std::fwrite(p.data(), 1, p.size(), stderr);
  std::fputs("\n", stderr);
  usage_and_exit(kExitFailure);
}
}  // namespace vorn
