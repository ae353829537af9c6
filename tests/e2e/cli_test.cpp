// The command line through the real binary: the usage text line by line with
// the current values, -h and -v, every option error and every file-argument
// error (message, usage after it, exit status 1, nothing on stdout), and the
// accepted edge forms.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using vorn_test::example;
using vorn_test::make_temp_dir;
using vorn_test::run_vorn;
using vorn_test::split_lines;
using vorn_test::write_temp_file;

using vorn_test::fmt;

// The values the usage text shows.
struct Shown {
  // The initialisers are the defaults the program itself must show: Shown{} is compared with the
  // text of a bare -h, so a default changed in the program has to be changed here as well. A test
  // that passes options before the usage overwrites just the members those options set. The
  // integers are long because they are formatted with %ld.
  long xdrop = 25;
  double evalue = 10;
  double entropy = 2.8;
  long max_alignments = 1000000;
  long selected_chunk = 0;
  long tandem = 16;
  // Held in the order the usage prints them, which is by span and not by the order given: the
  // first default covers 12 positions, the second 15.
  std::vector<std::string> seeds = {"###-#@-##@##", "###--#-#--#-###"};
  long hit_criterion = 2;
  double trim = 0.001;
  long alpha = 5, indels = 8, mutations = 25;
  long window_min = 64, window_max = 65536;
  double window_coef = 16;
  long threads = 1;
  // The --batch-memory lines further down repeat 4000000 as fixed text, so another default has to
  // be entered in both places.
  long batch_letters = 4000000;
};

