// libFuzzer target: the option parser on arbitrary argument lists (the
// input split at NUL and newline bytes). Every option error must end with
// status 1 and -h / -v with 0; no crash, no sanitizer report. The value of
// every option that names a file to write is replaced by a file in the
// scratch folder, so the fuzzer never writes elsewhere.
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "driver/options.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn_fuzz::initialise();
  vorn_fuzz::begin_input();
  vorn_fuzz::reset_vorn_state();
  std::vector<std::string> args = vorn_fuzz::split_arguments(data, size, 64);
  vorn_fuzz::redirect_outputs(args);
  std::vector<char*> argv;
  static char program[] = "vorn";
  argv.push_back(program);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;
  vorn::RunConfig cfg;
  cfg.io.output = stdout;
  try {
    for (int i = 1; i < argc; ++i) {
      if (argv[i][0] == '-') vorn::parse_option(cfg, argc, argv.data(), i);
    }
  } catch (const vorn::RunError& e) {
    if (e.status != 0 && e.status != 1) std::abort();
  }
  vorn_fuzz::close_run_streams(cfg);
  vorn_fuzz::end_input();
  return 0;
}
