// Pieces of the standard forms on hand-made inputs: the columns of a record
// and their CIGARs, blastn's number formats, names, the -f and --columns
// vocabularies, and the SVG of a many-sequence dot plot.
#include "output/formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../post/border_test_util.h"
#include "core/data.h"
#include "output/dotplot.h"
#include "output/record.h"
#include "test_support.h"

namespace {

using border_test::make_MA;
using border_test::use_default_scores;
using vorn_test::encode;

// Two tuples with three extra query letters between them: the middle
// region is one run of query-against-gap columns. The first tuple holds
// a soft-masked letter (still a match) and an N against an A (a mismatch).
TEST(RecordColumns, TuplesAndAGapRegion) {
  use_default_scores();
  const std::vector<uint8_t> q = encode("ACGTNCGTTTTGATCCATG");
  const std::vector<uint8_t> s = encode("ACgTACGTGATCCATG");
  vorn::MA* ma = make_MA(0, 0, 19, 16, {{0, 0, 8}, {11, 8, 8}});
  vorn::AlignmentColumns c;
  vorn::collect_columns(q.data(), s.data(), ma, c);
  EXPECT_EQ(c.ops, "====X===III========");
  EXPECT_EQ(c.query_row, "ACGTNCGTTTTGATCCATG");
  EXPECT_EQ(c.subject_row, "ACgTACGT---GATCCATG");
  EXPECT_EQ(c.matches, 15);
  EXPECT_EQ(c.mismatches, 1);
  EXPECT_EQ(c.insertions, 3);
  EXPECT_EQ(c.deletions, 0);
  EXPECT_EQ(c.gap_opens, 1);
  EXPECT_EQ(c.cigar(false), "8M3I8M");
  EXPECT_EQ(c.cigar(true), "4=1X3=3I8=");
  EXPECT_DOUBLE_EQ(c.identity(), 100.0 * 15 / 19);
  // Collecting again replaces what the record held.
  vorn::collect_columns(q.data(), s.data(), ma, c);
  EXPECT_EQ(c.length(), 19);
  EXPECT_EQ(c.matches, 15);
  vorn::FreeMA(ma);
}

TEST(RecordColumns, CigarRuns) {
  struct Case {
    std::string ops;
    const char* m;
    const char* eqx;
  };
  const Case cases[] = {
      {"", "", ""},
      {"=", "1M", "1="},
      {"==XX==", "6M", "2=2X2="},
      // An insertion right after a deletion is a second operation.
      {"=DDII=", "1M2D2I1M", "1=2D2I1="},
      {"I=D=I", "1I1M1D1M1I", "1I1=1D1=1I"},
  };
  for (const Case& k : cases) {
    vorn::AlignmentColumns c;
    c.ops = k.ops;
    EXPECT_EQ(c.cigar(false), k.m) << k.ops;
    EXPECT_EQ(c.cigar(true), k.eqx) << k.ops;
  }
}

// blastn's tables: "0.0" below 1e-180, three significant digits in
// exponent form below 0.0009, then 3, 2, 1 and 0 decimals; bit scores with
// one decimal up to 99.9, cut to integers above, exponent form above 99999.
TEST(BlastNumbers, EvalueAndBitScoreTexts) {
  const std::pair<double, const char*> evalues[] = {
      {0.0, "0.0"},      {1e-181, "0.0"},  {9.11e-112, "9.11e-112"}, {7.94e-08, "7.94e-08"}, {0.00089, "8.90e-04"},
      {0.0009, "0.001"}, {0.06, "0.060"},  {0.22, "0.22"},           {2.8, "2.8"},           {9.99, "10.0"},
      {13.4, "13"},      {2500.0, "2500"},
  };
  for (const auto& [v, text] : evalues) EXPECT_EQ(vorn::blast_evalue_text(v), text) << v;
  const std::pair<double, const char*> bits[] = {
      {25.78, "25.8"},  {99.9, "99.9"},     {99.95, "99"},           {119.9, "119"},
      {9978.4, "9978"}, {99999.0, "99999"}, {123456.0, "1.235e+05"},
  };
  for (const auto& [v, text] : bits) EXPECT_EQ(vorn::blast_bit_score_text(v), text) << v;
}

TEST(OutputNames, FirstWordMadeOneField) {
  vorn::Data d;
  d.chunkword = {"chr1", "", "my file.fa", "tab\tx"};
  EXPECT_EQ(vorn::output_name(d, 0), "chr1");
  EXPECT_EQ(vorn::output_name(d, 1), "unnamed_2");
  EXPECT_EQ(vorn::output_name(d, 2), "my_file.fa");  // a whole-file chunk named after its file
  EXPECT_EQ(vorn::output_name(d, 3), "tab_x");
}

// Repeated first words are told apart by the first free suffix, in file
// order; names that were unique are kept.
TEST(OutputNames, RepeatedNamesGetSuffixes) {
  vorn::Data d;
  d.chunkword = {"s", "s", "s_2", "t", "s", ""};
  d.nbchunks = static_cast<int32_t>(d.chunkword.size());
  int32_t renamed = -1;
  const std::vector<std::string> names = vorn::unique_output_names(d, &renamed);
  EXPECT_EQ(names, (std::vector<std::string>{"s", "s_2", "s_2_2", "t", "s_3", "unnamed_6"}));
  EXPECT_EQ(renamed, 3);
}

TEST(FormatVocabulary, NamesAndColumns) {
  EXPECT_EQ(vorn::format_of_name("paf"), vorn::kFormatPaf);
  EXPECT_EQ(vorn::format_of_name("blast7"), vorn::kFormatBlast7);
  EXPECT_EQ(vorn::format_of_name("PAF"), vorn::kFormatNone);
  EXPECT_EQ(vorn::format_of_name(""), vorn::kFormatNone);
  EXPECT_EQ(vorn::check_blast_columns("std"), "");
  EXPECT_EQ(vorn::check_blast_columns("qseqid,sseqid  qlen slen qcovs score"), "");
  EXPECT_EQ(vorn::check_blast_columns("qseqid staxids"), "staxids");
  EXPECT_EQ(vorn::check_blast_columns(""), "(empty)");
}

std::string svg_of(const vorn::DotplotInput& in) {
  const std::string path = vorn_test::make_temp_dir() + "/plot.svg";
  FILE* f = std::fopen(path.c_str(), "w");
  vorn::write_dotplot_svg(f, in);
  std::fclose(f);
  std::FILE* r = std::fopen(path.c_str(), "r");
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, r)) > 0) text.append(buf, n);
  std::fclose(r);
  return text;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Many sequences: one thin separator between each two, names only where