// Builds the complete expected usage text, one entry per line and without line breaks. The entries
// are compared by index, so their order counts, and a line added to the program's usage needs its
// entry at the same place. Values from v pass through fmt, which rounds them to the digits the
// usage shows.
std::vector<std::string> usage_lines(const Shown& v) {
  // Separator lines are made of blanks and are not empty. The comparison is exact, so an empty
  // string here would fail.
  const std::string blank79(79, ' ');
  std::string seeds;
  // Puts a comma between seeds and the closing quote after the last one: {"##", "--"} becomes
  // ##,--" and the line that shows it adds the opening quote and the final parenthesis. With an
  // empty list no closing quote is written.
  for (size_t s = 0; s < v.seeds.size(); ++s) seeds += v.seeds[s] + (s + 1 < v.seeds.size() ? "," : "\"");
  // The field widths keep the columns aligned: preset 0 comes out as " 0 : [  1, -3, -2],( -8,
  // -2)". The arguments carry an L suffix because %ld reads a long from a variable argument list,
  // where an int is not converted.
  const char* preset = "%2ld : [%3ld,%3ld,%3ld],(%3ld,%3ld)";
  const std::string p0 = fmt(preset, 0L, 1L, -3L, -2L, -8L, -2L);
  const std::string p1 = fmt(preset, 1L, 2L, -3L, -2L, -12L, -4L);
  const std::string p2 = fmt(preset, 2L, 3L, -3L, -2L, -16L, -4L);
  const std::string p3 = fmt(preset, 3L, 5L, -4L, -3L, -16L, -4L);
  const std::string p4 = fmt(preset, 4L, 5L, -4L, -2L, -16L, -4L);
  // Plain entries are compared as they stand, so a percent sign is written once in them. Entries
  // that go through fmt need it doubled, as in "(%%)", or it would be read as the start of a
  // conversion.
  return {
      "*  usage:",
      "  vorn [options] { file.mfas | file1.mfas file2.mfas }",
      "      -h       display this Help screen",
      "      -d <int>    0 : Display alignment positions (kept for compatibility)",
      "                  1 : Display alignment positions + alignments + stats (default)",
      "                  2 : Display blast-like tabular output",
      "                  3 : Display light tabular output (better for post-processing)",
      "                  4 : Display BED file output",
      "                  5 : Display PSL file output",
      "      -r <int>    0 : process forward (query) strand",
      "                  1 : process Reverse complement strand",
      "                  2 : process both forward and Reverse complement strands (default)",
      "      -o <str> Output file",
      "      -l       mask Lowercase regions (seed algorithm only)",
      "      -s <int> Sort according to",
      "                  0 : alignment scores",
      "                  1 : entropy",
      "                  2 : mutual information (experimental)",
      "                  3 : both entropy and score",
      "                  4 : positions on the 1st file",
      "                  5 : positions on the 2nd file",
      "                  6 : alignment % id",
      "                  7 : 1st file sequence % id",
      "                  8 : 2nd file sequence % id",
      "                  10-18 : (0-8) + sort by first fasta chunks first",
      "                  20-28 : (0-8) + sort by second fasta chunks first",
      "                  30-38 : (0-8) + sort by both first/second chunks first",
      "                  40-48 : (10-18) + sort chunk results with (0-8) criterion (first fasta file)",
      "                  50-58 : (20-28) + sort chunk results with (0-8) criterion (second fasta file)",
      "                  60-68 : (30-38) + sort chunk results with (0-8) criterion (first fasta file)",
      "                  70-75 : (30-38) + sort chunk results with (0-8) criterion (second fasta file)",
      "                  80-85 : (30-38) + sort chunk results with (0-8) criterion (both fasta files)",
      "      -v       display the current Version",
      blank79,
      "      -M <int> select a scoring Matrix (default 3):",
      "               [Match,Transversion,Transition],(Gopen,Gext)",
      "               " + p0 + "  " + p1,
      "               " + p2 + "  " + p3,
      "               " + p4,
      "      -C <int>[,<int>[,<int>[,<int>]]]",
      "               reset match/mismatch/transistion/other Costs (penalties)",
      "               you can also give the 16 values of matrix (ACGT order)",
      "      -G <int>,<int> reset Gap opening/extension penalties",
      "      -L <real>,<real> reset Lambda and K parameters of Gumbel law",
      fmt("      -X <int>  Xdrop threshold score (default %ld)", v.xdrop),
      fmt("      -E <int>  E-value threshold (default %1.2g)", v.evalue),
      "      -e <real> low complexity filter :",
      "                minimal allowed Entropy of trinucleotide distribution",
      fmt("                ranging between 0 (no filter) and 6 (default %1.2f)", v.entropy),
      blank79,
      fmt("      -O <int> limit number of Output alignments (default %ld)", v.max_alignments),
      fmt("      -S <int> Select sequence from the first multi-fasta file (default %ld)", v.selected_chunk),
      "                 * use 0 to select the full first multi-fasta file",
      "      -T <int> forbid aligning too close regions (e.g. Tandem repeats)",
      fmt("               valid for single sequence comparison only (default %ld bp)", v.tandem),
      blank79,
      "      -p <str> seed Pattern(s)",
      "                 * use '#' for match",
      "                 * use '@' for match or transition",
      "                 * use '-' or '_' for joker",
      "                 * use ',' for seed separator (max: 32 seeds)",
      "                 - example with one seed :",
      "                    vorn file.fas -p  \"#@#--##--#-##@#\"",
      "                 - example with two complementary seeds :",
      "                    vorn file.fas -p \"##-#-#@#-##@-##,##@#--@--##-#--###\"",
      "                 (default  \"" + seeds + ")",
      fmt("      -c <int> seed hit Criterion : 1 or 2 seeds to consider a hit (default %ld)", v.hit_criterion),
      blank79,
      "      -t <real> Trim out over-represented seeds codes",
      fmt("                ranging between 0.0 (no trim) and +inf (default %1.2g)", v.trim),
      fmt("      -a <int> statistical tolerance Alpha (%%) (default %ld%%)", v.alpha),
      fmt("      -i <int> Indel rate (%%)                  (default %ld%%)", v.indels),
      fmt("      -m <int> Mutation rate (%%)               (default %ld%%)", v.mutations),
      blank79,
      "      -W <int>,<int> Window <min,max> range for post-processing and grouping",
      fmt("                     alignments (default <%ld,%ld>)", v.window_min, v.window_max),
      "      -w <real> Window size coefficient for post-processing and grouping",
      fmt("                alignments (default %g)", v.window_coef),
      "                NOTE : -w 0 disables post-processing",
      // Options added after the original set, behind one more separator.
      blank79,
      fmt("      -j <int> number of threads (default %ld)", v.threads),
      "                 * use 0 for all the available cores",
      "      -B <int> query letters searched together in one scan of the target",
      fmt("               (--batch-letters, default %ld; 1 : one query chunk at a time)", v.batch_letters),
      "      -q       Quiet : no progress dots or texts, no run report",
      "               (warnings and errors are still printed)",
      "      --progress  one progress line instead of the dots : query chunk,",
      "               % of the work done, elapsed and remaining time",
      "      -f <str> output Format, replaces -d (the last of -d/-f wins):",
      "                 paf, maf, sam, bed (BED6), blast6 or blast7 (BLAST tabular)",
      "      --eqx    PAF CIGAR with =/X instead of M",
      "      --columns <str> blast6/blast7 columns, e.g. \"qseqid sseqid pident length qlen slen\"",
      "      --dotplot <str> also write an SVG dot plot of the printed alignments",
      "      --part <int>/<int> search only part I of N of the first file's chunks, with",
      "                the statistics of the whole run (needs --partial)",
      "      --partial <str> write the part's results to this partial-results file",
      "      -n <str> chunk Names in every output and report (default full)",
      "                 * full : the whole header, blanks and tabs as '_'",
      "                 * word : the header's first word, as genome tools name sequences",
      "      -P <str> apply a Preset: its options, as if typed at this place",
      "                 fast            close genomes (above ~90% identity)",
      "                                 -p ###-#-##-#-####",
      "                 sensitive       divergent homologs (25-45% divergence)",
      "                                 -m 40 -X 80 -E 0.1",
      "                 very-sensitive  most divergent homologs (35-45% divergence), twice the time of sensitive",
      "                                 -p ###-#@-##@##,###--#-#--#-###,##-#-#----##-### -m 40 -X 80 -E 0.1",
      "                 map             reads, contigs or genes against a large genome (up to ~15% divergence)",
      "                                 -p ###-#-#-###-### -F 0.75 --batch-memory 1G --minimizers 3 -m 30 -X 50",
      "      files: FASTA or FASTQ, plain or gzip; '-' reads one of them from standard input",
      "  vorn merge [options] file1.mfas [file2.mfas] part_1 ... part_N",
      "                merge the partial-results files of all N parts (same options",
      "                and files as the parts) into the output of the single run",
      // The options added since, behind a separator of their own.
      "                                                                               ",
      "      -F <real> leave out the seed codes seen in the second file more than",
      "               max(16, F x its windows / 2^weight) times, F times a random code",
      "               (--repeat-limit, default 0; 0 : keep every code)",
      "      --batch-memory <size> memory of one batch of query sequences (e.g. 2G)",
      "               instead of 4000000 letters and 64M of tables; a given -B still applies",
      "      -Y       SAM: soft clips and the whole read on secondary and supplementary",
      "               records too (--soft-clip; default: hard clips, the aligned letters)",
      "      --cs     PAF and SAM: add minimap2's cs:Z difference string (short form)",
      "      --minimizers <int> seed only the windows whose code is the smallest of W",
      "               consecutive windows, on both files (W up to 256; 0 : all, the default)",
  };
}

