// Hit search: chaining of hits into tuple lists in the three variants, the
// two hit criteria, the tandem and reverse-strand restrictions, the table
// reset between second chunks, the flushes and the counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/feature.h"
#include "core/ma.h"
#include "seed/frequent_codes.h"
#include "seed/motif.h"
#include "seed/search.h"
#include "seed/search_internal.h"
#include "core/tuple.h"
#include "core/data.h"
#include "core/diagnostics.h"
#include "extend/assembly_pipeline.h"
#include "sequence/letters.h"
#include "stats/window.h"
#include "seed_test_config.h"
#include "test_config.h"
#include "test_support.h"

namespace {

using vorn_test::encode;

struct TupleCopy {
  int32_t end;
  int32_t diagonal;
  int32_t size;
  bool operator==(const TupleCopy&) const = default;
};

struct CapturedList {
  std::vector<TupleCopy> tuples;
  int32_t window_start;  // scan position at the flush that handed it on
  int32_t second_chunk;
  int32_t dots;  // progress dots printed by then
};

std::vector<CapturedList> g_captured;

// Keeps every finished list from the assembly and records it.
bool capture(vorn::tuple_list& tl, vorn::feature& f) {
  CapturedList c;
  for (const vorn::tuple* t = tl.first; t != nullptr; t = t->next) c.tuples.push_back({t->end, t->diagonal, t->size});
  c.window_start = f.window_start;
  c.second_chunk = f.second_chunk;
  c.dots = f.dots;
  g_captured.push_back(c);
  return true;
}

// The sequence record of the given chunks, laid out one after another.
struct Target {
  std::vector<uint8_t> letters;
  vorn::Data data;
  explicit Target(const std::vector<std::string>& chunks) {
    for (const auto& c : chunks) {
      data.chunkstart.push_back(static_cast<int32_t>(letters.size()));
      data.chunksize.push_back(static_cast<int32_t>(c.size()));
      data.chunkname.push_back("chunk");
      const auto e = encode(c);
      letters.insert(letters.end(), e.begin(), e.end());
    }
    data.data = letters.data();
    data.size = static_cast<int32_t>(letters.size());
    data.nbchunks = static_cast<int32_t>(chunks.size());
  }
};

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) {
    const size_t i = std::string("ACGT").find(c);
    if (i != std::string::npos) c = "TGCA"[i];
  }
  return r;
}

std::string N(int n) { return std::string(static_cast<size_t>(n), 'N'); }

// Two 9-mers of four letters each, unrelated to each other.
const std::string kA = "ACGTTGCAG";
const std::string kB = "TTGACCAGT";

class SearchTest : public testing::Test {
 protected:
  void SetUp() override {
    cfg_ = vorn_test::seed_config({"#########"});
    set_window(135, 6);
    // +5 for equal bases, -4 for everything else (N included).
    for (int r = 0; r < 32; ++r) {
      for (int c = 0; c < 32; ++c) {
        const bool base = (r & 15) < 4 && (c & 15) < 4;
        cfg_.tab.score.matrix[r][c] = base && vorn::kNucleotideValue[r] == vorn::kNucleotideValue[c] ? 5 : -4;
      }
    }
    cfg_.opt.xdrop = 10;
    query_record_.query.chunkname = {"query"};
    g_captured.clear();
    vorn::set_finished_list_hook(capture);
    f_ = vorn::InitFeature();
  }
  void TearDown() override {
    vorn::set_finished_list_hook(nullptr);
    EXPECT_EQ(vorn::live_tuples(), 0);
    EXPECT_EQ(vorn::live_tuple_lists(), 0);
    EXPECT_EQ(f_->tl_head, nullptr);
    vorn_test::restore_default_settings();
  }

  void set_seeds(const std::vector<std::string>& patterns) { cfg_.tab.motif = vorn_test::motif_table(patterns); }
  // The chaining window of rho positions and delta diagonals, with its
  // shift table 0, -1, 1, -2, 2, ..., -delta, delta.
  void set_window(int32_t rho, int32_t delta) {
    vorn::ChainWindow& w = cfg_.tab.window;
    w.rho = rho;
    w.delta = delta;
    w.span = rho + delta + 1;
    w.delta_shift = vorn::delta_shift_table(delta);
  }
  // Finished lists go to the assembly (default gap costs, no entropy
  // filter) instead of the capture.
  void assemble_lists() {
    vorn::set_finished_list_hook(nullptr);
    cfg_.opt.gap_open = -16;
    cfg_.opt.gap_extend = -4;
    cfg_.tab.score.max_abs_score = 5;
    cfg_.opt.min_entropy = 0.0;
  }
  // What the search reads of the run.
  vorn::SearchContext context() { return {cfg_, query_record_, no_codes_}; }

  // Two-sequence search of `query` against the chunks of `target`.
  void two_sequence(const std::string& query, const std::vector<std::string>& target) {
    const auto q = encode(query);
    Target t(target);
    f_->query = q.data();
    f_->query_size = static_cast<int32_t>(q.size());
    EXPECT_EQ(vorn::Assemble(context(), q.data(), static_cast<int32_t>(q.size()), t.data, *f_), 0);
  }
  void forward_self(const std::string& seq) {
    const auto s = encode(seq);
    EXPECT_EQ(vorn::AssembleSelf(context(), s.data(), static_cast<int32_t>(s.size()), *f_), 0);
  }
  // `seq` is the forward chunk; its reverse complement is the query.
  void reverse_self(const std::string& seq) {
    const auto fwd = encode(seq);
    const auto rev = encode(reverse_complement(seq));
    EXPECT_EQ(vorn::AssembleSelfReverse(context(), rev.data(), static_cast<int32_t>(rev.size()), fwd.data(), *f_), 0);
  }

