// The partial-results file on hand-made records: every record field, the
// float statistics bit for bit and the tuple chains come back as written,
// chunk lists keep their order, the strand lines carry histogram, counters
// and times; a grid cell's pieces come back with their own; an unfinished
// writer leaves no file behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/feature.h"
#include "core/ma.h"
#include "core/tuple.h"
#include "output/partial_file.h"
#include "test_support.h"

namespace vorn {
namespace {

// The members stand in the order CreateTuple takes them, so a braced triple such as {40, 3, 10} is
// end 40, diagonal 3, size 10.
struct TupleFields {
  int32_t end, diagonal, size;
};

// Builds one record whose values follow from `seed`, so that a column swapped or dropped on the
// way through the file shows up as a wrong number. The caller owns the result and frees it with
// FreeMA or free_list.
MA* record(int32_t seed, float entropy, float information, const std::vector<TupleFields>& tuples) {
  MA* m = NewMA();
  // Seventeen fields get consecutive values: seed 7 gives query_start 7, subject_start 8, and so
  // on up to mutations2[2] at 23. No two of them are equal within a record, so an exchange of any
  // two is visible.
  int32_t* fields[] = {&m->query_start, &m->subject_start, &m->query_end,     &m->subject_end,
                       &m->mutations1[0], &m->mutations1[1], &m->mutations1[2], &m->ts,          &m->tv,
                       &m->gap_columns,   &m->gaps1,         &m->gaps2,         &m->gap_opens1,  &m->gap_opens2,
                       &m->mutations2[0], &m->mutations2[1], &m->mutations2[2]};
  int32_t v = seed;
  for (int32_t* f : fields) *f = v++;
  // Scores are 64-bit: the extremes and a value past the 32-bit range.
  m->score = seed == 0 ? std::numeric_limits<int64_t>::max() : seed == 7 ? int64_t{5000000000} : -seed;
  m->entropy = entropy;
  m->mutual_information = information;
  // Defaults that callers override where the record goes to another chunk or strand. The strand is
  // the lowest bit of the seed: 7 gives 1, 8 gives 0.
  m->query_chunk = 1;
  m->subject_chunk = seed;
  m->reverse = static_cast<uint8_t>(seed & 1);
  // `last` is the end of the chain built so far. The first tuple goes into m->tuples and later
  // ones behind `last`, which keeps the order of the list; an empty list adds no tuple.
  tuple* last = nullptr;
  for (const TupleFields& t : tuples) {
    tuple* x = CreateTuple(t.end, t.diagonal, t.size);
    (last == nullptr ? m->tuples : last->next) = x;
    last = x;
  }
  return m;
}

// The bit pattern of a float. Comparing patterns tells -0.0 from 0.0 and lets a NaN equal itself,
// neither of which == on floats does.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Compares the contents of two single records, tuple chain included. It does not follow MA::next,
// so a caller with a list has to walk it and call this for each pair.
void expect_same(const MA* a, const MA* b) {
  EXPECT_EQ(a->query_start, b->query_start);
  EXPECT_EQ(a->subject_start, b->subject_start);
  EXPECT_EQ(a->query_end, b->query_end);
  EXPECT_EQ(a->subject_end, b->subject_end);
  EXPECT_EQ(a->score, b->score);
  EXPECT_EQ(bits(a->entropy), bits(b->entropy));
  EXPECT_EQ(bits(a->mutual_information), bits(b->mutual_information));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(a->mutations1[k], b->mutations1[k]);
    EXPECT_EQ(a->mutations2[k], b->mutations2[k]);
  }
  EXPECT_EQ(a->ts, b->ts);
  EXPECT_EQ(a->tv, b->tv);
  EXPECT_EQ(a->gap_columns, b->gap_columns);
  EXPECT_EQ(a->gaps1, b->gaps1);
  EXPECT_EQ(a->gaps2, b->gaps2);
  EXPECT_EQ(a->gap_opens1, b->gap_opens1);
  EXPECT_EQ(a->gap_opens2, b->gap_opens2);
  EXPECT_EQ(a->query_chunk, b->query_chunk);
  EXPECT_EQ(a->subject_chunk, b->subject_chunk);
  EXPECT_EQ(a->reverse, b->reverse);
  const tuple* x = a->tuples;
  const tuple* y = b->tuples;
  // The walk stops at the end of the shorter chain, so a missing tail would pass unnoticed here;
  // the check after the loop demands that both chains ended together.
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    EXPECT_EQ(x->end, y->end);
    EXPECT_EQ(x->diagonal, y->diagonal);
    EXPECT_EQ(x->size, y->size);
  }
  EXPECT_EQ(x == nullptr, y == nullptr) << "tuple chains of different lengths";
}