// The reverse of split_lines for a text whose last line is also ended by a line break. An empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// Compares twice on purpose: line by line, so that a failure names the line that differs, then as
// one text, which also catches what splitting into lines can hide. The checks are EXPECT, so a
// wrong line count still lets the differing lines be reported.
void expect_same_lines(const std::string& got_text, const std::vector<std::string>& want) {
  const auto got = split_lines(got_text);
  EXPECT_EQ(got.size(), want.size());
  // Stops at the shorter of the two lists, because the size check above does not end the function
  // when the counts differ.
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i;
  EXPECT_EQ(got_text, joined(want));  // also the final line break and nothing else
}

// A small one-sequence file that every seed fits.
std::string one_sequence_file() {
  // Static, so the file is written on the first call and later calls in the same process get the
  // same path. Tests that share it must leave it unchanged. Its 42 letters are well above 15, the
  // span of the longer default seed.
  static const std::string path =
      write_temp_file("one.fa", ">only\nACGTTGCAACGGTACCATGGTTAACCGGATATCGCGTTAAGC\n");
  return path;
}

// Makes a -p argument of n light seeds, two '#' with zero, one or two jokers between them in turn:
// n = 4 gives ##,#-#,#--#,## and from the fourth on the seeds repeat. The callers are interested
// in the number of seeds, with 32 accepted and 33 refused.
std::string seeds_list(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += (k ? ",#" : "#") + std::string(k % 3, '-') + "#";
  return s;
}

