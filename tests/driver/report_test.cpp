// In-process checks of the run report on hand-made run state: the file
// lines in their three forms, seeds, costs, the matrix rows, and the footer's
// counter blocks, criterion-dependent lines, time percentages and 64-bit
// counters. Expected lines are written out from the report's formats.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/feature.h"
#include "core/run_state.h"
#include "driver/report.h"
#include "test_support.h"

namespace {

using namespace vorn;
using vorn_test::split_lines;

using vorn_test::fmt;

// Walks to the longer of the two lists, so a report that is cut short or has additional lines
// fails on the lines concerned as well. The checks are EXPECTs, so one call shows each differing
// line with its index.
void expect_lines(const std::string& text, const std::vector<std::string>& expected) {
  const auto got = split_lines(text);
  for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
    EXPECT_EQ(i < got.size() ? got[i] : "<missing>", i < expected.size() ? expected[i] : "<extra>") << "line " << i;
  }
}

// Builds chunk tables without reading a file. The starts are the running total of the sizes: {50,
// 40, 30} gives starts 0, 50 and 90 and a size of 120, the total that the file line prints.
Data make_data(const std::string& name, std::vector<int32_t> sizes) {
  Data d;
  d.filename = name;
  d.nbchunks = static_cast<int32_t>(sizes.size());
  int32_t start = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    d.chunkname.push_back("c" + std::to_string(i));
    d.chunksize.push_back(sizes[i]);
    d.chunkstart.push_back(start);
    start += sizes[i];
  }
  d.size = start;
  return d;
}

// Tests change cfg and data after SetUp, then call report(). Input that differs from SetUp must be
// set before that call.
class Report : public testing::Test {
 protected:
  void SetUp() override {
    cfg.opt.nb_files = 1;
    cfg.opt.file_name[0] = "dir/q.fa";
    data.query = make_data("dir/q.fa", {50, 40, 30});
    data.target = data.query;
    // Row 0 of base_freq belongs to the query and row 1 to the target. The GC share is the sum of
    // the two middle entries: 0.20 + 0.25 = 45% and 0.25 + 0.375 = 62.5%. The rows differ even
    // with one file, so a report that read the wrong row would show.
    const double q[4] = {0.30, 0.20, 0.25, 0.25};  // GC 45%
    const double t[4] = {0.125, 0.25, 0.375, 0.25};  // GC 62.5%
    for (int b = 0; b < 4; ++b) {
      cfg.tab.score.base_freq[0][b] = q[b];
      cfg.tab.score.base_freq[1][b] = t[b];
    }
    cfg.tab.motif.count = 2;
    cfg.tab.motif.pattern[0] = "###-#@-##@##";
    cfg.tab.motif.weight[0] = 18;
    cfg.tab.motif.span[0] = 12;
    cfg.tab.motif.pattern[1] = "#-#";
    cfg.tab.motif.weight[1] = 4;
    cfg.tab.motif.span[1] = 3;
    // A corrected, asymmetric matrix with one three-digit cell.
    const int32_t m[4][4] = {{6, -4, -3, -4}, {-5, 5, -4, -3}, {-3, -4, 4, -4}, {-4, -3, -4, 123}};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) cfg.tab.score.matrix[r][c] = m[r][c];
    }
    cfg.tab.score.matrix[0][6] = -99;  // outside the printed block
  }
  // The report goes to stderr, so it is caught there. Each capture must be ended by
  // GetCapturedStderr before the next one starts, as gtest allows only one at a time.
  std::string report() const {
    testing::internal::CaptureStderr();
    print_parameter_report(cfg, data);
    return testing::internal::GetCapturedStderr();
  }

  // The run configuration and inputs the report is printed from.
  RunConfig cfg;
  RunData data;

  // The lines after the file lines, with the default settings.
  static std::vector<std::string> parameter_lines() {
    // Two sources meet here: the original costs, gap costs and rates are the defaults of cfg.opt,
    // while the seeds and the four matrix rows come from the cfg.tab values of SetUp. A changed
    // default must be changed here too. Matrix cells are padded to two characters, and 123 simply
    // widens its row.
    return {
        "* Parameters",
        "  seed[0]: pattern = \"###-#@-##@##\", weight = 18 bits, span = 12 bases",
        "  seed[1]: pattern = \"#-#\", weight = 4 bits, span = 3 bases",
        " original substitution costs (match,mismatch,transition,other) = 5,-4,-3,-4",
        "\t 6,-4,-3,-4",
        "\t-5, 5,-4,-3",
        "\t-3,-4, 4,-4",
        "\t-4,-3,-4,123",
        "  gap costs (open,extend) = -16,-4",
        "  x-drop cost = 25",
        "  mutation rate = 25%",
        "  indels rate = 8%",
        "  tolerance  = 5%",
    };
  }
};

