// A run that fails ends the same way wherever the failure is met (inside a
// search unit, in memory exhaustion, in an input read late) and on any
// number of threads: its message on stderr, exit status 1, nothing on
// standard output, and no file left half written. The rule for the files
// the run was writing:
//   --partial   neither the file nor its temporary "<name>.tmp<pid>";
//   --dotplot   no picture (it is written whole at the end, or not at all);
//   -o          the file the options created, holding what was written:
//               nothing, since the results are written last.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using vorn_test::example;
using vorn_test::make_temp_dir;
using vorn_test::read_file;
using vorn_test::write_temp_file;

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ShellRun {
  int status = -1;
  std::string out, err;
};

// Runs `binary` with `args` (quoted for the shell) after the shell
// commands `setup` (limits, exported variables); stdout and stderr go to
// files of a folder of their own.
ShellRun run_in_shell(const std::string& setup, const std::string& binary, const std::string& args) {
  const std::string streams = make_temp_dir();
  const std::string script =
      setup + "; exec \"" + binary + "\" " + args + " > \"" + streams + "/out\" 2> \"" + streams + "/err\"";
  const std::string quoted = "'" + script + "'";
  const int st = std::system(("sh -c " + quoted).c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), read_file(streams + "/out"), read_file(streams + "/err")};
}

std::string q(const std::string& s) { return "\"" + s + "\""; }

// The names in `dir`, sorted.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Three query chunks against two target chunks: every chunk has hits, so
// that a failure in the third chunk comes after work of the others.
std::string three_queries() {
  static const std::string path = write_temp_file(
      "three_queries.fa", read_file(example("dwv.fa")) + "\n" + read_file(example("vdv1.fa")) + "\n" +
                              read_file(example("dwv_isolate5.fa")) + "\n");
  return path;
}

std::string two_targets() {
  static const std::string path = write_temp_file(
      "two_targets.fa", read_file(example("dwv_isolate9.fa")) + "\n" + read_file(example("vdv1.fa")) + "\n");
  return path;
}

// The target gzip-compressed and cut short: the reader meets the damage at
// the end of the file, after the options created the output files.
std::string damaged_gzip() {
  static const std::string path = [] {
    const std::string plain = read_file(two_targets());
    uLongf size = compressBound(plain.size()) + 64;
    std::string packed(size, '\0');
    // A gzip stream (window bits 15 + 16) of the whole target.
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(size);
    deflate(&z, Z_FINISH);
    size = z.total_out;
    deflateEnd(&z);
    packed.resize(size * 2 / 3);
    return write_temp_file("damaged_target.fa.gz", packed);
  }();
  return path;
}

// The sanitizers reserve terabytes of address space: no ulimit -v fits them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

struct FailureCase {
  const char* what;
  std::string setup;      // shell commands before the run
  std::string setup_j3;   // the same at -j 3, when it differs
  std::string binary;
  std::string files;      // the sequence files, quoted
  std::string extra;      // more options
  std::string message;    // how stderr ends
  bool needs_plain_build;  // ulimit -v
};

std::vector<FailureCase> failure_cases() {
  const std::string big = write_temp_file("big_query.fa", ">q\n" + vorn_test::random_letters(6200000, 5) + "\n");
  return {
      // An injected allocation failure in the third chunk's forward strand
      // (-B 1: one chunk per batch, each searched on its own): a worker's
      // unit at -j 3, met in its place in the one-thread order.
      {"an error inside a search unit", "export VORN_TEST_FAIL_STRAND=2,0 VORN_TEST_UNIT_DELAY_MS=5", "",
       VORN_SHUFFLED_BINARY, q(three_queries()) + " " + q(two_targets()), "-B 1",
       "* Allocation Error :\"injected\", function \"strand_searched()\"\n", false},
      // The search's own error: chains over the (lowered) budget of light seeds.
      {"the chain budget exceeded inside a unit", "export VORN_TEST_TUPLE_BUDGET=2000", "", VORN_SHUFFLED_BINARY,
       q(three_queries()) + " " + q(two_targets()), "-p " + q("##"),
       "* Error : the chains of query chunk \"gi|71480055|ref|NC_004830.2|_Deformed_wing_virus,_complete_genome\" "
       "(forward strand) hold more than 2000 runs of seed hits at once : ",
       false},
      // 6.2 Mb of query letters against lambda in 100 MB (200 MB for the
      // threads' stacks and arenas at -j 3): one thread fails in the key
      // list, several in a search unit. One search alone needs more than
      // that, so that a unit searched again on the committing thread (once
      // the workers are done) fails too.
      {"memory exhaustion", "ulimit -v 100000", "ulimit -v 200000", VORN_BINARY,
       q(big) + " " + q(example("lambda_virus.fa")), "",
       "* Allocation Error :\"", true},
      // The damage is met at the end of the second file.
      {"a bad input found late", "true", "", VORN_BINARY, q(three_queries()) + " " + q(damaged_gzip()), "",
       "* Error : file \"" + damaged_gzip() + "\" : ", false},
  };
}