  vorn::RunConfig cfg_;
  vorn::RunData query_record_;  // its query record names the query chunk in messages
  const vorn::FrequentCodes no_codes_;
  std::unique_ptr<vorn::feature> f_;
};

TEST_F(SearchTest, OverlappingHitsOnOneDiagonalGrowOneTuple) {
  // The 10 letters kA + "T" hold two windows of span 9: two hits on one
  // diagonal, the second chains to the lone first one.
  const std::string m = kA + "T";
  const std::string query = N(20) + m + N(20);
  two_sequence(query, {N(30) + m + N(30)});
  const int32_t offset = static_cast<int32_t>(query.size());
  ASSERT_EQ(g_captured.size(), 1u);
  // Query [20, 30) against second [30, 40): end 40, diagonal 10 + offset.
  EXPECT_EQ(g_captured[0].tuples, (std::vector<TupleCopy>{{40, 10 + offset, 10}}));
  EXPECT_EQ(f_->single_hit, 2);
  EXPECT_EQ(f_->chains_built, 1);
  EXPECT_EQ(f_->align_tested, 1);
  EXPECT_EQ(f_->diagonal_offset, offset);
}

TEST_F(SearchTest, HitInsideATupleOnlyCounts) {
  // Seeds of span 6 and 9 over the 10 matching letters: per window start
  // 0..4 the short seed, per start 0..1 also the long one. The first tuple
  // starts at the smallest span (6), grows to 9 and 10; the later short-seed
  // hits end inside it and change nothing.
  set_seeds({"######", "#########"});
  const std::string m = kA + "T";
  const std::string query = N(20) + m + N(20);
  two_sequence(query, {N(30) + m + N(30)});
  const int32_t offset = static_cast<int32_t>(query.size());
  ASSERT_EQ(g_captured.size(), 1u);
  EXPECT_EQ(g_captured[0].tuples, (std::vector<TupleCopy>{{40, 10 + offset, 10}}));
  EXPECT_EQ(f_->single_hit, 7);
  EXPECT_EQ(f_->chains_built, 1);
}

TEST_F(SearchTest, AnIsolatedHitBuildsNoChainWithCriterion2) {
  two_sequence(N(20) + kA + N(20), {N(30) + kA + N(30)});
  EXPECT_TRUE(g_captured.empty());
  EXPECT_EQ(f_->single_hit, 1);
  EXPECT_EQ(f_->chains_built, 0);
  EXPECT_EQ(f_->align_tested, 0);
}

TEST_F(SearchTest, HitsOnNeighbouringDiagonalsChainIntoOneList) {
  // One extra letter in the second sequence between kA and kB moves kB's
  // hit one diagonal up; it is within rho and delta of kA's, so one list
  // holds a tuple on each diagonal.
  const std::string query = N(20) + kA + kB + N(20);
  two_sequence(query, {N(30) + kA + "C" + kB + N(30)});
  const int32_t offset = static_cast<int32_t>(query.size());
  ASSERT_EQ(g_captured.size(), 1u);
  const std::vector<TupleCopy> expected = {
      {39, 10 + offset, 9},  // the lone kA hit, sized with the smallest span
      {49, 11 + offset, 9},  // kB on the next diagonal
  };
  EXPECT_EQ(g_captured[0].tuples, expected);
  EXPECT_EQ(f_->chains_built, 1);
}