// Frees a whole list linked by `next`. The link is read before FreeMA, because the record may not
// be touched afterwards.
void free_list(MA* m) {
  while (m != nullptr) {
    MA* n = m->next;
    FreeMA(m);
    m = n;
  }
}

TEST(PartialFile, RecordsStrandsAndHeaderComeBackAsWritten) {
  PartialFileInfo info;
  info.version = "9.9";
  info.options = "-X 25 -p \"##,#@#\"";
  info.nb_files = 2;
  // The initializers are chunk count, letters, checksum and name. The second checksum has its top
  // bit set, so it would not fit a signed 64-bit number.
  info.files[0] = {3, 12345, 0x0123456789abcdefull, "first file.fa"};
  info.files[1] = {1, 99, 0xfedcba9876543210ull, "second\tname.fa"};
  info.statistics = "lambda 0.5 K 0.1";
  info.part_index = 2;
  info.part_count = 5;
  info.first_chunk = 0;
  info.end_chunk = 4;

  // Odd float values: negative zero, a NaN with payload, the smallest
  // subnormal; a record without tuples; a chunk without records.
  float nan_payload;
  const uint32_t nan_bits = 0x7fc00123u;
  std::memcpy(&nan_payload, &nan_bits, sizeof nan_payload);
  MA* a = record(0, 5.69891f, -0.0f, {{40, 3, 10}, {90, -2, 25}});
  MA* b = record(7, nan_payload, std::numeric_limits<float>::denorm_min(), {});
  // One tuple with both ends of the 32-bit range. The minimum is written as a subtraction because
  // 2147483648 alone does not fit an int.
  MA* c = record(8, 1.0f / 3.0f, 2.5f, {{2147483647, -2147483647 - 1, 0}});
  // Chunk 1 gets the list a, b. The record c stays outside it and is written under a chunk of its
  // own, which is why the end of the test frees it separately.
  a->next = b;

  std::unique_ptr<feature> fwd = InitFeature();
  std::unique_ptr<feature> rev = InitFeature();
  // Classes 0 and 31 are the first and last of the histogram, so a shift by one place in the
  // strand line would lose or move a value. Each strand gets different entries to show that the
  // two lines are not exchanged.
  fwd->MAcount[0] = 4;
  fwd->MAcount[31] = 2147483647;
  rev->MAcount[7] = 12;
  fwd->single_hit = 123456789012LL;
  rev->align_linked = 5;
  fwd->time_align = 77;

  const std::string path = vorn_test::make_temp_dir() + "/p.vp";
  {
    // The inner block destroys the writer before the file is read back.
    PartialWriter w;
    ASSERT_TRUE(w.open(path, info)) << w.error();
    // An empty chunk is still listed: it comes back as an entry with a null head. Chunk 2 is never
    // added and so has no entry, which leaves three entries for chunks 0, 1 and 3.
    w.add_chunk(0, nullptr);
    w.add_chunk(1, a);
    // record() sets query_chunk to 1. It has to match the chunk the record is filed under, as the
    // reader refuses a record that names another one.
    c->query_chunk = 3;
    w.add_chunk(3, c);
    ASSERT_TRUE(w.commit(*fwd, *rev)) << w.error();
  }
  ASSERT_TRUE(is_partial_file(path.c_str()));

  PartialContents got;
  std::string error;
  ASSERT_TRUE(read_partial_file(path, got, error)) << error;
  EXPECT_EQ(got.info.version, "9.9");
  EXPECT_EQ(got.info.options, info.options);
  EXPECT_EQ(got.info.nb_files, 2);
  EXPECT_EQ(got.info.files[0].checksum, 0x0123456789abcdefull);
  EXPECT_EQ(got.info.files[1].letters, 99);
  EXPECT_EQ(got.info.files[1].name, "second_name.fa");  // a tab cannot break the line
  EXPECT_EQ(got.info.part_index, 2);
  EXPECT_EQ(got.info.part_count, 5);
  EXPECT_EQ(got.info.first_chunk, 0);
  EXPECT_EQ(got.info.end_chunk, 4);
  EXPECT_EQ(got.records, 3);
  ASSERT_EQ(got.chunks.size(), 3u);
  EXPECT_EQ(got.chunks[0].chunk, 0);
  EXPECT_EQ(got.chunks[0].head, nullptr);
  EXPECT_EQ(got.chunks[1].chunk, 1);
  ASSERT_NE(got.chunks[1].head, nullptr);
  expect_same(got.chunks[1].head, a);
  ASSERT_NE(got.chunks[1].head->next, nullptr);
  expect_same(got.chunks[1].head->next, b);
  // `tail` must be the last record of the list, here the second of two, and must end it with a
  // null link.
  EXPECT_EQ(got.chunks[1].head->next, got.chunks[1].tail);
  EXPECT_EQ(got.chunks[1].tail->next, nullptr);
  EXPECT_EQ(got.chunks[2].chunk, 3);
  ASSERT_NE(got.chunks[2].head, nullptr);
  expect_same(got.chunks[2].head, c);

  EXPECT_EQ(got.strands[0].histogram[0], 4);
  EXPECT_EQ(got.strands[0].histogram[31], 2147483647);
  EXPECT_EQ(got.strands[1].histogram[7], 12);
  // Adding the forward strand twice shows that totals accumulate instead of being overwritten:
  // time_align becomes 77 + 77 = 154. The reverse strand then goes into the same sum.
  std::unique_ptr<feature> sum = InitFeature();
  add_strand_totals(got.strands[0], *sum);
  add_strand_totals(got.strands[0], *sum);
  EXPECT_EQ(sum->single_hit, 2 * 123456789012LL);
  EXPECT_EQ(sum->time_align, 154);
  add_strand_totals(got.strands[1], *sum);
  EXPECT_EQ(sum->align_linked, 5);

  // The reader made its own records, and the writer left a, b and c with the test, so both sets
  // are freed.
  free_partial_records(got);
  free_list(a);
  FreeMA(c);
}

