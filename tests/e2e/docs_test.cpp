// The documentation keeps up with the tool: every option of the usage text
// is described in the man page (the option reference; the README is the
// manual of recipes, whose commands tools/check_readme_recipes.sh runs), the
// man page renders without warnings, every relative link of the Markdown
// documents names a file of the tree, and -v prints the version the build
// was configured with.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

TEST(Docs, EveryOptionOfTheUsageIsInTheManPage) {
  const std::string man = slurp(std::string(VORN_SOURCE_DIR) + "/doc/vorn.1");
  ASSERT_FALSE(man.empty());
  const std::set<std::string> opts = usage_options();
  // The usage text itself is read correctly: first and last of its options.
  ASSERT_TRUE(opts.count("-h") && opts.count("-w")) << "usage options not recognised";
  for (const std::string& o : opts) {
    EXPECT_NE(man.find("\\fB" + roff(o) + "\\fR"), std::string::npos)
        << "option " << o << " of the usage text is not in doc/vorn.1: add a '.TP' entry starting with "
        << "'\\fB" << roff(o) << "\\fR' (and its long form) to the OPTIONS section";
  }
}

// The targets of the Markdown links "[text](target)" of a document that
// point into the tree (not a URL, not an anchor of the same page), without
// their "#anchor".
std::vector<std::string> relative_links(const std::string& text) {
  std::vector<std::string> targets;
  const std::regex link(R"(\]\(([^)\s]+)\))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
    std::string target = (*it)[1];
    if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0 || target[0] == '#') continue;
    targets.push_back(target.substr(0, target.find('#')));
  }
  return targets;
}

TEST(Docs, RelativeLinksOfTheDocumentsNameFilesOfTheTree) {
  namespace fs = std::filesystem;
  const fs::path root = VORN_SOURCE_DIR;
  std::vector<fs::path> documents = {root / "README.md", root / "bench" / "README.md", root / "workflow" / "README.md"};
  for (const fs::directory_entry& e : fs::directory_iterator(root / "doc"))
    if (e.path().extension() == ".md") documents.push_back(e.path());
  size_t links = 0;
  for (const fs::path& doc : documents) {
    ASSERT_TRUE(fs::exists(doc)) << doc;
    for (const std::string& target : relative_links(slurp(doc.string()))) {
      ++links;
      EXPECT_TRUE(fs::exists(doc.parent_path() / target))
          << doc.lexically_relative(root).string() << " links to " << target << ", which does not exist";
    }
  }
  // The README links to the man page and the notes: the links were found.
  EXPECT_GT(links, 0u);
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