const char kRule[] = "-------------------------------------------------------------------------------";

TEST_F(Report, OneFileAllChunks) {
  std::vector<std::string> want = {"", kRule,
                                   "  DNA file : \"dir/q.fa\", 3 chunk(s), (overall size : 120 bp, GC: 45.00%)"};
  for (auto& l : parameter_lines()) want.push_back(l);
  expect_lines(report(), want);
}

// The selected chunk counts from 1, with 0 meaning all chunks: 2 picks the 40 of {50, 40, 30}. The
// GC stays that of the whole file.
TEST_F(Report, OneFileSelectedChunkShowsItsSizeButTheFileGC) {
  cfg.opt.selected_chunk = 2;
  std::vector<std::string> want = {
      "", kRule, "  DNA file : \"dir/q.fa\", 3 chunk(s), selected chunk: 2 (size : 40 bp, GC: 45.00%)"};
  for (auto& l : parameter_lines()) want.push_back(l);
  expect_lines(report(), want);
}

TEST_F(Report, TwoFilesAndTheSettingsAsGiven) {
  cfg.opt.nb_files = 2;
  cfg.opt.file_name[1] = "t.fa";
  // A target unlike the query in name, chunk count and size (70 + 7 = 77), so that the second file
  // line can't be filled from the query unnoticed.
  data.target = make_data("t.fa", {70, 7});
  cfg.opt.match = 2;
  cfg.opt.transversion = -7;
  cfg.opt.transition = -1;
  cfg.opt.other = -100;
  cfg.opt.gap_open = -8;
  cfg.opt.gap_extend = 0;
  cfg.opt.xdrop = 100;
  cfg.opt.mutation_pct = 0;
  cfg.opt.indel_pct = 100;
  cfg.opt.alpha_pct = 99;
  const auto lines = split_lines(report());
  const std::vector<std::string> want = {
      "",
      kRule,
      "  first DNA file : \"dir/q.fa\", 3 chunk(s), (overall size : 120 bp, GC: 45.00%)",
      "  second DNA file : \"t.fa\"  2 chunk(s), (overall size : 77 bp,  GC: 62.50%)",
      "",
      "* Parameters",
  };
  // Stops the test before the fixed indexes below could read past the end. Two file lines and an
  // empty line put "* Parameters" at 5, the seeds at 6 and 7, the costs at 8, the matrix at 9 to
  // 12 and the remaining settings at 13 to 17.
  ASSERT_GE(lines.size(), 18u);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << "line " << i;
  EXPECT_EQ(lines[8], " original substitution costs (match,mismatch,transition,other) = 2,-7,-1,-100");
  EXPECT_EQ(lines[13], "  gap costs (open,extend) = -8,0");
  EXPECT_EQ(lines[14], "  x-drop cost = 100");
  EXPECT_EQ(lines[15], "  mutation rate = 0%");
  EXPECT_EQ(lines[16], "  indels rate = 100%");
  EXPECT_EQ(lines[17], "  tolerance  = 99%");
}

// ---- statistics footer ------------------------------------------------------

const char kCounter[] = "  # %s =   f:%9ld   r:%9ld   total:%9ld ";
const char kTime[] = "  %s cpu-time =   f:%8.2fs   r:%8.2fs   total:%8.2fs [%ld%%]";