// ---- usage, -h and -v -------------------------------------------------------

TEST(Usage, HelpPrintsTheUsageWithTheDefaults) {
  // Both spellings must act alike. No file name is given, and the status is still 0: help is
  // printed before the check that asks for at least one file. The text goes to stderr, and stdout
  // stays empty.
  for (const char* form : {"-h", "--help"}) {
    const auto r = run_vorn({form});
    SCOPED_TRACE(form);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    expect_same_lines(r.err, usage_lines(Shown{}));
  }
}

TEST(Usage, ShowsTheValuesOfTheOptionsReadBeforeIt) {
  // Arguments are handled from left to right and -h ends the run at once, so the usage shows the
  // values set up to that point. Each option here gets a value different from its default;
  // otherwise an ignored option would go unnoticed.
  const auto r = run_vorn({"-X", "40", "-E", "0.000123", "-e", "3.14159", "-O", "77", "-S", "2", "-T", "9", "-p",
                           "##-#,#@#", "-c", "1", "-t", "12345", "-a", "11", "-i", "12", "-m", "13", "-W", "1,2",
                           "-w", "2.5", "-j", "6", "-h", "-X", "50"});
  Shown v;
  v.xdrop = 40;  // the -X after -h is never read
  // More digits than the usage prints: %1.2g keeps two significant ones, so 0.00012 is expected.
  v.evalue = 0.000123;
  v.entropy = 3.14159;
  v.max_alignments = 77;
  v.selected_chunk = 2;
  v.tandem = 9;
  v.seeds = {"#@#", "##-#"};  // ordered by span
  v.hit_criterion = 1;
  // With two significant digits %g turns to exponent form once the exponent reaches 2. 12345 has
  // exponent 4, hence 1.2e+04.
  v.trim = 12345;
  v.alpha = 11;
  v.indels = 12;
  v.mutations = 13;
  v.window_min = 1;
  v.window_max = 2;
  v.window_coef = 2.5;
  v.threads = 6;
  EXPECT_EQ(r.status, 0);
  expect_same_lines(r.err, usage_lines(v));
  // The formats themselves: %1.2g, %1.2f, %g.
  EXPECT_NE(r.err.find("(default 0.00012)\n"), std::string::npos);
  // The expected lines above are built with conversions written in this file, so these literal
  // strings pin the printed form independently of fmt.
  EXPECT_NE(r.err.find("(default 3.14)\n"), std::string::npos);
  EXPECT_NE(r.err.find("+inf (default 1.2e+04)\n"), std::string::npos);
}

