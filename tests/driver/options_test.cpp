// In-process checks of the option parser's accepted forms: what each option
// stores in the configuration it is given, the -C fill-in rules and sign
// conversions with their warnings, the -s decoding, the lenient number
// readers and -o. Rejected forms end the process and are checked through
// the binary in tests/e2e/cli_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "stats/scoring.h"
#include "driver/options.h"
#include "test_support.h"

namespace {

using namespace vorn;

// Feeds `args` to the option parser the way the run driver does, applying
// them to `cfg`, and returns what was written on stderr meanwhile.
std::string parse(RunConfig& cfg, std::vector<std::string> args) {
  args.insert(args.begin(), "vorn");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());
  testing::internal::CaptureStderr();
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') parse_option(cfg, argc, argv.data(), i);
  }
  // The matrix as the driver builds it once the command line is read.
  build_score_matrix(cfg.opt, cfg.tab.score);
  return testing::internal::GetCapturedStderr();
}

// Each test parses into a configuration of its own, built with the
// defaults.
class Options : public testing::Test {
 protected:
  void SetUp() override { cfg.io.output = stdout; }
  void TearDown() override {
    if (cfg.io.output != nullptr && cfg.io.output != stdout) std::fclose(cfg.io.output);
  }
  std::string parse(std::vector<std::string> args) { return ::parse(cfg, std::move(args)); }
  RunConfig cfg;
};

// The checks of the tables the parser has built (the score matrix, the
// seed table) read them from the configuration parsed into.
using OptionTables = Options;

const std::string kMatchWarning = "* Warning : \"match costs are converted into positive value\" \n";
const std::string kMismatchWarning =
    "* Warning : \"mismatch costs (transition/transversion/other) are converted into negative values\" \n";

struct CostCase {
  const char* what;
  std::vector<std::string> args;
  int32_t match, transversion, transition, other;
  int32_t gap_open, gap_extend;
  std::string warnings;  // exact stderr text
};

TEST_F(OptionTables, CostFormsFillInAndConvertSigns) {
  const std::vector<CostCase> cases = {
      {"one value: every mismatch is minus the match", {"-C", "3"}, 3, -3, -3, -3, -16, -4, ""},
      {"two values: transition and other copy the mismatch", {"-C", "3,-2"}, 3, -2, -2, -2, -16, -4, ""},
      {"three values: other copies the mismatch", {"-C", "3,-2,-1"}, 3, -2, -1, -2, -16, -4, ""},
      {"four values kept as given", {"-C", "7,-6,-5,-9"}, 7, -6, -5, -9, -16, -4, ""},
      {"positive mismatch warns once, then fill-in", {"-C", "5,4"}, 5, -4, -4, -4, -16, -4, kMismatchWarning},
      {"negative match warns and is made positive", {"-C", "-5"}, 5, -5, -5, -5, -16, -4, kMatchWarning},
      {"both warnings, in order", {"-C", "-2,3,1,4"}, 2, -3, -1, -4, -16, -4, kMatchWarning + kMismatchWarning},
      {"a value that is the next argument despite its minus sign", {"-C", "-1"}, 1, -1, -1, -1, -16, -4,
       kMatchWarning},
      {"lenient pieces: blanks, sign, trailing text", {"-C", " +4x,-3y"}, 4, -3, -3, -3, -16, -4, ""},
      {"preset then costs keeps the preset gaps", {"-M", "0", "-C", "2"}, 2, -2, -2, -2, -8, -2, ""},
      {"costs then preset gives the preset entirely", {"-C", "2", "-M", "0"}, 1, -3, -2, -3, -8, -2, ""},
      {"preset 4", {"--Matrix", "4"}, 5, -4, -2, -4, -16, -4, ""},
      {"later -C overrides the earlier", {"-C", "9,-1,-1,-1", "--Costs", "2,-7"}, 2, -7, -7, -7, -16, -4, ""},
  };
  for (const auto& c : cases) {
    cfg = RunConfig{};
    cfg.io.output = stdout;
    cfg.opt.full_matrix = 1;  // every form here must clear it
    const std::string err = parse(c.args);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cfg.opt.match, c.match);
    EXPECT_EQ(cfg.opt.transversion, c.transversion);
    EXPECT_EQ(cfg.opt.transition, c.transition);
    EXPECT_EQ(cfg.opt.other, c.other);
    EXPECT_EQ(cfg.opt.gap_open, c.gap_open);
    EXPECT_EQ(cfg.opt.gap_extend, c.gap_extend);
    EXPECT_EQ(cfg.opt.full_matrix, 0);
    EXPECT_EQ(err, c.warnings);
    // The matrix is rebuilt at once from the costs just set.
    EXPECT_EQ(cfg.tab.score.matrix[0][0], c.match);    // A-A
    EXPECT_EQ(cfg.tab.score.matrix[0][1], c.transversion);  // A-C
    EXPECT_EQ(cfg.tab.score.matrix[0][2], c.transition);    // A-G
    EXPECT_EQ(cfg.tab.score.matrix[0][6], c.other);    // A-N
  }
}

