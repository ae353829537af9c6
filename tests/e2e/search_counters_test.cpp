// The search counters of whole runs on real sequences: the same from run to
// run, and equal to those of the search variants called directly on the
// strands that the run driver should hand them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "core/feature.h"
#include "core/config.h"
#include "seed/frequent_codes.h"
#include "seed/motif.h"
#include "seed/search.h"
#include "seed/search_internal.h"
#include "core/data.h"
#include "sequence/derived.h"
#include "sequence/fasta.h"
#include "sequence/letters.h"
#include "stats/scoring.h"
#include "stats/window.h"
#include "test_support.h"

namespace {

using vorn_test::example;
using vorn_test::run_vorn;

// The f and r counts of one footer line. The -1 defaults mark a count not yet read; the defaulted
// equality lets EXPECT_EQ compare single pairs as well as whole label maps.
struct StrandCounts {
  long f = -1;
  long r = -1;
  bool operator==(const StrandCounts&) const = default;
};

// The counters of the first footer block (the strand records 0 and 1):
// lines "  # <label> =   f:<n>   r:<n>   total:<n> ".
std::map<std::string, StrandCounts> footer_counters(const std::string& err) {
  std::map<std::string, StrandCounts> m;
  for (const std::string& l : vorn_test::split_lines(err)) {
    if (l.rfind("  # ", 0) != 0) continue;
    const size_t eq = l.find(" =");
    if (eq == std::string::npos) continue;
    // The "  # " prefix is 4 characters long, so the label starts at index 4 and runs up to the "
    // =". Padding before the " =" is then cut: "  # single hit   =   f:12   r:7" gives the key
    // "single hit" with the counts 12 and 7.
    std::string label = l.substr(4, eq - 4);
    label.erase(label.find_last_not_of(' ') + 1);
    StrandCounts c;
    // A blank in a scanf format matches any run of blanks, even none, so column padding does not
    // matter. Both numbers must convert, and a label already stored is kept, so later footer
    // blocks cannot overwrite the first.
    if (std::sscanf(l.c_str() + eq, " = f: %ld r: %ld", &c.f, &c.r) == 2 && m.count(label) == 0) m[label] = c;
  }
  return m;
}

// Only the scan's own work is counted: finished lists are kept from the
// assembly (with -c 2 the assembly has no influence on the chaining).
bool skip_assembly(vorn::tuple_list&, vorn::feature&) { return true; }

// Googletest builds a new fixture object for each test, so cfg starts fresh, while the
// finished-list hook is set through a free function and outlives the object. Hence SetUp and
// TearDown both restore the settings.
class SearchCounters : public testing::Test {
 protected:
  void SetUp() override {
    vorn_test::restore_default_settings();
    // The motifs must be in place before the next call, which takes them as input for the chain
    // window.
    cfg.tab.motif = vorn::default_motifs();
    // The default rates: 25 % mutations, 8 % indels, alpha 5 %.
    cfg.tab.window = vorn::build_chain_window(cfg.tab.score, cfg.tab.motif);
    vorn::build_score_matrix(cfg.opt, cfg.tab.score);
    vorn::set_finished_list_hook(skip_assembly);
  }
  void TearDown() override {
    // Runs even after a failed ASSERT in the test body. Without it the hook would stay installed
    // for later tests in this process, whose finished lists would then skip assembly.
    vorn::set_finished_list_hook(nullptr);
    vorn_test::restore_default_settings();
  }
  int32_t first_seed_weight() const { return cfg.tab.motif.weight[0]; }
  vorn::RunConfig cfg;