// they fit, markup characters of names escaped; Mb ticks on a long axis.
TEST(Dotplot, ManySequencesSeparatorsNamesAndTicks) {
  vorn::DotplotInput in;
  in.x_file = "a&b.fa";
  in.y_file = "<t>.fa";
  in.x.push_back({"big<1>", 2000000});
  for (int k = 0; k < 199; ++k) in.x.push_back({"tiny" + std::to_string(k), 100});
  in.y.push_back({"target", 1500000});
  in.segments.push_back({0, 0, 10, 20, 5000, 5010, false});
  in.segments.push_back({1, 0, 0, 90, 90, 0, true});
  const std::string svg = svg_of(in);
  // 199 vertical separators on x, none on the one-sequence y axis.
  const size_t separators_start = svg.find("<g stroke=\"#bbb\" stroke-width=\"0.5\">");
  const size_t separators_end = svg.find("</g>", separators_start);
  ASSERT_NE(separators_start, std::string::npos);
  EXPECT_EQ(count_of(svg.substr(separators_start, separators_end - separators_start), "<line "), 199u);
  EXPECT_NE(svg.find(">big&lt;1&gt;<"), std::string::npos);
  EXPECT_EQ(svg.find(">tiny"), std::string::npos) << "a 100-letter sequence has no room for its name";
  EXPECT_NE(svg.find("a&amp;b.fa"), std::string::npos);
  EXPECT_NE(svg.find("&lt;t&gt;.fa"), std::string::npos);
  EXPECT_NE(svg.find(">1 Mb<"), std::string::npos);
  EXPECT_NE(svg.find(">2 alignments<"), std::string::npos);
  EXPECT_NE(svg.find(">forward (1)<"), std::string::npos);
  EXPECT_NE(svg.find(">reverse (1)<"), std::string::npos);
  EXPECT_EQ(svg.find('<', svg.find("</svg>") + 1), std::string::npos) << "nothing after the root element";
}

// No alignment at all still gives a valid, empty picture.
TEST(Dotplot, NoSegments) {
  vorn::DotplotInput in;
  in.x_file = "q.fa";
  in.y_file = "t.fa";
  in.x.push_back({"q", 500});
  in.y.push_back({"t", 800});
  const std::string svg = svg_of(in);
  EXPECT_NE(svg.find(">0 alignments<"), std::string::npos);
  EXPECT_EQ(count_of(svg, " d=\"\"/>"), 2u);
  EXPECT_NE(svg.find(">500<"), std::string::npos) << "ticks in letters on a short axis";
}

}  // namespace