// Checks odd but valid arguments by ending each command with -h: the usage then reveals how the
// value was read, without any search or sequence file.
TEST(Usage, AcceptedEdgeFormsShowInTheUsage) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Shown shown;
  };
  // Zero is the lowest value -X takes; -1 and 101 are both refused in the OptionValues test. Text
  // without a number therefore passes as 0 instead of giving an error.
  Shown x_zero;
  x_zero.xdrop = 0;
  Shown two_seeds;
  // The second seed has neither '#' nor '@' and passes only because the first one supplies the '#'
  // for the whole argument. Alone, "---" is refused in the OptionValues test. Both seeds span two
  // positions and stay in the order given.
  two_seeds.seeds = {"##", "--"};
  Shown many;
  many.seeds.clear();
  Shown heaviest;
  // Each '#' weighs two bits, so 15 of them make exactly the 30 allowed. The OptionValues test has
  // the other side of this limit, a seed of 16.
  heaviest.seeds = {std::string(15, '#')};
  const std::vector<Case> cases = {
      {"-X abc converts to 0, which is in range", {"-X", "abc", "-h"}, x_zero},
      {"-s 88 is criterion 8, chunk mode 8", {"-s", "88", "-h"}, Shown{}},
      {"the '#' test is on the whole -p argument", {"-p", "##,--", "-h"}, two_seeds},
      {"a 30-bit seed is accepted", {"-p", std::string(15, '#'), "-h"}, heaviest},
      {"-l takes no value", {"-l", "-h"}, Shown{}},
  };
  for (const auto& c : cases) {
    const auto r = run_vorn(c.args);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(r.status, 0);
    // For -s and -l the usage shows no current value, so those two cases prove that the argument
    // is accepted and disturbs nothing else, not how it was stored.
    expect_same_lines(r.err, usage_lines(c.shown));
  }
  // 32 seeds are accepted and all shown.
  const auto r = run_vorn({"-p", seeds_list(32), "-h"});
  EXPECT_EQ(r.status, 0);
  const auto lines = split_lines(r.err);
  // However long the seed list is, it must stay on one line, so the line count equals that of the
  // default usage. This is an ASSERT because the search below relies on that layout.
  ASSERT_EQ(lines.size(), usage_lines(Shown{}).size());
  std::string seeds_line;
  for (const auto& l : lines) {
    // rfind with position 0 can match only at the very start, which makes this a test for the
    // prefix. The line is looked up by its text, so lines added above it do not matter here.
    if (l.rfind("                 (default  \"", 0) == 0) seeds_line = l;
  }
  // Must end the test when no line was found: size() - 2 on an empty string would wrap around and
  // substr would throw.
  ASSERT_FALSE(seeds_line.empty());
  size_t commas = 0;
  for (char ch : seeds_line) commas += ch == ',';
  // 32 seeds need 31 separators, which also shows that the repeated seeds of seeds_list are kept
  // and not merged. The count is checked instead of the text because the usage orders seeds by
  // span, while seeds_list runs through spans 2, 3, 4 again and again.
  EXPECT_EQ(commas, 31u);
  EXPECT_EQ(seeds_line.substr(seeds_line.size() - 2), "\")");
}

TEST(Usage, VersionText) {
  for (const char* form : {"-v", "--version"}) {
    // The file name is one this test never creates: -v, like -h, ends the run before the arguments
    // behind it matter. The version text goes to stderr.
    const auto r = run_vorn({form, "whatever.fa"});
    SCOPED_TRACE(form);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "version 1.14\n");
    EXPECT_EQ(r.out, "");
  }
}

// ---- errors -----------------------------------------------------------------

struct ErrorCase {
  // Given in the order of the command line, which matters: the first wrong argument decides the
  // message, and the values accepted before it appear in the usage.
  std::vector<std::string> args;
  std::string message;        // the text after "** ERROR:\n  "
  // Set to false where only the message, the start of the usage right behind it and the last usage
  // line are to be compared. The values in the usage then go unchecked.
  bool exact = true;          // stderr is exactly the message and the usage
  // Must hold the options accepted before the failing one. For -X 40 -X 101 the usage shows 40,
  // since the refused value is not stored.
  Shown shown = Shown{};      // the values the usage shows
};

// Runs one failing command and checks the common form of all errors: status 1, nothing on stdout,
// then on stderr the heading, the message and the usage. Status and stdout are checked with
// EXPECT, so a wrong one does not keep the message from being compared.
void check_error(const ErrorCase& c) {
  std::string trace;
  // Cuts arguments longer than 40 characters, such as the list of 33 seeds, so that the failure
  // trace stays readable.
  for (const auto& a : c.args) trace += (a.size() > 40 ? a.substr(0, 40) + "..." : a) + " ";
  SCOPED_TRACE(trace);
  const auto r = run_vorn(c.args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::string head = "** ERROR:\n  " + c.message + "\n";
  // Searches for the message together with the first usage line, so nothing may stand between the
  // two and a message that merely begins with the expected text does not match.
  const size_t at = r.err.find(head + "*  usage:\n");
  // A missing message ends this call only; the loops that call check_error go on with their next
  // case. Once it is found, stderr is known to be longer than head, which the substr below needs.
  ASSERT_NE(at, std::string::npos) << r.err.substr(0, 300);
  if (c.exact) {
    // Position 0 means no warning or progress text came before the error. The next line depends on
    // it, as it cuts off head.size() characters from the start.
    EXPECT_EQ(at, 0u) << r.err.substr(0, at);
    expect_same_lines(r.err.substr(head.size()), usage_lines(c.shown));
  } else {
    const std::string last = usage_lines(c.shown).back() + "\n";  // the usage ends the message
    // Keeps the subtraction in the next line from wrapping when stderr is shorter than the last
    // usage line.
    ASSERT_GE(r.err.size(), last.size());
    EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last);
  }
}