// The message is the last line of stderr: nothing is printed after it.
void expect_ends_with_message(const std::string& err, const std::string& message) {
  ASSERT_FALSE(err.empty());
  const size_t line = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
  const std::string last = line == std::string::npos ? err : err.substr(line + 1);
  EXPECT_EQ(last.substr(0, message.size()), message) << err;
  EXPECT_EQ(err.back(), '\n') << err;
}

TEST(RunErrors, AFailureLeavesItsMessageAndStatusAndNoHalfWrittenFile) {
  for (const FailureCase& c : failure_cases()) {
    if (c.needs_plain_build && kUnderSanitizer) continue;
    std::string one_thread_err;
    for (const char* threads : {"1", "3"}) {
      SCOPED_TRACE(std::string(c.what) + ", -j " + threads);
      const std::string common = "-q -j " + std::string(threads) + " " + c.extra + " " + c.files;
      const std::string& setup = std::string(threads) == "3" && !c.setup_j3.empty() ? c.setup_j3 : c.setup;

      // The results to -o with a dot plot beside them.
      const std::string dir = make_temp_dir();
      const ShellRun shown =
          run_in_shell(setup, c.binary, common + " -o " + q(dir + "/out.txt") + " --dotplot " + q(dir + "/plot.svg"));
      EXPECT_EQ(shown.status, 1) << shown.err;
      EXPECT_EQ(shown.out, "");
      expect_ends_with_message(shown.err, c.message);
      EXPECT_EQ(files_in(dir), std::vector<std::string>{"out.txt"}) << "the dot plot is left behind";
      EXPECT_EQ(read_file(dir + "/out.txt"), "");

      // A part of a split search, to its partial-results file.
      const std::string part_dir = make_temp_dir();
      const ShellRun part =
          run_in_shell(setup, c.binary, common + " --part 1/1 --partial " + q(part_dir + "/out.part"));
      EXPECT_EQ(part.status, 1) << part.err;
      EXPECT_EQ(part.out, "");
      expect_ends_with_message(part.err, c.message);
      EXPECT_EQ(files_in(part_dir), std::vector<std::string>{}) << "an unfinished partial file is left behind";

      // Memory runs out at no fixed place; the other failures are met in
      // the one-thread order whatever the thread count.
      if (c.needs_plain_build) continue;
      if (one_thread_err.empty()) {
        one_thread_err = shown.err;
      } else {
        EXPECT_EQ(shown.err, one_thread_err);
      }
    }
  }
}

// A dot plot whose writing fails (the file size limit, with SIGXFSZ
// ignored so that the write returns an error) is removed rather than left
// cut short; the message names it and the run ends with status 1 before the
// results.
TEST(RunErrors, ADotPlotCutShortIsRemoved) {
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string("-j ") + threads);
    const std::string dir = make_temp_dir();
    const std::string plot = dir + "/plot.svg";
    const ShellRun r = run_in_shell("trap \"\" XFSZ; ulimit -f 2", VORN_BINARY,
                                    "-q -j " + std::string(threads) + " " + q(three_queries()) + " " +
                                        q(two_targets()) + " --dotplot " + q(plot));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "* Error : cannot write the dot plot to \"" + plot + "\" : File too large \n");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{});
  }
}

// A unit that fails on a worker stops the workers from starting later
// units; when the commit searches that unit again (its entering counts are
// not zero, so its speculative outcome does not stand) and meets no error,
// it searches the units never started itself. The run then prints the
// one-thread bytes, whatever the completion order.
TEST(RunErrors, AFailureThatASecondSearchDoesNotMeetLeavesTheRunWhole) {
  const std::vector<std::string> args = {"-B", "1", three_queries(), two_targets()};
  const vorn_test::RunResult one = vorn_test::run_vorn(std::vector<std::string>{"-j", "1"} + args);
  ASSERT_EQ(one.status, 0) << one.err;
  for (const char* seed : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("unit seed ") + seed);
    const vorn_test::RunResult many = vorn_test::run_binary(
        VORN_SHUFFLED_BINARY, std::vector<std::string>{"-j", "3"} + args,
        {"VORN_TEST_FAIL_STRAND_ONCE=1,0", "VORN_TEST_UNIT_DELAY_MS=20", std::string("VORN_TEST_UNIT_SEED=") + seed});
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(vorn_test::without_times(many.err), vorn_test::without_times(one.err));
  }
}

}  // namespace
