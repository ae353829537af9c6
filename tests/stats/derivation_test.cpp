// The start-up derivation as a test builds it (tests/support/test_config.h)
// against the run report of the real binary on the same files: the matrix
// after the composition correction, lambda, K, rho and delta must be what a
// run of the same settings prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/data.h"
#include "sequence/fasta.h"
#include "sequence/letters.h"
#include "test_config.h"
#include "test_support.h"

namespace {

// The lines of the run report that the derived tables give, printed as the
// report prints them.
std::string derived_report_lines(const vorn::RunConfig& cfg) {
  std::string text;
  for (int r = vorn::kA; r <= vorn::kT; ++r) {
    const auto& m = cfg.tab.score.matrix[r];
    text += vorn_test::fmt("\t%2d,%2d,%2d,%2d\n", m[vorn::kA], m[vorn::kC], m[vorn::kG], m[vorn::kT]);
  }
  text += vorn_test::fmt("  lambda = %g\n  K      = %g\n", cfg.tab.score.lambda, cfg.tab.score.K);
  text += vorn_test::fmt("  rho    = %d\n  delta  = %d\n", cfg.tab.window.rho, cfg.tab.window.delta);
  return text;
}

// The same lines out of a run's stderr.
std::string reported_lines(const std::string& err) {
  std::string text;
  const std::vector<std::string> lines = vorn_test::split_lines(err);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(" original substitution costs", 0) == 0) {
      for (size_t k = i + 1; k < i + 5 && k < lines.size(); ++k) text += lines[k] + "\n";
    }
  }
  for (const char* key : {"  lambda = ", "  K      = ", "  rho    = ", "  delta  = "}) {
    for (const auto& line : lines) {
      if (line.rfind(key, 0) == 0) text += line + "\n";
    }
  }
  return text;
}

TEST(StartUpDerivation, TablesOfATestConfigurationAreThoseOfARun) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    void (*set)(vorn::Settings&);
  };
  const std::vector<Case> cases = {
      {"defaults: the composition correction changes the matrix", {}, [](vorn::Settings&) {}},
      {"two costs: the mismatch fills transition and other", {"-C", "2,-3"},
       [](vorn::Settings& s) { s.match = 2, s.transversion = s.transition = s.other = -3; }},
      {"16 values: no composition correction", {"-C", "3,-2,-1,-2,-2,3,-2,-1,-1,-2,3,-2,-2,-1,-2,3"},
       [](vorn::Settings& s) {
         const int32_t v[16] = {3, -2, -1, -2, -2, 3, -2, -1, -1, -2, 3, -2, -2, -1, -2, 3};
         std::copy(v, v + 16, s.matrix_values);
         s.full_matrix = 1;
       }},
      {"rates: rho and delta follow -m, -i and -a", {"-m", "15", "-i", "12", "-a", "2"},
       [](vorn::Settings& s) { s.mutation_pct = 15, s.indel_pct = 12, s.alpha_pct = 2; }},
      {"-L: lambda and K as given", {"-L", "0.25,0.125"}, [](vorn::Settings& s) { s.lambda = 0.25, s.K = 0.125; }},
  };
  const std::string query_file = vorn_test::example("dwv.fa");
  const std::string target_file = vorn_test::example("vdv1.fa");
  vorn::Data query;
  vorn::Data target;
  vorn::CreateData(query_file, query);
  vorn::CreateData(target_file, target);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vorn::Settings s;
    c.set(s);
    const vorn::RunConfig cfg = vorn_test::test_config(s, vorn_test::seed_table(), query, target);

    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-d", "0", query_file, target_file});
    const vorn_test::RunResult run = vorn_test::run_vorn(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(derived_report_lines(cfg), reported_lines(run.err));
  }
}

}  // namespace