// For runs where -S k was itself accepted and the error came later: the usage then shows k in
// place of the default.
Shown with_chunk(long k) {
  Shown v;
  v.selected_chunk = k;
  return v;
}

// The same for -X, used where a valid -X comes before the argument or missing file that causes the
// error.
Shown with_xdrop(long x) {
  Shown v;
  v.xdrop = x;
  return v;
}

TEST(Errors, OptionValues) {
  // Stands before the wrong option in some cases, after it in others, and is left out in many.
  // Without it the option's own error is still expected, not the one about a missing file, so
  // options are judged before files are counted.
  const std::string file = one_sequence_file();
  // The full matrix, the longest list -C takes. One more value is too many, and so is a bare comma
  // at the end. Lists of 5, 6 or 15 values fall between the short form of up to four costs and the
  // full matrix and get another message.
  const std::string sixteen = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
  // Messages are compared to the letter, with their leading and double blanks, and they repeat the
  // option as it was typed, short or long. Integers have two different errors: one that fits 32
  // bits but breaks the option's limits is "outside the range", while 3000000000 or -2147483649,
  // which do not fit, get the longer text. Reals differ in the same way: 2e10 is a double out of
  // range, but 1e999 overflows the type and counts as no double at all.
  const std::vector<ErrorCase> cases = {
      // missing values
      {{file, "-X"}, "\"-X\" found without argument"},
      {{file, "--Lambda"}, "\"--Lambda\" found without argument"},
      {{file, "-C"}, "\"-C\" found without argument"},
      {{file, "-o"}, "\"-o\" found without filename"},
      {{file, "--output"}, "\"--output\" found without filename"},
      {{file, "-p"}, "\"-p\" found without motif"},
      // integer range and overflow
      {{"-X", "101", file}, "\"-X\" is followed by an integer outside the range"},
      {{"-X", "40", "-X", "101"}, "\"-X\" is followed by an integer outside the range", true, with_xdrop(40)},
      {{"--Xdrop", "-1", file}, "\"--Xdrop\" is followed by an integer outside the range"},
      {{"-d", "6"}, "\"-d\" is followed by an integer outside the range"},
      {{"-B", "0", file}, "\"-B\" is followed by an integer outside the range"},
      {{"--batch-letters", "5000000000", file},
       "\"--batch-letters\" is not followed by an integer or by an integer outside the range"},
      {{"-r", "3"}, "\"-r\" is followed by an integer outside the range"},
      {{"-O", "0"}, "\"-O\" is followed by an integer outside the range"},
      {{"-S", "-1"}, "\"-S\" is followed by an integer outside the range"},
      {{"-T", "-5"}, "\"-T\" is followed by an integer outside the range"},
      {{"-M", "5"}, "\"-M\" is followed by an integer outside the range"},
      {{"-c", "0"}, "\"-c\" is followed by an integer outside the range"},
      {{"-m", "100"}, "\"-m\" is followed by an integer outside the range"},
      {{"-a", "0"}, "\"-a\" is followed by an integer outside the range"},
      {{"-i", "101"}, "\"-i\" is followed by an integer outside the range"},
      {{"-s", "90"}, "\"-s\" is followed by an integer outside the range"},
      {{"-j", "-1", file}, "\"-j\" is followed by an integer outside the range"},
      {{"--threads", "1025", file}, "\"--threads\" is followed by an integer outside the range"},
      {{file, "-j"}, "\"-j\" found without argument"},
      {{"-X", "3000000000"}, "\"-X\" is not followed by an integer or by an integer outside the range"},
      {{"-T", "99999999999999999999999"}, "\"-T\" is not followed by an integer or by an integer outside the range"},
      {{"-S", "-2147483649"}, "\"-S\" is not followed by an integer or by an integer outside the range"},
      // the units digit 9 of -s
      {{"-s", "79"}, "\"-s\" is followed by integers outside the range"},
      {{"--sort", "89"}, "\"--sort\" is followed by integers outside the range"},
      {{"-s", "9"}, "\"-s\" is followed by integers outside the range"},
      // reals
      {{"-E", "abc"}, "\"-E\" is followed by a double outside the range"},
      {{"-E", "2e10"}, "\"-E\" is followed by a double outside the range"},
      {{"-E", "nan"}, "\"-E\" is followed by a double outside the range"},
      {{"-E", "1e999"}, "\"-E\" is not followed by a double"},
      {{"-e", "6.01"}, "\"-e\" is followed by a double outside the range"},
      {{"-t", "-0.5"}, "\"-t\" is followed by a double outside the range"},
      {{"-w", "2e16"}, "\"-w\" is followed by a double outside the range"},
      // integer pairs
      {{"-G", "10"}, "\"-G\" is not followed by an <int>,<int>"},
      {{"-G", "10 ,2"}, "\"-G\" is not followed by an <int>,<int>"},
      {{"-W", "x,5"}, "\"-W\" is not followed by an <int>,<int>"},
      {{"-G", "-1,-100001"}, "\"-G\" is followed by integers  outside the range"},
      {{"--Windows", "5,-1"}, "\"--Windows\" is followed by integers  outside the range"},
      // real pair
      {{"-L", "0.2"}, "\"-L\" is not followed by an <real>,<real>"},
      {{"-L", "0,0.1"}, "\"-L\" is followed by integers outside the range"},
      {{"-L", "0.1,2e9"}, "\"-L\" is followed by integers outside the range"},
      // cost lists
      {{"-C", "1,99999999999"}, "\"-C\" is not followed by a list of integers"},
      {{"-C", sixteen + ",17"}, " -\"-C\" has too many arguments"},
      {{"-C", sixteen + ","}, " -\"-C\" has too many arguments"},
      {{"-C", "1,2,3,4,5"}, " -\"-C\" has an incorrect number of arguments"},
      {{"--Costs", "1,2,3,4,5,6"}, " -\"--Costs\" has an incorrect number of arguments"},
      {{"-C", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"}, " -\"-C\" has an incorrect number of arguments"},
      {{"-C", "1000001"}, "\"-C\" is followed by integers  outside the range"},
      {{"-C", "5,-1000001"}, "\"-C\" is followed by integers  outside the range"},
      // patterns
      {{"-p", "---"}, " pattern \"---\"  doesn't have any \"#\" or \"@\" symbol"},
      {{"-p", ""}, " pattern \"\"  doesn't have any \"#\" or \"@\" symbol"},
      {{"-p", seeds_list(33)}, " pattern \"-p\" has too many seeds", false},
      {{"-p", "##-#," + std::string(16, '#')}, " pattern \"##-#," + std::string(16, '#') +
                                                    "\" has a seed heavier than 30 bits", false},
      // unknown arguments
      {{"-X30", file}, "\"-X30\" is not a valid argument"},
      {{"--names", "first"}, "\"--names\" is followed by \"first\" instead of word or full"},
      {{"-n", "Word", file}, "\"-n\" is followed by \"Word\" instead of word or full"},
      {{"--xdrop", "30"}, "\"--xdrop\" is not a valid argument"},
      {{"-Z"}, "\"-Z\" is not a valid argument"},
      {{"--help=1"}, "\"--help\" takes no value (\"--help=1\")"},
  };
  for (const auto& c : cases) check_error(c);
}

TEST(Errors, OutputFile) {
  const std::string file = one_sequence_file();
  // The folders on this path do not exist, and the program is expected to fail instead of creating
  // them.
  const std::string missing = make_temp_dir() + "/no/such/folder/out.txt";
  const std::string folder = make_temp_dir();
  // The two calls also swap the order of -o and the sequence file, as the message must not depend
  // on it.
  check_error({{"-o", missing, file}, "Can't create file \"" + missing + "\""});
  check_error({{file, "-o", folder}, "Can't create file \"" + folder + "\""});

  // Writing the results over a sequence file would destroy it before it is
  // read: refused wherever the file name stands, and the file is intact.
  const std::string content = ">s\nACGTACGTACGTACGTACGTAAAACCCGGGTTT\n";
  // A file of its own, not the one from one_sequence_file(): if the refusal failed, the content
  // would be lost for the other tests that share that path.
  const std::string input = write_temp_file("keep.fa", content);
  check_error({{"-o", input, input}, "Can't create file \"" + input + "\" : it is also a sequence file"});
  check_error({{input, "-o", input}, "Can't create file \"" + input + "\" : it is also a sequence file"});
  FILE* in = std::fopen(input.c_str(), "r");
  // fread and fclose must not be given a null pointer, so the test ends here if the file is gone.
  ASSERT_NE(in, nullptr);
  char buf[256] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, in);
  std::fclose(in);
  // Uses the number of bytes read, so a file emptied by the program gives an empty string and
  // fails, and a longer one fails too, the buffer being far larger than the content.
  EXPECT_EQ(std::string(buf, n), content);
}