TEST_F(OptionTables, SixteenValuesGiveTheFullMatrixWithoutConversion) {
  const std::string err = parse({"-C", "1,-2,3,-4,5,-6,7,-8,9,-10,11,-12,13,-14,15,-16"});
  EXPECT_EQ(err, "");  // no sign conversion, no warning
  EXPECT_EQ(cfg.opt.full_matrix, 1);
  EXPECT_EQ(cfg.opt.match, 1);
  EXPECT_EQ(cfg.opt.transversion, -2);
  EXPECT_EQ(cfg.opt.transition, 3);
  EXPECT_EQ(cfg.opt.other, -4);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const int32_t v = (4 * r + c + 1) * ((4 * r + c) % 2 == 0 ? 1 : -1);
      EXPECT_EQ(cfg.tab.score.matrix[r][c], v) << "row " << r << " col " << c;
    }
  }
  // A later cost form clears the flag again.
  parse({"-C", "2"});
  EXPECT_EQ(cfg.opt.full_matrix, 0);
}

// The largest |score| of every matrix the command line gave, the start-up
// default's included, bounds the run (max_abs_score) and gives the ambiguous
// cells of a later 16-value matrix, whatever replaced it since.
TEST_F(Options, MatricesTheCommandLineReplacedStillCountInTheLargestScore) {
  const std::string nine = "1,-1,-1,-1,-1,1,-1,-1,-1,-1,1,-1,-9,-1,-1,1";
  const std::string small = "2,-1,-1,-1,-1,2,-1,-1,-1,-1,2,-1,-1,-1,-1,2";
  const struct {
    const char* what;
    std::vector<std::string> args;
    int32_t max_abs_score, a_n;  // A against N
  } cases[] = {
      {"the default matrix alone", {"-E", "1"}, 5, -4},
      {"small costs after the default", {"-C", "1"}, 5, -1},
      {"a larger cost, then a smaller one", {"-C", "9", "-C", "2"}, 9, -2},
      {"16 values after the default: ambiguous cells -5", {"-C", small}, 5, -5},
      {"16 values after a 9 in 16 values", {"-C", nine, "-C", small}, 9, -9},
      {"16 values after a preset with gap-free costs", {"-M", "0", "-C", small}, 5, -5},
      {"costs after 16 values with a 9", {"-C", nine, "-C", "3"}, 9, -3},
  };
  for (const auto& c : cases) {
    cfg = RunConfig{};
    cfg.io.output = stdout;
    parse(c.args);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cfg.tab.score.max_abs_score, c.max_abs_score);
    EXPECT_EQ(cfg.tab.score.matrix[0][6], c.a_n);
  }
}