// Owns four counter records and exposes them as the pointer array that the footer takes. Entries 0
// and 1 are the f and r columns of the first block, 2 and 3 those of the second.
struct Records {
  std::unique_ptr<feature> owned[4];
  feature* ptr[4];
  Records() {
    for (int k = 0; k < 4; ++k) {
      owned[k] = std::make_unique<feature>();
      ptr[k] = owned[k].get();
    }
  }
};

std::string footer(const RunConfig& cfg, int64_t elapsed, Records& r) {
  testing::internal::CaptureStderr();
  print_statistics_footer(cfg, elapsed, r.ptr);
  return testing::internal::GetCapturedStderr();
}

// One block with the given counters (f, r) and time lines.
std::vector<std::string> block(const feature& f, const feature& r, bool criterion1,
                               const std::vector<std::string>& times) {
  // The total is added in 64 bits, then cast to long to match %ld. The wide counters of the tests
  // therefore need a 64-bit long.
  auto c = [](const char* label, int64_t a, int64_t b) {
    return fmt(kCounter, label, static_cast<long>(a), static_cast<long>(b), static_cast<long>(a + b));
  };
  std::vector<std::string> out = {"  ----", c("keys removed    ", f.keys_removed, r.keys_removed), "  -",
                                  c("single hit      ", f.single_hit, r.single_hit)};
  // Criterion 1 adds two lines, so a block has 18 lines with it and 16 without, counting four time
  // lines.
  if (criterion1) {
    out.push_back(c("single hit tests", f.single_hit_tests, r.single_hit_tests));
    out.push_back(c("single hit ext.s", f.single_hit_exts, r.single_hit_exts));
  }
  // The separators are wrapped in std::string because a braced list in a range-for needs elements
  // of one type.
  for (auto& l : {c("chains built    ", f.chains_built, r.chains_built),
                  c("align. tested   ", f.align_tested, r.align_tested),
                  c("align. detected ", f.align_detected, r.align_detected), std::string("  -"),
                  c("grouping tests  ", f.grouping_tests, r.grouping_tests),
                  c("align. linked   ", f.align_linked, r.align_linked),
                  c("align. postpros ", f.align_postpros, r.align_postpros), std::string("  ----")}) {
    out.push_back(l);
  }
  for (auto& t : times) out.push_back(t);
  return out;
}

// Gives each counter its own value, so that two swapped lines or a wrong label change the text.
void fill_counters(feature& f, int64_t base) {
  f.keys_removed = base + 1;
  f.single_hit = base + 2;
  f.single_hit_tests = base + 3;
  f.single_hit_exts = base + 4;
  f.chains_built = base + 5;
  f.align_tested = base + 6;
  f.align_detected = base + 7;
  f.grouping_tests = base + 8;
  f.align_linked = base + 9;
  f.align_postpros = base + 10;
}

TEST_F(Report, FooterOneSelectedChunkCriterion2) {
  cfg.opt.selected_chunk = 1;
  cfg.tab.score.lambda = 0.1733;
  cfg.tab.score.K = 0.0342;
  cfg.tab.window.rho = 55;
  cfg.tab.window.delta = 6;
  Records rec;
  fill_counters(*rec.ptr[0], 0);
  fill_counters(*rec.ptr[1], 5000000000LL);  // counters beyond 32 bits
  // f: 1 s pre-proc., 2 s chaining; r: nothing. 2/3 is 66.67%, shown as 66.
  rec.ptr[0]->time_preproc = 1000000;
  rec.ptr[0]->time_chain = 2000000;
  rec.ptr[1]->time_align = 0;
  rec.ptr[1]->time_postpro = 0;

  std::vector<std::string> want = {"* Statistical parameters", "  lambda = 0.1733", "  K      = 0.0342",
                                   "  rho    = 55", "  delta  = 6"};
  for (auto& l : block(*rec.ptr[0], *rec.ptr[1], false,
                       {fmt(kTime, "pre-proc.", 1.0, 0.0, 1.0, 33L), fmt(kTime, "chain.   ", 2.0, 0.0, 2.0, 66L),
                        fmt(kTime, "align.   ", 0.0, 0.0, 0.0, 0L), fmt(kTime, "post-pro.", 0.0, 0.0, 0.0, 0L)})) {
    want.push_back(l);
  }
  want.push_back("     real-time spent = 7s");
  expect_lines(footer(cfg, 7, rec), want);
  // The wide counter really is printed in full.
  EXPECT_NE(footer(cfg, 7, rec).find("r:5000000001   total:5000000002 "), std::string::npos);
}

