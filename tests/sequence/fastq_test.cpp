// FASTQ input: one chunk per record named from its '@' line, sequence
// lines up to the '+' line, quality lines skipped by their length (so a
// quality line may start with '@' or '+'); each malformed record is an
// error that names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "sequence/fasta.h"
#include "sequence/letters.h"
#include "test_support.h"

namespace {

using vorn::CreateData;
using vorn::Data;
using vorn_test::write_temp_file;

std::string letters_of(const Data& d, int32_t chunk) { return vorn_test::chunk_letters(d, chunk); }

// What one '@' line and its sequence should give: the whole line after '@' with '_' for blanks and
// tabs, the part before the first blank or tab, and the stored letters of all its sequence lines.
struct Record {
  std::string name, word, letters;
};

TEST(Fastq, OneChunkPerRecord) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<Record> records;
  };
  const std::vector<Case> cases = {
      {"reads of the usual four lines, the second one shorter than any seed",
       "@r1 sample=1\nACGTACGTAC\n+\nIIIIIIIIII\n@r2\nGGA\n+r2\n!!!\n",
       {{"r1_sample=1", "r1", "ACGTACGTAC"}, {"r2", "r2", "GGA"}}},
      {"a record on several sequence and quality lines",
       "@multi line\nACGT\nAC\nG\n+\nIIII\nII\nI\n@next\nTT\n+\nII\n",
       {{"multi_line", "multi", "ACGTACG"}, {"next", "next", "TT"}}},
      {"quality lines starting with '@' and '+' are quality",
       "@q1\nACG\n+\n@II\n@q2\nTTT\n+\n+@I\n@q3\nA\n+\n@\n",
       {{"q1", "q1", "ACG"}, {"q2", "q2", "TTT"}, {"q3", "q3", "A"}}},
      {"blank lines before and between records, CR LF lines, no final line end",
       "\n  \n@a\r\nAC\r\n+\r\nII\r\n\r\n@b\nG\n+\nI",
       {{"a", "a", "AC"}, {"b", "b", "G"}}},
      {"lower case and ambiguity letters; a record without letters is dropped",
       "@x\nacgN\n+\nIIII\n@empty\n\n+\n\n@y\nRY\n+\nII\n",
       {{"x", "x", "acgN"}, {"y", "y", "RY"}}},
      {"a tab in the name", "@t\tcomment here\nA\n+\nI\n", {{"t_comment_here", "t", "A"}}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::string path = write_temp_file("reads.fq", tc.content);
    Data d;
    testing::internal::CaptureStderr();
    CreateData(path, d);
    // None of these layouts is an oddity worth a message, blank lines and a record without letters
    // included, so stderr must stay empty.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(d.nbchunks, static_cast<int32_t>(tc.records.size()));
    // The sum of the sizes so far is the expected start. The record without letters adds no chunk,
    // so "y" starts at 4, right after "acgN".
    int64_t start = 0;
    for (size_t i = 0; i < tc.records.size(); ++i) {
      EXPECT_EQ(d.chunkname[i], tc.records[i].name);
      EXPECT_EQ(d.chunkword[i], tc.records[i].word);
      EXPECT_EQ(d.chunkstart[i], start);
      EXPECT_EQ(letters_of(d, static_cast<int32_t>(i)), tc.records[i].letters);
      start += d.chunksize[i];
    }
    EXPECT_EQ(d.size, start);
  }
}

TEST(Fastq, CountsBasesAndWarnsAboutInvalidLettersLikeFasta) {
  // The first read has four quality characters though only three of its letters are stored: the
  // lengths are compared by characters read, and '.' counts as one. Comparing with the stored
  // letters would reject this record.
  const std::string path = write_temp_file("counts.fq", "@a\nAC.G\n+\nIIII\n@b\nGTT\n+\nIII\n");
  Data d;
  testing::internal::CaptureStderr();
  CreateData(path, d);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "* Warning : file \"" + path +
                     "\" : invalid character '.' (\"0x2E\") on line 2, column 3 (ignored and not reported anymore "
                     "on this file)\n");
  EXPECT_EQ(letters_of(d, 0), "ACG");
  const int64_t bases[4] = {1, 1, 2, 2};
  for (int b = 0; b < 4; ++b) EXPECT_EQ(d.base_count[b], bases[b]);
  // ACG in the first read, GTT in the second; none across the two.
  int64_t triplets = 0;
  // The sum shows that nothing else was counted. A window carried over from the first read to the
  // second would see ACGGTT and add CGG and GGT, making 4 instead of 2.
  for (int64_t t : d.triplet_count) triplets += t;
  EXPECT_EQ(triplets, 2);
  // With A 0, C 1, G 2 and T 3 this is index 6 for ACG; the next line is index 47 for GTT.
  EXPECT_EQ(d.triplet_count[16 * 0 + 4 * 1 + 2], 1);
  EXPECT_EQ(d.triplet_count[16 * 2 + 4 * 3 + 3], 1);
}