TEST(PartialFile, GridCellPiecesComeBackAsWritten) {
  // A cell of a grid: the grid line, pieces of both strands with their own
  // histogram, counters, times and spoiled flag, records kept in order.
  PartialFileInfo info;
  info.version = "9.9";
  info.nb_files = 1;
  info.files[0] = {6, 600, 1, "self.fa"};
  // The grid has 3 x 2 = 6 cells, which agrees with part_count. Chunk and target ranges exclude
  // their end: this cell covers query chunks 2 and 3 against target chunks 1 and 2.
  info.part_index = 5;
  info.part_count = 6;
  info.first_chunk = 2;
  info.end_chunk = 4;
  info.grid_rows = 3;
  info.grid_columns = 2;
  info.first_target = 1;
  info.end_target = 3;
  // Builds a piece with numbers that tell it apart: histogram class 3 holds 20, 21, 30 or 31 for
  // the four pieces below. The piece only points at the records of `head`; the test still frees
  // them.
  const auto piece = [](int32_t chunk, int32_t reverse, bool spoiled, MA* head) {
    PartialPiece p;
    p.chunk = chunk;
    p.reverse = reverse;
    p.spoiled = spoiled;
    p.own.histogram[3] = chunk * 10 + reverse;
    p.own.counters[kPartialCounters - 1] = 1000 + chunk;
    p.own.times[0] = 7;
    // For a list of several records `tail` starts at the head and is then moved to the last one;
    // an empty piece keeps both null.
    p.head = p.tail = head;
    if (head != nullptr) {
      while (p.tail->next != nullptr) p.tail = p.tail->next;
    }
    return p;
  };
  MA* f2 = record(1, 1.5f, 0.25f, {{10, 4, 6}});  // subject chunk 1, forward
  f2->query_chunk = 2;
  // Seed 1 made the record reverse, but it goes into a forward piece. Strand and query chunk have
  // to agree with the piece that holds it.
  f2->reverse = 0;
  MA* r3a = record(2, 2.5f, 0.5f, {});           // subject chunk 2
  MA* r3b = record(1, 3.5f, 0.75f, {{8, 1, 2}});
  r3a->query_chunk = r3b->query_chunk = 3;
  r3a->reverse = r3b->reverse = 1;
  // Target chunk 2 comes before target chunk 1 on purpose: the list must come back in the order
  // given, not sorted by target.
  r3a->next = r3b;
  // One piece for each query chunk and strand of the cell, 2 x 2 = 4. The spoiled one has no
  // records, so its flag has to be stored independently of them.
  const std::vector<PartialPiece> pieces = {piece(2, 0, false, f2), piece(2, 1, true, nullptr),
                                            piece(3, 0, false, nullptr), piece(3, 1, false, r3a)};
  std::unique_ptr<feature> fwd = InitFeature();
  std::unique_ptr<feature> rev = InitFeature();
  const std::string dir = vorn_test::make_temp_dir();
  const std::string path = dir + "/cell.vp";
  {
    PartialWriter w;
    ASSERT_TRUE(w.open(path, info)) << w.error();
    for (const PartialPiece& p : pieces) w.add_piece(p);
    ASSERT_TRUE(w.commit(*fwd, *rev)) << w.error();
  }
  ASSERT_TRUE(is_partial_file(path.c_str()));
  PartialContents got;
  std::string error;
  ASSERT_TRUE(read_partial_file(path, got, error)) << error;
  EXPECT_EQ(got.info.grid_rows, 3);
  EXPECT_EQ(got.info.grid_columns, 2);
  EXPECT_EQ(got.info.first_target, 1);
  EXPECT_EQ(got.info.end_target, 3);
  // A grid cell's records come back in `pieces` only, while an ordinary part fills `chunks`.
  EXPECT_TRUE(got.chunks.empty());
  ASSERT_EQ(got.pieces.size(), pieces.size());
  for (size_t k = 0; k < pieces.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(got.pieces[k].chunk, pieces[k].chunk);
    EXPECT_EQ(got.pieces[k].reverse, pieces[k].reverse);
    EXPECT_EQ(got.pieces[k].spoiled, pieces[k].spoiled);
    EXPECT_EQ(got.pieces[k].own.histogram[3], pieces[k].own.histogram[3]);
    EXPECT_EQ(got.pieces[k].own.counters[kPartialCounters - 1], pieces[k].own.counters[kPartialCounters - 1]);
    EXPECT_EQ(got.pieces[k].own.times[0], 7);
    const MA* x = got.pieces[k].head;
    const MA* y = pieces[k].head;
    // As with tuples, the loop compares the common length and the next check catches a list that
    // is longer on one side.
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next) expect_same(x, y);
    EXPECT_EQ(x == nullptr, y == nullptr);
  }
  free_partial_records(got);

  // A record of a target chunk outside the cell cannot come from it.
  r3b->subject_chunk = 3;
  // Target chunk 3 is the first one past the excluded end of the cell's range. The writer takes
  // the record and commits without complaint; it is the reader that refuses it.
  const std::string outside = dir + "/outside.vp";
  {
    PartialWriter w;
    ASSERT_TRUE(w.open(outside, info)) << w.error();
    for (const PartialPiece& p : pieces) w.add_piece(p);
    ASSERT_TRUE(w.commit(*fwd, *rev)) << w.error();
  }
  PartialContents bad;
  EXPECT_FALSE(read_partial_file(outside, bad, error));
  EXPECT_NE(error.find("record of another strand or target chunk"), std::string::npos) << error;
  free_partial_records(bad);
  free_list(f2);
  // Frees r3b as well, which hangs on r3a through `next`.
  free_list(r3a);
}