TEST_F(SearchTest, ChainingNeedsRhoAndDelta) {
  // kA then kB, with spacers that never match: the second-sequence spacer
  // minus the query spacer is kB's diagonal shift.
  struct Case {
    const char* what;
    std::string query_spacer;
    std::string second_spacer;
    int32_t rho;
    int32_t delta;
    std::vector<int32_t> sizes;  // tuple sizes of the one list, none without a chain
  };
  const Case cases[] = {
      {"shift 2 within delta 2", "", "CC", 135, 2, {9, 9}},
      {"shift 3 beyond delta 2", "", "CCC", 135, 2, {}},
      {"delta 0: only the same diagonal", "", "C", 135, 0, {}},
      // Same diagonal, window ends 10 apart: within span + 1 of the first
      // tuple's end, so the tuple grows over the mismatch.
      {"rho 9 too short", "G", "C", 9, 6, {}},
      {"rho 10 just enough", "G", "C", 10, 6, {19}},
      // Ends 11 apart: a second tuple on the same diagonal.
      {"beyond span + 1: a new tuple", "GG", "CC", 135, 6, {9, 9}},
      // kB two diagonals below kA: 9 apart in the second sequence but 11 in
      // the query, and both distances must be within rho.
      {"query distance 11 beyond rho 10", "CC", "", 10, 6, {}},
      {"query distance 11 within rho 11", "CC", "", 11, 6, {9, 9}},
      // kB two diagonals above kA: 11 apart in the second sequence, 9 in
      // the query; only the second-sequence distance limits it.
      {"second distance 11 beyond rho 10", "", "CC", 10, 6, {}},
      {"second distance 11 within rho 11", "", "CC", 11, 6, {9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_window(c.rho, c.delta);
    f_->chains_built = f_->single_hit = 0;
    g_captured.clear();
    two_sequence(N(20) + kA + c.query_spacer + kB + N(20), {N(30) + kA + c.second_spacer + kB + N(30)});
    EXPECT_EQ(f_->single_hit, 2);
    EXPECT_EQ(f_->chains_built, c.sizes.empty() ? 0 : 1);
    std::vector<int32_t> sizes;
    for (const CapturedList& l : g_captured) {
      for (const TupleCopy& t : l.tuples) sizes.push_back(t.size);
    }
    EXPECT_EQ(sizes, c.sizes);
  }
}

TEST_F(SearchTest, TheLowerNeighbourIsTriedBeforeTheUpperOne) {
  // kA, then kB two diagonals below it (too far apart for delta 1, so both
  // stay lone hits), then kC on the diagonal between them. Both neighbours
  // of kC's diagonal qualify; the lower one (kB's) comes first in shift
  // order, so the chain starts from kB's lone hit.
  const std::string kC = "GATCCTAGC";
  set_window(135, 1);
  two_sequence(N(20) + kA + "CC" + kB + kC + N(20), {N(30) + kA + kB + "C" + kC + N(30)});
  EXPECT_EQ(f_->single_hit, 3);
  ASSERT_EQ(g_captured.size(), 1u);
  const int32_t offset = 20 + 9 + 2 + 9 + 9 + 20;
  const int32_t kb_end = 30 + 9 + 9, kc_end = kb_end + 1 + 9;
  const std::vector<TupleCopy> expected = {{kb_end, kb_end - (20 + 9 + 2 + 9) + offset, 9},
                                           {kc_end, kc_end - (20 + 9 + 2 + 9 + 9) + offset, 9}};
  EXPECT_EQ(g_captured[0].tuples, expected);
}

TEST_F(SearchTest, NeighbouringCandidatesAreClampedIntoTheWindowsRange) {
  // The same one-letter insertion as above, but kB is the last window of
  // the query: kB's diagonal is the lowest a window ending there can have,
  // so its lower neighbour (kA's diagonal) is clamped to kB's own and the
  // two hits stay apart. With a query letter after kB they chain.
  for (const std::string tail : {"", "A"}) {
    SCOPED_TRACE(tail.empty() ? "kB ends the query" : "one letter after kB");
    f_->chains_built = 0;
    g_captured.clear();
    two_sequence(N(20) + kA + kB + tail, {N(30) + kA + "C" + kB + N(30)});
    EXPECT_EQ(f_->chains_built, tail.empty() ? 0 : 1);
  }
}

TEST_F(SearchTest, Criterion1ExtendsIsolatedHits) {
  // kA alone: the ungapped extension scores 9 x 5 = 45 (the flanks are N).
  cfg_.opt.hit_criterion = 1;
  struct Case {
    int32_t threshold;
    int64_t exts;
  };
  for (const Case c : {Case{44, 1}, Case{45, 0}}) {
    SCOPED_TRACE(c.threshold);
    g_captured.clear();
    f_->single_hit_tests = f_->single_hit_exts = f_->chains_built = 0;
    f_->score_threshold = c.threshold;
    const std::string query = N(20) + kA + N(20);
    two_sequence(query, {N(30) + kA + N(30)});
    const int32_t offset = static_cast<int32_t>(query.size());
    EXPECT_EQ(f_->single_hit_tests, 1);
    EXPECT_EQ(f_->single_hit_exts, c.exts);
    EXPECT_EQ(f_->chains_built, c.exts);
    if (c.exts == 1) {
      ASSERT_EQ(g_captured.size(), 1u);
      EXPECT_EQ(g_captured[0].tuples, (std::vector<TupleCopy>{{39, 10 + offset, 9}}));
    } else {
      EXPECT_TRUE(g_captured.empty());
    }
  }
}

TEST_F(SearchTest, Criterion1LoneHitStillStartsALaterChain) {
  // The first of two hits on one diagonal fails the threshold and is kept
  // as a lone hit; the second chains to it without a test of its own.
  cfg_.opt.hit_criterion = 1;
  f_->score_threshold = 1000;
  const std::string m = kA + "T";
  const std::string query = N(20) + m + N(20);
  two_sequence(query, {N(30) + m + N(30)});
  const int32_t offset = static_cast<int32_t>(query.size());
  EXPECT_EQ(f_->single_hit_tests, 1);
  EXPECT_EQ(f_->single_hit_exts, 0);
  EXPECT_EQ(f_->chains_built, 1);
  ASSERT_EQ(g_captured.size(), 1u);
  EXPECT_EQ(g_captured[0].tuples, (std::vector<TupleCopy>{{40, 10 + offset, 10}}));
}

TEST_F(SearchTest, Criterion1DropIsMeasuredBelowMinusXMinusBest) {
  // After kA + GACT (13 matches) come 3 mismatches, then kB. The run score
  // on the right goes 20, 16, 12, 8, ..., 53: with X = 10 it never falls
  // below -X - best, so the extension reaches through kB (right best 53).
  // The left side scores kA's 45. The chain's end is recorded for its
  // diagonal, so kB's own hit, 16 letters after the seed and beyond rho
  // 10 of it, joins the tuple without a test of its own.
  cfg_.opt.hit_criterion = 1;
  f_->score_threshold = 50;
  set_window(10, 6);
  const std::string query = N(20) + kA + "GACT" + "AAA" + kB + N(20);
  two_sequence(query, {N(30) + kA + "GACT" + "CCC" + kB + N(30)});
  const int32_t offset = static_cast<int32_t>(query.size());
  EXPECT_EQ(f_->single_hit, 6);
  EXPECT_EQ(f_->single_hit_tests, 1);
  ASSERT_EQ(g_captured.size(), 1u);
  // Second [30, 55), query [20, 45).
  EXPECT_EQ(g_captured[0].tuples, (std::vector<TupleCopy>{{55, 10 + offset, 25}}));
}

TEST_F(SearchTest, SelfVariantsSkipTheTestNearARecentLoneHit) {
  // kA then, 3 letters later, kB on one diagonal, 12 apart: with rho 5
  // kB's hit finds no candidate, but its diagonal was written within
  // rho of its window start. The self variants keep it as a lone hit
  // without a test; the two-sequence variant tests it.
  cfg_.opt.hit_criterion = 1;
  f_->score_threshold = 1000;
  set_window(5, 1);
  const std::string pair = kA + N(3) + kB;
  forward_self(N(5) + pair + N(30) + pair + N(5));
  EXPECT_EQ(f_->single_hit, 2);
  EXPECT_EQ(f_->single_hit_tests, 1);

  f_->single_hit = f_->single_hit_tests = 0;
  two_sequence(N(5) + pair + N(5), {N(40) + pair + N(5)});
  EXPECT_EQ(f_->single_hit, 2);
  EXPECT_EQ(f_->single_hit_tests, 2);
  EXPECT_TRUE(g_captured.empty());
}

TEST_F(SearchTest, ForwardSelfRespectsTheTandemDistance) {
  // Two copies of kA whose window ends are 14 apart, and a lone copy.
  struct Case {
    const char* what;
    std::string seq;
    int32_t T;
    int64_t hits;
  };
  const std::string tandem = N(5) + kA + N(5) + kA + N(5);
  const Case cases[] = {
      {"copies 14 apart, T 13", tandem, 13, 1},
      {"copies 14 apart, T 14", tandem, 14, 0},
      {"copies 14 apart, default T 16", tandem, 16, 0},
      {"T 0: the pair, never the main diagonal", tandem, 0, 1},
      {"a single copy with T 0", N(5) + kA + N(5), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cfg_.opt.tandem_distance = c.T;
    f_->single_hit = 0;
    forward_self(c.seq);
    EXPECT_EQ(f_->single_hit, c.hits);
    EXPECT_EQ(f_->diagonal_offset, 0);
  }
}

TEST_F(SearchTest, ForwardSelfChainsOnTheTrueDiagonal) {
  // kA + T twice, 30 letters apart: one tuple on diagonal 30 (offset 0).
  cfg_.opt.tandem_distance = 0;
  const std::string m = kA + "T";
  forward_self(N(5) + m + N(20) + m + N(5));
  ASSERT_EQ(g_captured.size(), 1u);
  EXPECT_EQ(g_captured[0].tuples, (std::vector<TupleCopy>{{45, 30, 10}}));
}

TEST_F(SearchTest, ReverseSelfFindsEachReverseComplementMatchOnce) {
  // kA and its reverse complement in one chunk: on the reverse strand the
  // match is seen from both copies; only the pair with e1 + e2 below the
  // chunk size is searched.
  const std::string seq = N(10) + kA + N(10) + reverse_complement(kA) + N(10);
  reverse_self(seq);
  EXPECT_EQ(f_->single_hit, 1);
  EXPECT_EQ(f_->diagonal_offset, static_cast<int32_t>(seq.size()));

  // The two-sequence variant on the same pair sees both.
  f_->single_hit = 0;
  two_sequence(reverse_complement(seq), {seq});
  EXPECT_EQ(f_->single_hit, 2);

  // kA followed by its reverse complement is its own reverse complement:
  // each window pairs only with itself, at e1 + e2 = size or above, so the
  // reverse self search has no hit at all.
  f_->single_hit = 0;
  reverse_self(N(10) + kA + reverse_complement(kA) + N(10));
  EXPECT_EQ(f_->single_hit, 0);
}

TEST_F(SearchTest, ReverseSelfChainsLikeTheTwoSequenceSearch) {
  // A longer stretch and its reverse complement: the reverse self search
  // builds exactly the lists of the half of the two-sequence search with
  // e1 + e2 below the size.
  const std::string m = kA + kB + "ACT";
  const std::string seq = N(10) + m + N(200) + reverse_complement(m) + N(10);
  reverse_self(seq);
  ASSERT_EQ(g_captured.size(), 1u);
  const std::vector<TupleCopy> self = g_captured[0].tuples;
  g_captured.clear();
  two_sequence(reverse_complement(seq), {seq});
  ASSERT_EQ(g_captured.size(), 2u);
  EXPECT_EQ(g_captured[0].tuples, self);
  EXPECT_EQ(self, (std::vector<TupleCopy>{{31, static_cast<int32_t>(seq.size()), 21}}));
}

TEST_F(SearchTest, EverySecondChunkStartsFromClearTables) {
  // Poly-A against poly-A with a weight-10 seed: every window pair is a hit.
  // With 300 letters the chunk writes more diagonals than the table reset
  // list holds (the whole tables are reset), with 40 it does not (the
  // listed entries are reset). Either way the second chunk must build
  // exactly the lists of the first.
  set_seeds({"#####"});
  for (int len : {40, 300}) {
    SCOPED_TRACE(len);
    g_captured.clear();
    f_->chains_built = f_->single_hit = 0;
    const std::string chunk(static_cast<size_t>(len), 'A');
    two_sequence(chunk, {chunk, chunk});
    EXPECT_EQ(f_->single_hit, 2 * (len - 4) * (len - 4));
    std::vector<std::vector<TupleCopy>> first, second;
    for (const CapturedList& c : g_captured) (c.second_chunk == 0 ? first : second).push_back(c.tuples);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(f_->chains_built, 2 * static_cast<int64_t>(first.size()));
  }
}

TEST_F(SearchTest, PeriodicFlushHandsOnOnlyFinishedNonTailLists) {
  // Chains at chosen places of a 40000-letter second sequence; the scan
  // flushes at 16384 and 32768, the final flush runs at window start 39999.
  // A list is finished when its tuples end before p - (rho + delta + 1),
  // 16384 - 142 = 16242 at the first flush; the tail list always waits.
  const std::string m = kA + "T";
  const std::string query = N(20) + m + N(20);
  struct Case {
    const char* what;
    std::vector<int> starts;  // where copies of the 10 letters of m start
    std::vector<int32_t> flushed_at;
  };
  const Case cases[] = {
      {"one list: the tail waits for the end", {100}, {39999}},
      {"second list before 16384", {100, 10000}, {16384, 39999}},
      {"second list after 16384", {100, 20000}, {32768, 39999}},
      {"ending at 16241: finished", {100, 16231, 16300}, {16384, 16384, 39999}},
      {"ending at 16242: not yet", {100, 16232, 16300}, {16384, 32768, 39999}},
      // Its chain is built at window start 16385, after the flush at 16384:
      // there the list at 10000 is still the tail and waits.
      {"a chain built just after the flush", {100, 10000, 16384}, {16384, 32768, 39999}},
  };
  // With one selected chunk and both strands a strand has 40 dots: by
  // window start w, ceil(40 w / 40000) of them, and all 40 at the end.
  cfg_.opt.selected_chunk = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_captured.clear();
    f_->dots = 0;
    std::string second = N(40000);
    for (int start : c.starts) second.replace(static_cast<size_t>(start), m.size(), m);
    two_sequence(query, {second});
    std::vector<int32_t> at;
    for (const CapturedList& l : g_captured) {
      at.push_back(l.window_start);
      EXPECT_EQ(l.dots, l.window_start == 39999 ? 40 : (40 * l.window_start + 39999) / 40000);
    }
    EXPECT_EQ(at, c.flushed_at);
    EXPECT_EQ(f_->dots, 40);
  }
}

TEST_F(SearchTest, PeriodicFlushStopsAtTheFifthUnfinishedList) {
  // The query holds `copies` copies of a 17000-letter stretch S, so the
  // scan of S builds one long chain per copy, unfinished at 16384. A short
  // chain (kA + T at 5000) and a tail chain (kB + A at 8000) come after
  // them. The short one is finished at 16384 and leaves there unless the
  // walk already met five unfinished lists.
  std::mt19937 rng(11);
  std::string s;
  for (int i = 0; i < 17000; ++i) s += "ACGT"[rng() % 4];
  const std::string short_m = kA + "T";
  const std::string tail_m = kB + "A";
  s.replace(5000, short_m.size(), short_m);
  s.replace(8000, tail_m.size(), tail_m);
  for (int copies : {4, 5}) {
    SCOPED_TRACE(copies);
    g_captured.clear();
    std::string query;
    for (int k = 0; k < copies; ++k) query += s + N(300);
    query += N(20) + short_m + N(20) + tail_m + N(20);
    two_sequence(query, {s});
    // The short chain: one tuple of 10 letters ending at 5010.
    int32_t short_at = -1;
    for (const CapturedList& l : g_captured) {
      if (l.tuples.size() == 1 && l.tuples[0].end == 5010 && l.tuples[0].size == 10) short_at = l.window_start;
    }
    EXPECT_EQ(short_at, copies < 5 ? 16384 : 16999);
  }
}

TEST_F(SearchTest, CountsEveryHitOfRandomSequences) {
  // With seeds of 11 bits (no low-complexity exclusion) and no trimming,
  // "# single hit" is the number of window pairs with equal seed codes,
  // whatever the chaining.
  set_seeds({"##-#@-##", "#-#--##-@#"});
  std::mt19937 rng(7);
  auto random_text = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += "ACGTACGTACGTN"[rng() % 13];
    return s;
  };
  std::string query = random_text(3000);
  std::string second = random_text(2000) + query.substr(500, 800) + random_text(2000);
  const auto q = encode(query);
  const auto s = encode(second);
  int64_t expected = 0;
  for (int k = 0; k < cfg_.tab.motif.count; ++k) {
    const int32_t span = cfg_.tab.motif.span[k];
    std::vector<int32_t> query_codes;
    for (size_t p = 0; p + span <= q.size(); ++p) query_codes.push_back(vorn::seed_code(cfg_.tab, k, q.data() + p));
    for (size_t p = 0; p + span <= s.size(); ++p) {
      const int32_t code = vorn::seed_code(cfg_.tab, k, s.data() + p);
      if (code < 0) continue;
      expected += std::count(query_codes.begin(), query_codes.end(), code);
    }
  }
  for (int criterion : {2, 1}) {
    SCOPED_TRACE(criterion);
    cfg_.opt.hit_criterion = criterion;
    f_->single_hit = 0;
    f_->keys_removed = 0;
    two_sequence(query, {second});
    EXPECT_EQ(f_->keys_removed, 0);
    EXPECT_EQ(f_->single_hit, expected);
    EXPECT_GE(f_->chains_built, 1);
  }
}

// The MAs of a record as (query, subject) intervals, score and tuples.
struct MaCopy {
  int32_t qs, ss, qe, se;
  int64_t score;
  std::vector<TupleCopy> tuples;
  bool operator==(const MaCopy&) const = default;
};

std::vector<MaCopy> take_mas(vorn::feature& f) {
  std::vector<MaCopy> out;
  for (vorn::MA* ma = f.ma_head; ma != nullptr;) {
    MaCopy c{ma->query_start, ma->subject_start, ma->query_end, ma->subject_end, ma->score, {}};
    for (const vorn::tuple* t = ma->tuples; t != nullptr; t = t->next) c.tuples.push_back({t->end, t->diagonal, t->size});
    out.push_back(c);
    vorn::MA* next = ma->next;
    vorn::FreeMA(ma);
    ma = next;
  }
  f.ma_head = f.ma_tail = nullptr;
  return out;
}

TEST_F(SearchTest, ListsAssembledOnThePipelineThreadComeBackToTheArena) {
  // The same search with its lists assembled on the scan thread and on an
  // assembler thread: the same MAs, and every record of the scan's arena
  // back before the arena went (TearDown: none lost). Two similar stretches
  // far apart put lists in several flushes, so the assembler gives records
  // back at flushes and at the end.
  assemble_lists();
  std::mt19937 rng(5);
  auto random = [&rng](int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += "ACGT"[rng() % 4];
    return r;
  };
  const std::string a = random(400), b = random(400);
  const std::string query = N(50) + a + N(100) + b + N(50);
  const std::string second = N(70) + a + N(40000) + b + N(70);
  f_->score_threshold = 20;
  two_sequence(query, {second});
  const std::vector<MaCopy> alone = take_mas(*f_);
  ASSERT_GE(alone.size(), 2u);

  auto piped = vorn::InitFeature();
  piped->score_threshold = 20;
  std::swap(f_, piped);
  {
    vorn::DiagnosticsCapture capture;
    vorn::AssemblyPipeline pipeline(cfg_, *f_);
    two_sequence(query, {second});
    EXPECT_EQ(f_->pipeline, nullptr);  // the search finished it
  }
  EXPECT_EQ(take_mas(*f_), alone);
  EXPECT_EQ(f_->align_detected, static_cast<int64_t>(alone.size()));
  std::swap(f_, piped);
}

TEST_F(SearchTest, FlushedListsGoToTheAssemblyAndEveryNodeIsReturned) {
  // Without the hook the lists reach AlignTupleList; afterwards no tuple
  // list node is left, the head included, and every tuple lies in an MA.
  assemble_lists();
  f_->score_threshold = 20;
  std::mt19937 rng(3);
  std::string m;
  for (int i = 0; i < 300; ++i) m += "ACGT"[rng() % 4];
  two_sequence(N(50) + m + N(50), {N(70) + m + N(70)});
  EXPECT_EQ(f_->align_tested, f_->chains_built);
  EXPECT_GE(f_->align_tested, 1);
  EXPECT_NE(f_->ma_head, nullptr);
  EXPECT_EQ(f_->tl_head, nullptr);
  EXPECT_EQ(vorn::live_tuple_lists(), 0);
  for (vorn::MA* ma = f_->ma_head; ma != nullptr;) {
    vorn::MA* next = ma->next;
    vorn::FreeMA(ma);
    ma = next;
  }
  f_->ma_head = f_->ma_tail = nullptr;
}

TEST_F(SearchTest, StressWithShortWindowsLeavesNoDanglingTableEntries) {
  // With rho shorter than a seed, a diagonal's table entries can outlive
  // the chain their tuple belonged to. Repeats of a few motifs at random
  // places give many chains that the periodic flushes hand on while their
  // diagonals stay in use; under the sanitizers any read of a handed-on
  // tuple would be reported. Every chain is handed on exactly once.
  std::mt19937 rng(5);
  std::vector<std::string> motifs;
  for (int k = 0; k < 6; ++k) {
    std::string m;
    for (int i = 0; i < 14; ++i) m += "ACGT"[rng() % 4];
    motifs.push_back(m);
  }
  auto text = [&](size_t n) {
    std::string s;
    while (s.size() < n) {
      if (rng() % 3 == 0) {
        s += motifs[rng() % motifs.size()];
      } else {
        s += "ACGTN"[rng() % 5];
      }
    }
    return s;
  };
  const std::string query = text(3000);
  const std::string second = text(40000);
  for (int criterion : {2, 1}) {
    for (int rho : {2, 8}) {
      SCOPED_TRACE(std::to_string(criterion) + " rho " + std::to_string(rho));
      cfg_.opt.hit_criterion = criterion;
      f_->score_threshold = 30;
      set_window(rho, 2);
      g_captured.clear();
      f_->chains_built = 0;
      two_sequence(query, {second});
      EXPECT_GT(f_->chains_built, 0);
      EXPECT_EQ(static_cast<int64_t>(g_captured.size()), f_->chains_built);
      g_captured.clear();
      f_->chains_built = 0;
      forward_self(second);
      EXPECT_EQ(static_cast<int64_t>(g_captured.size()), f_->chains_built);
    }
  }
}


// Text of `n` letters drawn from `blocks` random blocks of `block` letters
// (so that a window has many occurrences), with every letter replaced by a
// random one at the rate `noise`.
std::string repetitive_text(size_t n, int blocks, size_t block, double noise, std::mt19937& rng) {
  std::vector<std::string> pieces;
  for (int b = 0; b < blocks; ++b) pieces.push_back(vorn_test::random_letters(block, static_cast<uint32_t>(rng())));
  std::string s;
  while (s.size() < n) s += pieces[rng() % pieces.size()];
  s.resize(n);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (char& c : s) {
    if (u(rng) < noise) c = "ACGT"[rng() % 4];
  }
  return s;
}

// Copies of pieces of `query` with substitutions and short indels, between
// random stretches, and stretches of the query's own repeats: hits on many
// diagonals at once, chains that move between diagonals, and diagonals a
// table length apart written within rho of each other.
std::string related_text(const std::string& query, size_t n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::string s;
  while (s.size() < n) {
    s += vorn_test::random_letters(rng() % 300, static_cast<uint32_t>(rng()));
    const size_t from = rng() % query.size();
    const size_t len = std::min(query.size() - from, static_cast<size_t>(200 + rng() % 1500));
    for (size_t i = from; i < from + len; ++i) {
      const double x = u(rng);
      if (x < 0.1) {
        s += "ACGT"[rng() % 4];
      } else if (x < 0.115) {
        continue;  // deletion
      } else if (x < 0.13) {
        s += query[i];
        s += "ACGT"[rng() % 4];  // insertion
      } else {
        s += query[i];
      }
    }
  }
  s.resize(n);
  return s;
}

// What a two-sequence search handed on: its lists and counters.
struct ChainRun {
  std::vector<CapturedList> lists;
  int64_t single_hit, chains_built, align_tested;
};

// The same lists, in the same order and at the same flushes, and the same
// counters.
void expect_same_chains(const ChainRun& got, const ChainRun& full) {
  ASSERT_GT(full.chains_built, 100);
  EXPECT_EQ(got.single_hit, full.single_hit);
  EXPECT_EQ(got.chains_built, full.chains_built);
  EXPECT_EQ(got.align_tested, full.align_tested);
  ASSERT_EQ(got.lists.size(), full.lists.size());
  for (size_t i = 0; i < full.lists.size(); ++i) {
    ASSERT_EQ(got.lists[i].tuples, full.lists[i].tuples) << "list " << i;
    ASSERT_EQ(got.lists[i].window_start, full.lists[i].window_start) << "list " << i;
    ASSERT_EQ(got.lists[i].second_chunk, full.lists[i].second_chunk) << "list " << i;
  }
}

TEST_F(SearchTest, CompactTablesChainExactlyAsTheFullTables) {
  // Query lengths just below the reach of their compact table (where a
  // bound without rho or delta would let diagonals a table length apart
  // meet) and well below it; one seed and two seeds of different spans.
  struct Case {
    size_t query;
    std::vector<std::string> seeds;
  };
  const std::vector<Case> cases = {
      {3955, {"#########"}}, {3880, {"#########"}}, {3700, {"#########"}}, {1830, {"#########"}}, {300, {"#########"}},
      {3860, {"######", "####-#####"}}, {950, {"######", "####-#####"}},
  };
  std::mt19937 rng(4242);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "query " << c.query << " seeds " << c.seeds.size());
    set_seeds(c.seeds);
    const int32_t qsize = static_cast<int32_t>(c.query);
    ASSERT_LT(vorn::diagonal_table_entries(cfg_, qsize), vorn::full_table_entries(cfg_.tab.window, qsize));
    const std::string query = repetitive_text(c.query, 12, 37, 0.04, rng);
    const std::vector<std::string> target = {related_text(query, 60000, rng), related_text(query, 23000, rng)};

    auto run = [&](bool full) {
      vorn::set_full_diagonal_tables(full);
      g_captured.clear();
      f_ = vorn::InitFeature();
      two_sequence(query, target);
      vorn::set_full_diagonal_tables(false);
      return ChainRun{g_captured, f_->single_hit, f_->chains_built, f_->align_tested};
    };
    const ChainRun full = run(true);
    expect_same_chains(run(false), full);
  }
}

