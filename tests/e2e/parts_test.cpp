// Split searches end to end: parts (`--part I/N --partial FILE`) merged with
// `vorn merge` must print exactly what the single run prints, for every
// output form and chunk mode, with the same footer counters; every bad set
// of parts is refused before anything is printed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "result_parsing.h"
#include "test_support.h"

namespace vorn_test {
namespace {

void spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A query file of several chunks (forward and reverse-complemented pieces
// of the bundled genomes, one chunk too short for the seeds, one unrelated)
// against a multi-chunk target, so that every query chunk meets several
// target chunks on both strands and parts of 7 leave some parts empty.
struct Files {
  std::string query, target;
};

const Files& files() {
  static const Files f = [] {
    const std::string dwv = read_fasta(example("dwv.fa")).at(0).letters;
    const std::string i5 = read_fasta(example("dwv_isolate5.fa")).at(0).letters;
    const std::string vdv = read_fasta(example("vdv1.fa")).at(0).letters;
    const std::string lam = read_fasta(example("lambda_virus.fa")).at(0).letters;
    const std::string q = ">dwv head\n" + dwv.substr(0, 3000) + "\n>short\nACGTAC\n>i5 rc\n" +
                          reverse_complement(i5.substr(2500, 4000)) + "\n>lambda piece\n" + lam.substr(8000, 6000) +
                          "\n>random\n" + random_letters(2500, 7) + "\n>dwv tail\n" + dwv.substr(6500) + "\n";
    const std::string t = ">vdv1\n" + vdv + "\n>dwv\n" + dwv.substr(1500, 7000) + "\n>lambda\n" +
                          lam.substr(5000, 12000) + "\n";
    return Files{write_temp_file("parts_query.fa", q), write_temp_file("parts_target.fa", t)};
  }();
  return f;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs the N parts of `inputs` with `options`; returns the partial files.
std::vector<std::string> run_parts(const std::vector<std::string>& inputs, const std::vector<std::string>& options,
                                   int n) {
  const std::string dir = make_temp_dir();
  std::vector<std::string> parts;
  for (int i = 1; i <= n; ++i) {
    const std::string part = dir + fmt("/part%d.vp", i);
    const auto r = run_vorn(joined(joined(inputs, options), {"--part", fmt("%d/%d", i, n), "--partial", part}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    parts.push_back(part);
  }
  return parts;
}

RunResult merge(const std::vector<std::string>& inputs, const std::vector<std::string>& options,
                const std::vector<std::string>& parts) {
  return run_vorn(joined(joined(joined({"merge"}, inputs), options), parts));
}

// The statistics footer without its CPU-time and wall-time lines.
std::string footer_counters(const std::string& err) {
  const size_t at = err.find("* Statistical parameters");
  if (at == std::string::npos) return "(no footer)";
  std::string kept;
  for (const auto& line : text_lines(err.substr(at))) {
    if (line.find("cpu-time") == std::string::npos && line.find("real-time") == std::string::npos) {
      kept += line + "\n";
    }
  }
  return kept;
}

// The "part I N chunks FIRST END" header line of a partial file.
bool part_is_empty(const std::string& path) {
  for (const auto& line : text_lines(read_file(path))) {
    const auto f = split_tabs(line);
    if (f.size() == 6 && f[0] == "part") return f[4] == f[5];
  }
  return false;
}

void expect_merge_matches(const std::vector<std::string>& inputs, const std::vector<std::string>& options,
                          const std::vector<int>& part_counts, const std::vector<int>& forms) {
  std::vector<RunResult> singles;
  for (const int d : forms) {
    singles.push_back(run_vorn(joined(inputs, joined(options, {"-d", std::to_string(d)}))));
    ASSERT_EQ(singles.back().status, 0) << singles.back().err;
    ASSERT_NE(singles.back().out.find('\n'), std::string::npos);
  }
  for (const int n : part_counts) {
    const auto parts = run_parts(inputs, options, n);
    for (size_t k = 0; k < forms.size(); ++k) {
      SCOPED_TRACE(fmt("%d parts, -d %d", n, forms[k]));
      const auto merged = merge(inputs, joined(options, {"-d", std::to_string(forms[k])}), parts);
      ASSERT_EQ(merged.status, 0) << merged.err;
      EXPECT_EQ(merged.out, singles[k].out);
      EXPECT_EQ(footer_counters(merged.err), footer_counters(singles[k].err));
    }
  }
}

TEST(Parts, MergeOfAnySplitPrintsTheSingleRunForEveryFormAndChunkMode) {
  const Files& f = files();
  // The fixture must give the merge real work: several query and target
  // chunks in the results.
  const auto single = run_vorn({f.query, f.target, "-d", "3"});
  ASSERT_EQ(single.status, 0);
  ASSERT_GE(tab_records(single.out).size(), 8u);
  for (const char* sort : {"70", "0", "20", "40", "55", "88"}) {
    SCOPED_TRACE(std::string("-s ") + sort);
    expect_merge_matches({f.query, f.target}, {"-s", sort}, {1, 2, 3, 7}, {0, 1, 2, 3, 4, 5});
  }
}

TEST(Parts, SevenPartsOfFewerChunksLeaveEmptyPartsThatMergeCleanly) {
  const Files& f = files();
  const auto parts = run_parts({f.query, f.target}, {}, 7);
  int empty = 0;
  for (const auto& p : parts) empty += part_is_empty(p);
  EXPECT_GE(empty, 1);
  EXPECT_LE(empty, 5);  // the six chunks spread over the parts
}

TEST(Parts, SearchOptionsAndOneFileRunsMergeToTheSingleRun) {
  const Files& f = files();
  const std::vector<std::vector<std::string>> cases = {
      {"-r", "0"}, {"-r", "1"}, {"-c", "1", "-s", "75"}, {"-M", "0", "-X", "40", "-s", "34"}, {"-w", "0", "-e", "0"},
  };
  for (const auto& options : cases) {
    SCOPED_TRACE(options[0] + " " + options[1]);
    expect_merge_matches({f.query, f.target}, options, {3}, {0, 5});
  }
  SCOPED_TRACE("one file");
  expect_merge_matches({f.query}, {}, {2, 4}, {1, 4});
}

TEST(Parts, PartsWithoutPartialFileAndPartialWithoutPartAgree) {
  // --partial alone makes the whole run one part (1/1).
  const Files& f = files();
  const std::string part = make_temp_dir() + "/whole.vp";
  ASSERT_EQ(run_vorn({f.query, f.target, "--partial", part}).status, 0);
  const auto merged = merge({f.query, f.target}, {"-d", "2"}, {part});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, run_vorn({f.query, f.target, "-d", "2"}).out);
}

TEST(Parts, MergeComparesSettingsNotTheirSpelling) {
  // Parts made with long forms and defaults spelled out merge with a bare
  // command line; a real difference (the seed) is refused.
  const Files& f = files();
  const std::vector<std::string> in = {f.query, f.target};
  const auto parts =
      run_parts(in, {"--Xdrop", "25", "-M", "3", "--sort", "70", "-p", "###-#@-##@##,###--#-#--#-###"}, 2);
  const auto merged = merge(in, {"-d", "0"}, parts);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, run_vorn(joined(in, {"-d", "0"})).out);
  const auto other_seed = merge(in, {"-d", "0", "-p", "###-#@-##@##"}, parts);
  EXPECT_EQ(other_seed.status, 1);
  EXPECT_EQ(other_seed.out, "");
  EXPECT_NE(other_seed.err.find("was made with other options"), std::string::npos) << other_seed.err;
}

// A target holding one 400-letter motif many times (mutated copies) and a
// query whose first chunk is the motif: its part counts many candidates of
// one high score class. The second query chunk is unrelated and scores low.
struct LimitFiles {
  std::string query, target;
};

const LimitFiles& limit_files() {
  static const LimitFiles f = [] {
    const std::string motif = random_letters(400, 11);
    std::string target = ">copies\n";
    for (int k = 0; k < 12; ++k) {
      std::string copy = motif;
      copy[static_cast<size_t>(37 * k % 400)] = copy[static_cast<size_t>(37 * k % 400)] == 'A' ? 'C' : 'A';
      target += random_letters(300, 100 + static_cast<uint32_t>(k)) + copy;
    }
    target += "\n>other\n" + random_letters(6000, 3) + "\n";
    const std::string query = ">motif\n" + motif + "\n>unrelated\n" + random_letters(6000, 5) + "\n";
    return LimitFiles{write_temp_file("limit_query.fa", query), write_temp_file("limit_target.fa", target)};
  }();
  return f;
}

TEST(Parts, OutputLimitRaisedInTheFirstPartOnlyMergesExactly) {
  const LimitFiles& f = limit_files();
  const std::vector<std::string> options = {"-O", "5", "-r", "0", "-d", "0"};
  const auto single = run_vorn(joined({f.query, f.target}, options));
  ASSERT_EQ(single.status, 0);
  // The single run does raise the threshold: the case is not vacuous.
  ASSERT_NE(single.err.find("-O limit reached"), std::string::npos);
  const auto parts = run_parts({f.query, f.target}, options, 2);
  const auto merged = merge({f.query, f.target}, options, parts);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, single.out);
  EXPECT_EQ(footer_counters(merged.err), footer_counters(single.err));
}

// Grid splits: a one-sequence query against a target of several chunks
// (one of them unrelated, so that its cells find nothing), and a
// one-chunk target, beside the many-chunk fixture above.
struct GridFiles {
  std::string one_query, target, one_target, self;
};

const GridFiles& grid_files() {
  static const GridFiles g = [] {
    const std::string dwv = read_fasta(example("dwv.fa")).at(0).letters;
    const std::string i5 = read_fasta(example("dwv_isolate5.fa")).at(0).letters;
    const std::string vdv = read_fasta(example("vdv1.fa")).at(0).letters;
    const std::string lam = read_fasta(example("lambda_virus.fa")).at(0).letters;
    const std::string one = ">one chromosome\n" + dwv.substr(0, 4000) + reverse_complement(lam.substr(9000, 5000)) +
                            vdv.substr(2000, 4000) + i5.substr(6000, 3000) + "\n";
    const std::string t = ">lambda\n" + lam.substr(4000, 14000) + "\n>unrelated\n" + random_letters(9000, 17) +
                          "\n>vdv1\n" + vdv + "\n>dwv\n" + dwv + "\n>i5 part\n" + i5.substr(4000, 6000) + "\n";
    const std::string self = ">dwv\n" + dwv + "\n>i5\n" + i5 + "\n>vdv1\n" + vdv + "\n>lambda\n" +
                             lam.substr(0, 12000) + "\n>lambda rc\n" + reverse_complement(lam.substr(6000, 8000)) +
                             "\n";
    return GridFiles{write_temp_file("grid_one.fa", one), write_temp_file("grid_target.fa", t),
                     write_temp_file("grid_one_target.fa", ">dwv\n" + dwv + "\n"),
                     write_temp_file("grid_self.fa", self)};
  }();
  return g;
}

// "RxC" from the grid line of a partial file; "rows" for a split by query
// chunks (no grid line).
std::string grid_of(const std::string& path) {
  for (const auto& line : text_lines(read_file(path))) {
    const auto f = split_tabs(line);
    if (f.size() == 6 && f[0] == "grid") return f[1] + "x" + f[2];
  }
  return "rows";
}

int64_t records_in(const std::string& path) {
  for (const auto& line : text_lines(read_file(path))) {
    const auto f = split_tabs(line);
    if (f.size() == 5 && f[0] == "end") return std::stoll(f[2]);
  }
  return -1;
}

TEST(Parts, OutputLimitReachedAcrossPartsIsSearchedAgainByTheMerge) {
  // Parts by query chunks (a one-chunk target is never cut): with a small
  // -O every part after the first enters a class already full, and the
  // merge searches those parts again from the true counts.
  const Files& f = files();
  const std::string target = grid_files().one_target;
  for (const char* limit : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("-O ") + limit);
    const std::vector<std::string> options = {"-O", limit, "-d", "0"};
    const auto single = run_vorn(joined({f.query, target}, options));
    ASSERT_NE(single.err.find("-O limit reached"), std::string::npos);
    const auto parts = run_parts({f.query, target}, options, 3);
    for (const auto& p : parts) EXPECT_EQ(grid_of(p), "rows");
    const auto merged = merge({f.query, target}, options, parts);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, single.out);
    EXPECT_EQ(footer_counters(merged.err), footer_counters(single.err));
  }
}

TEST(Parts, GridPartsMergeToTheSingleRun) {
  const Files& f = files();
  const GridFiles& g = grid_files();
  struct Case {
    const char* what;
    std::vector<std::string> inputs, options;
    int parts;
    std::string grid;  // the shape the parts must have
    bool limit_reached = false;  // the single run raises a threshold
  };
  const std::vector<Case> cases = {
      {"one chromosome against five", {g.one_query, g.target}, {}, 4, "1x4"},
      {"one chromosome in more parts than target chunks", {g.one_query, g.target}, {}, 7, "1x5"},
      {"many against one", {f.query, g.one_target}, {}, 3, "rows"},
      {"many against many", {f.query, g.target}, {}, 4, "2x2"},
      {"many against many, nine parts", {f.query, g.target}, {"-s", "34"}, 9, "3x3"},
      {"many against many on three threads", {f.query, g.target}, {"-j", "3"}, 4, "2x2"},
      {"one file", {g.self}, {}, 4, "2x2"},
      {"one file, reverse strand only", {g.self}, {"-r", "1"}, 6, "rows"},
      {"-O 1 across columns", {g.one_query, g.target}, {"-O", "1"}, 3, "1x3", true},
      {"-O 2 across columns, merged on two threads", {g.one_query, g.target}, {"-O", "2", "-j", "2"}, 4, "1x4", true},
      {"-O 3 across a grid", {f.query, g.target}, {"-O", "3"}, 4, "2x2", true},
      {"-S 1 cuts the target only", {f.query, g.target}, {"-S", "1"}, 3, "1x3"},
      {"-S 4 in rows of one target chunk", {f.query, g.one_target}, {"-S", "4"}, 2, "rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parts = run_parts(c.inputs, c.options, c.parts);
    for (const auto& p : parts) EXPECT_EQ(grid_of(p), c.grid);
    for (const int d : {0, 3, 5}) {
      SCOPED_TRACE(fmt("-d %d", d));
      const auto single = run_vorn(joined(c.inputs, joined(c.options, {"-d", std::to_string(d)})));
      ASSERT_EQ(single.status, 0) << single.err;
      ASSERT_NE(single.out, "");
      EXPECT_EQ(single.err.find("-O limit reached") != std::string::npos, c.limit_reached);
      // The parts in reverse order: the merge orders them itself.
      const std::vector<std::string> reversed(parts.rbegin(), parts.rend());
      const auto merged = merge(c.inputs, joined(c.options, {"-d", std::to_string(d)}), reversed);
      ASSERT_EQ(merged.status, 0) << merged.err;
      EXPECT_EQ(merged.out, single.out);
      EXPECT_EQ(footer_counters(merged.err), footer_counters(single.err));
    }
  }
}

TEST(Parts, GridCellWithoutAlignmentsMergesCleanly) {
  // The unrelated target chunk is a column of its own in ten parts: its
  // part finds nothing, and the merge still prints the single run.
  const GridFiles& g = grid_files();
  const auto parts = run_parts({g.one_query, g.target}, {}, 5);
  int empty = 0;
  for (const auto& p : parts) {
    EXPECT_EQ(grid_of(p), "1x5");
    empty += records_in(p) == 0;
  }
  EXPECT_EQ(empty, 1);
  const auto merged = merge({g.one_query, g.target}, {"-d", "2"}, parts);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, run_vorn({g.one_query, g.target, "-d", "2"}).out);
}

// FNV-1a 64, as documented for the end line, to forge files whose checksum
// is right but whose contents are not.
std::string with_valid_checksum(std::string body_with_end) {
  const size_t end_at = body_with_end.rfind("end\t");
  std::string body = body_with_end.substr(0, end_at);
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : body) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  const auto end_fields = split_tabs(text_lines(body_with_end.substr(end_at)).at(0));
  return body + "end\trecords\t" + end_fields.at(2) + "\tchecksum\t" + fmt("%016llx", static_cast<unsigned long long>(h)) +
         "\n";
}

