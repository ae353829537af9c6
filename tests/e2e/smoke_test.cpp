// The README's quick start: the default form on the bundled virus pair.
#include <gtest/gtest.h>

#include "test_support.h"

using vorn_test::example;
using vorn_test::run_vorn;
using vorn_test::split_lines;

TEST(QuickStart, VirusPairPrintsAlignmentsWithTextAndReport) {
  const auto r = run_vorn({example("dwv.fa"), example("vdv1.fa")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = split_lines(r.out);
  ASSERT_GE(lines.size(), 10u);
  // The position line opens the output and the score stands two lines below it. The size assertion
  // above keeps these indexes in range.
  EXPECT_EQ(lines[0].rfind("*(", 0), 0u) << lines[0];
  EXPECT_EQ(lines[2].rfind("* score = ", 0), 0u) << lines[2];
  // The report is looked for on stderr, apart from the alignments on stdout.
  EXPECT_NE(r.err.find("  first DNA file : \"" + example("dwv.fa") + "\""), std::string::npos);
  EXPECT_NE(r.err.find("     real-time spent = "), std::string::npos);
}