  // The result owns its letters, so callers must keep the vector alive while a search reads
  // through its data() pointer.
  static std::vector<uint8_t> reverse_letters(const vorn::Data& d) {
    return vorn::CreateDataReverseComplement(d.data, d.size, d.nbchunks, d.chunksize.data(), d.chunkstart.data());
  }
};

// Covers a two-file run, one with -c 1, and a one-file run; both the footer counters and the
// printed results must repeat.
TEST_F(SearchCounters, RepeatedRunsCountTheSame) {
  const std::vector<std::vector<std::string>> runs = {
      {"-d", "0", example("dwv.fa"), example("dwv_isolate9.fa")},
      {"-d", "0", "-c", "1", example("dwv.fa"), example("vdv1.fa")},
      {"-d", "0", example("lambda_virus.fa")},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[args.size() - 1]);
    const auto first = run_vorn(args);
    const auto second = run_vorn(args);
    ASSERT_EQ(first.status, 0) << first.err;
    const auto counters = footer_counters(first.err);
    ASSERT_TRUE(counters.count("single hit"));
    // Without a nonzero count, two runs that found nothing would compare equal and pass.
    EXPECT_GT(counters.at("single hit").f, 0);
    EXPECT_EQ(counters, footer_counters(second.err));
    EXPECT_EQ(first.out, second.out);
  }
}

TEST_F(SearchCounters, TwoFileRunSearchesBothStrandsAgainstTheTarget) {
  const auto run = run_vorn({"-d", "0", example("dwv.fa"), example("dwv_isolate5.fa")});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto counters = footer_counters(run.err);

  vorn::Data query, target;
  vorn::CreateData(example("dwv.fa"), query);
  vorn::CreateData(example("dwv_isolate5.fa"), target);
  // With a single query chunk, the first footer block covers the whole query, so one forward and
  // one reverse search account for its f and r counts.
  ASSERT_EQ(query.nbchunks, 1);
  const std::vector<uint8_t> rev = reverse_letters(query);
  auto fwd = vorn::InitFeature();
  auto rv = vorn::InitFeature();
  const vorn::FrequentCodes no_codes;
  vorn::RunData data;
  data.query = query;
  const vorn::SearchContext context{cfg, data, no_codes};
  vorn::Assemble(context, query.data, query.size, target, *fwd);
  // The reverse complement has as many letters as the query, so query.size serves both strands.
  vorn::Assemble(context, rev.data(), query.size, target, *rv);

  EXPECT_EQ(counters.at("single hit"), (StrandCounts{static_cast<long>(fwd->single_hit), static_cast<long>(rv->single_hit)}));
  EXPECT_EQ(counters.at("chains built"),
            (StrandCounts{static_cast<long>(fwd->chains_built), static_cast<long>(rv->chains_built)}));
  EXPECT_EQ(counters.at("align. tested"), counters.at("chains built"));
  // Rules out the case where the equalities above hold merely as 0 == 0.
  EXPECT_GT(fwd->chains_built, 0);
}

// A one-file run is compared with the self-search variants, which take no separate target.
TEST_F(SearchCounters, OneSequenceRunUsesTheSelfSearches) {
  const auto run = run_vorn({"-d", "0", example("lambda_virus.fa")});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto counters = footer_counters(run.err);

  vorn::Data d;
  vorn::CreateData(example("lambda_virus.fa"), d);
  ASSERT_EQ(d.nbchunks, 1);
  const std::vector<uint8_t> rev = reverse_letters(d);
  auto fwd = vorn::InitFeature();
  auto rv = vorn::InitFeature();
  const vorn::FrequentCodes no_codes;
  vorn::RunData data;
  data.query = d;
  const vorn::SearchContext context{cfg, data, no_codes};
  vorn::AssembleSelf(context, d.data, d.size, *fwd);
  // The reverse search needs both letter arrays: the reverse complement and the forward sequence
  // it is compared with.
  vorn::AssembleSelfReverse(context, rev.data(), d.size, d.data, *rv);

  EXPECT_EQ(counters.at("single hit"), (StrandCounts{static_cast<long>(fwd->single_hit), static_cast<long>(rv->single_hit)}));
  EXPECT_EQ(counters.at("chains built"),
            (StrandCounts{static_cast<long>(fwd->chains_built), static_cast<long>(rv->chains_built)}));
}

}  // namespace
