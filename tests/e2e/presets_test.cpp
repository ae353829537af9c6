// --preset NAME through the real binary: each preset stands for exactly the
// options the man page documents for it, applied at its place on the command
// line (options after it win, options before it are overridden by it), and
// an unknown or missing name is a command-line error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using vorn_test::example;
using vorn_test::run_vorn;
using vorn_test::split_lines;

// The documented expansion of every preset (doc/vorn.1, PRESETS).
struct Documented {
  const char* name;
  std::vector<std::string> options;
};
const std::vector<Documented> kDocumented = {
    {"fast", {"-p", "###-#-##-#-####"}},
    {"sensitive", {"-m", "40", "-X", "80", "-E", "0.1"}},
    {"very-sensitive", {"-p", "###-#@-##@##,###--#-#--#-###,##-#-#----##-###", "-m", "40", "-X", "80", "-E", "0.1"}},
    {"map",
     {"-p", "###-#-#-###-###", "-F", "0.75", "--batch-memory", "1G", "--minimizers", "3", "-m", "30", "-X", "50"}},
};

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Standard error without the lines that hold measured times.
std::string without_times(const std::string& err) {
  std::string kept;
  for (const auto& line : split_lines(err)) {
    if (line.find("time") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

// Two runs that must print the same results and the same report.
void expect_same_run(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const auto ra = run_vorn(a);
  const auto rb = run_vorn(b);
  ASSERT_EQ(ra.status, 0) << ra.err;
  ASSERT_EQ(rb.status, 0) << rb.err;
  EXPECT_FALSE(ra.out.empty());
  EXPECT_EQ(ra.out, rb.out);
  EXPECT_EQ(without_times(ra.err), without_times(rb.err));
}

const std::vector<std::string> kVirusPair = {example("dwv.fa"), example("vdv1.fa")};

TEST(Presets, EachPrintsTheSameAsItsOptionsTypedOut) {
  for (const auto& p : kDocumented) {
    SCOPED_TRACE(p.name);
    for (const char* form : {"--preset", "-P"}) {
      expect_same_run(concat({{form, p.name}, kVirusPair}), concat({p.options, kVirusPair}));
    }
    // The usage text shows the values the preset set.
    const auto shown = run_vorn({"--preset", p.name, "-h"});
    const auto typed = run_vorn(concat({p.options, {"-h"}}));
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, typed.err);
  }
}

TEST(Presets, ChangeTheResultsOfTheDefaultRun) {
  // A preset that changed nothing would pass the test above too.
  const auto plain = run_vorn(concat({{"-d", "3"}, kVirusPair}));
  ASSERT_EQ(plain.status, 0);
  for (const auto& p : kDocumented) {
    SCOPED_TRACE(p.name);
    const auto r = run_vorn(concat({{"-d", "3", "--preset", p.name}, kVirusPair}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out, plain.out);
  }
}

TEST(Presets, AppliedAtTheirPlaceOnTheCommandLine) {
  struct Case {
    const char* what;
    std::vector<std::string> with_preset;
    std::vector<std::string> typed;
  };
  const std::vector<Case> cases = {
      {"a later option wins over the preset's",
       {"--preset", "sensitive", "-E", "10", "-d", "3"},
       {"-m", "40", "-X", "80", "-E", "0.1", "-E", "10", "-d", "3"}},
      {"the preset wins over an earlier option",
       {"-m", "10", "-X", "5", "--preset", "sensitive", "-d", "3"},
       {"-m", "40", "-X", "80", "-E", "0.1", "-d", "3"}},
      {"a later -p replaces the preset's seeds",
       {"--preset", "fast", "-p", "##-#-##@#", "-d", "2"},
       {"-p", "##-#-##@#", "-d", "2"}},
      {"a later preset wins over an earlier one where they overlap",
       {"--preset", "fast", "--preset", "sensitive", "-d", "3"},
       {"-p", "###-#-##-#-####", "-m", "40", "-X", "80", "-E", "0.1", "-d", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_same_run(concat({c.with_preset, kVirusPair}), concat({c.typed, kVirusPair}));
  }
}

TEST(Presets, UnknownOrMissingNameIsACommandLineError) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--preset", "fastest", example("dwv.fa")},
       "\"--preset\" is followed by an unknown preset \"fastest\" (known presets: fast, sensitive, very-sensitive, map)"},
      {{"-P", "", example("dwv.fa")}, "\"-P\" is followed by an unknown preset \"\" (known presets: fast, sensitive, very-sensitive, map)"},
      {{"-P", "Fast", example("dwv.fa")},
       "\"-P\" is followed by an unknown preset \"Fast\" (known presets: fast, sensitive, very-sensitive, map)"},
      {{example("dwv.fa"), "--preset"}, "\"--preset\" found without argument"},
  };
  const auto usage = run_vorn({"-h"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = run_vorn(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "** ERROR:\n  " + c.message + "\n" + usage.err);
  }
}

}  // namespace
