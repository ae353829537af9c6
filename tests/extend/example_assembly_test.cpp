// The assembly on real data: the hit search of each variant runs over the
// example genomes with the default settings and hands its tuple lists to the
// assembly. Every MA must be well formed: at least one tuple, tuples in
// increasing order and disjoint on both sequences, borders inside the
// sequences and around the tuples; nothing may leak.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/feature.h"
#include "core/ma.h"
#include "core/scratch.h"
#include "extend/xdrop.h"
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

// Runs genome pairs, or one genome against itself, through a complete assembly and checks the list
// of MAs it leaves in a feature. Globals carry much of the state, so the order of the setup
// counts: settings and motifs give the window, letter counts give lambda and K, and these give the
// score threshold stored in the feature. The assembly variant then fills the feature's linked
// list, which is walked, checked tuple by tuple and freed. Live-object counters read before and
// after show whether everything was released.
enum class Variant { kTwoSequence, kSelfForward, kSelfReverse };

struct Case {
  // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* what;
  const char* query_file;
  const char* target_file;  // nullptr: the query file against itself
  Variant variant;
  bool reverse;
  // False accepts an empty result; the checks on single MAs then have nothing to visit.
  bool must_find;
};

class ExampleAssemblyTest : public ::testing::TestWithParam<Case> {
 protected:
  // Runs the hit search and the assembly of the case over its files, as
  // the driver makes them; `size` is the query chunk's length.
  std::unique_ptr<feature> search(const Case& c, int32_t& size) {
    CreateData(vorn_test::example(c.query_file), query);
    if (c.target_file != nullptr) {
      CreateData(vorn_test::example(c.target_file), target);
    } else {
      target = query;
    }
    EXPECT_EQ(query.nbchunks, 1);
    EXPECT_EQ(target.nbchunks, 1);
    // The search reads the run's configuration, made as the driver makes it.
    cfg = vorn_test::test_config(Settings{}, vorn_test::seed_table(), query, target);
    const double lambda = cfg.tab.score.lambda;
    const double K = cfg.tab.score.K;
    reverse = CreateDataReverseComplement(query.data, query.size, query.nbchunks, query.chunksize.data(),
                                          query.chunkstart.data());
    const uint8_t* letters = c.reverse ? reverse.data() : query.data;
    size = query.chunksize[0];

    auto f = InitFeature();
    f->query = letters;
    f->query_size = size;
    f->reverse = c.reverse ? 1 : 0;
    f->query_chunk = 0;
    f->score_threshold = score_threshold(K, lambda, size, target.size, Settings{}.evalue);
    f->dots = 0;
    EXPECT_GT(f->score_threshold, 0);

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
    return f;
  }

  Data query;
  Data target;
  RunConfig cfg;
  std::vector<uint8_t> reverse;
};

TEST_P(ExampleAssemblyTest, MAsAreWellFormed) {
  const Case& c = GetParam();
  const long tuples_before = live_tuples();
  const long lists_before = live_tuple_lists();
  const long mas_before = live_MAs();
  int32_t size = 0;
  auto f = search(c, size);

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

// The joins a flush computes ahead change nothing: the search with them
// and without them (the seam) asks for the same joins in the same order,
// gets the same results and makes the same MAs, tuple for tuple; with them,
// many joins of the lists (the flushes hold many lists each) come from the
// kept results.
std::vector<std::pair<JoinArgs, int64_t>> g_joins_seen;

void note_join(const ExtendCosts&, const JoinArgs& a, int64_t result) { g_joins_seen.emplace_back(a, result); }

std::string describe(const feature& f) {
  std::ostringstream out;
  for (const MA* m = f.ma_head; m != nullptr; m = m->next) {
    out << m->query_start << ' ' << m->query_end << ' ' << m->subject_start << ' ' << m->subject_end << ' '
        << m->score << ':';
    for (const tuple* t = m->tuples; t != nullptr; t = t->next) out << ' ' << t->end << '/' << t->diagonal << '/' << t->size;
    out << '\n';
  }
  return out.str();
}

TEST_P(ExampleAssemblyTest, JoinsComputedAheadChangeNothing) {
  const Case& c = GetParam();
  std::string mas[2];
  std::vector<std::pair<JoinArgs, int64_t>> joins[2];
  int64_t taken[2] = {};
  set_join_observer(note_join);
  for (int ahead = 0; ahead < 2; ++ahead) {
    set_joins_ahead(ahead == 1);
    g_joins_seen.clear();
    int32_t size = 0;
    auto f = search(c, size);
    mas[ahead] = describe(*f);
    joins[ahead] = g_joins_seen;
    taken[ahead] = f->scratch->joins_ahead.taken;
    while (f->ma_head != nullptr) {
      MA* next = f->ma_head->next;
      FreeMA(f->ma_head);
      f->ma_head = next;
    }
    f->ma_tail = nullptr;
  }
  set_joins_ahead(true);
  set_join_observer(nullptr);
  EXPECT_EQ(mas[1], mas[0]);
  ASSERT_EQ(joins[1].size(), joins[0].size());
  for (size_t i = 0; i < joins[0].size(); ++i) {
    const JoinArgs& a = joins[0][i].first;
    const JoinArgs& b = joins[1][i].first;
    // The letters are read again for each search: the same places in them.
    ASSERT_TRUE((a.query == a.second) == (b.query == b.second) && a.query_pos == b.query_pos &&
                a.second_pos == b.second_pos && a.query_gap == b.query_gap && a.second_gap == b.second_gap &&
                a.xdrop == b.xdrop)
        << "join " << i;
    EXPECT_EQ(joins[1][i].second, joins[0][i].second) << "join " << i;
  }
  EXPECT_EQ(taken[0], 0);
  if (c.must_find && join_kernel_available(extend_costs(cfg, *InitFeature()->scratch), JoinKernel::kLanes16)) {
    EXPECT_GT(joins[0].size(), 100u);
    // Between related viruses many requests are the look-ahead's (from the
    // group's last tuple to one further on), which are not kept.
    EXPECT_GT(taken[1], static_cast<int64_t>(joins[0].size() / 4));
  }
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