// `text` with field `index` of the strand line of `strand` ("f" or "r")
// set to `value`.
std::string with_strand_field(const std::string& text, const std::string& strand, size_t index,
                              const std::string& value) {
  std::string out;
  for (const auto& line : text_lines(text)) {
    auto fields = split_tabs(line);
    if (fields[0] == "strand" && fields.at(1) == strand) fields.at(index) = value;
    for (size_t k = 0; k < fields.size(); ++k) out += (k ? "\t" : "") + fields[k];
    out += "\n";
  }
  return out;
}

std::string replaced_line(const std::string& text, const std::string& key, const std::string& new_line) {
  std::string out;
  for (const auto& line : text_lines(text)) out += (line.rfind(key + "\t", 0) == 0 ? new_line : line) + "\n";
  return out;
}

TEST(Parts, MergeRefusesBadSetsOfParts) {
  const Files& f = files();
  const std::vector<std::string> in = {f.query, f.target};
  const auto parts = run_parts(in, {}, 3);
  const auto other_options = run_parts(in, {"-X", "30"}, 3);
  const auto other_split = run_parts(in, {}, 2);
  const auto other_target = run_parts({f.query, example("vdv1.fa")}, {}, 3);
  const auto word_names = run_parts(in, {"-n", "word"}, 3);
  const std::string dir = make_temp_dir();

  const std::string text = read_file(parts[1]);
  const std::string truncated = dir + "/truncated.vp";
  spit(truncated, text.substr(0, text.size() / 2));
  const std::string corrupted = dir + "/corrupted.vp";
  std::string flipped = text;
  const size_t digit = flipped.find("\nma\t") + 4;
  flipped[digit] = flipped[digit] == '1' ? '2' : '1';
  spit(corrupted, flipped);
  const std::string version = dir + "/version.vp";
  spit(version, with_valid_checksum(replaced_line(text, "version", "version\t0.1")));
  const std::string outside = dir + "/outside.vp";
  {
    // A record whose subject end lies far beyond its chunk.
    std::string forged;
    bool done = false;
    for (const auto& line : text_lines(text)) {
      auto fields = split_tabs(line);
      if (!done && fields[0] == "ma") {
        fields[4] = "99999999";
        done = true;
      }
      std::string l;
      for (size_t k = 0; k < fields.size(); ++k) l += (k ? "\t" : "") + fields[k];
      forged += l + "\n";
    }
    ASSERT_TRUE(done);
    spit(outside, with_valid_checksum(forged));
  }
  const std::string not_partial = example("dwv.fa");
  // A counter near 2^63 and a CPU time just past the largest exact double,
  // with the checksum recomputed: only the range checks can refuse them.
  const std::string huge_counter = dir + "/huge_counter.vp";
  spit(huge_counter, with_valid_checksum(with_strand_field(text, "f", 37, "9223372036854775000")));
  const std::string huge_time = dir + "/huge_time.vp";
  spit(huge_time, with_valid_checksum(with_strand_field(text, "r", 47, "9007199254740992")));
  // The magic line, then a line without end.
  const std::string endless = dir + "/endless.vp";
  spit(endless, "vorn-partial-results\t1\n" + std::string(4 << 20, 'v'));

  struct Case {
    const char* what;
    std::vector<std::string> parts;
    std::string message;
    std::vector<std::string> options = {"-d", "1"};  // of the merge
  };
  const std::vector<Case> cases = {
      {"missing part", {parts[0], parts[2]}, "* Error : part 2/3 is missing"},
      {"missing last part", {parts[0], parts[1]}, "* Error : part 3/3 is missing"},
      {"duplicated part", {parts[0], parts[1], parts[1], parts[2]},
       "\"" + parts[1] + "\" is part 2/3, which \"" + parts[1] + "\" already is"},
      {"other options", {parts[0], other_options[1], parts[2]},
       "* Error : partial-results file \"" + other_options[1] + "\" was made with other options : -X 30 (here -X 25) ;"},
      {"other files", {parts[0], other_target[1], parts[2]},
       "* Error : partial-results file \"" + other_target[1] + "\" was made from other sequences : its file 2"},
      // The names are in the sequences' checksum: the message names --names.
      {"parts made with --names word", {parts[0], word_names[1], parts[2]},
       "* Error : partial-results file \"" + word_names[1] +
           "\" was made with --names word (here --names full) ; give the merge the options of the parts"},
      {"merge with --names word", {word_names[0], parts[1], word_names[2]},
       "* Error : partial-results file \"" + parts[1] +
           "\" was made with --names full (here --names word) ; give the merge the options of the parts",
       {"-d", "1", "-n", "word"}},
      {"other split", {parts[0], other_split[1], parts[2]},
       "* Error : partial-results file \"" + other_split[1] + "\" is part 2/2 of another split"},
      {"truncated", {parts[0], truncated, parts[2]},
       "* Error : partial-results file \"" + truncated + "\" is truncated"},
      {"corrupted", {parts[0], corrupted, parts[2]},
       "* Error : partial-results file \"" + corrupted + "\" is corrupted"},
      {"other version", {parts[0], version, parts[2]},
       "* Error : partial-results file \"" + version + "\" comes from vorn version 0.1"},
      {"record outside", {parts[0], outside, parts[2]},
       "* Error : partial-results file \"" + outside + "\" has a record outside its sequences"},
      {"not a partial file", {parts[0], not_partial, parts[2]},
       "* Error : partial-results file \"" + not_partial + "\" is not a partial-results file"},
      {"absent file", {parts[0], dir + "/absent.vp", parts[2]},
       "* Error : partial-results file \"" + dir + "/absent.vp\" cannot be opened"},
      {"a device that never ends", {parts[0], "/dev/zero", parts[2]},
       "* Error : partial-results file \"/dev/zero\" is not a partial-results file"},
      {"a folder", {parts[0], dir, parts[2]}, "* Error : partial-results file \"" + dir + "\" cannot be read"},
      {"a line without end", {parts[0], endless, parts[2]},
       "* Error : partial-results file \"" + endless + "\" is corrupted : line 2 is longer than"},
      {"counter near 2^63", {parts[0], huge_counter, parts[2]},
       " (strand f : counter \"single hit\" (9223372036854775000) is outside 0 to 9007199254740991) \n"},
      {"time past 2^53", {parts[0], huge_time, parts[2]},
       " (strand r : cpu-time \"pre-proc.\" (9007199254740992) is outside 0 to 9007199254740991) \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = merge(in, c.options, c.parts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Every error frees what the merge parsed (the sanitizer build checks
    // for leaks at exit) and trips no other sanitizer check.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  }
  // The same parts in any order on the command line are accepted.
  const auto shuffled = merge(in, {"-d", "0"}, {parts[2], parts[0], parts[1]});
  EXPECT_EQ(shuffled.status, 0) << shuffled.err;
  EXPECT_EQ(shuffled.out, run_vorn(joined(in, {"-d", "0"})).out);
  // Parts made with --names word merge with it.
  const auto words = merge(in, {"-d", "2", "-n", "word"}, word_names);
  EXPECT_EQ(words.status, 0) << words.err;
  EXPECT_EQ(words.out, run_vorn(joined(in, {"-d", "2", "-n", "word"})).out);
}

TEST(Parts, SumsOverPartsSaturateAtTheLargestValueAPartMayHold) {
  // Two parts each holding the largest counter and CPU time a part may
  // hold: the merged footer shows that value, not a sum past it.
  const Files& f = files();
  const std::vector<std::string> in = {f.query, f.target};
  const auto parts = run_parts(in, {}, 2);
  const std::string top = "9007199254740991";
  std::vector<std::string> crafted;
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string path = parts[k] + ".top";
    spit(path, with_valid_checksum(with_strand_field(with_strand_field(read_file(parts[k]), "f", 37, top), "f", 47, top)));
    crafted.push_back(path);
  }
  const auto merged = merge(in, {"-d", "0"}, crafted);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, run_vorn(joined(in, {"-d", "0"})).out);
  EXPECT_NE(merged.err.find("# single hit       =   f:" + top + "   r:"), std::string::npos) << merged.err;
  EXPECT_NE(merged.err.find("pre-proc. cpu-time =   f:9007199254.74s"), std::string::npos) << merged.err;
  EXPECT_EQ(merged.err.find("Sanitizer"), std::string::npos) << merged.err;
}

