// Runs with several threads print exactly what the one-thread run prints:
// results, warnings, progress and the footer counters (only the CPU-time
// and real-time lines may differ), whatever the thread count and the order
// in which units complete; an error inside a unit is reported as the
// one-thread run reports it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using vorn_test::example;
using vorn_test::read_file;
using vorn_test::RunResult;
using vorn_test::run_binary;
using vorn_test::run_vorn;
using vorn_test::split_lines;
using vorn_test::without_times;
using vorn_test::write_temp_file;

namespace {

// Several records in one file: the bundled genomes one after the other,
// with a record shorter than every seed between them.
std::string multi_query() {
  static const std::string path = write_temp_file(
      "multi_query.fa", read_file(example("dwv.fa")) + "\n>tiny\nACGTAC\n" + read_file(example("vdv1.fa")) + "\n" +
                            read_file(example("dwv_isolate5.fa")) + "\n");
  return path;
}

std::string multi_target() {
  static const std::string path = write_temp_file(
      "multi_target.fa", read_file(example("lambda_virus.fa")) + "\n" + read_file(example("dwv_isolate9.fa")) + "\n");
  return path;
}

// Letters of a FASTA file, its records joined.
std::string letters_of(const std::string& path) {
  std::string letters;
  for (const std::string& line : split_lines(read_file(path))) {
    if (!line.empty() && line[0] != '>') letters += line;
  }
  return letters;
}

// A draft assembly: lambda cut into contigs of 4-9 kb, a record shorter
// than every seed among them, and a second genome; enough target chunks
// for the search to cut the target into ranges.
std::string contigs() {
  static const std::string path = [] {
    const std::string lambda = letters_of(example("lambda_virus.fa"));
    std::string text;
    size_t at = 0;
    for (int i = 0; at < lambda.size(); ++i) {
      const size_t size = 4000 + static_cast<size_t>(i % 6) * 1000;
      text += ">contig_" + std::to_string(i + 1) + "\n" + lambda.substr(at, size) + "\n";
      at += size;
      if (i == 3) text += ">short\nACGTA\n";
    }
    return write_temp_file("contigs.fa", text + read_file(example("dwv_isolate9.fa")) + "\n");
  }();
  return path;
}

std::vector<std::string> with_threads(std::vector<std::string> args, int threads) {
  args.push_back("-j");
  args.push_back(std::to_string(threads));
  return args;
}

void expect_same_run(const RunResult& one, const RunResult& many) {
  EXPECT_EQ(many.status, one.status);
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(without_times(many.err), without_times(one.err));
}

struct Case {
  const char* what;
  std::vector<std::string> args;
  const char* expected_in_err = nullptr;  // shows that the case reaches what it is about
};

std::vector<Case> cases() {
  const std::string q = multi_query();
  const std::string t = multi_target();
  const std::string k = contigs();
  return {
      {"two files, default form", {example("dwv.fa"), example("vdv1.fa")}},
      // One chunk per file: with enough threads its assembly runs beside its scan.
      {"one chunk each, output limit 1", {"-d", "1", "-O", "1", example("dwv.fa"), example("vdv1.fa")},
       "-O limit reached"},
      {"one-chunk one-file run, output limit 3", {"-d", "0", "-O", "3", example("lambda_virus.fa")}},
      {"multi-chunk query and target", {"-d", "0", q, t}, "is shorter than the smallest seed span"},
      {"multi-chunk one-file run", {"-d", "3", q}},
      {"output limit 1 raises thresholds in later chunks", {"-d", "0", "-O", "1", q}, "-O limit reached"},
      {"output limit 5", {"-d", "0", "-O", "5", q, t}},
      {"output limit 2, one strand", {"-d", "0", "-O", "2", "-r", "0", q}, "-O limit reached"},
      {"single-hit chains", {"-d", "1", "-c", "1", q, t}},
      {"forward strand only", {"-d", "5", "-r", "0", q, t}},
      {"reverse strand only", {"-d", "4", "-r", "1", q}},
      {"selected chunk, with its progress texts", {"-d", "2", "-S", "3", q, t}, " grouping   ....  "},
      {"sorted by position on the second file", {"-d", "0", "-s", "75", q, t}},
      // Queries too short to give every thread work: the contigs are
      // searched in ranges, each range a unit of its own.
      {"many-contig target", {"-d", "0", q, k}},
      {"many-contig target, output limit 1", {"-d", "0", "-O", "1", q, k}, "-O limit reached"},
      {"many-contig target, output limit 2, one strand", {"-d", "1", "-O", "2", "-r", "0", q, k}, "-O limit reached"},
      {"many-contig target, output limit 5", {"-d", "0", "-O", "5", q, k}},
      {"many-contig target, single-hit chains", {"-d", "1", "-c", "1", q, k}},
      {"many-contig target, reverse strand only", {"-d", "4", "-r", "1", q, k}},
      {"many-contig target, selected chunk", {"-d", "2", "-S", "3", q, k}, " grouping   ....  "},
      {"one long query chunk against the contigs", {"-d", "1", example("lambda_virus.fa"), k}},
      {"one long query chunk against the contigs, output limit 3",
       {"-d", "0", "-O", "3", example("lambda_virus.fa"), k}, "-O limit reached"},
      {"many-contig one-file run", {"-d", "3", k}, "is shorter than the smallest seed span"},
      {"many-contig one-file run, output limit 1", {"-d", "0", "-O", "1", k}, "-O limit reached"},
      // One chunk each: with -c 1 too the assembly runs beside the scan;
      // with -O 1 the threshold is raised inside the unit, which is then
      // searched again without the pipeline.
      {"one chunk each, single-hit chains", {"-d", "1", "-c", "1", example("dwv.fa"), example("vdv1.fa")}},
      {"one chunk each, single-hit chains, output limit 1",
       {"-d", "1", "-c", "1", "-O", "1", example("dwv.fa"), example("vdv1.fa")}, "-O limit reached"},
      {"one-chunk one-file run, single-hit chains, output limit 4",
       {"-d", "0", "-c", "1", "-O", "4", example("lambda_virus.fa")}, "-O limit reached"},
  };
}

}  // namespace

