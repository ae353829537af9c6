// The GNU forms of the command line through the real binary: "--name=value"
// does what "--name value" does for every long option that takes a value
// (the same results, the same messages), a flag refuses an attached value,
// and "--" ends the options so that a file name may start with '-'.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "result_parsing.h"
#include "test_support.h"

namespace {

using vorn_test::example;
using vorn_test::make_temp_dir;
using vorn_test::read_file;
using vorn_test::run_vorn;
using vorn_test::RunResult;

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// "--name value" pairs written as one "--name=value" argument.
std::vector<std::string> attached(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (size_t k = 0; k < args.size(); ++k) {
    if (args[k].rfind("--", 0) == 0 && args[k].size() > 2 && k + 1 < args.size() && args[k + 1] != "-h" &&
        args[k] != "--lowercase" && args[k] != "--quiet" && args[k] != "--eqx" && args[k] != "--progress") {
      out.push_back(args[k] + "=" + args[k + 1]);
      ++k;
    } else {
      out.push_back(args[k]);
    }
  }
  return out;
}

void expect_same_run(const std::vector<std::string>& separate) {
  const std::vector<std::string> joined = attached(separate);
  std::string trace;
  for (const auto& a : joined) trace += a + " ";
  SCOPED_TRACE(trace);
  ASSERT_NE(joined, separate) << "the case has no long option with a value";
  const RunResult a = run_vorn(separate);
  const RunResult b = run_vorn(joined);
  EXPECT_EQ(b.status, a.status);
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(b.err, a.err);
}

TEST(OptionForms, AttachedValueOfEveryLongOptionGivesTheSameError) {
  // A value out of range reaches the option's own reader: the message names
  // the option as typed (without the value) exactly as the separate form.
  const std::string dwv = example("dwv.fa");
  const std::string missing = make_temp_dir() + "/no/such/dir/out";
  const std::vector<std::vector<std::string>> cases = {
      {"--display", "9"},        {"--reverse", "5"},        {"--sort", "79"},
      {"--output", missing},     {"--Tandems", "-1"},       {"--nbO", "0"},
      {"--nbs", "-1"},           {"--Matrix", "7"},         {"--Costs", "1,2,3,4,5"},
      {"--Gaps", "1"},           {"--Xdrop", "101"},        {"--Expectation", "0"},
      {"--Lambda", "1"},         {"--Windows", "x"},        {"--window", "-1"},
      {"--pattern", "---"},      {"--hitcriterion", "3"},   {"--entropy", "7"},
      {"--trim", "-1"},          {"--mutations", "100"},    {"--alpha", "0"},
      {"--indels", "101"},       {"--format", "xyz"},       {"--columns", "qseqid nosuch"},
      {"--dotplot", missing},    {"--part", "3/2"},         {"--names", "first"},
      {"--preset", "nosuch"},    {"--threads", "2000"},     {"--batch-letters", "0"},
  };
  for (std::vector<std::string> c : cases) {
    c.push_back(dwv);
    expect_same_run(c);
  }
}

TEST(OptionForms, AttachedValuesGiveTheSameRun) {
  const std::string dwv = example("dwv.fa");
  const std::string vdv = example("vdv1.fa");
  const std::vector<std::vector<std::string>> cases = {
      // the values shown by the usage text
      {"--Xdrop", "40", "--Expectation", "1e-3", "--entropy", "1.5", "-h"},
      {"--pattern", "##-#@-##@##", "--hitcriterion", "1", "--trim", "0.5", "-h"},
      {"--Windows", "10,100", "--window", "4", "--nbO", "7", "--nbs", "2", "--Tandems", "3", "-h"},
      {"--alpha", "7", "--indels", "9", "--mutations", "30", "--threads", "3", "--batch-letters", "99", "-h"},
      // values that start with '-' are values, not options
      {dwv, vdv, "-q", "--display", "3", "--reverse", "0", "--Gaps", "-10,-2", "--Costs", "-5"},
      {dwv, vdv, "-q", "--format", "blast6", "--columns", "qseqid sseqid pident evalue", "--names", "word"},
      {dwv, vdv, "-q", "--preset", "fast", "--sort", "40", "--Matrix", "1", "--Lambda", "0.2,0.1", "-d", "2"},
      // the usual warnings of an option, on stderr
      {dwv, vdv, "-q", "--Gaps", "10,2", "--display", "0"},
  };
  for (const auto& c : cases) expect_same_run(c);
}

TEST(OptionForms, AttachedFileNamesWriteTheSameFiles) {
  const std::string dwv = example("dwv.fa");
  const std::string vdv = example("vdv1.fa");
  const std::string dir = make_temp_dir();
  const RunResult a = run_vorn({dwv, vdv, "-q", "-f", "paf", "--output", dir + "/a.paf", "--dotplot", dir + "/a.svg"});
  const RunResult b = run_vorn({dwv, vdv, "-q", "-f", "paf", "--output=" + dir + "/b.paf", "--dotplot=" + dir + "/b.svg"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_FALSE(read_file(dir + "/a.paf").empty());
  EXPECT_EQ(read_file(dir + "/b.paf"), read_file(dir + "/a.paf"));
  EXPECT_EQ(read_file(dir + "/b.svg"), read_file(dir + "/a.svg"));
  // --part=I/N --partial=FILE, then merge: the single run's bytes.
  const RunResult part = run_vorn({dwv, vdv, "-q", "--part=1/1", "--partial=" + dir + "/p.vp"});
  ASSERT_EQ(part.status, 0) << part.err;
  const RunResult merged = run_vorn({"merge", dwv, vdv, "-q", "--display=2", dir + "/p.vp"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, run_vorn({dwv, vdv, "-q", "-d", "2"}).out);
}

TEST(OptionForms, AttachedValuesThatAreRefused) {
  const std::string dwv = example("dwv.fa");
  const std::string kept = vorn_test::write_temp_file("kept.fa", ">s\nACGTACGTACGTACGTACGTAAAACCCGGGTTT\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the text after "** ERROR:\n  "
  };
  const std::vector<Case> cases = {
      // a flag takes no value
      {{"--lowercase=yes", dwv}, "\"--lowercase\" takes no value (\"--lowercase=yes\")"},
      {{"--quiet=1", dwv}, "\"--quiet\" takes no value (\"--quiet=1\")"},
      {{"--eqx=", dwv}, "\"--eqx\" takes no value (\"--eqx=\")"},
      // short forms never take an attached value
      {{"-X=30", dwv}, "\"-X=30\" is not a valid argument"},
      // an unknown name stays unknown with a value
      {{"--xdrop=30", dwv}, "\"--xdrop=30\" is not a valid argument"},
      {{"--=30", dwv}, "\"--=30\" is not a valid argument"},
      // an empty attached value is the value ""
      {{"--pattern=", dwv}, " pattern \"\"  doesn't have any \"#\" or \"@\" symbol"},
      // the results never overwrite a sequence file, whatever the form
      {{"--output=" + kept, kept}, "Can't create file \"" + kept + "\" : it is also a sequence file"},
      {{"-o", kept, "--", kept}, "Can't create file \"" + kept + "\" : it is also a sequence file"},
      {{"--dotplot=" + kept, "-d", "0", kept}, "Can't create file \"" + kept + "\" : it is also a sequence file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = run_vorn(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("** ERROR:\n  " + c.message + "\n*  usage:\n", 0), 0u) << r.err.substr(0, 200);
  }
  EXPECT_EQ(read_file(kept), ">s\nACGTACGTACGTACGTACGTAAAACCCGGGTTT\n") << "the sequence file is intact";
}

TEST(OptionForms, DoubleDashEndsTheOptions) {
  const std::string dir = make_temp_dir();
  const std::string vorn = quoted(VORN_BINARY);
  const std::string vdv = quoted(example("vdv1.fa"));
  ASSERT_EQ(std::system(("cp " + quoted(example("dwv.fa")) + " " + quoted(dir + "/-dwv.fa")).c_str()), 0);
  const std::string expected = run_vorn({example("dwv.fa"), example("vdv1.fa"), "-q", "-d", "3"}).out;
  ASSERT_FALSE(expected.empty());
  const std::string in_dir = "cd " + quoted(dir) + " && ";
  struct Case {
    const char* what;
    std::string command;  // run in `dir`
    int status;
    std::string out;
    std::string says;  // part of stderr, or "" for an empty stderr
  };
  const std::vector<Case> cases = {
      {"a file named like an option", vorn + " -q -d 3 -- -dwv.fa " + vdv, 0, expected, ""},
      {"'-' after '--' is still standard input", vorn + " -q -d 3 -- - " + vdv + " < -dwv.fa", 0, expected, ""},
      {"a second '--' is a file", vorn + " -q -- -- " + vdv, 1, "", "Can't open file \"--\""},
      {"options after '--' are files", vorn + " -- -dwv.fa -d 3", 1, "", "Can't open file \"-d\""},
      {"without '--' the name is an option", vorn + " -q -d 3 -dwv.fa " + vdv, 1, "",
       "\"-dwv.fa\" is not a valid argument"},
      // the value of an option is never the end of the options
      {"'--' as the value of -o", vorn + " -q -d 3 -o -- ./-dwv.fa " + vdv + " && cat ./--", 0, expected, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [status, out] = vorn_test::shell(in_dir + c.command + " 2>" + quoted(dir + "/err.txt"));
    const std::string err = read_file(dir + "/err.txt");
    EXPECT_EQ(status, c.status) << err.substr(0, 300);
    EXPECT_EQ(out, c.out);
    if (c.says.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.says), std::string::npos) << err.substr(0, 300);
    }
  }
}

}  // namespace
