// Statistics errors reached through the command line: scoring systems for
// which lambda or K cannot be computed end the run with their message and
// exit status 1, before any result is written.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

using vorn_test::example;
using vorn_test::run_vorn;

namespace {

// A 4x4 matrix with matches 1, one A->C cell `low` and -1 elsewhere: its
// scores span 1 - low, and the expected score is negative.
std::string matrix_spanning(int low) {
  std::string m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const int v = i == j ? 1 : (i == 0 && j == 1 ? low : -1);
      if (!m.empty()) m += ",";
      m += std::to_string(v);
    }
  }
  return m;
}

const char kLambdaError[] =
    "* Error : \"Lambda value cannot be computed\\n\" \" Most common reason is a strong AT/GC sequence bias "
    "...\\n\" \" Please fix it with the -L option, or change the scoring system with the -C parameter\\n\" \" "
    "Example : -C 5,-4\\n\" \n";
const char kKLengthError[] =
    "* Error : \"compute K is not possible, because the scores given (-C parameter) are too large\\n\" \n";

}  // namespace

TEST(StatisticsErrors, PositiveExpectedScoreHasNoLambda) {
  const auto r = run_vorn({example("dwv.fa"), example("vdv1.fa"), "-C", "1,0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(kLambdaError), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
}

TEST(StatisticsErrors, GivenLambdaAndKSkipTheComputation) {
  const auto r = run_vorn({example("dwv.fa"), example("vdv1.fa"), "-C", "1,0", "-L", "0.5,0.1", "-d", "0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("  lambda = 0.5\n  K      = 0.1\n"), std::string::npos);
}

TEST(StatisticsErrors, ScoreRangeLimitOfK) {
  struct Case {
    int low;
    bool accepted;
  } const cases[] = {
      {-209713, true},   // span 209714: (209714 + 1) x 20 + 1 cells fit
      {-209714, false},  // span 209715: one cell too many
  };
  for (const auto& c : cases) {
    const auto r = run_vorn({example("dwv.fa"), example("vdv1.fa"), "-C", matrix_spanning(c.low), "-d", "0"});
    if (c.accepted) {
      EXPECT_EQ(r.status, 0) << c.low << "\n" << r.err;
      EXPECT_EQ(r.err.find("compute K"), std::string::npos) << c.low;
    } else {
      EXPECT_EQ(r.status, 1) << c.low;
      EXPECT_NE(r.err.find(kKLengthError), std::string::npos) << r.err;
      EXPECT_TRUE(r.out.empty());
    }
  }
}