TEST(Threads, EveryThreadCountPrintsTheOneThreadRun) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const RunResult one = run_vorn(with_threads(c.args, 1));
    ASSERT_EQ(one.status, 0) << one.err;
    if (c.expected_in_err != nullptr) {
      EXPECT_NE(one.err.find(c.expected_in_err), std::string::npos);
    }
    EXPECT_EQ(run_vorn(c.args).out, one.out);  // -j 1 is the default
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(threads);
      expect_same_run(one, run_vorn(with_threads(c.args, threads)));
    }
  }
}

TEST(Threads, ZeroMeansEveryAvailableCore) {
  const std::vector<std::string> args = {"-d", "0", multi_query(), multi_target()};
  expect_same_run(run_vorn(args), run_vorn(with_threads(args, 0)));
}

TEST(Threads, ShuffledCompletionOrderKeepsTheBytes) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const RunResult one = run_vorn(c.args);
    for (const char* seed : {"1", "2"}) {
      SCOPED_TRACE(seed);
      const RunResult shuffled = run_binary(VORN_SHUFFLED_BINARY, with_threads(c.args, 4),
                                            {"VORN_TEST_UNIT_DELAY_MS=15", std::string("VORN_TEST_UNIT_SEED=") + seed});
      expect_same_run(one, shuffled);
    }
  }
}

namespace {

// Runs the test build with `env` making one piece of the search fail: with
// one thread it ends with `message` after `earlier` (a text printed before
// the failure), status 1 and no result; every thread count prints the same.
void expect_same_failure(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& message, const std::string& earlier) {
  const RunResult one = run_binary(VORN_SHUFFLED_BINARY, with_threads(args, 1), env);
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.out, "");
  ASSERT_GE(one.err.size(), message.size());
  EXPECT_EQ(one.err.substr(one.err.size() - message.size()), message);
  EXPECT_NE(one.err.find(earlier), std::string::npos);
  for (int threads : {2, 4, 8}) {
    SCOPED_TRACE(threads);
    const RunResult many = run_binary(VORN_SHUFFLED_BINARY, with_threads(args, threads), env);
    EXPECT_EQ(many.status, 1);
    EXPECT_EQ(many.out, "");
    EXPECT_EQ(many.err, one.err);
  }
}

}  // namespace

// A strand that fails (as an allocation failure would) in the middle of the
// query file: the texts of the units before it (-O warnings of earlier
// chunks), its own, then the message, exactly as with one thread.
TEST(Threads, FailureInsideAUnitIsReportedAtItsPlace) {
  expect_same_failure({"-d", "0", "-O", "1", multi_query()},
                      {"VORN_TEST_FAIL_STRAND=2,0", "VORN_TEST_UNIT_DELAY_MS=10"},
                      "* Allocation Error :\"injected\", function \"strand_searched()\"\n", "-O limit reached");
}

// The same for a failure inside the assembly of one chain in the middle of
// a scan (lambda's 48 kb are flushed several times), on a one-chunk run
// whose assembly runs beside its scan with enough threads: the scan's texts
// after the failing flush never appear.
TEST(Threads, FailureInsideTheAssemblyIsReportedAtItsPlace) {
  expect_same_failure({"-d", "0", example("lambda_virus.fa")}, {"VORN_TEST_FAIL_LIST=0,0,20000"},
                      "* Allocation Error :\"injected\", function \"list_assembly_starts()\"\n", "..");
}

