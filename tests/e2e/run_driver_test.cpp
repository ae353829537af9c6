// End-to-end checks of the run driver: chunk selection, the short-chunk
// rules, file arguments and the progress dots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using vorn_test::example;
using vorn_test::run_vorn;
using vorn_test::write_temp_file;

namespace {

// A real 3 kb piece of the lambda genome, enough for seeds to hit.
std::string lambda_piece(size_t from, size_t length) {
  static const std::string genome = [] {
    std::string text;
    FILE* in = std::fopen(example("lambda_virus.fa").c_str(), "r");
    char line[4096];
    while (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) {
      if (line[0] == '>') continue;
      for (char* p = line; *p; ++p) {
        if (*p != '\n' && *p != '\r') text += *p;
      }
    }
    if (in != nullptr) std::fclose(in);
    return text;
  }();
  return genome.substr(from, length);
}

const char kTooSmall[] = "is too small to be indexed, please change the seed with the -p ##-# parameter";

}  // namespace

TEST(RunDriver, ShortChunkIsSkippedWhenAllChunksAreSearched) {
  const std::string piece = lambda_piece(1000, 3000);
  const std::string fasta = ">tiny\nACGTACGT\n>big1\n" + piece + "\n>big2\n" + piece + "\n";
  const std::string path = write_temp_file("short_and_long.fa", fasta);
  const auto r = run_vorn({path, "-d", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("* Warning : \"query chunk \\\"tiny\\\" is shorter than the smallest seed span and was "
                       "skipped\" \n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find(kTooSmall), std::string::npos);
  // The other chunks are still searched: they align with each other.
  const auto lines = vorn_test::split_lines(r.out);
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[1].rfind("1\t3000\t1\t3000\t", 0), 0u) << lines[1];
}

// In a one-file run of several chunks each chunk is also scanned against its
// own letters; the trivial identity of a chunk with itself is not reported
// (a letter is never paired with itself), while real matches are, even
// across letters that seeds skip.
TEST(RunDriver, ChunkIsNotAlignedWithItsOwnLetters) {
  std::string piece = lambda_piece(5000, 4000);
  piece[1500] = 'N';
  piece.replace(2500, 30, std::string(30, 'A'));
  const std::string path = write_temp_file("twins.fa", ">a\n" + piece + "\n>b\n" + piece + "\n");
  const auto r = run_vorn({path, "-d", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  bool a_against_b = false;
  for (const auto& line : vorn_test::split_lines(r.out)) {
    if (line.empty() || line[0] == '#') continue;
    const std::string query = line.substr(0, line.find('\t'));
    const std::string rest = line.substr(line.find('\t') + 1);
    const std::string subject = rest.substr(0, rest.find('\t'));
    EXPECT_FALSE(query == subject && line.find("\t1\t4000\t1\t4000\t") != std::string::npos) << line;
    if (query == "a" && subject == "b" && line.find("\t100.00\t4000\t0\t0\t1\t4000\t1\t4000\t") != std::string::npos) {
      a_against_b = true;
    }
  }
  EXPECT_TRUE(a_against_b) << r.out;
}

TEST(RunDriver, SelectedShortChunkIsAnError) {
  const std::string fasta = ">tiny\nACGTACGT\n>big\n" + lambda_piece(1000, 3000) + "\n";
  const std::string path = write_temp_file("short_selected.fa", fasta);
  const auto r = run_vorn({path, "-S", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("** ERROR:\n  selected query chunk \"" + path + "\" " + kTooSmall + "\n"), std::string::npos)
      << r.err;
  EXPECT_TRUE(r.out.empty());
}

// The error names the file as a file (each chunk had its warning) and the
// span the chunks fall short of.
TEST(RunDriver, AllChunksTooShortIsAnError) {
  const std::string path = write_temp_file("all_short.fa", ">a\nACGTACGT\n>b\nACGTAC\n");
  struct Case {
    std::vector<std::string> seeds;
    int span;
  };
  for (const Case& c : {Case{{}, 12}, Case{{"-p", "##-#-####"}, 9}}) {
    SCOPED_TRACE(c.span);
    std::vector<std::string> args = {path};
    args.insert(args.end(), c.seeds.begin(), c.seeds.end());
    const auto r = run_vorn(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("** ERROR:\n  every query chunk of \"" + path + "\" is shorter than the smallest seed span (" +
                         std::to_string(c.span) +
                         " letters) : nothing was searched, please change the seed with the -p ##-# parameter\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("selected query chunk"), std::string::npos);
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(RunDriver, OverlongFileNameIsRejected) {
  const std::string name(20000, 'x');
  const auto r = run_vorn({name});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("** ERROR:\n  file name longer than 16383 bytes"), std::string::npos) << r.err.substr(0, 200);
}

TEST(RunDriver, DirectoryIsNotAReadableFile) {
  const std::string dir = vorn_test::make_temp_dir();
  const auto r = run_vorn({dir});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("** ERROR:\n  Can't open file \"" + dir + "\"\n"), std::string::npos) << r.err;
}

// All chunks searched, both strands: 40 dots per strand, 80 in all, printed
// right after the enumeration warning and before the report.
TEST(RunDriver, ProgressDotsSumToEighty) {
  const std::string fasta = ">a\n" + lambda_piece(0, 5000) + "\n>b\n" + lambda_piece(20000, 2000) + "\n";
  const std::string path = write_temp_file("two_chunks.fa", fasta);
  const auto r = run_vorn({path, "-d", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string warn = "it can be slow !!\" \n";
  const size_t at = r.err.find(warn);
  ASSERT_NE(at, std::string::npos) << r.err;
  const size_t from = at + warn.size();
  const size_t to = r.err.find('\n', from);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(r.err.substr(from, to - from), std::string(80, '.'));
}

TEST(RunDriver, OneStrandSelectedChunkPrintsEightyDotsWithoutProgressTexts) {
  const auto r = run_vorn({example("lambda_virus.fa"), "-S", "1", "-r", "0", "-d", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find(" grouping   ....  "), std::string::npos);
  EXPECT_NE(r.err.find(std::string(80, '.')), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(std::string(81, '.')), std::string::npos);
}

TEST(RunDriver, BothStrandsSelectedChunkPrintsProgressTextsOnce) {
  const auto r = run_vorn({example("lambda_virus.fa"), "-S", "1", "-d", "0"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string texts =
      "\n\n grouping   ....  finished\n filtering   ...  finished\n sorting   .....  finished\n";
  const size_t at = r.err.find(texts);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(texts, at + 1), std::string::npos);
  // 40 dots for the forward strand, then 40 for the reverse one.
  EXPECT_EQ(r.err.substr(at - 80, 80), std::string(80, '.'));
}
