// Multi-FASTA reader: chunk cutting, names, letter codes, base and
// trinucleotide counts, warnings and the fatal input errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/data.h"
#include "sequence/fasta.h"
#include "sequence/letters.h"
#include "test_support.h"

namespace {

using vorn::CreateData;
using vorn::Data;
using vorn_test::make_temp_dir;
using vorn_test::write_temp_file;

std::string letters_of(const Data& d, int32_t chunk) { return vorn_test::chunk_letters(d, chunk); }

// The two vectors run in parallel: entry i of each describes chunk i, and their common length is
// the expected number of chunks. A row with unequal lengths would make the loop below read past
// the end of one.
struct ChunkCase {
  const char* what;
  std::string content;
  std::vector<std::string> names;    // "@FILE" stands for the file name
  std::vector<std::string> letters;  // letters of each chunk
};

TEST(CreateData, CutsChunksAndNamesThem) {
  // 1500 is well above the 1024 characters a name may keep, so the row using it fails if the cut
  // is missing or falls elsewhere.
  const std::string long_name(1500, 'x');
  const std::vector<ChunkCase> cases = {
      {"no header: one chunk named after the file", "ACGT\nAC\n", {"@FILE"}, {"ACGTAC"}},
      {"two chunks, each contiguous", ">a\nAC\nGT\n>b\nTTT\n", {"a", "b"}, {"ACGT", "TTT"}},
      {"headers in a row: the empty first one is dropped", ">a\n>b\nACG\n", {"b"}, {"ACG"}},
      {"a header at the very end is dropped", ">a\nAC\n>b\n", {"a"}, {"AC"}},
      {"an empty chunk between two others is dropped", ">a\nAC\n>b\n>c\nG\n", {"a", "c"}, {"AC", "G"}},
      {"letters before the first header are discarded", "TTTT\n>a\nAC\n", {"a"}, {"AC"}},
      {"only header after the letters: one chunk named after the file", "ACG\n>a\n", {"@FILE"}, {"ACG"}},
      {"letters, then empty headers only", "ACG\n>a\n>b\n", {"@FILE"}, {"ACG"}},
      {"blanks and tabs of a name become '_'", "> x y\tz\nA\n", {"_x_y_z"}, {"A"}},
      {"'#' and ':' also open headers; header chars inside a name are kept", "#a>b\nA\n:c#\nC\n",
       {"a>b", "c#"}, {"A", "C"}},
      {"CR LF line ends do not enter names", ">a\r\nAC\r\nGT\r\n", {"a"}, {"ACGT"}},
      {"a name is cut at 1024 characters", ">" + long_name + "\nA\n", {long_name.substr(0, 1024)}, {"A"}},
      {"lower case, ambiguity letters, blanks and invalid characters", ">s\nac gt\tn1RyUu*\n", {"s"},
       {"acgtnRyUu"}},
      {"a last line without line end", ">s\nAC", {"s"}, {"AC"}},
      // Names reach terminals and tables: control characters are shown as
      // the invalid-character warning shows a byte, one '?' each; UTF-8
      // letters and other printable bytes stay.
      {"C0 controls, escape and DEL as '?'", ">a\x1b[31mb\x07" "c\x7f\nA\n", {"a?[31mb?c?"}, {"A"}},
      {"C1 controls as '?': UTF-8 encoded or a stray byte", ">x\xc2\x9b" "2Jy\x9b" "1z\nA\n", {"x?2Jy?1z"}, {"A"}},
      {"UTF-8 letters and Latin-1 letters are kept", ">S\xc3\xa9q_\xe2\x82\xac\xe9\nA\n",
       {"S\xc3\xa9q_\xe2\x82\xac\xe9"}, {"A"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::string path = write_temp_file("chunks.fa", tc.content);
    Data d;
    // The row with '1' and '*' among its letters makes the reader warn. The text is captured and
    // dropped to keep the test output readable; the wording of warnings has its own test below.
    testing::internal::CaptureStderr();
    CreateData(path, d);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.filename, path);
    // These two are ASSERT and not EXPECT because the loop indexes the chunk vectors by the
    // expected count; going on after a mismatch could read past their end.
    ASSERT_EQ(d.nbchunks, static_cast<int32_t>(tc.names.size()));
    ASSERT_EQ(d.chunkname.size(), tc.names.size());
    // Chunks lie back to back without separators, so a chunk starts where the sizes before it add
    // up to. "ACGT" and "TTT" start at 0 and 4, and the total is 7. Dropped chunks must leave no
    // gap.
    int32_t expected_start = 0;
    for (size_t i = 0; i < tc.names.size(); ++i) {
      EXPECT_EQ(d.chunkname[i], tc.names[i] == "@FILE" ? path : tc.names[i]);
      EXPECT_EQ(d.chunkstart[i], expected_start);
      EXPECT_EQ(d.chunksize[i], static_cast<int32_t>(tc.letters[i].size()));
      EXPECT_EQ(letters_of(d, static_cast<int32_t>(i)), tc.letters[i]);
      expected_start += d.chunksize[i];
    }
    EXPECT_EQ(d.size, expected_start);
  }
}

TEST(CreateData, KeepsEachHeadersFirstWord) {
  struct WordCase {
    const char* what;
    std::string content;
    std::vector<std::string> words;  // "@FILE" stands for the file name
  };
  // The word is the header up to its first blank or tab, after leading ones are skipped. If
  // nothing is left after skipping, the word falls back to the whole header with '_' for each
  // blank or tab, so it is not empty: a header of two blanks gives "__".
  const std::vector<WordCase> cases = {
      {"cut at the first blank", ">chr1 Homo sapiens\nA\n>chr2\tx\nC\n", {"chr1", "chr2"}},
      {"leading blanks skipped", ">  seq7 more\nA\n", {"seq7"}},
      // One field in every table: no blank or tab is left in a word.
      {"blanks only: the whole header, blanks as '_'", ">  \nA\n", {"__"}},
      {"blanks and tabs only: tabs as '_' too", "> \t \nA\n", {"___"}},
      {"the word keeps its bytes (the forms show them safely)", ">a\x1b" "b c\nA\n", {"a\x1b" "b"}},
      {"no header: the file name", "ACGT\n", {"@FILE"}},
      {"the word of an empty chunk goes with it", ">gone x\n>kept y\nA\n", {"kept"}},
      {"a word is cut with its name at 1024 characters", ">" + std::string(1030, 'w') + "\nA\n",
       {std::string(1024, 'w')}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::string path = write_temp_file("words.fa", tc.content);
    Data d;
    testing::internal::CaptureStderr();
    CreateData(path, d);
    testing::internal::GetCapturedStderr();
    // Both vectors are checked because a word must stay paired with its name: when an empty chunk
    // is dropped, its word has to leave along with it, or later words would shift by one chunk.
    ASSERT_EQ(d.chunkword.size(), tc.words.size());
    ASSERT_EQ(d.chunkname.size(), tc.words.size());
    for (size_t i = 0; i < tc.words.size(); ++i) {
      EXPECT_EQ(d.chunkword[i], tc.words[i] == "@FILE" ? path : tc.words[i]);
    }
  }
}

// --names word: the words become the chunk names, shown as every name is
// (control characters as '?'), and a blank header gives a name without
// blanks or tabs.
TEST(CreateData, FirstWordsAsNamesAreShownSafely) {
  // The second header's word ends at the blank before "b" and still holds an escape and a BEL
  // byte. As a name each becomes one '?', which gives "a?]0;t?".
  const std::string path = write_temp_file("word_names.fa", "> \t \nA\n>a\x1b]0;t\x07 b\nC\n>plain x\nG\n");
  Data d;
  CreateData(path, d);
  // This must come after CreateData, which fills the words it copies from. It replaces the names
  // in place, and the words themselves keep their raw bytes until then.
  vorn::use_first_words(d);
  EXPECT_EQ(d.chunkname, (std::vector<std::string>{"___", "a?]0;t?", "plain"}));
}

// A file without headers is named after the file, and its name is shown
// without the file name's control characters.
TEST(CreateData, AFileNameAsChunkNameIsShownSafely) {
  const std::string dir = make_temp_dir();
  // The escape byte is part of the real file name on disk, so the file has to be opened with the
  // raw path while the chunk name shows '?' in its place.
  const std::string path = dir + "/odd\x1b[2Jname.fa";
  {
    FILE* f = std::fopen(path.c_str(), "w");
    // fputs and fclose must not be given a null FILE, so the test stops here if the file could not
    // be created.
    ASSERT_NE(f, nullptr);
    std::fputs("ACGT\n", f);
    std::fclose(f);
  }
  Data d;
  CreateData(path, d);
  ASSERT_EQ(d.nbchunks, 1);
  EXPECT_EQ(d.chunkname[0], dir + "/odd?[2Jname.fa");
  // The word is the raw path, escape byte included. Only the name is made printable when the file
  // is read, so code that prints a word has to treat it first.
  EXPECT_EQ(d.chunkword[0], path);
}

TEST(CreateData, StoresLowercaseWithTheirOwnCodes) {
  const std::string path = write_temp_file("lower.fa", ">s\nacgtnA\n");
  Data d;
  CreateData(path, d);
  // Lower case a is 16 where upper case A is 0, so case is kept in the code itself. The letters a
  // c g t take 16 to 19 and n takes 22; changing these numbers changes what the stored data means
  // to its readers.
  const std::vector<uint8_t> expected = {16, 17, 18, 19, 22, 0};
  EXPECT_EQ(std::vector<uint8_t>(d.data, d.data + d.size), expected);
}

// Index of a trinucleotide: 16 b1 + 4 b2 + b3 with A 0, C 1, G 2, T 3.
int tri(const char* t) {
  // find gives the position 0 to 3 in "ACGT". Another letter, lower case included, would give npos
  // and a meaningless index, so triplets in the tables must be written in upper case ACGT.
  auto v = [](char c) { return std::string("ACGT").find(c); };
  return static_cast<int>(16 * v(t[0]) + 4 * v(t[1]) + v(t[2]));
}

struct CountCase {
  const char* what;
  std::string content;
  int32_t bases[4];                  // A C G T
  std::vector<std::string> triplets;  // every counted trinucleotide, repeats included
};

TEST(CreateData, CountsBasesAndTriplets) {
  // The window holds the last three counted bases of a chunk. In ACGNT the N is passed over
  // without emptying it, so CGT counts after ACG. In acgUu the letters read as ACGTT and give ACG,
  // CGT and GTT. A header does empty it: AC and GT in two chunks give no triplet, while the same
  // letters split by a line end give two.
  const std::vector<CountCase> cases = {
      {"a triplet spans an ambiguity letter", "ACGNT", {1, 1, 1, 1}, {"ACG", "CGT"}},
      {"a header empties the triplet window", ">a\nAC\n>b\nGT\n", {1, 1, 1, 1}, {}},
      {"line ends do not interrupt the window", ">a\nAC\nGT\n", {1, 1, 1, 1}, {"ACG", "CGT"}},
      {"U and u count as T, lower case as upper case", "acgUu", {1, 1, 1, 2}, {"ACG", "CGT", "GTT"}},
      {"letters before the first header belong to no chunk and are not counted", "AAAG\n>a\nC\n", {0, 1, 0, 0}, {}},
      {"nor are they when they pass a read block", std::string(3u << 20, 'T') + "\n>a\nCA\n", {1, 1, 0, 0}, {}},
      {"letters before a header without letters are the one chunk", "AAAG\n>a\n", {3, 0, 1, 0}, {"AAA", "AAG"}},
      {"and so are they before two such headers", "AAAG\n>a\n>b\n", {3, 0, 1, 0}, {"AAA", "AAG"}},
      {"R Y and the other ambiguity letters count for nothing", "RYKMSWBDHVN", {0, 0, 0, 0}, {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::string path = write_temp_file("counts.fa", tc.content);
    Data d;
    CreateData(path, d);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(d.base_count[b], tc.bases[b]) << "base " << b;
    // The 64 slots start at zero and a repeated triplet raises its slot again. Comparing the whole
    // table also catches triplets counted that no row lists.
    int32_t expected[64] = {};
    for (const auto& t : tc.triplets) ++expected[tri(t.c_str())];
    for (int k = 0; k < 64; ++k) EXPECT_EQ(d.triplet_count[k], expected[k]) << "triplet " << k;
  }
}

TEST(CreateData, AddsToTheCallersCounts) {
  const std::string path = write_temp_file("add.fa", "ACG");
  Data d;
  // Non-zero counts are set beforehand to show that the reader adds instead of resetting: 10
  // becomes 11 and 5 becomes 6. A caller that wants the counts of one file must therefore start
  // from zero.
  d.base_count[0] = 10;
  d.triplet_count[tri("ACG")] = 5;
  CreateData(path, d);
  EXPECT_EQ(d.base_count[0], 11);
  EXPECT_EQ(d.triplet_count[tri("ACG")], 6);
}

TEST(CreateData, WarnsOncePerInvalidByteWithItsPlace) {
  struct Warned {
    std::string shown;  // the byte as printed by %c
    // Two upper case digits wide, padded with a blank and not with a zero: byte 1 is " 1" and byte
    // 255 is "FF".
    const char* hex;
    long line;
    long column;
  };
  struct Case {
    const char* what;
    std::string content;
    std::vector<Warned> expected;
  };
  const std::vector<Case> cases = {
      {"each byte value once, at its first place", ">s\nAC1G1\n2A\n", {{"1", "31", 2, 3}, {"2", "32", 3, 1}}},
      {"CR LF counts two lines, after a header too", ">s\r\nAC\r\nG1\r\n", {{"1", "31", 5, 2}}},
      {"upper and lower case are different byte values", "AEe", {{"E", "45", 1, 2}, {"e", "65", 1, 3}}},
      {"blanks and tabs advance the column", "A \tz", {{"z", "7A", 1, 4}}},
      // Control, escape and high bytes never reach the terminal raw.
      {"control and high bytes shown as '?', hexadecimal padded to two places",
       std::string("A\x01\xff\x01\x1b[\x7f", 7),
       {{"?", " 1", 1, 2}, {"?", "FF", 1, 3}, {"?", "1B", 1, 5}, {"[", "5B", 1, 6}, {"?", "7F", 1, 7}}},
      {"a NUL byte past the first block", std::string(70000, 'A') + std::string("\nAC\0", 4),
       {{"?", " 0", 2, 3}}},
      {"digits, '-', '.' and '*' are invalid", "A-.*", {{"-", "2D", 1, 2}, {".", "2E", 1, 3}, {"*", "2A", 1, 4}}},
      {"a clean file warns nothing", ">s\nACGTRYNUKWSMVHDB\nacgtrynukwsmvhdb\n", {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::string path = write_temp_file("warn.fa", tc.content);
    Data d;
    testing::internal::CaptureStderr();
    CreateData(path, d);
    const std::string err = testing::internal::GetCapturedStderr();
    std::string expected;
    // The warnings are joined in file order and compared with the whole of stderr, so a missing,
    // repeated or misplaced line fails. For the clean file the expected text is empty.
    for (const auto& w : tc.expected) {
      expected += "* Warning : file \"" + path + "\" : invalid character '" + w.shown + "' (\"0x" + w.hex +
                  "\") on line " + std::to_string(w.line) + ", column " + std::to_string(w.column) +
                  " (ignored and not reported anymore on this file)\n";
    }
    EXPECT_EQ(err, expected);
  }
}

TEST(CreateData, WarningsStartAfreshForEachFile) {
  const std::string path = write_temp_file("again.fa", "A1");
  Data first;
  Data second;
  testing::internal::CaptureStderr();
  CreateData(path, first);
  // The same file is read twice in one process. The record of bytes already reported must belong
  // to one reading, or the second call would stay silent.
  CreateData(path, second);
  const std::string err = testing::internal::GetCapturedStderr();
  const size_t one = err.find("'1'");
  ASSERT_NE(one, std::string::npos);
  // Searching from one past the first match finds a second warning; its position is all that
  // matters here, not its text.
  EXPECT_NE(err.find("'1'", one + 1), std::string::npos);
}

using CreateDataDeathTest = testing::Test;

TEST(CreateDataDeathTest, MisplacedHeaderCharIsFatal) {
  struct Case {
    const char* what;
    std::string content;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a blank, then '>'", "ACGT\n >a\nACGT\n", "invalid header char '>' on line 2, column 2\n"},
      {"'#' inside a sequence line", ">s\nAC#GT\n", "invalid header char '#' on line 2, column 3\n"},
      {"':' after an invalid character", "1:", "invalid header char ':' on line 1, column 2\n"},
      {"CR LF doubles the line number", ">s\r\nAC\r\n\t>b\r\n", "invalid header char '>' on line 5, column 2\n"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::string path = write_temp_file("header.fa", tc.content);
    Data d;
    // The reader ends the process on this error, so the call runs in a child process and its exit
    // code and stderr are checked. The pattern has no '^' in front, since the "1:" row prints a
    // warning before the error. The path is matched loosely because the directory varies.
    EXPECT_EXIT(vorn_test::exit_as_top([&] { CreateData(path, d); }), testing::ExitedWithCode(1),
                std::string("\\* Error : file \"[^\"]*header\\.fa\" : ") + tc.message);
  }
}

TEST(CreateDataDeathTest, FileWithoutLettersIsFatal) {
  const std::vector<std::string> contents = {
      "",              // nothing at all
      ">a\n>b\n",      // headers only
      ">ACGT\n",       // letters inside a header line are part of the name
      "\n\n  \t\n",    // blank lines
      "123\n",         // invalid characters only
  };
  for (const auto& content : contents) {
    SCOPED_TRACE(content);
    const std::string path = write_temp_file("empty.fa", content);
    Data d;
    // Without '^' the warnings of the "123" row may come first, but '$' demands that the error be
    // the last thing printed.
    EXPECT_EXIT(vorn_test::exit_as_top([&] { CreateData(path, d); }), testing::ExitedWithCode(1), "\\* Error : empty file \"[^\"]*empty\\.fa\"\n$");
  }
}

TEST(CreateDataDeathTest, UnreadableFilesAreFatal) {
  const std::string dir = make_temp_dir();
  Data d;
  // 2 is ENOENT. The message prints the bare number, so the test pins the platform's value, as it
  // does below with 21, which is EISDIR on Linux.
  EXPECT_EXIT(vorn_test::exit_as_top([&] { CreateData(dir + "/missing.fa", d); }), testing::ExitedWithCode(1),
              "^\\* Error : unable to open \"[^\"]*/missing\\.fa\": errno = 2 \n$");
  // A directory opens but cannot be read: a read error, not an empty file.
  EXPECT_EXIT(vorn_test::exit_as_top([&] { CreateData(dir, d); }), testing::ExitedWithCode(1), "^\\* Error : unable to read \"[^\"]*\": errno = 21 \n$");
}

TEST(CreateDataDeathTest, BinaryFileIsWarnedAboutThenRejected) {
  // Bytes 1..255 in order: '\n' and '\r' start lines 2 and 3, so byte b of
  // line 3 sits in column b - 13 and '#' (35) is fatal in column 22.
  std::string bytes;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  const std::string path = write_temp_file("binary.bin", bytes);
  Data d;
  // Between the checked warnings ".*" has to run across line ends, while "[^\n]*" stays within one
  // line. '!' is byte 33 and so sits in column 20. The closing part shows that reading stops at
  // '#', with no warning for the higher bytes.
  EXPECT_EXIT(vorn_test::exit_as_top([&] { CreateData(path, d); }), testing::ExitedWithCode(1),
              "^\\* Warning : [^\n]*\\(\"0x 1\"\\) on line 1, column 1 .*\\(\"0x21\"\\) on line 3, column 20 .*"
              "\\* Error : file \"[^\"]*binary\\.bin\" : invalid header char '#' on line 3, column 22\n$");
}

}  // namespace

// The size rule is per chunk: a file may hold more letters than one chunk
// may, offsets across the file are 64-bit. Shown with a small chunk limit
// instead of 2^31 - 1 letters.
TEST(CreateDataWithLimit, FileTotalsMayPassTheChunkLimit) {
  // The first and last chunks hold exactly 100 letters, so the limit itself is still allowed.
  // Together the three hold 299, nearly three times the limit, and must be accepted.
  constexpr int64_t kLimit = 100;
  const std::string a(100, 'A');
  const std::string c(99, 'C');
  const std::string g(100, 'G');
  const std::string path = write_temp_file("big.fa", ">a\n" + a + "\n>c\n" + c + "\n>g\n" + g + "\n");
  Data d;
  vorn::CreateDataWithLimit(path, d, kLimit);
  ASSERT_EQ(d.nbchunks, 3);
  EXPECT_EQ(d.size, 299);
  EXPECT_EQ(d.chunkstart[1], 100);
  // 100 + 99 = 199: this start already lies past the chunk limit, which is why offsets cannot be
  // held to the range of a chunk size.
  EXPECT_EQ(d.chunkstart[2], 199);
  EXPECT_EQ(letters_of(d, 2), g);
  EXPECT_EQ(d.base_count[2], 100);
}

TEST(CreateDataWithLimitDeathTest, AChunkAboveTheLimitIsAnErrorNamingIt) {
  struct Case {
    const char* what;
    std::string content;
    const char* message;
  };
  // Lines of a chunk are added up: two lines of 60 letters make 120 and are refused though neither
  // passes 100. The name in the message has '_' for blanks, as in the chunk names.
  const std::vector<Case> cases = {
      {"the second record", ">a\n" + std::string(100, 'A') + "\n>big one\n" + std::string(101, 'C') + "\n>c\nG\n",
       "sequence \"big_one\" is longer than 100 letters, the most one sequence may have"},
      {"the last record, without line end", ">a\nA\n>last\n" + std::string(150, 'T'),
       "sequence \"last\" is longer than 100 letters"},
      // The misplaced header char after the first read block is never reached.
      {"refused as soon as it passes the limit", ">big\n" + std::string(1500000, 'A') + "\n >late\n",
       "sequence \"big\" is longer than 100 letters"},
      {"a file without header", std::string(60, 'A') + "\n" + std::string(60, 'C') + "\n",
       "the sequence \\(no header\\) is longer than 100 letters"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const std::string path = write_temp_file("over.fa", tc.content);
    Data d;
    // '^' and the single line up to '$' allow one message and nothing else, so in the row with a
    // late '>' the second error must not appear.
    EXPECT_EXIT(vorn_test::exit_as_top([&] { vorn::CreateDataWithLimit(path, d, 100); }), testing::ExitedWithCode(1),
                std::string("^\\* Error : file \"[^\"]*over\\.fa\" : ") + tc.message + "[^\n]*\n$");
  }
  // Letters before the first header are dropped, so they do not count.
  const std::string path = write_temp_file("dropped.fa", std::string(150, 'A') + "\n>a\nACGT\n");
  Data d;
  // The 150 letters pass the limit before any header is seen, yet the file is accepted, while 120
  // letters in a file without header are refused. The verdict on leading letters therefore has to
  // wait until it is known whether a record with letters follows.
  vorn::CreateDataWithLimit(path, d, 100);
  EXPECT_EQ(d.size, 4);
}