TEST(Errors, FileArguments) {
  const std::string file = one_sequence_file();
  const std::string missing = make_temp_dir() + "/absent.fa";
  const std::string folder = make_temp_dir();
  const std::string dangling = folder + "/link.fa";
  // The link is created, but the file it points to is not, so the name exists in its folder and
  // opening it still fails. ASSERT, because without the link the case would only repeat the one of
  // an absent file.
  ASSERT_EQ(symlink(missing.c_str(), dangling.c_str()), 0);
  // The message must name the file at fault: with a good first file and an absent second one, it
  // is the second. An option accepted before the error still shows in the usage, as the -X 30 case
  // checks.
  const std::vector<ErrorCase> cases = {
      {{}, "No file found ... give at least one file ..."},
      {{"-X", "30"}, "No file found ... give at least one file ...", true, with_xdrop(30)},
      {{missing}, "Can't open file \"" + missing + "\""},
      {{file, missing}, "Can't open file \"" + missing + "\""},
      {{folder}, "Can't open file \"" + folder + "\""},
      {{dangling}, "Can't open file \"" + dangling + "\""},
      // the third name is rejected before it is opened
      {{file, file, missing}, "Too many files : \"" + missing + "\" is the third one ..."},
      // standard input can be read once only
      {{"-", "-"}, "standard input (\"-\") can be only one of the two files"},
  };
  for (const auto& c : cases) check_error(c);
}

