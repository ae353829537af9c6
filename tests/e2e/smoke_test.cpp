// End-to-end smoke checks of the real binary on the bundled examples.
#include <gtest/gtest.h>

#include "test_support.h"

using vorn_test::example;
using vorn_test::run_vorn;

TEST(Smoke, OneFileRunEndsNormally) {
  const auto r = run_vorn({example("lambda_virus.fa")});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Smoke, TwoFileRunEndsNormally) {
  const auto r = run_vorn({example("dwv.fa"), example("vdv1.fa")});
  EXPECT_EQ(r.status, 0) << r.err;
}