TEST_F(Report, FooterAllChunksCriterion1HasTheSecondBlockAndHitTestLines) {
  cfg.opt.selected_chunk = 0;
  cfg.opt.hit_criterion = 1;
  cfg.tab.score.lambda = 1.5e-7;
  cfg.tab.score.K = 12345678.0;
  Records rec;
  fill_counters(*rec.ptr[0], 100);
  fill_counters(*rec.ptr[1], 20);
  // A stage that holds all the time shows 99%: the divisor has 1e-6 s added.
  rec.ptr[1]->time_align = 2500000;  // 2.5 s
  const std::vector<std::string> times1 = {
      fmt(kTime, "pre-proc.", 0.0, 0.0, 0.0, 0L), fmt(kTime, "ch./hit. ", 0.0, 0.0, 0.0, 0L),
      fmt(kTime, "align.   ", 0.0, 2.5, 2.5, 99L), fmt(kTime, "post-pro.", 0.0, 0.0, 0.0, 0L)};
  // With no time at all the added 1e-6 s keeps the divisor above zero, which gives 0%.
  const std::vector<std::string> zeros = {
      fmt(kTime, "pre-proc.", 0.0, 0.0, 0.0, 0L), fmt(kTime, "ch./hit. ", 0.0, 0.0, 0.0, 0L),
      fmt(kTime, "align.   ", 0.0, 0.0, 0.0, 0L), fmt(kTime, "post-pro.", 0.0, 0.0, 0.0, 0L)};
  // Both values print with six significant digits, switching to an exponent when very small or
  // large: 12345678 becomes 1.23457e+07.
  std::vector<std::string> want = {"* Statistical parameters", "  lambda = 1.5e-07", "  K      = 1.23457e+07",
                                   "  rho    = 0", "  delta  = 0"};
  for (auto& l : block(*rec.ptr[0], *rec.ptr[1], true, times1)) want.push_back(l);
  for (auto& l : block(*rec.ptr[2], *rec.ptr[3], true, zeros)) want.push_back(l);
  want.push_back("     real-time spent = 0s");
  expect_lines(footer(cfg, 0, rec), want);
}

TEST_F(Report, FooterTimePercentagesAreTruncated) {
  cfg.opt.selected_chunk = 3;
  Records rec;
  feature& f = *rec.ptr[0];
  feature& r = *rec.ptr[1];
  // Eight times summing to 8 s: 0.125 s -> 1.56%, 0.875 s -> 10.94%, ...
  f.time_preproc = 125000;
  r.time_preproc = 0;
  f.time_chain = 875000;
  r.time_chain = 3000000;
  f.time_align = 10000;
  r.time_align = 3990000;
  f.time_postpro = 0;
  r.time_postpro = 0;
  const auto lines = split_lines(footer(cfg, 3600, rec));
  // Five parameter lines, one block of 16 and the real time. The time lines close the block, so
  // they start at 5 + 12 = 17.
  ASSERT_EQ(lines.size(), 5u + 16u + 1u);
  EXPECT_EQ(lines[17], fmt(kTime, "pre-proc.", 0.125, 0.0, 0.125, 1L));
  EXPECT_EQ(lines[18], fmt(kTime, "chain.   ", 0.875, 3.0, 3.875, 48L));
  // Half of the 8 s, yet 49: the divisor is 8.000001, so the share falls just below 50 and is cut.
  EXPECT_EQ(lines[19], fmt(kTime, "align.   ", 0.01, 3.99, 4.0, 49L));
  EXPECT_EQ(lines[20], fmt(kTime, "post-pro.", 0.0, 0.0, 0.0, 0L));
  EXPECT_EQ(lines[21], "     real-time spent = 3600s");
}

}  // namespace
