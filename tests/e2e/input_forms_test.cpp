// Inputs as users have them, through the real binary: gzip, bgzip,
// concatenated members and standard input give the plain file's results
// byte for byte in every output form; damaged and foreign files end with
// one error line and nothing on standard output; FASTQ reads are chunks;
// --names word gives the names genome tools use, which bedtools proves by
// reading the BED coordinates back from the original FASTA.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "result_parsing.h"
#include "test_support.h"

namespace vorn_test {
namespace {

bool have(const char* tool) { return shell(std::string("command -v ") + tool + " >/dev/null 2>&1").first == 0; }

// The output of `command` (a shell pipeline), which must succeed.
std::string made_by(const std::string& command) {
  const auto r = shell(command);
  EXPECT_EQ(r.first, 0) << command;
  return r.second;
}

// stderr without the lines that hold times, with `typed` (the name as
// given) replaced by `plain`, so that two runs on the same data compare.
std::string comparable_err(std::string err, const std::string& typed, const std::string& plain) {
  if (!typed.empty()) {
    const std::string from = "\"" + typed + "\"";
    const std::string to = "\"" + plain + "\"";
    for (size_t at = err.find(from); at != std::string::npos; at = err.find(from, at + to.size())) {
      err.replace(at, from.size(), to);
    }
  }
  std::string kept;
  for (const auto& line : text_lines(err)) {
    if (line.find("cpu-time") == std::string::npos && line.find("real-time") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

// Results with the query chunk name `typed` (the name as given) as
// `plain`: in the name columns of the tables (first, and tenth of PSL) and
// in double quotes.
std::string renamed(const std::string& out, const std::string& typed, const std::string& plain) {
  std::string text;
  for (const auto& line : text_lines(out)) {
    std::string l;
    const auto fields = split_tabs(line);
    for (size_t i = 0; i < fields.size(); ++i) {
      l += (i ? "\t" : "") + ((i == 0 || i == 9) && fields[i] == typed ? plain : fields[i]);
    }
    const std::string from = "\"" + typed + "\"";
    for (size_t at = l.find(from); at != std::string::npos; at = l.find(from, at + plain.size() + 2)) {
      l.replace(at, from.size(), "\"" + plain + "\"");
    }
    text += l + "\n";
  }
  return text;
}

struct Variant {
  const char* what;
  std::string bytes;  // the file's bytes
  bool stdin_pipe;    // given as "-" through a pipe
  bool stdin_file;    // given as "-" with the file itself as standard input
};

std::vector<Variant> variants_of(const std::string& plain_path) {
  const std::string q = "'" + plain_path + "'";
  std::vector<Variant> v = {
      {"gzip", made_by("gzip -c " + q), false, false},
      {"two gzip members", made_by("head -c 4000 " + q + " | gzip -c; tail -c +4001 " + q + " | gzip -c"), false,
       false},
      {"plain through a pipe", read_file(plain_path), true, false},
      {"gzip through a pipe", made_by("gzip -9c " + q), true, false},
      {"gzip as standard input file", made_by("gzip -1c " + q), false, true},
  };
  if (have("bgzip")) v.push_back({"bgzip", made_by("bgzip -c " + q), false, false});
  return v;
}

RunResult run_variant(const Variant& v, const std::string& path, std::vector<std::string> args, size_t slot) {
  if (v.stdin_pipe || v.stdin_file) {
    args[slot] = "-";
    return run_vorn_with_stdin(args, v.bytes, v.stdin_pipe);
  }
  args[slot] = path;
  return run_vorn(args);
}

TEST(InputForms, CompressedAndStandardInputGiveThePlainResultsInEveryForm) {
  if (!have("gzip")) GTEST_SKIP() << "gzip is not installed";
  const std::string dwv = example("dwv.fa");
  const std::string vdv = example("vdv1.fa");
  // A file without header: its one chunk is named after the file as typed.
  const std::string bare = write_temp_file("bare.fa", read_fasta(vdv)[0].letters.substr(0, 6000) + "\n");
  struct Setup {
    const char* what;
    std::vector<std::string> args;  // the file in `slot` is replaced
    size_t slot;
    std::vector<int> forms;
  };
  const std::vector<Setup> setups = {
      {"as the query file", {dwv, vdv}, 0, {0, 1, 2, 3, 4, 5}},
      {"as the target file", {dwv, vdv}, 1, {0, 1, 2, 3, 4, 5}},
      {"alone (self comparison)", {dwv}, 0, {1, 3}},
      {"a file without header, as the query", {bare, dwv}, 0, {1, 2, 4, 5}},
  };
  for (const auto& s : setups) {
    const std::string plain_path = s.args[s.slot];
    for (const auto& v : variants_of(plain_path)) {
      const std::string typed = v.stdin_pipe || v.stdin_file ? "-" : write_temp_file("in.fa.gz", v.bytes);
      for (int form : s.forms) {
        SCOPED_TRACE(std::string(s.what) + ", " + v.what + ", -d " + std::to_string(form));
        std::vector<std::string> args = s.args;
        args.push_back("-d");
        args.push_back(std::to_string(form));
        const RunResult want = run_vorn(args);
        ASSERT_EQ(want.status, 0) << want.err;
        ASSERT_FALSE(want.out.empty());
        const RunResult got = run_variant(v, typed, args, s.slot);
        EXPECT_EQ(got.status, 0) << got.err;
        std::string out = got.out;
        if (s.slot == 0 && plain_path == bare) {
          // The chunk's name is the name as typed: "-" or the gzip file's.
          EXPECT_NE(out.find(typed), std::string::npos);
          EXPECT_EQ(out.find(plain_path), std::string::npos);
          EXPECT_TRUE(renamed(out, typed, plain_path) == renamed(want.out, "", "")) << "results differ";
        } else {
          EXPECT_TRUE(out == want.out) << "results differ";
        }
        EXPECT_EQ(comparable_err(got.err, typed, plain_path), comparable_err(want.err, "", ""));
      }
    }
  }
}

TEST(InputForms, TheBundledGzipExampleGivesThePlainRun) {
  const RunResult plain = run_vorn({example("dwv.fa"), example("vdv1.fa")});
  const RunResult gz = run_vorn({example("dwv.fa.gz"), example("vdv1.fa")});
  ASSERT_EQ(gz.status, 0) << gz.err;
  EXPECT_FALSE(gz.out.empty());
  EXPECT_TRUE(gz.out == plain.out) << "results differ";
  EXPECT_EQ(comparable_err(gz.err, example("dwv.fa.gz"), example("dwv.fa")), comparable_err(plain.err, "", ""));
}

TEST(InputForms, OutputDashIsStandardOutput) {
  const std::vector<std::string> args = {example("dwv.fa"), example("vdv1.fa"), "-d", "3"};
  const RunResult plain = run_vorn(args);
  std::vector<std::string> dash = args;
  dash.insert(dash.begin(), {"-o", "-"});
  const RunResult got = run_vorn(dash);
  EXPECT_EQ(got.status, 0);
  EXPECT_FALSE(got.out.empty());
  EXPECT_EQ(got.out, plain.out);
}

TEST(InputForms, DamagedAndForeignFilesEndWithOneErrorLine) {
  const std::string dwv = example("dwv.fa");
  const std::string gz = made_by("gzip -c '" + dwv + "'");
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;  // part of the one error line
  };
  std::vector<Case> cases = {
      {"truncated gzip", gz.substr(0, gz.size() / 2), "truncated gzip data"},
      {"corrupt gzip", gz.substr(0, 20) + std::string(200, '\x33') + gz.substr(220), "corrupt gzip data"},
      {"2bit", std::string("\x43\x27\x41\x1A\x00\x00\x00\x00\x01\x00\x00\x00", 12), "the file is 2bit"},
      {"a file with NUL bytes", std::string("ACGT\0\0\0\0\x01\x02\xff", 11), "binary data (NUL bytes)"},
      {"CRAM", std::string("CRAM\x03\x00", 6) + std::string(40, '\x01'), "the file is CRAM"},
      // Text that is not FASTA or FASTQ: never searched as letters.
      {"GenBank", "LOCUS       AB000001   24 bp    DNA     linear   VRL\nORIGIN\n        1 acgtacgtac gtacgtacgt acgt\n//\n",
       "the file is GenBank"},
      {"VCF", "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\nc\t5\t.\tA\tG\t50\tPASS\t.\n",
       "the file is VCF"},
      {"protein", ">ins\nMALWMRLLPLLALLALWGPDPAAAFVNQHLCGSHLVEALYLVCGERGFFYTPKT\n", "the file is protein sequence"},
  };
  // The real compressors, where installed, else their magic bytes.
  const std::string q = "'" + dwv + "'";
  cases.push_back({"xz", have("xz") ? made_by("xz -c " + q) : std::string("\xFD" "7zXZ\0\0", 7), "xz-compressed"});
  cases.push_back(
      {"bzip2", have("bzip2") ? made_by("bzip2 -c " + q) : std::string("BZh91AY&SY"), "bzip2-compressed"});
  cases.push_back({"zstd", have("zstd") ? made_by("zstd -qc " + q) : std::string("\x28\xB5\x2F\xFD\x00", 5),
                   "zstd-compressed"});
  if (have("samtools")) {
    const std::string sam = write_temp_file("r.sam", "@HD\tVN:1.6\n@SQ\tSN:c\tLN:8\nr\t0\tc\t1\t60\t4M\t*\t0\t0\tACGT\tIIII\n");
    cases.push_back({"BAM", made_by("samtools view -b '" + sam + "'"), "the file is BAM"});
  }
  for (const auto& c : cases) {
    for (bool piped : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (piped ? " through a pipe" : ""));
      const std::string path = write_temp_file("input.dat", c.bytes);
      const RunResult r = piped ? run_vorn_with_stdin({"-", example("vdv1.fa")}, c.bytes, true)
                                : run_vorn({path, example("vdv1.fa")});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      const auto lines = text_lines(r.err);
      ASSERT_EQ(lines.size(), 1u) << r.err.substr(0, 400);
      EXPECT_EQ(lines[0].rfind("* Error : file \"" + (piped ? std::string("-") : path) + "\" : ", 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
      for (unsigned char ch : r.err) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << "raw byte " << int(ch);
    }
  }
}

TEST(InputForms, FastqReadsAreChunksNamedFromTheirHeaders) {
  const std::string genome = read_fasta(example("dwv.fa"))[0].letters;
  const std::string r1 = genome.substr(1000, 300);
  const std::string r2 = genome.substr(5000, 250);
  const std::string q2 = "@" + std::string(r2.size() - 1, 'I');  // a quality line that starts with '@'
  const std::string fastq = "@read1 run=7\n" + r1 + "\n+\n" + std::string(r1.size(), 'I') + "\n" +
                            "@short\nACGTA\n+\nIIIII\n" +  // shorter than the seeds: skipped with a warning
                            "@read2\n" + r2.substr(0, 100) + "\n" + r2.substr(100) + "\n+read2\n" + q2.substr(0, 120) +
                            "\n" + q2.substr(120) + "\n";
  const std::string path = write_temp_file("reads.fq", fastq);
  const RunResult r = run_vorn({path, example("dwv.fa"), "-d", "2", "-r", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("query chunk \\\"short\\\" is shorter than the smallest seed span"), std::string::npos);
  EXPECT_NE(r.err.find("\"" + path + "\", 3 chunk(s), (overall size : 555 bp"), std::string::npos) << r.err;
  // Each read lies where it was cut from, whole.
  std::map<std::string, std::vector<std::string>> found;
  for (const auto& rec : tab_records(r.out)) {
    if (!found.count(rec[0])) found[rec[0]] = rec;  // the best record of each read comes first
  }
  ASSERT_EQ(found.size(), 2u) << r.out;
  ASSERT_TRUE(found.count("read1_run=7"));
  ASSERT_TRUE(found.count("read2"));
  // query, subject, identity, length, mismatches, gaps, q start, q end, s start, s end
  EXPECT_EQ(found["read1_run=7"][2], "100.00");
  EXPECT_EQ(found["read1_run=7"][6], "1");
  EXPECT_EQ(found["read1_run=7"][7], "300");
  EXPECT_EQ(found["read1_run=7"][8], "1001");
  EXPECT_EQ(found["read2"][7], "250");
  EXPECT_EQ(found["read2"][8], "5001");
  EXPECT_EQ(found["read2"][9], "5250");

  // The same reads gzip-compressed and through standard input.
  const RunResult piped =
      run_vorn_with_stdin({"-", example("dwv.fa"), "-d", "2", "-r", "0"}, made_by("gzip -c '" + path + "'"), true);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, r.out);
}

// A query file with headers of every kind: words and a description after
// a blank, after a tab, and a bare word; each record a piece of dwv.
std::string names_fixture() {
  const std::string genome = read_fasta(example("dwv.fa"))[0].letters;
  return ">chr1 Homo sapiens chromosome 1\n" + genome.substr(0, 3000) + "\n>chr2\tsecond\tpiece\n" +
         genome.substr(3000, 3000) + "\n>chr3\n" + genome.substr(6000) + "\n";
}

TEST(InputForms, NamesWordGivesEveryFormAndReportTheFirstWord) {
  const std::string query = write_temp_file("named.fa", names_fixture());
  const std::string vdv = example("vdv1.fa");
  for (int form = 0; form <= 5; ++form) {
    SCOPED_TRACE("-d " + std::to_string(form));
    const RunResult full = run_vorn({query, vdv, "-d", std::to_string(form)});
    const RunResult explicit_full = run_vorn({query, vdv, "-d", std::to_string(form), "--names", "full"});
    const RunResult word = run_vorn({query, vdv, "-d", std::to_string(form), "--names", "word"});
    ASSERT_EQ(word.status, 0) << word.err;
    EXPECT_EQ(explicit_full.out, full.out);
    EXPECT_EQ(word.out.find("Homo"), std::string::npos);
    EXPECT_EQ(word.out.find("second"), std::string::npos);
    EXPECT_EQ(word.out.find("Varroa"), std::string::npos);  // the target's description goes too
    if (form != 0 && form != 3) {  // the forms that print names
      EXPECT_NE(full.out.find("chr1_Homo_sapiens"), std::string::npos);
      EXPECT_NE(word.out.find("chr1"), std::string::npos);
    }
    // Same records, only the names differ.
    std::string renamed = full.out;
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"chr1_Homo_sapiens_chromosome_1", "chr1"},
             {"chr2_second_piece", "chr2"},
             {"gi|56121875|ref|NC_006494.1|_Varroa_destructor_virus-1,_complete_genome", "gi|56121875|ref|NC_006494.1|"}}) {
      for (size_t at = renamed.find(from); at != std::string::npos; at = renamed.find(from, at + to.size())) {
        renamed.replace(at, from.size(), to);
      }
    }
    EXPECT_TRUE(renamed == word.out) << "records differ beyond their names";
  }
  // The report's warnings name chunks the same way.
  const std::string tiny = write_temp_file("tiny.fa", ">tiny one\nACGT\n>big piece\n" +
                                                          read_fasta(example("dwv.fa"))[0].letters.substr(0, 500) + "\n");
  const RunResult r = run_vorn({tiny, vdv, "--names", "word"});
  EXPECT_NE(r.err.find("query chunk \\\"tiny\\\" is shorter"), std::string::npos) << r.err;
}

TEST(InputForms, BedtoolsReadsTheBedCoordinatesBackWithNamesWord) {
  if (!have("bedtools")) GTEST_SKIP() << "bedtools is not installed";
  const std::string query = write_temp_file("genome.fa", names_fixture());
  const RunResult r = run_vorn({query, example("vdv1.fa"), "-d", "4", "--names", "word"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string bed;
  std::vector<std::vector<std::string>> rows;
  for (const auto& line : text_lines(r.out)) {
    if (line.rfind("track", 0) == 0 || line.rfind("#", 0) == 0 || line.empty()) continue;
    bed += line + "\n";
    rows.push_back(split_tabs(line));
  }
  ASSERT_GE(rows.size(), 3u) << r.out;
  const std::string bed_path = write_temp_file("hits.bed", bed);
  const std::string warnings = bed_path + ".err";
  const auto got = shell("bedtools getfasta -tab -fi '" + query + "' -bed '" + bed_path + "' 2>'" + warnings + "'");
  ASSERT_EQ(got.first, 0) << got.second;
  // bedtools warns about every name it cannot find in the FASTA.
  EXPECT_EQ(read_file(warnings).find("WARNING"), std::string::npos) << read_file(warnings);
  const auto chunks = by_name(read_fasta(query));
  std::map<std::string, std::string> letters_by_word;
  for (const auto& [name, letters] : chunks) letters_by_word[name.substr(0, name.find('_'))] = letters;
  const auto extracted = text_lines(got.second);
  ASSERT_EQ(extracted.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const long start = to_long(rows[i][1]);
    const long end = to_long(rows[i][2]);
    ASSERT_TRUE(letters_by_word.count(rows[i][0])) << rows[i][0];
    const std::string want = letters_by_word[rows[i][0]].substr(start, end - start);
    EXPECT_EQ(extracted[i], rows[i][0] + ":" + rows[i][1] + "-" + rows[i][2] + "\t" + want);
  }
}

TEST(InputForms, ANulByteInAHeaderKeepsTheWholeName) {
  const std::string genome = read_fasta(example("dwv.fa"))[0].letters;
  const std::string path = write_temp_file("nul.fa", std::string(">ab\0cd more\n", 12) + genome.substr(0, 2000) + "\n");
  const RunResult r = run_vorn({path, example("dwv.fa"), "-d", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nab_cd_more\t"), std::string::npos) << r.out.substr(0, 300);
  EXPECT_NE(r.err.find("NUL byte in the header on line 1"), std::string::npos);
}

}  // namespace
}  // namespace vorn_test