// Kept qualities lie beside the letters: one per stored letter, at the
// letter's position, whatever the line layout; the quality of a character
// that is not stored (a blank, an invalid byte) goes with it, and a
// record without letters leaves none.
TEST(Fastq, KeptQualitiesLieBesideTheirLetters) {
  struct Case {
    const char* what;
    std::string content;
    std::string letters, quality;
  };
  // In "A.C G" with quality 12345, the '.' takes the 2 with it and the blank takes the 4, which
  // leaves 135 beside ACG. Line breaks need not agree between the two parts: two sequence lines of
  // 2 match quality lines of 2, 1 and 1.
  const std::vector<Case> cases = {
      {"two reads of four lines", "@a\nACGT\n+\n!#%'\n@b\nGG\n+\nAB\n", "ACGTGG", "!#%'AB"},
      {"sequence and quality on several lines", "@m\nAC\nGT\n+\n12\n3\n4\n", "ACGT", "1234"},
      {"an invalid byte and a blank drop their qualities", "@x\nA.C G\n+\n12345\n", "ACG", "135"},
      {"a record without letters between two", "@a\nA\n+\n1\n@e\n\n+\n\n@c\nC\n+\n2\n", "AC", "12"},
      {"a quality line starting with '@'", "@q\nAC\n+\n@I\n", "AC", "@I"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::string path = write_temp_file("quality.fq", tc.content);
    Data d;
    vorn::ReadOptions options;
    // Qualities are kept on request; the call without options further down leaves the field unset.
    options.keep_quality = true;
    testing::internal::CaptureStderr();
    CreateData(path, d, options);
    testing::internal::GetCapturedStderr();
    // The letters of the chunks are joined because the quality is one string for the whole file,
    // indexed like the letter buffer and not per chunk.
    std::string letters;
    for (int32_t k = 0; k < d.nbchunks; ++k) letters += letters_of(d, k);
    EXPECT_EQ(letters, tc.letters);
    // The field may be unset, so it has to be tested before the next line reads through it.
    ASSERT_TRUE(d.quality);
    EXPECT_EQ(*d.quality, tc.quality);
  }
  // Not asked for, or a FASTA file: no qualities.
  Data plain;
  CreateData(write_temp_file("plain.fq", "@a\nAC\n+\nII\n"), plain);
  EXPECT_FALSE(plain.quality);
  Data fasta;
  vorn::ReadOptions options;
  options.keep_quality = true;
  CreateData(write_temp_file("plain.fa", ">a\nAC\n"), fasta, options);
  // The option alone is not enough: the input must be FASTQ too. Code that uses qualities has to
  // test the field even when it asked for them.
  EXPECT_FALSE(fasta.quality);
}

using FastqDeathTest = testing::Test;

TEST(FastqDeathTest, MalformedRecordsAreErrorsNamingThem) {
  struct Case {
    const char* what;
    std::string content;
    const char* message;  // after "* Error : file "<path>" : "
  };
  const std::vector<Case> cases = {
      {"no '+' line before the next record", "@r1\nACGT\n@r2\nAC\n+\nII\n",
       "FASTQ record \"r1\" \\(line 1\\) has no '\\+' line before line 3"},
      {"no '+' line at the end of the file", "@a\nAC\n+\nII\n@r2 x\nACGT\n",
       "FASTQ record \"r2_x\" \\(line 5\\) is truncated: the file ends before its '\\+' line"},
      {"quality longer than the sequence", "@r1\nACGT\n+\nIIIII\n@r2\nA\n+\nI\n",
       "FASTQ record \"r1\" \\(line 1\\) has 5 quality characters for 4 sequence characters"},
      {"quality on more lines than the sequence", "@r1\nACGT\n+\nII\nII\nII\n",
       "FASTQ record \"r1\" \\(line 1\\) has more than its 4 quality characters, or line 6 does not start a "
       "record with '@'"},
      {"last record's quality cut short", "@a\nA\n+\nI\n@last\nACGT\n+\nII\n",
       "FASTQ record \"last\" \\(line 5\\) is truncated: 2 quality characters for 4 sequence characters"},
      {"last record without quality", "@last\nACGT\n+\n",
       "FASTQ record \"last\" \\(line 1\\) is truncated: 0 quality characters for 4 sequence characters"},
      {"file ends in the '+' line", "@last\nACGT\n+",
       "FASTQ record \"last\" \\(line 1\\) is truncated: the file ends before its quality line"},
      {"file ends in the '@' line", "@a\nA\n+\nI\n@cut", "FASTQ record \"cut\" \\(line 5\\) is truncated"},
      {"a line that starts no record", "@a\nA\n+\nI\n>b\nAC\n",
       "FASTQ record \"a\" \\(line 1\\) has more than its 1 quality characters, or line 5 does not start a "
       "record with '@'"},
      {"a blank before a later record's '@'", "@a\nA\n+\nI\n @b\nA\n+\nI\n",
       "line 5 has blanks before its '@' \\(column 2\\) : a FASTQ record starts with '@' in column 1"},
      {"blanks before the first record's '@'", "\n \t@a\nA\n+\nI\n",
       "line 2 has blanks before its '@' \\(column 3\\) : a FASTQ record starts with '@' in column 1"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::string path = write_temp_file("bad.fq", tc.content);
    Data d;
    // The expected text is the beginning of the message and "[^\n]*" accepts the rest of that
    // line. Between '^' and '$' there is room for one line, so a bad record must give a single
    // error without warnings.
    EXPECT_EXIT(vorn_test::exit_as_top([&] { CreateData(path, d); }), testing::ExitedWithCode(1),
                std::string("^\\* Error : file \"[^\"]*bad\\.fq\" : ") + tc.message + "[^\n]*\n$");
  }
}

TEST(FastqDeathTest, ReadsWithoutLettersAreAnEmptyFile) {
  // Both records are well formed, with no letters and no quality, so neither is an error by
  // itself. The file is refused because nothing is left once they are dropped, with the same
  // message as for FASTA.
  const std::string path = write_temp_file("empty.fq", "@a\n\n+\n\n@b\n\n+\n\n");
  Data d;
  EXPECT_EXIT(vorn_test::exit_as_top([&] { CreateData(path, d); }), testing::ExitedWithCode(1), "^\\* Error : empty file \"[^\"]*empty\\.fq\"\n$");
}

}  // namespace