TEST(PartialFile, AnUnfinishedWriteLeavesNoFile) {
  const std::string dir = vorn_test::make_temp_dir();
  const std::string path = dir + "/p.vp";
  PartialFileInfo info;
  info.nb_files = 1;
  {
    PartialWriter w;
    ASSERT_TRUE(w.open(path, info));
    w.add_chunk(0, nullptr);
  }  // destroyed without commit, as when the run ends on an error
  // A stream that cannot be opened for reading shows that nothing stands under the final name.
  EXPECT_FALSE(std::ifstream(path).good());
  // Nor its temporary file.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// ---- hostile files ------------------------------------------------------------

// FNV-1a 64 of `bytes`, as the end line documents it.
uint64_t fnv1a(const std::string& bytes) {
  // The start value and multiplier are the standard 64-bit FNV ones, and products wrap modulo
  // 2^64. Mixing the byte in before multiplying is what makes it the 1a variant.
  uint64_t h = 0xcbf29ce484222325ull;
  // The bytes must be unsigned: a negative char would be sign-extended and change the upper bits
  // of the hash too.
  for (const unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// `text` with field `index` of its first line that starts with `key` (and,
// when `second` is not empty, whose second field is `second`) set to
// `value`, and the end line's checksum recomputed: a file that only its
// value ranges can refuse.
std::string forged(const std::string& text, const std::string& key, const std::string& second, size_t index,
                   const std::string& value) {
  std::string body;
  bool done = false;
  for (const std::string& line : vorn_test::split_lines(text)) {
    std::vector<std::string> f = vorn_test::tab_fields(line);
    // The old end line is left out of the body, since the checksum covers just the lines before
    // it, with their line breaks.
    if (f[0] == "end") break;
    // `done` limits the change to the first matching line; later lines with the same key are
    // copied as they are.
    if (!done && f[0] == key && (second.empty() || f[1] == second)) {
      EXPECT_LT(index, f.size()) << line;
      if (index < f.size()) f[index] = value;
      done = true;
    }
    for (size_t k = 0; k < f.size(); ++k) body += (k ? "\t" : "") + f[k];
    body += "\n";
  }
  EXPECT_TRUE(done) << "no " << key << " line";
  // The record count is carried over from the old end line, because a changed field does not add
  // or remove records.
  const std::vector<std::string> end = vorn_test::tab_fields(vorn_test::split_lines(text).back());
  // Sixteen hex digits and the terminating null. The zero padding keeps the checksum at a fixed
  // width when its leading digits are 0.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(body)));
  return body + "end\trecords\t" + end.at(2) + "\tchecksum\t" + hex + "\n";
}

// A small valid file: two chunks with records, both strand lines.
std::string sample_file_text() {
  PartialFileInfo info;
  info.version = "9.9";
  info.options = "-X 25";
  info.nb_files = 2;
  info.files[0] = {3, 1000, 1, "q.fa"};
  info.files[1] = {2, 2000, 2, "t.fa"};
  info.statistics = "lambda 0.5 K 0.1";
  info.part_index = 1;
  info.part_count = 2;
  info.first_chunk = 0;
  info.end_chunk = 3;
  MA* a = record(3, 1.0f, 2.0f, {{40, 3, 10}});
  MA* b = record(9, 1.5f, 2.5f, {{50, 1, 12}, {80, 1, 20}});
  // Records go to chunks 0 and 2, and chunk 1 gets no line. Tests that pick a line by its second
  // field rely on these numbers.
  a->query_chunk = 0;
  b->query_chunk = 2;
  std::unique_ptr<feature> fwd = InitFeature();
  std::unique_ptr<feature> rev = InitFeature();
  fwd->single_hit = 12;
  rev->time_align = 34;
  const std::string path = vorn_test::make_temp_dir() + "/sample.vp";
  PartialWriter w;
  EXPECT_TRUE(w.open(path, info)) << w.error();
  w.add_chunk(0, a);
  w.add_chunk(2, b);
  EXPECT_TRUE(w.commit(*fwd, *rev)) << w.error();
  free_list(a);
  free_list(b);
  // The file is read while the writer still exists, so commit alone must have put the complete
  // text at `path`.
  return vorn_test::read_file(path);
}

struct ReadOutcome {
  bool ok;
  std::string error;
  long records_left;  // records still handed out after a failed read
};

// Writes `text` to a file, reads it and reports the outcome. The live records are counted before
// free_partial_records, so the count shows what the reader itself left behind. After a successful
// read it is simply the number of records returned, so it is checked for failures only.
ReadOutcome read_text(const std::string& text, const PartialReadLimits& limits = {}) {
  const std::string path = vorn_test::write_temp_file("crafted.vp", text);
  const long before = live_MAs();
  PartialContents got;
  std::string error;
  const bool ok = read_partial_file(path, got, error, limits);
  const long left = live_MAs() - before;
  free_partial_records(got);
  return {ok, error, left};
}

TEST(PartialFile, EveryCounterAndTimeOfAStrandLineIsRangeChecked) {
  const std::string text = sample_file_text();
  // The unchanged text must be readable, or the refusals below would prove nothing about the
  // changed field.
  ASSERT_TRUE(read_text(text).ok) << read_text(text).error;
  struct Field {
    size_t index;
    std::string name;
  };
  std::vector<Field> fields;
  // Positions in the tab-separated strand line: the strand letter is field 1, the histogram fills
  // 3 to 34, the counters 36 to 45 and the times 47 to 50. A change in the line's layout has to be
  // followed here.
  for (int c = 0; c < 32; ++c) fields.push_back({3 + static_cast<size_t>(c), "histogram class " + std::to_string(c)});
  const char* counters[] = {"keys removed",  "single hit",      "single hit tests", "single hit ext.s", "chains built",
                            "align. tested", "align. detected", "grouping tests",   "align. linked",    "align. postpros"};
  for (int c = 0; c < 10; ++c) fields.push_back({36 + static_cast<size_t>(c), std::string("counter \"") + counters[c] + "\""});
  const char* times[] = {"pre-proc.", "chain.", "align.", "post-pro."};
  for (int c = 0; c < 4; ++c) fields.push_back({47 + static_cast<size_t>(c), std::string("cpu-time \"") + times[c] + "\""});
  // Just past the largest exact double, near 2^63 (where sums overflow),
  // the largest 64-bit value and a negative one.
  const std::vector<std::string> bad_values = {"9007199254740992", "9223372036854775000", "9223372036854775807", "-1"};
  for (const char* strand : {"f", "r"}) {
    for (const Field& field : fields) {
      SCOPED_TRACE(std::string(strand) + " " + field.name);
      for (const std::string& value : bad_values) {
        const ReadOutcome r = read_text(forged(text, "strand", strand, field.index, value));
        EXPECT_FALSE(r.ok) << value;
        EXPECT_NE(r.error.find("is corrupted : line "), std::string::npos) << r.error;
        // The message must name the strand, the field and the offending value, so a check applied
        // to the wrong field fails even though the file is refused.
        EXPECT_NE(r.error.find(std::string("strand ") + strand + " : " + field.name + " (" + value +
                               ") is outside 0 to 9007199254740991"),
                  std::string::npos)
            << r.error;
        EXPECT_EQ(r.records_left, 0) << "records parsed before the strand line are freed";
      }
      // The upper bound itself is allowed; one more, the first of the bad values, is not.
      EXPECT_TRUE(read_text(forged(text, "strand", strand, field.index, "9007199254740991")).ok);
    }
  }
}

TEST(PartialFile, HeaderAndChunkNumbersOutsideTheirRangesAreRefused) {
  const std::string text = sample_file_text();
  struct Case {
    const char* what;
    std::string key, second;
    size_t index;
    std::string value;
  };
  // Several values are chosen to look valid once cut to 32 bits: 4294967297 would become a part
  // count of 1, and 4294967296 would become chunk 0. They are refused only if the range is checked
  // before the number is narrowed.
  const std::vector<Case> cases = {
      {"file chunks beyond 32 bits", "file", "1", 3, "2147483648"},
      {"negative file chunks", "file", "2", 3, "-1"},
      {"negative letters", "file", "1", 5, "-5"},
      {"part count beyond 32 bits", "part", "", 2, "4294967297"},
      {"part index beyond its count", "part", "", 1, "3"},
      {"first chunk beyond 32 bits", "part", "", 4, "4294967296"},
      {"end chunk beyond 32 bits", "part", "", 5, "4294967296"},
      {"first chunk after the end chunk", "part", "", 4, "4"},
      {"chunk index wrapping to 0 in 32 bits", "chunk", "2", 1, "4294967296"},
      {"negative record count", "chunk", "0", 3, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadOutcome r = read_text(forged(text, c.key, c.second, c.index, c.value));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("is corrupted : line "), std::string::npos) << r.error;
    // The kind of line stands in parentheses in the message, which ties the refusal to the line
    // that was changed.
    EXPECT_NE(r.error.find("(" + c.key + ")"), std::string::npos) << r.error;
    EXPECT_EQ(r.records_left, 0);
  }
}

TEST(PartialFile, AFailedReadHoldsNoRecord) {
  // Records are parsed, then the file fails: the reader frees them.
  const std::string text = sample_file_text();
  // The cut keeps the line break before the first strand line, so the text ends on a whole line,
  // with strand and end lines missing.
  const std::string cut = text.substr(0, text.find("\nstrand\t") + 1);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"truncated after the records", cut},
      {"a record of another chunk", forged(text, "ma", "", 21, "1")},
      {"text after the end line", text + "x"},
      {"checksum", text.substr(0, text.size() - 2) + (text[text.size() - 2] == '0' ? "1\n" : "0\n")},
  };
  for (const auto& [what, crafted] : cases) {
    SCOPED_TRACE(what);
    const ReadOutcome r = read_text(crafted);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.records_left, 0);
  }
  EXPECT_NE(read_text(cut).error.find("is truncated"), std::string::npos);
}