TEST_F(Options, SortCodeIsDecodedIntoCriterionAndChunkMode) {
  const struct {
    const char* code;
    int32_t criterion, chunk_mode;
  } cases[] = {{"0", 0, 0}, {"8", 8, 0}, {"45", 5, 4}, {"88", 8, 8}, {"70", 0, 7}, {" 31abc", 1, 3}};
  for (const auto& c : cases) {
    cfg = RunConfig{};
    parse({"--sort", c.code});
    SCOPED_TRACE(c.code);
    EXPECT_EQ(cfg.opt.sort_criterion, c.criterion);
    EXPECT_EQ(cfg.opt.sort_chunk_mode, c.chunk_mode);
    EXPECT_EQ(cfg.opt.sort_code, c.criterion + 10 * c.chunk_mode);
  }
}

TEST_F(Options, IntegerAndRealReadersAreLenient) {
  parse({"-X", " +30abc", "-d", "abc", "-E", "1e-5xyz", "-e", "  3.5 ", "-t", "0", "-w", "1e16"});
  EXPECT_EQ(cfg.opt.xdrop, 30);        // blanks and sign, stops at the first non-digit
  EXPECT_EQ(cfg.opt.display_mode, 0);  // no digits gives 0, which is in range
  EXPECT_DOUBLE_EQ(cfg.opt.evalue, 1e-5);
  EXPECT_DOUBLE_EQ(cfg.opt.min_entropy, 3.5);
  EXPECT_DOUBLE_EQ(cfg.opt.trim, 0.0);
  EXPECT_DOUBLE_EQ(cfg.opt.window_coef, 1e16);  // upper bound inclusive
}

TEST_F(Options, EveryIntegerOptionReachesItsSetting) {
  parse({"-d", "5", "-r", "0", "-T", "2147483647", "-O", "1", "-S", "3", "-X", "100", "-c", "1", "-m", "99", "-a",
         "1", "-i", "100", "-l", "-j", "1024"});
  EXPECT_EQ(cfg.opt.display_mode, 5);
  EXPECT_EQ(cfg.opt.strand_mode, 0);
  EXPECT_EQ(cfg.opt.tandem_distance, 2147483647);
  EXPECT_EQ(cfg.opt.max_alignments, 1);
  EXPECT_EQ(cfg.opt.selected_chunk, 3);
  EXPECT_EQ(cfg.opt.xdrop, 100);
  EXPECT_EQ(cfg.opt.hit_criterion, 1);
  EXPECT_EQ(cfg.opt.mutation_pct, 99);
  EXPECT_EQ(cfg.opt.alpha_pct, 1);
  EXPECT_EQ(cfg.opt.indel_pct, 100);
  EXPECT_EQ(cfg.opt.mask_lowercase, 1);
  EXPECT_EQ(cfg.opt.threads, 1024);
  // Long forms reach the same settings.
  parse({"--display", "2", "--reverse", "1", "--Tandems", "0", "--nbO", "7", "--nbs", "0", "--Xdrop", "0",
         "--hitcriterion", "2", "--mutations", "0", "--alpha", "99", "--indels", "0", "--lowercase",
         "--threads", "0"});
  EXPECT_EQ(cfg.opt.display_mode, 2);
  EXPECT_EQ(cfg.opt.strand_mode, 1);
  EXPECT_EQ(cfg.opt.tandem_distance, 0);
  EXPECT_EQ(cfg.opt.max_alignments, 7);
  EXPECT_EQ(cfg.opt.selected_chunk, 0);
  EXPECT_EQ(cfg.opt.xdrop, 0);
  EXPECT_EQ(cfg.opt.hit_criterion, 2);
  EXPECT_EQ(cfg.opt.mutation_pct, 0);
  EXPECT_EQ(cfg.opt.alpha_pct, 99);
  EXPECT_EQ(cfg.opt.indel_pct, 0);
  EXPECT_EQ(cfg.opt.threads, 0);
}