// A system that refuses threads (the test build, after N worker starts):
// the search falls back to one thread, a unit whose assembly would run
// beside its scan assembles in its scan's thread, the printing prints on
// the main thread; the run prints the one-thread bytes either way.
TEST(Threads, RefusedThreadsGiveTheOneThreadRun) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"many chunks", {"-d", "1", "-c", "1", multi_query(), multi_target()}},
      {"one chunk each: the assembly beside the scan", {"-d", "1", example("dwv.fa"), example("vdv1.fa")}},
      {"many-contig target", {"-d", "0", multi_query(), contigs()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult one = run_vorn(with_threads(c.args, 1));
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* allowed : {"0", "1", "2", "3"}) {
      SCOPED_TRACE(allowed);
      const RunResult refused = run_binary(VORN_SHUFFLED_BINARY, with_threads(c.args, 8),
                                           {std::string("VORN_TEST_THREADS_REFUSED=") + allowed});
      expect_same_run(one, refused);
    }
  }
}

// On several threads the two files are read at the same time: what the
// reading prints and where it stops come out as with one thread, the
// first file's texts and error first, the second file never heard of
// when the first one ends the run.
TEST(Threads, BothFilesReadAtOnceReportAsOneAfterTheOther) {
  const std::string good = read_file(example("dwv.fa"));
  const std::string warned = ">w\nACGTACGTAC1GTACGTACGTACGTACGATCGATCGATCGTAGCTAGCTAGCTAGCTAGCATCG\n";
  const std::string bad_header = ">h\nACGTAC>GTACGT\n";
  const std::string bad_fastq = "@r1\nACGT\n+\nII\n";
  struct Case {
    const char* what;
    std::string first;
    std::string second;
    int status;
  };
  const std::vector<Case> cases = {
      {"a warning in each", warned, warned + good, 0},
      {"a warning, then an empty file", warned, "", 1},
      {"an empty first file: the second file's warning never shows", "", warned, 1},
      {"a header error in the first file", bad_header, warned, 1},
      {"a warning, then a FASTQ error", warned + good, bad_fastq, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    const std::vector<std::string> args = {"-d", "3", write_temp_file("first" + std::to_string(n) + ".fa", c.first),
                                           write_temp_file("second" + std::to_string(n) + ".fa", c.second)};
    const RunResult one = run_vorn(with_threads(args, 1));
    EXPECT_EQ(one.status, c.status) << one.err;
    EXPECT_NE(one.err.find("* "), std::string::npos);  // a warning or an error at least
    for (int threads : {2, 8}) {
      SCOPED_TRACE(threads);
      expect_same_run(one, run_vorn(with_threads(args, threads)));
    }
  }
}

namespace {

// The SAM header names the command line, -j included.
std::string without_command_line(const std::string& out) {
  std::string kept;
  for (const std::string& line : split_lines(out)) {
    if (line.rfind("@PG\t", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

}  // namespace

// The records are printed in blocks on several threads: every form prints
// the one-thread bytes, whatever the order in which the blocks are done,
// the track lines of a new query chunk included where a block starts on it.
TEST(Threads, EveryOutputFormPrintsTheOneThreadRecords) {
  const std::vector<std::vector<std::string>> forms = {
      {"-d", "0"}, {"-d", "1"}, {"-d", "2"},      {"-d", "3"},       {"-d", "4"},      {"-d", "5"},
      {"-f", "paf"}, {"-f", "maf"}, {"-f", "sam"}, {"-f", "bed"}, {"-f", "blast6"}, {"-f", "blast7"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form[0] + " " + form[1]);
    std::vector<std::string> args = form;
    for (const std::string& a : {std::string("-c"), std::string("1"), multi_query(), multi_target()}) {
      args.push_back(a);
    }
    const RunResult one = run_vorn(with_threads(args, 1));
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_GT(split_lines(one.out).size(), 30u);  // records enough for blocks of one on every thread count
    for (int threads : {2, 8}) {
      SCOPED_TRACE(threads);
      const RunResult many = run_vorn(with_threads(args, threads));
      EXPECT_EQ(many.status, 0);
      EXPECT_EQ(without_command_line(many.out), without_command_line(one.out));
    }
    const RunResult shuffled =
        run_binary(VORN_SHUFFLED_BINARY, with_threads(args, 4), {"VORN_TEST_UNIT_DELAY_MS=5", "VORN_TEST_UNIT_SEED=3"});
    EXPECT_EQ(shuffled.status, 0);
    EXPECT_EQ(without_command_line(shuffled.out), without_command_line(one.out));
    // Blocks that find no memory for their text are printed by the main thread.
    const RunResult direct = run_binary(VORN_SHUFFLED_BINARY, with_threads(args, 8),
                                        {"VORN_TEST_PRINT_MEMORY_REFUSED=1", "VORN_TEST_UNIT_DELAY_MS=3"});
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(without_command_line(direct.out), without_command_line(one.out));
  }
}

// A print that fails at one record (as an allocation failure would): the
// records before it, then the message and status 1, on every thread count.
TEST(Threads, FailureWhilePrintingIsReportedAtItsPlace) {
  for (const char* form : {"1", "paf"}) {
    SCOPED_TRACE(form);
    const std::vector<std::string> args = {std::string(form) == "1" ? "-d" : "-f", form, "-c", "1", multi_query(),
                                           multi_target()};
    const std::vector<std::string> env = {"VORN_TEST_FAIL_RECORD=17", "VORN_TEST_UNIT_DELAY_MS=5"};
    const RunResult whole = run_vorn(args);
    const RunResult one = run_binary(VORN_SHUFFLED_BINARY, with_threads(args, 1), env);
    EXPECT_EQ(one.status, 1);
    const std::string message = "* Allocation Error :\"injected\", function \"record_printed()\"\n";
    ASSERT_GE(one.err.size(), message.size());
    EXPECT_EQ(one.err.substr(one.err.size() - message.size()), message);
    // What was printed is a beginning of the whole output, cut at a record.
    EXPECT_FALSE(one.out.empty());
    EXPECT_LT(one.out.size(), whole.out.size());
    EXPECT_EQ(whole.out.substr(0, one.out.size()), one.out);
    for (int threads : {2, 4, 8}) {
      SCOPED_TRACE(threads);
      const RunResult many = run_binary(VORN_SHUFFLED_BINARY, with_threads(args, threads), env);
      EXPECT_EQ(many.status, 1);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(without_times(many.err), without_times(one.err));
    }
  }
}

namespace {

// The lines the test build appends to VORN_TEST_EVENTS during one run.
std::string events_of(const std::vector<std::string>& args, int threads) {
  const std::string path = write_temp_file("events.txt", "");
  const RunResult r = run_binary(VORN_SHUFFLED_BINARY, with_threads(args, threads), {"VORN_TEST_EVENTS=" + path});
  EXPECT_EQ(r.status, 0) << r.err;
  return read_file(path);
}

}  // namespace

// Which cases cut the target into ranges and which pipelined units a raised
// threshold sends back: the cases above are about these paths.
TEST(Threads, TheWorkIsCutWhereItPays) {
  const std::string q = multi_query();
  struct Expect {
    const char* what;
    std::vector<std::string> args;
    int threads;
    bool split;
    bool pipelined;
    bool searched_again;
  };
  const std::vector<Expect> expects = {
      {"short queries against contigs", {"-d", "0", q, contigs()}, 4, true, false, false},
      {"one long chunk against contigs", {"-d", "0", example("lambda_virus.fa"), contigs()}, 8, true, false, false},
      {"many-contig one-file run", {"-d", "0", contigs()}, 3, true, false, false},
      {"one target chunk: the queries are cut", {"-d", "0", q, example("vdv1.fa")}, 4, false, false, false},
      {"one chunk each, -c 1", {"-d", "0", "-c", "1", example("dwv.fa"), example("vdv1.fa")}, 8, false, true, false},
      {"one chunk each, -c 1 -O 1",
       {"-d", "0", "-c", "1", "-O", "1", example("dwv.fa"), example("vdv1.fa")}, 8, false, true, true},
      {"one chunk each, -O 1 (-c 2 needs no second search)",
       {"-d", "0", "-O", "1", example("dwv.fa"), example("vdv1.fa")}, 8, false, true, false},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.what);
    const std::string events = events_of(e.args, e.threads);
    ASSERT_NE(events.find("units "), std::string::npos) << events;
    EXPECT_EQ(events.find(" split 0 ") == std::string::npos, e.split) << events;
    EXPECT_EQ(events.find(" pipelined 0\n") == std::string::npos, e.pipelined) << events;
    EXPECT_EQ(events.find("searched again without the pipeline") != std::string::npos, e.searched_again) << events;
  }
}

// Failures inside the ranges of a split target: a strand search ending in
// the middle of the query file, and the assembly of a chain failing in a
// range after the first (lambda's contigs from position 2000 of a contig
// on; the earlier contigs' dots come first).
TEST(Threads, FailureInsideATargetRangeIsReportedAtItsPlace) {
  expect_same_failure({"-d", "0", "-O", "1", multi_query(), contigs()},
                      {"VORN_TEST_FAIL_STRAND=2,0", "VORN_TEST_UNIT_DELAY_MS=10"},
                      "* Allocation Error :\"injected\", function \"strand_searched()\"\n", "-O limit reached");
  expect_same_failure({"-d", "0", example("lambda_virus.fa"), contigs()}, {"VORN_TEST_FAIL_LIST=0,1,2000"},
                      "* Allocation Error :\"injected\", function \"list_assembly_starts()\"\n", ".");
}
