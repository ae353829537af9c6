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

struct TupleFields {
  int32_t end, diagonal, size;
};

MA* record(int32_t seed, float entropy, float information, const std::vector<TupleFields>& tuples) {
  MA* m = NewMA();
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
  m->query_chunk = 1;
  m->subject_chunk = seed;
  m->reverse = static_cast<uint8_t>(seed & 1);
  tuple* last = nullptr;
  for (const TupleFields& t : tuples) {
    tuple* x = CreateTuple(t.end, t.diagonal, t.size);
    (last == nullptr ? m->tuples : last->next) = x;
    last = x;
  }
  return m;
}

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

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
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    EXPECT_EQ(x->end, y->end);
    EXPECT_EQ(x->diagonal, y->diagonal);
    EXPECT_EQ(x->size, y->size);
  }
  EXPECT_EQ(x == nullptr, y == nullptr) << "tuple chains of different lengths";
}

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
  MA* c = record(8, 1.0f / 3.0f, 2.5f, {{2147483647, -2147483647 - 1, 0}});
  a->next = b;

  std::unique_ptr<feature> fwd = InitFeature();
  std::unique_ptr<feature> rev = InitFeature();
  fwd->MAcount[0] = 4;
  fwd->MAcount[31] = 2147483647;
  rev->MAcount[7] = 12;
  fwd->single_hit = 123456789012LL;
  rev->align_linked = 5;
  fwd->time_align = 77;

  const std::string path = vorn_test::make_temp_dir() + "/p.vp";
  {
    PartialWriter w;
    ASSERT_TRUE(w.open(path, info)) << w.error();
    w.add_chunk(0, nullptr);
    w.add_chunk(1, a);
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
  EXPECT_EQ(got.chunks[1].head->next, got.chunks[1].tail);
  EXPECT_EQ(got.chunks[1].tail->next, nullptr);
  EXPECT_EQ(got.chunks[2].chunk, 3);
  ASSERT_NE(got.chunks[2].head, nullptr);
  expect_same(got.chunks[2].head, c);

  EXPECT_EQ(got.strands[0].histogram[0], 4);
  EXPECT_EQ(got.strands[0].histogram[31], 2147483647);
  EXPECT_EQ(got.strands[1].histogram[7], 12);
  std::unique_ptr<feature> sum = InitFeature();
  add_strand_totals(got.strands[0], *sum);
  add_strand_totals(got.strands[0], *sum);
  EXPECT_EQ(sum->single_hit, 2 * 123456789012LL);
  EXPECT_EQ(sum->time_align, 154);
  add_strand_totals(got.strands[1], *sum);
  EXPECT_EQ(sum->align_linked, 5);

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
  info.part_index = 5;
  info.part_count = 6;
  info.first_chunk = 2;
  info.end_chunk = 4;
  info.grid_rows = 3;
  info.grid_columns = 2;
  info.first_target = 1;
  info.end_target = 3;
  const auto piece = [](int32_t chunk, int32_t reverse, bool spoiled, MA* head) {
    PartialPiece p;
    p.chunk = chunk;
    p.reverse = reverse;
    p.spoiled = spoiled;
    p.own.histogram[3] = chunk * 10 + reverse;
    p.own.counters[kPartialCounters - 1] = 1000 + chunk;
    p.own.times[0] = 7;
    p.head = p.tail = head;
    if (head != nullptr) {
      while (p.tail->next != nullptr) p.tail = p.tail->next;
    }
    return p;
  };
  MA* f2 = record(1, 1.5f, 0.25f, {{10, 4, 6}});  // subject chunk 1, forward
  f2->query_chunk = 2;
  f2->reverse = 0;
  MA* r3a = record(2, 2.5f, 0.5f, {});           // subject chunk 2
  MA* r3b = record(1, 3.5f, 0.75f, {{8, 1, 2}});
  r3a->query_chunk = r3b->query_chunk = 3;
  r3a->reverse = r3b->reverse = 1;
  r3a->next = r3b;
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
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next) expect_same(x, y);
    EXPECT_EQ(x == nullptr, y == nullptr);
  }
  free_partial_records(got);

  // A record of a target chunk outside the cell cannot come from it.
  r3b->subject_chunk = 3;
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
  EXPECT_FALSE(std::ifstream(path).good());
  // Nor its temporary file.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
}  // namespace vorn