TEST_F(SearchTest, OnlyChunksOfLargeTablesUseTheLiveStore) {
  // Chunks up to about 1 Mb keep their dense tables (cheap, and faster
  // than the store); a chromosome-sized chunk, whose dense tables would
  // take 96 MiB, gets the store; the one-hit criterion never does.
  struct Case {
    int32_t query;
    int32_t hit_criterion;
    bool live;
  };
  const std::vector<Case> cases = {
      {20000, 2, false},   {600000, 2, false},  {1000000, 2, false},
      {1100000, 2, true},  {5400000, 2, true},  {5400000, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "query " << c.query << " -c " << c.hit_criterion);
    cfg_.opt.hit_criterion = c.hit_criterion;
    EXPECT_EQ(vorn::uses_live_diagonals(cfg_, c.query), c.live);
  }
}

TEST_F(SearchTest, LiveStoresChainExactlyAsTheFullTables) {
  // Stores of a few slots, so that most live diagonals share a slot with
  // another one and go to the side table, up to stores that grow while
  // they scan; one seed and two seeds of different spans; rho shorter than
  // a seed (entries outlive their chains) and the default window.
  struct Case {
    uint32_t slots;
    size_t query;
    std::vector<std::string> seeds;
    int32_t rho;
    size_t short_chunks;  // second chunks of a few hundred letters (each clear empties few slots)
  };
  const std::vector<Case> cases = {
      {8, 3000, {"#########"}, 135, 0},          {64, 3955, {"#########"}, 135, 0},
      {1024, 3955, {"#########"}, 135, 0},       {16, 2500, {"######", "####-#####"}, 135, 0},
      {256, 3860, {"######", "####-#####"}, 8, 0}, {4, 1200, {"#########"}, 2, 0},
      {4096, 3955, {"#########"}, 135, 120},
  };
  std::mt19937 rng(991);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slots " << c.slots << " query " << c.query << " rho " << c.rho);
    set_seeds(c.seeds);
    set_window(c.rho, 6);
    const std::string query = repetitive_text(c.query, 12, 37, 0.04, rng);
    std::vector<std::string> target = {related_text(query, 50000, rng), related_text(query, 17000, rng)};
    for (size_t k = 0; k < c.short_chunks; ++k) target.push_back(related_text(query, 200 + rng() % 400, rng));
    auto run = [&](bool full) {
      vorn::set_full_diagonal_tables(full);
      vorn::set_live_diagonal_slots(full ? 0 : c.slots);
      EXPECT_EQ(vorn::uses_live_diagonals(cfg_, static_cast<int32_t>(c.query)), !full);
      g_captured.clear();
      f_ = vorn::InitFeature();
      two_sequence(query, target);
      vorn::set_full_diagonal_tables(false);
      vorn::set_live_diagonal_slots(0);
      return ChainRun{g_captured, f_->single_hit, f_->chains_built, f_->align_tested};
    };
    const ChainRun full = run(true);
    expect_same_chains(run(false), full);
  }
}