TEST_F(OptionTables, PairOptions) {
  std::string err = parse({"-G", "10,-2"});
  EXPECT_EQ(err, "* Warning : \"gaps costs are converted into negative values\" \n");
  EXPECT_EQ(cfg.opt.gap_open, -10);
  EXPECT_EQ(cfg.opt.gap_extend, -2);

  err = parse({"--Gaps", "-7, -3"});  // a blank may precede the second number
  EXPECT_EQ(err, "");
  EXPECT_EQ(cfg.opt.gap_open, -7);
  EXPECT_EQ(cfg.opt.gap_extend, -3);

  parse({"-W", "10,100000", "-L", "0.25,0.5e-1"});
  EXPECT_EQ(cfg.opt.window_min, 10);
  EXPECT_EQ(cfg.opt.window_max, 100000);
  EXPECT_DOUBLE_EQ(cfg.opt.lambda, 0.25);
  EXPECT_DOUBLE_EQ(cfg.opt.K, 0.05);
  // The matrix is not touched by gap scores.
  parse({"-C", "3"});
  parse({"-G", "-1,-1"});
  EXPECT_EQ(cfg.tab.score.matrix[0][0], 3);
}

TEST_F(OptionTables, PatternsReplaceTheSeedTable) {
  parse({"-p", "##,--"});  // the '#' test is on the whole argument
  ASSERT_EQ(cfg.tab.motif.count, 2);

  std::string many;
  for (int k = 0; k < 32; ++k) many += k == 0 ? "#" : ",#";
  parse({"--pattern", many});
  EXPECT_EQ(cfg.tab.motif.count, 32);

  parse({"-p", "#_#,,@"});  // empty pieces are seeds too; jokers become '-'
  ASSERT_EQ(cfg.tab.motif.count, 3);
  int32_t total_weight = 0;
  bool has_empty = false;
  bool has_joker_seed = false;
  for (int s = 0; s < cfg.tab.motif.count; ++s) {
    total_weight += cfg.tab.motif.weight[s];
    has_empty = has_empty || cfg.tab.motif.pattern[s].empty();
    has_joker_seed = has_joker_seed || cfg.tab.motif.pattern[s] == "#-#";
  }
  EXPECT_EQ(total_weight, 5);
  EXPECT_TRUE(has_empty);
  EXPECT_TRUE(has_joker_seed);

  // 30 bits (15 '#') is the heaviest seed accepted.
  parse({"-p", std::string(15, '#')});
  ASSERT_EQ(cfg.tab.motif.count, 1);
  EXPECT_EQ(cfg.tab.motif.weight[0], 30);
}

TEST_F(Options, OutputFileIsCreatedOrTruncatedAndTheLastOneWins) {
  const std::string first = vorn_test::write_temp_file("first.txt", "old content");
  const std::string second = vorn_test::make_temp_dir() + "/second.txt";
  parse({"-o", first});
  EXPECT_EQ(cfg.opt.output_name, first);
  ASSERT_NE(cfg.io.output, stdout);
  parse({"--output", second});
  EXPECT_EQ(cfg.opt.output_name, second);
  std::fputs("results", cfg.io.output);
  std::fflush(cfg.io.output);

  struct stat st {};
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);  // truncated when opened
  std::ifstream in(second);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "results");
}

TEST_F(Options, APresetAppliesToTheGivenConfigurationInPlace) {
  // The preset's options reach the configuration being parsed, and an
  // option after the preset overrides what it set.
  parse({"-X", "10", "--preset", "sensitive", "-X", "30"});
  EXPECT_EQ(cfg.opt.mutation_pct, 40);
  EXPECT_DOUBLE_EQ(cfg.opt.evalue, 0.1);
  EXPECT_EQ(cfg.opt.xdrop, 30);
  // One before the preset is overridden by it.
  parse({"-m", "10", "-P", "sensitive"});
  EXPECT_EQ(cfg.opt.mutation_pct, 40);
}

TEST_F(Options, ValueIsAlwaysTheNextArgument) {
  // "-5" is the value of -C, not an option; "-3,-1" the value of -G; and a
  // file name after an option value is left to the driver.
  parse({"-C", "-5", "-G", "-3,-1", "file.fa", "-X", "-0"});
  EXPECT_EQ(cfg.opt.match, 5);
  EXPECT_EQ(cfg.opt.gap_open, -3);
  EXPECT_EQ(cfg.opt.gap_extend, -1);
  EXPECT_EQ(cfg.opt.xdrop, 0);
}

}  // namespace