TEST(Errors, UnreadableFile) {
  // Permission bits do not stop root from opening the file, so the expected error would never
  // come, for example in a container that runs tests as root.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = write_temp_file("locked.fa", ">x\nACGTACGTACGTACGTACGT\n");
  // Done after the file is written, since mode 0 takes away the owner's access as well.
  chmod(path.c_str(), 0);
  check_error({{path}, "Can't open file \"" + path + "\""});
}

TEST(Errors, ChunkSelection) {
  // Holds a single sequence, so -S 2 passes the range check of the option and fails only against
  // the number of chunks. The usage printed then already shows 2 as the selected sequence.
  const std::string file = one_sequence_file();
  // The chunk count is known only once the file is read.
  check_error({{"-S", "2", file},
               "selected fastachunk does not exist in\"" + file + "\" file , please check your -S parameter",
               true, with_chunk(2)});
  // Ten letters, fewer than the spans 12 and 15 of the default seeds, so neither seed fits
  // anywhere in the selected chunk.
  const std::string tiny = write_temp_file("tiny.fa", ">t\nACGTACGTAC\n");
  // Not compared exactly, so the -S 1 that the usage would show needs no Shown of its own here.
  check_error({{tiny, "-S", "1"}, "selected query chunk \"" + tiny +
                                      "\" is too small to be indexed, please change the seed with the -p ##-# "
                                      "parameter",
               false});
}

}  // namespace
