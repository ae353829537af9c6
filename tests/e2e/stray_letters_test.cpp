// Letters before the first header line belong to no sequence: they are not
// searched, so they must not weigh in the composition either (the matrix
// correction, lambda, K and every E-value follow from it). A file with such
// letters gives the output of the file without them, plus one warning that
// says how many letters were left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace vorn_test {
namespace {

// What the report derives from the letters: each file's size and GC line
// (its name left out), the substitution matrix and the statistical
// parameters.
std::string composition_report(const std::string& err) {
  std::string kept;
  for (const std::string& line : split_lines(err)) {
    const size_t chunks = line.find(" chunk(s), ");
    if (chunks != std::string::npos) kept += line.substr(chunks) + "\n";
  }
  const size_t from = err.find("* Parameters");
  const size_t to = err.find("  ----", from);
  if (from == std::string::npos || to == std::string::npos) return kept + "(no report)";
  return kept + err.substr(from, to - from);
}

std::string warning_for(const std::string& path, long letters) {
  return "* Warning : file \"" + path + "\" : " + std::to_string(letters) +
         " letters before the first header line belong to no sequence (ignored)\n";
}

TEST(StrayLetters, AreLeftOutOfTheCompositionWithOneWarning) {
  const std::string query = read_file(example("dwv.fa"));
  const std::string target = read_file(example("vdv1.fa"));
  ASSERT_EQ(query[0], '>');
  struct Case {
    const char* what;
    std::string before;  // put before the first header
    long letters;        // the letters in it
  };
  const std::vector<Case> cases = {
      {"ten letters", "ACGTACGTAC\n", 10},
      {"20,000 letters of one base", std::string(20000, 'A') + "\n", 20000},
      {"lower case and ambiguity letters among blanks and line ends", "acgt NN\r\nNN\tRy\n\n", 10},
      {"letters over several lines with an invalid character", "GGCC\nGG1CC\n", 8},
  };
  struct Layout {
    const char* what;
    bool query_has_letters, target_has_letters, one_file;
  };
  const std::vector<Layout> layouts = {
      {"in the query", true, false, false},
      {"in the target", false, true, false},
      {"in both", true, true, false},
      {"in a file compared with itself", true, false, true},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    const std::vector<std::string> clean =
        l.one_file ? std::vector<std::string>{example("dwv.fa")}
                   : std::vector<std::string>{example("dwv.fa"), example("vdv1.fa")};
    const RunResult expected = run_vorn(clean);
    ASSERT_EQ(expected.status, 0) << expected.err;
    ASSERT_FALSE(expected.out.empty());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::vector<std::string> args = {write_temp_file("q.fa", (l.query_has_letters ? c.before : "") + query)};
      if (!l.one_file) args.push_back(write_temp_file("t.fa", (l.target_has_letters ? c.before : "") + target));
      const RunResult r = run_vorn(args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, expected.out);
      EXPECT_EQ(composition_report(r.err), composition_report(expected.err));
      for (size_t k = 0; k < args.size(); ++k) {
        const bool has = k == 0 ? l.query_has_letters : l.target_has_letters;
        const std::string warning = warning_for(args[k], c.letters);
        const size_t at = r.err.find(warning);
        EXPECT_EQ(at != std::string::npos, has) << args[k] << "\n" << r.err.substr(0, 600);
        if (at != std::string::npos) {
          EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "warned twice";
        }
      }
    }
  }
}

// Without a header followed by letters there is nothing to leave out: the
// letters are the file's one sequence, counted and searched, and not
// warned about.
TEST(StrayLetters, LettersBeforeAnEmptyLastHeaderAreTheOneSequence) {
  const std::string letters = read_file(example("dwv.fa")).substr(read_file(example("dwv.fa")).find('\n') + 1);
  const std::string plain = write_temp_file("plain.fa", letters);
  const std::string headed = write_temp_file("headed.fa", letters + ">no letters after this header\n");
  const RunResult expected = run_vorn({plain, example("vdv1.fa"), "-d", "3"});
  const RunResult r = run_vorn({headed, example("vdv1.fa"), "-d", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(composition_report(r.err), composition_report(expected.err));
  EXPECT_EQ(r.err.find("before the first header"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vorn_test