TEST(Parts, MergeRefusesBadSetsOfGridParts) {
  const GridFiles& g = grid_files();
  const std::vector<std::string> in = {g.one_query, g.target};
  const auto parts = run_parts(in, {}, 4);
  for (const auto& p : parts) ASSERT_EQ(grid_of(p), "1x4");
  const auto foreign = run_parts({g.one_query, example("vdv1.fa")}, {}, 4);
  const std::string dir = make_temp_dir();
  const std::string text = read_file(parts[1]);
  const auto forge = [&](const std::string& name, const std::string& body) {
    const std::string path = dir + "/" + name;
    spit(path, with_valid_checksum(body));
    return path;
  };
  const std::string truncated = dir + "/truncated.vp";
  spit(truncated, text.substr(0, text.size() * 2 / 3));
  // The grid line naming other target chunks, another shape; a piece
  // left out (its records with it) or two pieces swapped.
  const std::string other_targets = forge("targets.vp", replaced_line(text, "grid", "grid\t1\t4\ttargets\t0\t2"));
  const std::string other_shape = forge("shape.vp", replaced_line(text, "grid", "grid\t2\t2\ttargets\t2\t3"));
  std::string without_piece;
  std::string swapped;
  std::string rows_part;
  {
    std::vector<std::string> pieces;  // each piece line with its records
    std::string head;
    std::string tail;
    for (const auto& line : text_lines(text)) {
      const std::string f0 = split_tabs(line).at(0);
      if (f0 == "piece") {
        pieces.push_back(line + "\n");
      } else if (f0 == "ma") {
        pieces.back() += line + "\n";
      } else if (pieces.empty()) {
        head += line + "\n";
      } else {
        tail += line + "\n";
      }
    }
    ASSERT_GE(pieces.size(), 2u);
    std::string rest;
    for (size_t k = 1; k < pieces.size(); ++k) rest += pieces[k];
    without_piece = forge("without.vp", head + rest + tail);
    std::string others;
    for (size_t k = 2; k < pieces.size(); ++k) others += pieces[k];
    swapped = forge("swapped.vp", head + pieces[1] + pieces[0] + others + tail);
    // The same cell as a part of a split by query chunks (revision 1, as
    // earlier builds wrote): no grid line, no pieces.
    std::string rows_head;
    for (const auto& line : text_lines(head)) {
      if (line.rfind("grid\t", 0) != 0) rows_head += line + "\n";
    }
    rows_head.replace(rows_head.find("\t2\n"), 3, "\t1\n");
    rows_part = forge("rows.vp", rows_head + tail);
  }
  struct Case {
    const char* what;
    std::vector<std::string> parts;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing part", {parts[0], parts[2], parts[3]}, "* Error : part 2/4 is missing"},
      {"doubled part", {parts[0], parts[1], parts[1], parts[2], parts[3]},
       "\"" + parts[1] + "\" is part 2/4, which \"" + parts[1] + "\" already is"},
      {"foreign part", {parts[0], foreign[1], parts[2], parts[3]},
       "* Error : partial-results file \"" + foreign[1] + "\" was made from other sequences : its file 2"},
      {"truncated", {parts[0], truncated, parts[2], parts[3]},
       "* Error : partial-results file \"" + truncated + "\" is truncated"},
      {"other target chunks", {parts[0], other_targets, parts[2], parts[3]},
       "* Error : partial-results file \"" + other_targets + "\" covers target chunks 1 to 2 instead of "},
      {"other grid", {parts[0], other_shape, parts[2], parts[3]},
       "* Error : partial-results file \"" + other_shape +
           "\" is a cell of a grid of 2 x 2, but these files split into a grid of 1 x 4 parts"},
      {"piece left out", {parts[0], without_piece, parts[2], parts[3]},
       "* Error : partial-results file \"" + without_piece +
           "\" does not hold one piece for each searchable query chunk of its part and strand"},
      {"a part by query chunks only", {parts[0], rows_part, parts[2], parts[3]},
       "* Error : partial-results file \"" + rows_part +
           "\" is a part of a split by query chunks only, but these files split into a grid of 1 x 4 parts"},
      {"pieces swapped", {parts[0], swapped, parts[2], parts[3]},
       "* Error : partial-results file \"" + swapped + "\" is corrupted : line"},
  };
  const std::string result = dir + "/merged.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = merge(in, {"-d", "1", "-o", result}, c.parts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // -o creates its file when it is read; no result reaches it.
    EXPECT_EQ(read_file(result), "");
  }
}

