// -q and --progress: what they take out of or put on standard error, and
// that the results never change.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using vorn_test::example;
using vorn_test::run_vorn;
using vorn_test::split_lines;
using vorn_test::write_temp_file;

// The two notes that a default run prints at start-up and -q leaves out.
const std::string kCompositionNote =
    "* Warning : \"substitution matrix was modified due to sequences composition bias\" \n";
const std::string kAllChunksNote =
    "* Warning : \"the -S 0 parameter enumerates all the first file chunks, indexing one at a time : it can be "
    "slow !!\" \n";

// The warning and error lines of a run's stderr that -q keeps (a warning
// may follow the dots on their line; the -O warning has a second line with
// the new threshold; a command-line error is followed by the usage text,
// which is part of the error).
std::string warnings_and_errors(const std::string& err) {
  const size_t e = err.find("** ERROR:");
  std::string out;
  for (std::string line : split_lines(err.substr(0, e))) {
    const size_t text = line.find_first_not_of('.');
    if (text == std::string::npos) continue;
    line = line.substr(text);
    if (line + "\n" == kCompositionNote || line + "\n" == kAllChunksNote) continue;
    for (const char* start : {"* Warning", "* Error", "* Allocation Error", "the score threshold is now = "}) {
      if (line.rfind(start, 0) == 0) {
        out += line + "\n";
        break;
      }
    }
  }
  return e == std::string::npos ? out : out + err.substr(e);
}

std::string three_chunks() {
  const std::string a = vorn_test::random_letters(3000, 1);
  const std::string b = vorn_test::random_letters(2000, 2);
  return write_temp_file("three.fa", ">one\n" + a + "\n>two\n" + b + "\n>three\n" + a.substr(500, 1500) + "\n");
}

TEST(Quiet, KeepsOnlyWarningsAndErrors) {
  const std::string dwv = example("dwv.fa");
  const std::string vdv = example("vdv1.fa");
  const std::string three = three_chunks();
  const std::vector<std::vector<std::string>> cases = {
      {dwv, vdv},                        // two notes at start-up, dots, report
      {dwv, vdv, "-G", "10,-2"},         // an option's warning stays
      {dwv, vdv, "-O", "1", "-d", "0"},  // the -O warning in the middle of the dots
      {dwv, vdv, "-S", "1"},             // progress texts of a selected chunk
      {three, "-d", "2"},                // one file, several chunks
      {dwv, vdv, "-S", "5"},             // an error: no such chunk
      {dwv, "-X", "500"},                // an option error with the usage text
  };
  for (const std::vector<std::string>& args : cases) {
    std::string what;
    for (const std::string& a : args) what += a + " ";
    SCOPED_TRACE(what);
    const vorn_test::RunResult normal = run_vorn(args);
    for (const char* q : {"-q", "--quiet"}) {
      std::vector<std::string> quiet_args = args;
      quiet_args.insert(quiet_args.begin(), q);
      const vorn_test::RunResult quiet = run_vorn(quiet_args);
      EXPECT_EQ(quiet.status, normal.status);
      EXPECT_EQ(quiet.out, normal.out);
      EXPECT_EQ(quiet.err, warnings_and_errors(normal.err));
    }
  }
}

// A default run: without -q both start-up notes open stderr as they always
// did; with -q stderr is empty, so a script may take any text there for a
// failure.
TEST(Quiet, LeavesOutTheStartUpNotesOfADefaultRun) {
  const std::vector<std::string> args = {example("dwv.fa"), example("vdv1.fa"), "-d", "2"};
  const vorn_test::RunResult normal = run_vorn(args);
  ASSERT_EQ(normal.status, 0);
  EXPECT_EQ(normal.err.rfind(kCompositionNote + kAllChunksNote, 0), 0u) << normal.err.substr(0, 300);
  for (const char* q : {"-q", "--quiet"}) {
    std::vector<std::string> quiet_args = args;
    quiet_args.push_back(q);
    const vorn_test::RunResult quiet = run_vorn(quiet_args);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, normal.out);
    EXPECT_EQ(quiet.err, "");
  }
}

// --progress on a file or pipe: plain status lines, the last one at 100 %,
// the run report as usual, no dots.
TEST(Progress, PlainLinesWhenStderrIsNoTerminal) {
  const std::string three = three_chunks();
  const vorn_test::RunResult normal = run_vorn({three, "-d", "3"});
  const vorn_test::RunResult r = run_vorn({"--progress", three, "-d", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, normal.out);
  std::vector<std::string> status;
  for (const std::string& line : split_lines(r.err)) {
    EXPECT_EQ(line.find(".."), std::string::npos) << "dots left: " << line;
    if (line.rfind("query chunk ", 0) == 0) status.push_back(line);
  }
  ASSERT_GE(status.size(), 2u);
  EXPECT_EQ(status.front(), "query chunk 1 of 3,   0.0% done, elapsed 0:00:00, left ?");
  EXPECT_EQ(status.back().rfind("query chunk 3 of 3, 100.0% done, elapsed ", 0), 0u) << status.back();
  EXPECT_NE(r.err.find("* Statistical parameters"), std::string::npos) << "the report is still printed";
}

// Under a pseudo-terminal (script(1)) the line is redrawn in place with
// carriage returns and ends with a line break before the report.
TEST(Progress, OneLineRewrittenInPlaceOnATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
  const std::string three = three_chunks();
  const std::string log = vorn_test::make_temp_dir() + "/tty.log";
  const std::string cmd = std::string("script -qc \"'") + VORN_BINARY + "' --progress -o /dev/null '" + three +
                          "'\" /dev/null > '" + log + "' 2>&1 < /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(log, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string tty = s.str();
  const size_t first = tty.find("\rquery chunk 1 of 3,   0.0% done");
  ASSERT_NE(first, std::string::npos) << tty;
  const size_t last = tty.rfind("\rquery chunk 3 of 3, 100.0% done");
  ASSERT_NE(last, std::string::npos) << tty;
  const size_t end = tty.find('\n', last);
  ASSERT_NE(end, std::string::npos) << "the line is ended";
  // Between the first and the last state: only redraws of the same line.
  EXPECT_EQ(tty.substr(first, last - first).find('\n'), std::string::npos);
  EXPECT_EQ(tty.find("...."), std::string::npos) << "no dots";
  EXPECT_NE(tty.find("* Statistical parameters", end), std::string::npos);
}

}  // namespace
