// The documentation keeps up with the tool: every option of the usage text
// is described in the man page and in the README, the man page renders
// without warnings, and -v prints the version the build was configured
// with.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

using vorn_test::run_vorn;
using vorn_test::split_lines;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The options the usage text introduces: the first word of every line
// indented by six blanks that starts with '-'.
std::set<std::string> usage_options() {
  const vorn_test::RunResult r = run_vorn({"-h"});
  std::set<std::string> opts;
  const std::regex option_line(R"(^      (--?[A-Za-z][A-Za-z-]*)\b)");
  for (const std::string& line : split_lines(r.err)) {
    std::smatch m;
    if (std::regex_search(line, m, option_line)) opts.insert(m[1]);
  }
  return opts;
}

// "-q" written in roff, where a minus sign is "\-".
std::string roff(const std::string& option) {
  std::string out;
  for (char c : option) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

TEST(Docs, EveryOptionOfTheUsageIsInTheManPageAndTheReadme) {
  const std::string root = VORN_SOURCE_DIR;
  const std::string man = slurp(root + "/doc/vorn.1");
  const std::string readme = slurp(root + "/README.md");
  ASSERT_FALSE(man.empty());
  ASSERT_FALSE(readme.empty());
  const std::set<std::string> opts = usage_options();
  // The usage text itself is read correctly: first and last of its options.
  ASSERT_TRUE(opts.count("-h") && opts.count("-w")) << "usage options not recognised";
  for (const std::string& o : opts) {
    EXPECT_NE(man.find("\\fB" + roff(o) + "\\fR"), std::string::npos)
        << "option " << o << " of the usage text is not in doc/vorn.1: add a '.TP' entry starting with "
        << "'\\fB" << roff(o) << "\\fR' (and its long form) to the OPTIONS section";
    EXPECT_NE(readme.find("`" + o + "`"), std::string::npos)
        << "option " << o << " of the usage text is not in README.md: add a row starting with '| `" << o
        << "`' to the table of the Options section";
  }
}

TEST(Docs, ManPageRendersWithoutWarnings) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  const std::string cmd =
      std::string("MANWIDTH=80 man -l '") + VORN_SOURCE_DIR + "/doc/vorn.1' 2>&1 >/dev/null";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string warnings;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) warnings.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(warnings, "");
}

TEST(Docs, VersionIsTheProjectVersion) {
  const vorn_test::RunResult r = run_vorn({"-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, std::string("version ") + VORN_PROJECT_VERSION + "\n");
}

}  // namespace