TEST(Parts, CommandLineErrors) {
  const Files& f = files();
  const std::string part = make_temp_dir() + "/p.vp";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{f.query, "--part", "0/3", "--partial", part}, "\"--part\" is not followed by <int>/<int>"},
      {{f.query, "--part", "4/3", "--partial", part}, "\"--part\" is not followed by <int>/<int>"},
      {{f.query, "--part", "2/", "--partial", part}, "\"--part\" is not followed by <int>/<int>"},
      {{f.query, "--part", "1/2x", "--partial", part}, "\"--part\" is not followed by <int>/<int>"},
      {{f.query, "--part", "1/2"}, "\"--part\" needs \"--partial\" <file>"},
      {{f.query, "--part", "1/2", "--partial", f.query}, "\"--partial\" names the sequence file"},
      {{"merge", f.query, f.target}, "merge : no partial-results file given"},
      {{"merge", f.query, f.target, part, "--part", "1/2"}, "are options of the part runs, not of merge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    const auto r = run_vorn(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("** ERROR:\n  ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::ifstream(part).good());
}

TEST(Parts, PartThatCannotWriteFailsBeforeSearchingAndLeavesNothing) {
  const Files& f = files();
  const std::string dir = make_temp_dir();
  const auto r = run_vorn({f.query, f.target, "--part", "1/2", "--partial", dir + "/no/such/dir/p.vp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("* Error : cannot create \"" + dir + "/no/such/dir/p.vp.tmp"), std::string::npos) << r.err;
  // The error comes before the search: no statistics footer.
  EXPECT_EQ(r.err.find("* Statistical parameters"), std::string::npos);
}

TEST(Parts, CancelledPartRemovesItsUnfinishedFile) {
  // A tandem repeat searched with trimming off: far more hits than the
  // test waits for, so the part is still searching when it is cancelled.
  std::string repeat;
  const std::string unit = random_letters(50, 3);
  for (int k = 0; k < 20000; ++k) repeat += unit;
  const std::string fasta = write_temp_file("repeat.fa", ">r\n" + repeat + "\n");
  const std::string dir = make_temp_dir();
  const VornProcess part = start_vorn({fasta, "-t", "0", "--part", "1/1", "--partial", dir + "/p.vp"});
  // The temporary file appears before the search starts.
  for (int waited = 0; waited < 1000 && std::filesystem::is_empty(dir); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool started = !std::filesystem::is_empty(dir);
  kill(part.pid, SIGTERM);
  const RunResult r = finish_vorn(part);
  ASSERT_TRUE(started);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
}  // namespace vorn_test