TEST(PartialFile, StreamsAreReadOneBoundedLineAtATime) {
  // A device that never ends is refused on its first bytes.
  PartialContents got;
  std::string error;
  EXPECT_FALSE(read_partial_file("/dev/zero", got, error));
  EXPECT_EQ(error, "is not a partial-results file");
  EXPECT_FALSE(read_partial_file("/dev/null", got, error));
  EXPECT_EQ(error, "is not a partial-results file");
  // Opening or reading a directory fails with a system message, so only the start of the error is
  // compared.
  EXPECT_FALSE(read_partial_file(vorn_test::make_temp_dir(), got, error));
  EXPECT_EQ(error.rfind("cannot be read : ", 0), 0u) << error;

  // The magic line, then a line without end: refused at the line bound,
  // with the number of the line.
  PartialReadLimits small;
  small.max_line_bytes = 4096;
  const ReadOutcome endless = read_text("vorn-partial-results\t1\n" + std::string(100000, 'v'), small);
  EXPECT_FALSE(endless.ok);
  EXPECT_EQ(endless.error, "is corrupted : line 2 is longer than 4096 bytes");
  // The bound counts the line without its line break.
  const std::string text = sample_file_text();
  size_t longest = 0;
  for (const std::string& line : vorn_test::split_lines(text)) longest = std::max(longest, line.size());
  // A bound equal to the longest line passes and one byte less fails, so the limit is inclusive.
  small.max_line_bytes = longest;
  EXPECT_TRUE(read_text(text, small).ok);
  small.max_line_bytes = longest - 1;
  EXPECT_NE(read_text(text, small).error.find("is longer than"), std::string::npos);
}

