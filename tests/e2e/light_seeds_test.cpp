// Seeds too light for the sequences: a start-up warning gives the expected
// random hits, and a search whose chains would grow with the random hits
// ends with an error early, the same at every thread count and batch size;
// ordinary runs print neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace vorn_test {
namespace {

const std::string kWarning = "* Warning : \"light seeds : about ";

TEST(LightSeeds, TheWarningGivesTheEstimateOfTheDocumentedFormula) {
  // 30 kb against 20 kb, "##" (4 bits) on both strands:
  // 30000 x 20000 x 2 / 16 = 7.5e7 random hits, below the warning; 40 kb
  // gives 1e8, the threshold. rho 8 and delta 2 for "##": 8 x 5 / 16 = 2.5
  // random hits in a chaining window.
  const std::string target = write_temp_file("light_t.fa", ">t\n" + random_letters(20000, 2) + "\n");
  const std::string quiet = write_temp_file("light_q30.fa", ">q\n" + random_letters(30000, 1) + "\n");
  const std::string loud = write_temp_file("light_q40.fa", ">q\n" + random_letters(40000, 1) + "\n");
  // The chains may hold few tuples here: the run ends at once.
  const std::vector<std::string> env = {"VORN_TEST_TUPLE_BUDGET=20000"};
  const RunResult below = run_binary(VORN_SHUFFLED_BINARY, {quiet, target, "-p", "##", "-d", "0"}, env);
  EXPECT_EQ(below.err.find(kWarning), std::string::npos) << below.err;
  const RunResult at = run_binary(VORN_SHUFFLED_BINARY, {loud, target, "-p", "##", "-d", "0"}, env);
  EXPECT_NE(at.err.find(kWarning + "1e+08 random hits expected (query letters x target letters x strands / "
                                   "2^weight, summed over the seeds), 2.5 in the chaining window of each hit"),
            std::string::npos)
      << at.err;
  // One strand halves the estimate.
  const RunResult one_strand = run_binary(VORN_SHUFFLED_BINARY, {loud, target, "-p", "##", "-r", "0"}, env);
  EXPECT_EQ(one_strand.err.find(kWarning), std::string::npos) << one_strand.err;
  // A '@' weighs one bit: "#@#" expects 2^-5 per pair, 1.6e8 for 50 kb x 50 kb
  // on both strands.
  const std::string fifty = write_temp_file("light_q50.fa", ">q\n" + random_letters(50000, 3) + "\n");
  const RunResult transitions = run_binary(VORN_SHUFFLED_BINARY, {fifty, "-p", "#@#", "-d", "0"}, env);
  EXPECT_NE(transitions.err.find(kWarning + "1.6e+08 random hits"), std::string::npos) << transitions.err;
}

TEST(LightSeeds, ChainsThatGrowWithTheHitsEndTheRunWithTheSameErrorAtEveryThreadCount) {
  // Three query chunks of random letters against a target: with "##" the
  // random hits chain with each other and the first chunk's forward chains
  // pass the (lowered) bound. Every way of running the search meets the
  // same error at the same place, with nothing on the results stream.
  const std::string query = write_temp_file(
      "light_q.fa", ">first\n" + random_letters(30000, 4) + "\n>second\n" + random_letters(30000, 5) + "\n>third\n" +
                        random_letters(30000, 6) + "\n");
  const std::string target = write_temp_file("light_t2.fa", ">t\n" + random_letters(60000, 7) + "\n");
  const std::vector<std::string> env = {"VORN_TEST_TUPLE_BUDGET=50000"};
  const std::string error =
      "* Error : the chains of query chunk \"first\" (forward strand) hold more than 50000 runs of seed hits at "
      "once : random hits chain with each other, the seeds are too light for these sequences ; use heavier seeds "
      "(-p) or a preset (-P) \n";
  std::string first_err;
  for (const std::vector<std::string>& how :
       std::vector<std::vector<std::string>>{{"-j", "1"}, {"-j", "1", "-B", "1"}, {"-j", "3"}, {"-j", "8"}}) {
    SCOPED_TRACE(how[0] + " " + how[1]);
    std::vector<std::string> args = {query, target, "-p", "##", "-d", "4"};
    args.insert(args.end(), how.begin(), how.end());
    const RunResult r = run_binary(VORN_SHUFFLED_BINARY, args, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_GE(r.err.size(), error.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - error.size()), error) << r.err;
    EXPECT_NE(r.err.find(kWarning), std::string::npos);
    if (first_err.empty()) first_err = r.err;
    EXPECT_EQ(r.err, first_err);
  }
  // Heavier seeds stay within the same bound and search normally.
  const RunResult heavy = run_binary(VORN_SHUFFLED_BINARY, {query, target, "-p", "######", "-d", "4"}, env);
  EXPECT_EQ(heavy.status, 0) << heavy.err;
  EXPECT_EQ(heavy.err.find(kWarning), std::string::npos);
}

TEST(LightSeeds, OrdinaryRunsPrintNoWarning) {
  const std::vector<std::vector<std::string>> runs = {
      {example("dwv.fa"), example("vdv1.fa")},
      {example("lambda_virus.fa")},
      {"-P", "very-sensitive", example("dwv.fa"), example("vdv1.fa")},
      {"-P", "fast", example("dwv_isolate5.fa"), example("dwv_isolate9.fa")},
      // Light seeds on small sequences cost little: no warning, results.
      {"-p", "###", example("dwv.fa"), example("vdv1.fa")},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> a = args;
    a.insert(a.end(), {"-d", "0"});
    const RunResult r = run_vorn(a);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("light seeds"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("* Error"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vorn_test
