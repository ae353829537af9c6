// Pieces of the standard forms on hand-made inputs: the columns of a record
// and their CIGARs, blastn's number formats, names, the -f and --columns
// vocabularies, and the SVG of a many-sequence dot plot.
#include "output/formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../post/border_test_util.h"
#include "core/data.h"
#include "output/dotplot.h"
#include "output/record.h"
#include "test_support.h"

namespace {

using border_test::default_scores;
using border_test::make_MA;
using vorn_test::encode;

// Two tuples with three extra query letters between them: the middle
// region is one run of query-against-gap columns. The first tuple holds
// a soft-masked letter (still a match) and an N against an A (a mismatch).
TEST(RecordColumns, TuplesAndAGapRegion) {
  const vorn::RunConfig cfg = default_scores();
  const std::vector<uint8_t> q = encode("ACGTNCGTTTTGATCCATG");
  const std::vector<uint8_t> s = encode("ACgTACGTGATCCATG");
  vorn::MA* ma = make_MA(0, 0, 19, 16, {{0, 0, 8}, {11, 8, 8}});
  vorn::AlignmentColumns c;
  vorn::collect_columns(vorn::border_costs(cfg), q.data(), s.data(), ma, c);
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
  vorn::collect_columns(vorn::border_costs(cfg), q.data(), s.data(), ma, c);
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

// Many sequences: a thin separator frames the sequence wide enough to be
// seen, none stands between sequences too narrow to tell apart; names only
// where they fit, markup characters of names escaped; Mb ticks on a long
// axis.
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
  // On x one separator, after the big sequence (the 199 tiny ones share a
  // pixel); none on the one-sequence y axis.
  const size_t separators_start = svg.find("<g stroke=\"#bbb\" stroke-width=\"0.5\">");
  const size_t separators_end = svg.find("</g>", separators_start);
  ASSERT_NE(separators_start, std::string::npos);
  const std::string separators = svg.substr(separators_start, separators_end - separators_start);
  EXPECT_EQ(count_of(separators, "<line "), 1u) << separators;
  const double big_end = 110 + 800.0 * 2000000 / (2000000 + 199 * 100);
  EXPECT_NE(separators.find(vorn_test::fmt("<line x1=\"%.1f\" y1=\"70.0\"", big_end)), std::string::npos)
      << separators;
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

// Sequences of every width: a separator on each side of a wide one, so a
// run of narrow ones between two wide ones is framed as a block.
TEST(Dotplot, SeparatorsFrameTheSequencesWideEnoughToSee) {
  vorn::DotplotInput in;
  in.x_file = "q.fa";
  in.y_file = "t.fa";
  in.x.push_back({"q", 1000});
  // 1000 letters on y are 800 px: 1 letter is 0.8 px, the gap 8 px is 10.
  for (const long size : {300L, 5L, 5L, 5L, 300L, 20L, 3L, 362L}) in.y.push_back({"t", size});
  const std::string svg = svg_of(in);
  const size_t from = svg.find("<g stroke=\"#bbb\" stroke-width=\"0.5\">");
  const std::string separators = svg.substr(from, svg.find("</g>", from) - from);
  // Boundaries after 300 (wide before), after 315 (wide after), after 615
  // (wide before), after 635 (20 letters wide before) and after 638 (wide
  // after); none between the 5-letter ones.
  std::string want;
  for (const long at : {300L, 315L, 615L, 635L, 638L}) {
    want += vorn_test::fmt("<line x1=\"110.0\" y1=\"%.1f\"", 870.0 - 0.8 * static_cast<double>(at));
  }
  std::string got;
  for (size_t at = separators.find("<line "); at != std::string::npos; at = separators.find("<line ", at + 1)) {
    got += separators.substr(at, separators.find(" x2=", at) - at);
  }
  EXPECT_EQ(got, want);
}

// Large counts push the legend's items apart instead of writing over the
// colour lines, and a long title widens the picture (up to a limit, past
// which the file names are cut from the left).
TEST(Dotplot, LegendAndTitleMakeRoomForTheirTexts) {
  vorn::DotplotInput in;
  in.x_file = std::string(30, 'q') + "/genes.fa";
  in.y_file = "t.fa";
  in.x.push_back({"q", 1000});
  in.y.push_back({"t", 100000});  // x is the 240 px minimum
  for (int k = 0; k < 150000; ++k) in.segments.push_back({0, 0, k % 900, k, k % 900 + 50, k + 50, k % 3 == 0});
  const std::string svg = svg_of(in);
  const size_t count = svg.find(">150000 alignments<");
  const size_t forward = svg.find(">forward (100000)<");
  const size_t reverse = svg.find(">reverse (50000)<");
  ASSERT_NE(count, std::string::npos);
  ASSERT_NE(forward, std::string::npos);
  ASSERT_NE(reverse, std::string::npos);
  // The number after the last `tag` before `at`.
  const auto before = [&](size_t at, const std::string& tag) {
    return std::stod(svg.substr(svg.rfind(tag, at) + tag.size()));
  };
  // Each text ends (at 6 px a character, the least a sans-serif font of 11
  // px takes) before the next item starts, and inside the picture.
  EXPECT_GT(before(forward, "<line x1=\""), 110 + 6.0 * 18) << "\"150000 alignments\" is 18 characters";
  EXPECT_GT(before(reverse, "<line x1=\""), before(forward, "<text x=\"") + 6.0 * 17)
      << "\"forward (100000)\" is 17 characters";
  const double width = std::stod(svg.substr(svg.find("width=\"") + 7));
  EXPECT_GE(width, before(reverse, "<text x=\"") + 6.0 * 16) << "\"reverse (50000)\" is 16 characters";

  // A title of 700 characters is cut to the larger of the plot and 800 px.
  in.x_file = std::string(600, 'd') + "/genes.fa";
  const std::string cut = svg_of(in);
  const std::string tag = "<text x=\"110\" y=\"20\" font-size=\"13\">";
  const size_t title = cut.find(tag + "x: ...ddd");
  ASSERT_NE(title, std::string::npos) << cut.substr(0, 600);
  const std::string text = cut.substr(title + tag.size(), cut.find("</text>", title) - title - tag.size());
  EXPECT_NE(text.find("/genes.fa (query), y: t.fa (target)"), std::string::npos) << text;
  // 13 px characters, at most 7.8 px each: the title fits 800 px.
  EXPECT_LE(static_cast<double>(text.size()) * 7.8, 800) << text;
  EXPECT_GT(static_cast<double>(text.size()) * 7.8, 700) << "no more cut than needed: " << text;
  EXPECT_GE(std::stod(cut.substr(cut.find("width=\"") + 7)), 110 + static_cast<double>(text.size()) * 7.8)
      << "the picture is as wide as its title";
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
