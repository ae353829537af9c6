// libFuzzer target: a whole run of two tiny related sequences (a 600-letter
// random sequence and a mutated copy with an inversion) under fuzzed
// options (the input split at NUL and newline bytes). File arguments of the
// input are dropped and every file to write goes to the scratch folder
// (fuzz_support.h); the run must end
// with status 0 or 1, never crash or trip a sanitizer. libFuzzer's -timeout
// bounds each input.
//
// Seeds above 22 bits are skipped: their index costs 2^weight cells per
// seed and strand whatever the sequence length, which the fuzzer would
// otherwise report as an out-of-memory on every such input.
#include <cstdlib>
#include <cstring>
#include <random>

#include "driver/run.h"
#include "fuzz_support.h"

namespace {

constexpr int kMaxFuzzedSeedWeight = 22;

void make_fixtures(const std::string& a, const std::string& b) {
  std::mt19937 rng(12345);
  const char* acgt = "ACGT";
  std::string s(600, 'A');
  for (char& c : s) c = acgt[rng() % 4];
  std::string t = s;
  for (size_t i = 0; i < t.size(); i += 7 + rng() % 9) t[i] = acgt[rng() % 4];
  for (size_t i = 300, j = 420; i < j; ++i, --j) std::swap(t[i], t[j]);
  t.erase(150, 3);
  const std::string fa = ">q1 first query\n" + s.substr(0, 400) + "\n>q2\n" + s.substr(400) + "acgtnnnnRYacgt\n";
  const std::string fb = ">t1 mutated copy\n" + t + "\n";
  vorn_fuzz::write_file(a, reinterpret_cast<const uint8_t*>(fa.data()), fa.size());
  vorn_fuzz::write_file(b, reinterpret_cast<const uint8_t*>(fb.data()), fb.size());
}

// Seed weight as vorn counts it: 2 bits per '#', 1 per '@'.
bool has_heavy_seed(const std::string& patterns) {
  int weight = 0;
  for (char c : patterns) {
    if (c == ',') {
      weight = 0;
    } else if (c == '#') {
      weight += 2;
    } else if (c == '@') {
      weight += 1;
    }
    if (weight > kMaxFuzzedSeedWeight) return true;
  }
  return false;
}

bool takes_no_value(const std::string& option) {
  for (const char* flag : {"-h", "--help", "-l", "--lowercase", "-v", "--version", "-q", "--quiet", "--progress"}) {
    if (option == flag) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn_fuzz::initialise();
  static const std::string fa = vorn_fuzz::scratch_dir() + "a.fa";
  static const std::string fb = vorn_fuzz::scratch_dir() + "b.fa";
  static bool made = false;
  if (!made) {
    make_fixtures(fa, fb);
    // Results go to /dev/null for the whole process: they are not checked
    // here, and a terminal full of alignments would slow the fuzzer down.
    if (std::FILE* sink = std::fopen("/dev/null", "w")) stdout = sink;
    made = true;
  }
  std::vector<std::string> given = vorn_fuzz::split_arguments(data, size, 40);
  std::vector<std::string> args;
  bool two_files = true;
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& a = given[i];
    if (a == "ONE") {  // a self comparison of the first file
      two_files = false;
      continue;
    }
    if (a[0] != '-') continue;  // a file argument: the fixtures are used instead
    args.push_back(a);
    if (takes_no_value(a) || i + 1 == given.size()) continue;
    // Every other option takes the next argument as its value, whatever it
    // looks like (an unknown option ends the run before its value matters).
    std::string value = given[++i];
    if ((a == "-p" || a == "--pattern") && has_heavy_seed(value)) return 0;
    args.push_back(value);
  }
  vorn_fuzz::redirect_outputs(args);
  args.push_back(fa);
  if (two_files) args.push_back(fb);

  vorn_fuzz::begin_input();
  vorn_fuzz::reset_vorn_state();
  std::vector<char*> argv;
  static char program[] = "vorn";
  argv.push_back(program);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  try {
    vorn::run_vorn(static_cast<int>(argv.size()) - 1, argv.data());
  } catch (const vorn::RunError& e) {
    if (e.status != 0 && e.status != 1) std::abort();
  }
  vorn_fuzz::end_input();
  return 0;
}
