// Compressed and foreign inputs: gzip in every shape a user has it (one
// member, several, bgzip) reads exactly like the plain text across block
// seams; damaged gzip, formats vorn does not read and a file cut while it
// is read end the run with one error line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/data.h"
#include "sequence/fasta.h"
#include "sequence/input_stream.h"
#include "sequence/letters.h"
#include "test_support.h"

namespace {

using vorn::CreateData;
using vorn::Data;
using vorn_test::random_letters;
using vorn_test::write_temp_file;

// `text` as one gzip member (zlib's deflate with a gzip wrapper).
std::string gzip_member(const std::string& text, int level = 6) {
  // Zero initialisation leaves the allocator pointers null, which makes zlib use its own malloc
  // and free.
  z_stream z{};
  // Window bits of 15 give the 32 kB window, and adding 16 makes deflate write a gzip header and
  // trailer instead of the zlib ones.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The single deflate call below has no loop to supply more output space, so the buffer must hold
  // the worst case from the start. Without enough room Z_FINISH would not return Z_STREAM_END.
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What a reader should get out of `text`: names[i] and letters[i] describe the i-th record in file
// order, so both vectors have the same length. `letters` holds no line ends.
struct Expected {
  std::string text;
  std::vector<std::string> names;
  std::vector<std::string> letters;
};

// A multi-FASTA text of a few MB: records of very different lengths (some
// far longer than a read block, some a few letters), long headers, CR LF
// and LF lines, so that headers and lines fall across block seams.
Expected sample_fasta() {
  Expected e;
  // About 5 million letters in 8 records. Tiny records next to huge ones let a header follow
  // closely on another or come after megabytes of sequence.
  const size_t lengths[] = {5, 1500000, 17, 70, 2600000, 1, 33333, 900000};
  uint32_t seed = 7;
  for (size_t k = 0; k < sizeof(lengths) / sizeof(lengths[0]); ++k) {
    // Header length grows with k: 100 filler characters for record 0, 1000 for record 3, 2200 for
    // record 7. With the "recK " prefix, records 4 to 7 exceed the 1024-character limit, while
    // record 3 stays whole at 1005. The space in the header turns into '_' in the expected name.
    const std::string name = "rec" + std::to_string(k) + " " + std::string(100 + 300 * k, 'h');
    // Each record takes its own seed, so that a record read in the place of another does not go
    // unnoticed.
    const std::string letters = random_letters(lengths[k], seed++);
    // Names longer than 1024 characters are cut, wherever the seam falls.
    e.names.push_back(("rec" + std::to_string(k) + "_" + std::string(100 + 300 * k, 'h')).substr(0, 1024));
    e.letters.push_back(letters);
    // Even records end their lines with LF, odd ones with CR LF. The CR must not reach the name or
    // count as a letter.
    const char* eol = k % 2 == 0 ? "\n" : "\r\n";
    e.text += ">" + name + eol;
    // Full lines take 62 bytes with LF and 63 with CR LF. Neither is a power of two, so line ends
    // drift against a block of such a size instead of meeting it at the same place each time.
    for (size_t i = 0; i < letters.size(); i += 61) e.text += letters.substr(i, 61) + eol;
  }
  return e;
}

// Checks names, positions, sizes and letters of all chunks against the expected records. The count
// and size checks are ASSERTs because the loops behind them index by those numbers; a failed
// ASSERT leaves this function but not the test that called it.
void expect_chunks(const Data& d, const Expected& e) {
  ASSERT_EQ(d.nbchunks, static_cast<int32_t>(e.names.size()));
  // Running sum of the chunk sizes. Chunks lie back to back without separators: with sizes 5,
  // 1500000 and 17 they start at 0, 5 and 1500005, and the sum after the last one is the size of
  // the whole data.
  int64_t start = 0;
  for (size_t i = 0; i < e.names.size(); ++i) {
    // Compared as a bool so that a failure prints the first 20 characters instead of two names of
    // up to 1024.
    EXPECT_TRUE(d.chunkname[i] == e.names[i]) << "name of chunk " << i << " starts " << d.chunkname[i].substr(0, 20);
    EXPECT_EQ(d.chunkstart[i], start);
    ASSERT_EQ(d.chunksize[i], static_cast<int32_t>(e.letters[i].size()));
    std::string got(e.letters[i].size(), '?');
    // The data holds letter codes, not characters; kLetterTable turns a code back into its letter.
    for (size_t k = 0; k < got.size(); ++k) got[k] = vorn::kLetterTable[d.data[start + static_cast<int64_t>(k)]];
    EXPECT_EQ(got, e.letters[i]) << "chunk " << i;
    start += d.chunksize[i];
  }
  EXPECT_EQ(d.size, start);
}

TEST(InputStream, EveryGzipShapeReadsLikeThePlainText) {
  const Expected e = sample_fasta();
  const std::string plain = write_temp_file("sample.fa", e.text);
  const size_t cut1 = e.text.size() / 3;
  const size_t cut2 = 2 * e.text.size() / 3 + 5;
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Concatenated gzip members decompress to the concatenation of their texts, so each case stands
  // for the same plain text. An empty member yields no bytes, which must not be taken for the end
  // of the input when another member follows.
  const std::vector<Case> cases = {
      {"one member", gzip_member(e.text)},
      {"one member, stored blocks only", gzip_member(e.text, 0)},
      {"three members cut inside lines",
       gzip_member(e.text.substr(0, cut1)) + gzip_member(e.text.substr(cut1, cut2 - cut1)) +
           gzip_member(e.text.substr(cut2))},
      {"an empty member first and last", gzip_member("") + gzip_member(e.text) + gzip_member("")},
  };
  // The plain file is checked first, because its base and triplet counts then serve as the
  // reference for the compressed cases; Expected holds no counts.
  Data reference;
  CreateData(plain, reference);
  expect_chunks(reference, e);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write_temp_file("sample.fa.gz", c.bytes);
    Data d;
    CreateData(path, d);
    EXPECT_EQ(d.filename, path);
    expect_chunks(d, e);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(d.base_count[b], reference.base_count[b]);
    for (int t = 0; t < 64; ++t) EXPECT_EQ(d.triplet_count[t], reference.triplet_count[t]);
  }

  // bgzip's blocks of 64 kB and its empty end-of-file member.
  if (std::system("command -v bgzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "bgzip (tabix) is not installed";
  const std::string bgz = plain + ".bgz";
  ASSERT_EQ(std::system(("bgzip -c '" + plain + "' > '" + bgz + "'").c_str()), 0);
  Data d;
  CreateData(bgz, d);
  expect_chunks(d, e);
}

using InputStreamDeathTest = testing::Test;

// A suite name that ends in DeathTest makes GoogleTest run these tests before the others, since
// forking is best done before threads may have been started.
TEST(InputStreamDeathTest, DamagedGzipIsAnError) {
  const std::string text = ">s\n" + random_letters(200000, 3) + "\n";
  const std::string gz = gzip_member(text);
  std::string corrupt = gz;
  // Bytes 100 to 139 lie behind the gzip header and inside the deflate data. XOR with a nonzero
  // value changes every one of them.
  for (size_t i = 100; i < 140; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  std::string bad_crc = gz;
  // A gzip member ends with 8 bytes: the CRC-32, then the length, 4 bytes each. The sixth byte
  // from the end belongs to the CRC, so the data still decompresses in full and the checksum
  // comparison is what fails.
  bad_crc[bad_crc.size() - 6] = static_cast<char>(bad_crc[bad_crc.size() - 6] ^ 1);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;  // after "* Error : file "<path>" : "
  };
  // The messages are pieces of a regular expression, hence the escaped parentheses. Cutting 3
  // bytes leaves all compressed data and 5 of the 8 trailer bytes, which must still count as
  // truncated.
  const std::vector<Case> cases = {
      {"cut in the middle", gz.substr(0, gz.size() / 2), "truncated gzip data \\(the file ends inside a compressed"},
      {"cut before its trailer", gz.substr(0, gz.size() - 3), "truncated gzip data"},
      {"damaged compressed bytes", corrupt, "corrupt gzip data \\("},
      {"wrong checksum", bad_crc, "corrupt gzip data \\(incorrect data check\\)"},
      {"text after the last member", gz + "ACGT\n", "unexpected bytes after the end of the gzip data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write_temp_file("damaged.fa.gz", c.bytes);
    Data d;
    // CreateData runs in a child process, so `d` stays empty here. The pattern is anchored at both
    // ends and allows one newline, at the end, so a second line on stderr fails the test.
    EXPECT_EXIT(vorn_test::exit_as_top([&] { CreateData(path, d); }), testing::ExitedWithCode(1),
                std::string("^\\* Error : file \"[^\"]*damaged\\.fa\\.gz\" : ") + c.message + "[^\n]*\n$");
  }
}

namespace text_formats {

// The ORIGIN lines hold letters that are valid DNA, so the format has to be recognised from the
// text around them.
const std::string kGenBank =
    "LOCUS       AB000001                 120 bp    DNA     linear   VRL 01-JAN-2020\n"
    "DEFINITION  Example virus, partial genome.\n"
    "ACCESSION   AB000001\n"
    "FEATURES             Location/Qualifiers\n"
    "     source          1..120\n"
    "ORIGIN\n"
    "        1 acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt\n"
    "       61 acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt\n"
    "//\n";
const std::string kEmbl =
    "ID   X56734; SV 1; linear; mRNA; STD; PLN; 60 BP.\n"
    "XX\n"
    "AC   X56734;\n"
    "XX\n"
    "SQ   Sequence 60 BP; 15 A; 15 C; 15 G; 15 T; 0 other;\n"
    "     acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt        60\n"
    "//\n";
// Starts with "##" as the VCF sample does, so those two characters alone do not tell the formats
// apart.
const std::string kGff3 =
    "##gff-version 3\n"
    "##sequence-region chr1 1 5000\n"
    "chr1\tprodigal\tgene\t100\t900\t.\t+\t.\tID=gene1\n";
// Ensembl's GTF: '#!' comment lines, then features without a version line.
const std::string kGtf =
    "#!genome-build GRCh38.p13\n"
    "#!genome-version GRCh38\n"
    "1\thavana\tgene\t11869\t14409\t.\t+\t.\tgene_id \"ENSG00000223972\"; gene_name \"DDX11L1\";\n"
    "1\thavana\texon\t11869\t12227\t.\t+\t.\tgene_id \"ENSG00000223972\";\n";
const std::string kSam =
    "@HD\tVN:1.6\tSO:coordinate\n"
    "@SQ\tSN:chr1\tLN:5000\n"
    "r1\t0\tchr1\t100\t60\t8M\t*\t0\t0\tACGTACGT\tIIIIIIII\n";
// No '@' line gives the format away here; what remains is the layout of 11 tab-separated columns
// and an optional tag.
const std::string kSamWithoutHeader = "r1\t16\tchr1\t100\t60\t8M\t*\t0\t0\tACGTACGT\tIIIIIIII\tNM:i:0\n";
const std::string kVcf =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=chr1,length=5000>\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"
    "chr1\t100\t.\tA\tG\t50\tPASS\t.\n";
// Human insulin precursor.
const std::string kInsulin =
    "MALWMRLLPLLALLALWGPDPAAAFVNQHLCGSHLVEALYLVCGERGFFYTPKTRREAEDLQVGQVELGGGPGAGSLQPLALEGSLQKRGIVEQCCTSICSLYQLENYCN";
// Two records of 110 letters each, the first split into lines of 60 and 50. Together they give the
// 220 letters that the expected protein message counts.
const std::string kProtein = ">sp|P01308|INS_HUMAN Insulin\n" + kInsulin.substr(0, 60) + "\n" + kInsulin.substr(60) +
                             "\n>sp|P01308b\n" + kInsulin + "\n";

}  // namespace text_formats

TEST(InputStreamDeathTest, FormatsVornDoesNotReadAreOneErrorLine) {
  using namespace text_formats;
  const std::string fasta = ">s\nACGTACGT\n";
  // The lengths are passed explicitly because a string built from a plain literal would end at its
  // first NUL byte. BAM is stored as gzip data, so its magic shows up only after decompression.
  const std::string bam = std::string("BAM\x01", 4) + std::string("\x05\x00\x00\x00", 4) + "@HD\t";
  struct Case {
    const char* what;
    std::string bytes;
    // `format` and `advice` are regular expression pieces: the first must follow "the file is "
    // directly, the second may stand anywhere later on the same line.
    const char* format;
    const char* advice;
  };
  // The xz magic is split into two literals because the '7' after \xFD would otherwise be read as
  // another hex digit. The 2bit signature appears in both byte orders, since a file may come from
  // either kind of machine.
  const std::vector<Case> cases = {
      {"xz", std::string("\xFD" "7zXZ\0\0\x04", 8) + "junk", "xz-compressed", "xz -dc"},
      {"bzip2", "BZh91AY&SY" + std::string(20, '\x01'), "bzip2-compressed", "bzip2 -dc"},
      {"zstd", std::string("\x28\xB5\x2F\xFD\x04\x00", 6) + "junk", "zstd-compressed", "zstd -dc"},
      {"zip", std::string("PK\x03\x04\x14\x00", 6) + "junk", "a zip archive", "unzip"},
      {"BAM (a gzip member of BAM data)", gzip_member(bam), "BAM", "samtools fasta"},
      {"CRAM", "CRAM\x03\x00" + std::string(20, 'x'), "CRAM", "samtools fasta"},
      {"2bit", std::string("\x43\x27\x41\x1A\x00\x00\x00\x00", 8), "2bit", "twoBitToFa"},
      {"2bit, other byte order", std::string("\x1A\x41\x27\x43\x00\x00\x00\x00", 8), "2bit", "twoBitToFa"},
      {"NUL bytes in a sequence line", fasta + std::string("AC\0\0GT\n", 7), "binary data \\(NUL bytes\\)",
       "FASTA or FASTQ"},
      {"NUL bytes inside gzip data", gzip_member(std::string(64, '\0') + fasta), "binary data \\(NUL bytes\\)",
       "FASTA or FASTQ"},
      // Text formats: one error line instead of a search of their text as DNA.
      {"GenBank flat file", kGenBank, "GenBank", "convert it to FASTA first"},
      {"GenBank after blank lines, gzip-compressed", gzip_member("\n  \n" + kGenBank), "GenBank", "seqret"},
      {"EMBL flat file", kEmbl, "EMBL", "convert it to FASTA first"},
      {"GFF3", kGff3, "GFF/GTF", "give the FASTA file of the genome"},
      {"GTF with comment lines and no version line", kGtf, "GFF/GTF", "bedtools getfasta"},
      {"SAM with its header", kSam, "SAM", "samtools fasta"},
      {"SAM with one header line only", "@HD\tVN:1.6\n", "SAM", "samtools fasta"},
      {"SAM without header", kSamWithoutHeader, "SAM", "samtools fasta"},
      {"VCF", kVcf, "VCF", "bcftools consensus"},
      {"protein FASTA", kProtein, "protein sequence \\([0-9]+% of its first 220 letters are amino-acid codes[^)]*\\)",
       "blastp"},
      {"protein without a header, lowercase", [] {
         // tolower is defined for unsigned char values and EOF, hence the cast. With neither a '>'
         // line nor capitals, the letters themselves must identify this text as protein.
         std::string s = kInsulin;
         for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         return s + "\n";
       }(),
       "protein sequence \\([^)]*\\)", "vorn aligns DNA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The name carries no telling extension, so the format has to be found from the content.
    const std::string path = write_temp_file("foreign.bin", c.bytes);
    Data d;
    // One line, nothing before it: no raw byte is echoed as a warning.
    EXPECT_EXIT(vorn_test::exit_as_top([&] { CreateData(path, d); }), testing::ExitedWithCode(1),
                std::string("^\\* Error : file \"[^\"]*foreign\\.bin\" : the file is ") + c.format +
                    ", which vorn does not read; [^\n]*" + c.advice + "[^\n]*\n$");
  }
}

TEST(InputStream, ANulByteInAHeaderIsReplacedAndWarnedOnce) {
  // 26 is the full length with the three NUL bytes: 12 + 5 for the first record and 6 + 3 for the
  // second.
  const std::string text = std::string(">ab\0cd more\nACGT\n>x\0y\0\nGG\n", 26);
  const std::string path = write_temp_file("nul.fa", text);
  Data d;
  testing::internal::CaptureStderr();
  CreateData(path, d);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(d.nbchunks, 2);
  // Both the space and the NUL become '_' in the name. The word ends at the space but not at the
  // NUL, hence "ab_cd"; a NUL at the end of a header is kept as '_' too.
  EXPECT_EQ(d.chunkname[0], "ab_cd_more");
  EXPECT_EQ(d.chunkword[0], "ab_cd");
  EXPECT_EQ(d.chunkname[1], "x_y_");
  // The whole of stderr is compared: three NULs in two headers give one warning, which names the
  // line of the first.
  EXPECT_EQ(err, "* Warning : file \"" + path +
                     "\" : NUL byte in the header on line 1 (replaced by '_' and not reported anymore on this "
                     "file)\n");
}

TEST(InputStreamDeathTest, AFileThatShrinksWhileReadIsAnError) {
  // The first block is read when the stream opens; the file is then cut
  // by "another process" before the rest is read.
  const std::string text = ">s\n" + random_letters(3 << 20, 11) + "\n";
  const std::string path = write_temp_file("shrinking.fa", text);
  EXPECT_EXIT(
      vorn_test::exit_as_top([&] {
        vorn::InputStream in(path);
        // A failed truncate aborts, which ends the child by a signal and cannot pass for the
        // expected exit with status 1.
        if (truncate(path.c_str(), 1536 * 1024) != 0) std::abort();
        // A block of size 0 marks the end of the input. The blocks are dropped; the loop is there
        // to make the stream read up to the cut.
        while (in.next().size != 0) {
        }
      }),
      testing::ExitedWithCode(1),
      "^\\* Error : file \"[^\"]*shrinking\\.fa\" : the file shrank while it was read \\(1572864 of 3145732 "
      "bytes\\)[^\n]*\n$");
  // Untouched, the same file reads whole.
  Data d;
  // Written under a new name because the child process really shortened shrinking.fa on disk.
  CreateData(write_temp_file("whole.fa", text), d);
  EXPECT_EQ(d.size, 3 << 20);
}

TEST(InputStreamDeathTest, StandardInputReadsFromItsCurrentOffset) {
  // A caller that read the first line of a file itself hands the rest on
  // as standard input: the rest is read whole, and is not taken for a
  // file that shrank.
  const std::string text = "skipped line\n>s\n" + random_letters(2 << 20, 5) + "\n";
  const std::string path = write_temp_file("partly_read.fa", text);
  EXPECT_EXIT(
      vorn_test::exit_as_top([&] {
        const int fd = open(path.c_str(), O_RDONLY);
        // "skipped line\n" is 13 bytes long, so reading starts at ">s". Status 2 means that the
        // setup failed and 3 that the wrong data was read, which keeps the two apart from success.
        // The redirection happens in the child, so the test program keeps its own standard input.
        if (fd < 0 || lseek(fd, 13, SEEK_SET) != 13 || dup2(fd, 0) != 0) std::_Exit(2);
        Data d;
        CreateData("-", d);
        std::_Exit(d.nbchunks == 1 && d.chunkname[0] == "s" && d.size == (2 << 20) ? 0 : 3);
      }),
      testing::ExitedWithCode(0), "");
}

TEST(InputStream, UnreadableFormatLooksOnlyOutsideHeadersForNul) {
  // One NUL in a '>' header and one in an '@' header: neither makes the input unreadable, and a
  // null pointer is the answer for that.
  const std::string in_header = std::string(">a\0b\nACGT\n@r\0\nAC\n", 17);
  EXPECT_EQ(vorn::unreadable_format(reinterpret_cast<const unsigned char*>(in_header.data()), in_header.size()),
            nullptr);
  const std::string after_header = std::string(">ab\nA\0CGT\n", 10);
  EXPECT_STREQ(
      vorn::unreadable_format(reinterpret_cast<const unsigned char*>(after_header.data()), after_header.size()),
      "binary data (NUL bytes)");
}



// Files that look unusual but are DNA are read as before: the letters they
// hold, the invalid-character warnings they always had.
TEST(InputStream, UnusualDnaIsReadAsBefore) {
  const std::string dna = random_letters(400, 17);
  std::string lower = dna;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Every IUPAC code, ambiguity codes far above the bases.
  std::string iupac;
  // 640 letters, of which 11 in every 16 are ambiguity codes, so a majority of non-base letters
  // must not be enough to call a sequence protein.
  for (int k = 0; k < 40; ++k) iupac += "RYKMSWBDHVNacgtu";
  // RepeatMasker -x masks with X, which the reader skips with one warning.
  const std::string x_masked = dna.substr(0, 50) + std::string(900, 'X') + dna.substr(50, 50);
  // A few stray amino-acid-only letters among the bases.
  const std::string stray = dna.substr(0, 200) + "EFILPQ" + dna.substr(200);
  struct Case {
    const char* what;
    std::string text;
    int32_t chunks;
    int64_t letters;
    const char* warning;  // part of the first warning, or "" for none
    long warnings;        // lines of warning: one per distinct invalid byte
  };
  // `letters` counts what is left after invalid characters are skipped: "EFILPQ" costs six
  // warnings and leaves the 400 bases. The FASTQ qualities are made of letters as well, so a
  // quality line taken for sequence would show up in the size or as a warning.
  const std::vector<Case> cases = {
      {"all N", ">gap\n" + std::string(5000, 'N') + "\n", 1, 5000, "", 0},
      {"IUPAC-heavy", ">amb\n" + iupac + "\n", 1, static_cast<int64_t>(iupac.size()), "", 0},
      {"lowercase", ">soft\n" + lower.substr(0, 200) + "\n" + lower.substr(200) + "\n", 1, 400, "", 0},
      {"a header that mentions LOCUS", ">LOCUS       AB000001 120 bp DNA\n" + dna + "\n", 1, 400, "", 0},
      {"a header line that starts with ID", ">ID   X56734; SV 1;\n" + dna + "\n", 1, 400, "", 0},
      {"'#' headers with tabs", "#chr1\t100\t900\n" + dna + "\n#chr2\n" + dna + "\n", 2, 800, "", 0},
      {"no header, first line a sequence", dna + "\n", 1, 400, "", 0},
      {"X-masked", ">masked\n" + x_masked + "\n", 1, 100, "invalid character 'X'", 1},
      {"stray amino-acid letters", ">stray\n" + stray + "\n", 1, 400, "invalid character 'E'", 6},
      {"FASTQ read named like a SAM header line", "@SQ\tread1\n" + dna.substr(0, 50) + "\n+\n" +
                                                      std::string(50, 'I') + "\n",
       1, 50, "", 0},
      {"FASTQ read whose quality is all letters", "@r\n" + dna.substr(0, 60) + "\n+\n" + std::string(60, 'E') + "\n",
       1, 60, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write_temp_file("unusual.fa", c.text);
    Data d;
    testing::internal::CaptureStderr();
    CreateData(path, d);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.nbchunks, c.chunks);
    EXPECT_EQ(d.size, c.letters);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.warnings) << err;
    if (c.warnings > 0) {
      // Equal positions mean that the first invalid-character warning names the expected letter,
      // for the stray letters 'E' ahead of the other five.
      EXPECT_EQ(err.find(c.warning), err.find("invalid character")) << err;
    }
  }
}

}  // namespace