TEST(PartialFile, TheHeaderCheckRunsBeforeAnyRecordIsRead) {
  const std::string text = sample_file_text();
  PartialReadLimits limits;
  int64_t seen_count = 0;
  // A non-empty return value refuses the file and becomes the error text as it stands. The lambda
  // writes to seen_count by reference; the value 2 shows that the part line was already parsed
  // when the check ran.
  limits.check_header = [&](const PartialFileInfo& info) {
    seen_count = info.part_count;
    return std::string("is refused");
  };
  const ReadOutcome r = read_text(text, limits);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "is refused");
  EXPECT_EQ(seen_count, 2);
  EXPECT_EQ(r.records_left, 0);
}

TEST(PartialFile, SumsOfCountersSaturate) {
  PartialStrand top;
  for (int64_t& v : top.counters) v = kMaxPartialValue;
  for (int64_t& v : top.times) v = kMaxPartialValue;
  std::unique_ptr<feature> sum = InitFeature();
  // Three times the largest value exceeds the bound, so the totals must stop at it for counters
  // and times alike.
  for (int k = 0; k < 3; ++k) add_strand_totals(top, *sum);
  EXPECT_EQ(sum->single_hit, kMaxPartialValue);
  EXPECT_EQ(sum->align_postpros, kMaxPartialValue);
  EXPECT_EQ(sum->time_postpro, kMaxPartialValue);
  EXPECT_EQ(add_partial_counts(kMaxPartialValue, 1), kMaxPartialValue);
  // The plain sum of these two would overflow a signed 64-bit integer, which is undefined, so the
  // limit has to be applied without forming it.
  EXPECT_EQ(add_partial_counts(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()),
            kMaxPartialValue);
  EXPECT_EQ(add_partial_counts(40, 2), 42);
}

}  // namespace
}  // namespace vorn
