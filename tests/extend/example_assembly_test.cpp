// The assembly on real data: the hit search of each variant runs over the
// example genomes with the default settings and hands its tuple lists to the
// assembly. Every MA must be well formed: at least one tuple, tuples in
// increasing order and disjoint on both sequences, borders inside the
// sequences and around the tuples; nothing may leak.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/feature.h"
#include "core/ma.h"
#include "seed/frequent_codes.h"
#include "seed/search.h"
#include "core/data.h"
#include "sequence/derived.h"
#include "sequence/fasta.h"
#include "sequence/letters.h"
#include "stats/karlin.h"
#include "test_config.h"
#include "test_support.h"

namespace vorn {
namespace {

enum class Variant { kTwoSequence, kSelfForward, kSelfReverse };

struct Case {
  const char* what;
  const char* query_file;
  const char* target_file;  // nullptr: the query file against itself
  Variant variant;
  bool reverse;
  bool must_find;
};

class ExampleAssemblyTest : public ::testing::TestWithParam<Case> {};

TEST_P(ExampleAssemblyTest, MAsAreWellFormed) {
  const Case& c = GetParam();
  Data query;
  CreateData(vorn_test::example(c.query_file), query);
  Data target;
  if (c.target_file != nullptr) {
    CreateData(vorn_test::example(c.target_file), target);
  } else {
    target = query;
  }
  ASSERT_EQ(query.nbchunks, 1);
  ASSERT_EQ(target.nbchunks, 1);
  // The search reads the run's configuration, made as the driver makes it.
  const RunConfig cfg = vorn_test::test_config(Settings{}, vorn_test::seed_table(), query, target);
  const double lambda = cfg.tab.score.lambda;
  const double K = cfg.tab.score.K;

  const std::vector<uint8_t> reverse =
      CreateDataReverseComplement(query.data, query.size, query.nbchunks, query.chunksize.data(),
                                  query.chunkstart.data());
  const uint8_t* letters = c.reverse ? reverse.data() : query.data;
  const int32_t size = query.chunksize[0];

  const long tuples_before = live_tuples();
  const long lists_before = live_tuple_lists();
  const long mas_before = live_MAs();
  auto f = InitFeature();
  f->query = letters;
  f->query_size = size;
  f->reverse = c.reverse ? 1 : 0;
  f->query_chunk = 0;
  f->score_threshold = score_threshold(K, lambda, size, target.size, Settings{}.evalue);
  f->dots = 0;
  ASSERT_GT(f->score_threshold, 0);

  const FrequentCodes no_codes;
  RunData data;
  data.query = query;
  const SearchContext run{cfg, data, no_codes};
  switch (c.variant) {
    case Variant::kTwoSequence:
      Assemble(run, letters, size, target, *f);
      break;
    case Variant::kSelfForward:
      AssembleSelf(run, letters, size, *f);
      break;
    case Variant::kSelfReverse:
      AssembleSelfReverse(run, letters, size, query.data, *f);
      break;
  }

  std::vector<MA*> mas;
  for (MA* m = f->ma_head; m != nullptr; m = m->next) mas.push_back(m);
  EXPECT_EQ(f->align_detected, static_cast<int64_t>(mas.size()));
  if (c.must_find) {
    EXPECT_GT(f->align_detected, 0);
  }
  EXPECT_LE(f->align_detected, f->align_tested);
  EXPECT_EQ(f->ma_tail, mas.empty() ? nullptr : mas.back());

  const int32_t second_size = target.chunksize[0];
  for (size_t i = 0; i < mas.size(); ++i) {
    const MA* m = mas[i];
    SCOPED_TRACE(testing::Message() << "MA " << i << " (" << m->query_start << "-" << m->query_end << ")("
                                    << m->subject_start << "-" << m->subject_end << ")");
    ASSERT_NE(m->tuples, nullptr);
    EXPECT_EQ(m->reverse, c.reverse ? 1 : 0);
    EXPECT_EQ(m->subject_chunk, 0);
    EXPECT_GT(m->score, f->score_threshold);
    EXPECT_LE(0, m->query_start);
    EXPECT_LT(m->query_start, m->query_end);
    EXPECT_LE(m->query_end, size);
    EXPECT_LE(0, m->subject_start);
    EXPECT_LT(m->subject_start, m->subject_end);
    EXPECT_LE(m->subject_end, second_size);
    int32_t prev_qe = m->query_start, prev_se = m->subject_start;
    for (const tuple* t = m->tuples; t != nullptr; t = t->next) {
      const int32_t qs = t->end - t->diagonal - t->size, se = t->end, ss = t->end - t->size;
      EXPECT_GE(t->size, 0);
      EXPECT_LE(prev_qe, qs);  // after the previous tuple (or the start) on the query
      EXPECT_LE(prev_se, ss);  // ... and on the second sequence
      if (c.variant == Variant::kSelfForward) {
        EXPECT_GT(t->diagonal, 0);
      }
      prev_qe = qs + t->size;
      prev_se = se;
    }
    EXPECT_LE(prev_qe, m->query_end);
    EXPECT_LE(prev_se, m->subject_end);
  }

  for (MA* m : mas) FreeMA(m);
  f->ma_head = f->ma_tail = nullptr;
  EXPECT_EQ(live_tuples(), tuples_before);
  EXPECT_EQ(live_tuple_lists(), lists_before);
  EXPECT_EQ(live_MAs(), mas_before);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleAssemblyTest,
    ::testing::Values(Case{"dwv_vs_vdv1_forward", "dwv.fa", "vdv1.fa", Variant::kTwoSequence, false, true},
                      Case{"dwv_vs_vdv1_reverse", "dwv.fa", "vdv1.fa", Variant::kTwoSequence, true, false},
                      Case{"dwv_vs_isolate5_forward", "dwv.fa", "dwv_isolate5.fa", Variant::kTwoSequence, false, true},
                      Case{"lambda_self_forward", "lambda_virus.fa", nullptr, Variant::kSelfForward, false, true},
                      Case{"lambda_self_reverse", "lambda_virus.fa", nullptr, Variant::kSelfReverse, true, false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vorn