TEST_F(SearchTest, ChainingOnlyPartneredHitsChainsExactlyAsEveryHit) {
  // A hit with no other hit near it (in diagonal and in end position) is
  // counted but not chained; the chains must not notice. Dense hits (a
  // query of a few repeated blocks) put many hits near each other and near
  // the borders of the partner blocks; seeds of different spans make ends
  // non-monotone in scan order; rho from shorter than a seed to wider than
  // a partner block; dense tables and live stores of a few slots; batches
  // of several query chunks; second chunks shorter than one block; and
  // chunks that reach the tuple budget and stop (speculative searches);
  // and the sampled walk of minimizer windows.
  struct Case {
    const char* what;
    std::vector<std::string> seeds;
    int32_t rho, delta;
    uint32_t live_slots;  // 0: dense tables
    size_t chunks;        // query chunks searched in one walk
    int64_t budget;       // tuples the chains may hold (0: the search's own bound)
    int32_t minimizers;   // --minimizers W (0: every window)
  };
  const std::vector<Case> cases = {
      {"one seed, default window", {"#########"}, 135, 6, 0, 1, 0, 0},
      {"two spans, short rho", {"######", "####-#####"}, 8, 6, 0, 1, 0, 0},
      {"two spans, rho below a seed", {"######", "####-#####"}, 2, 2, 0, 1, 0, 0},
      {"long and short seed, wide window", {"######", "###-#--#-#-##-##"}, 700, 14, 0, 1, 0, 0},
      {"live store of few slots", {"######", "####-#####"}, 135, 6, 16, 1, 0, 0},
      {"live store, short rho", {"#######", "###-#--##-#"}, 5, 3, 64, 1, 0, 0},
      {"batch of chunks", {"######", "####-#####"}, 60, 6, 0, 4, 0, 0},
      {"batch, live stores", {"#########", "####-#####"}, 135, 6, 32, 3, 0, 0},
      {"chunk reaching the budget", {"######", "####-#####"}, 135, 6, 0, 1, 400, 0},
      {"live store reaching the budget", {"######", "####-#####"}, 135, 6, 16, 1, 400, 0},
      {"batch, one chunk reaching the budget", {"######", "####-#####"}, 135, 6, 0, 3, 900, 0},
      {"minimizer windows, one seed", {"#########"}, 135, 6, 0, 1, 0, 3},
      {"minimizer windows, two spans, batch", {"######", "####-#####"}, 60, 6, 0, 3, 0, 5},
  };
  std::mt19937 rng(2027);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    set_seeds(c.seeds);
    set_window(c.rho, c.delta);
    cfg_.tab.motif.minimizer_window = c.minimizers;
    std::vector<std::string> queries;
    // Queries of fewer and of more repeated blocks: from nearly every hit
    // partnered to most hits lone.
    for (size_t k = 0; k < c.chunks; ++k) {
      queries.push_back(repetitive_text(1500 + rng() % 2500, (i + k) % 2 == 0 ? 12 : 60, 37, 0.05, rng));
    }
    std::string all;
    for (const std::string& q : queries) all += q;
    std::vector<std::string> target = {related_text(all, 30000, rng), related_text(all, 9000, rng)};
    for (int k = 0; k < 3; ++k) target.push_back(related_text(all, 40 + rng() % 300, rng));
    struct Outcome {
      ChainRun chains;
      std::vector<int> failed;  // speculation_failed of each chunk
    };
    auto run = [&](bool partners) {
      vorn::set_hit_partners(partners);
      vorn::set_live_diagonal_slots(c.live_slots);
      vorn::set_chain_tuple_budget(c.budget);
      g_captured.clear();
      std::vector<std::unique_ptr<vorn::feature>> records;
      std::vector<std::vector<uint8_t>> letters;
      std::vector<vorn::SearchChunk> chunks;
      for (const std::string& q : queries) {
        letters.push_back(encode(q));
        records.push_back(vorn::InitFeature());
        vorn::feature& f = *records.back();
        f.query = letters.back().data();
        f.query_size = static_cast<int32_t>(letters.back().size());
        // A chunk over the budget stops searching (its result would be
        // dropped); in a batch the others go on.
        f.speculative = c.budget > 0;
        if (c.live_slots != 0) {
          EXPECT_TRUE(vorn::uses_live_diagonals(cfg_, f.query_size));
        }
      }
      for (size_t k = 0; k < queries.size(); ++k) {
        chunks.push_back({letters[k].data(), static_cast<int32_t>(letters[k].size()), records[k].get()});
      }
      Target t(target);
      vorn::AssembleBatch(context(), chunks, t.data, *f_, false);
      vorn::set_hit_partners(false);
      vorn::set_live_diagonal_slots(0);
      vorn::set_chain_tuple_budget(0);
      Outcome o{{g_captured, 0, 0, 0}, {}};
      for (const auto& f : records) {
        o.chains.single_hit += f->single_hit;
        o.chains.chains_built += f->chains_built;
        o.chains.align_tested += f->align_tested;
        o.failed.push_back(f->speculation_failed ? 1 : 0);
      }
      return o;
    };
    const Outcome every = run(false);
    const Outcome partnered = run(true);
    expect_same_chains(partnered.chains, every.chains);
    EXPECT_EQ(partnered.failed, every.failed);
    if (c.budget > 0) {
      EXPECT_EQ(every.failed[0], 1) << "the budget was not reached";
    }
  }
}

}  // namespace
