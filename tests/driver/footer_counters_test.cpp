// The footer's table (core/counters.h) against everything that prints,
// writes, reads or sums its values: with every value of four strand records
// distinct, each appears under its row's label in the report (in the rows'
// order, with the rules, only in the modes the row is shown), stands in the
// row's column of a partial-results file's strand and piece lines, and
// comes back from reading that file into the same member. A copy of the
// list that drifts from the table (another order, a member under the wrong
// label or column) fails here.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/counters.h"
#include "core/feature.h"
#include "core/config.h"
#include "driver/report.h"
#include "output/partial_file.h"
#include "test_support.h"

namespace {

using namespace vorn;
using vorn_test::fmt;

// A value no other row or record has. Times are whole hundredths of a
// second, so that the report's two decimals show them exactly.
int64_t distinct_value(size_t row, int record) {
  const int64_t v = 100 + 4 * static_cast<int64_t>(row) + record;
  return kFooterCounters[row].kind == CounterKind::kCpuTime ? v * 10000 : v;
}

struct Records {
  std::unique_ptr<feature> owned[4];
  feature* ptr[4];
  Records() {
    for (int k = 0; k < 4; ++k) {
      owned[k] = InitFeature();
      ptr[k] = owned[k].get();
      for (size_t row = 0; row < kFooterCounterCount; ++row) {
        (*ptr[k]).*kFooterCounters[row].member = distinct_value(row, k);
      }
    }
  }
};

class FooterCounters : public testing::Test {};

// A footer line as "label|f|r|total" (times in seconds as printed), or
// "-" for a rule between counter groups; other lines are left out.
std::vector<std::string> footer_entries(const std::string& text) {
  static const std::regex work(R"(^  # (.*\S) +=   f: *(\d+)   r: *(\d+)   total: *(\d+) $)");
  static const std::regex time(R"(^  (.*\S) +cpu-time =   f: *([0-9.]+)s   r: *([0-9.]+)s   total: *([0-9.]+)s \[\d+%\]$)");
  std::vector<std::string> out;
  for (const std::string& line : vorn_test::split_lines(text)) {
    std::smatch m;
    if (line == "  -") {
      out.push_back("-");
    } else if (std::regex_match(line, m, work) || std::regex_match(line, m, time)) {
      out.push_back(m[1].str() + "|" + m[2].str() + "|" + m[3].str() + "|" + m[4].str());
    }
  }
  return out;
}

// What the table says the block of records (f, r) shows under criterion c.
std::vector<std::string> expected_block(const Records& rec, int f, int r, int criterion) {
  std::vector<std::string> out;
  for (size_t row = 0; row < kFooterCounterCount; ++row) {
    const FooterCounter& c = kFooterCounters[row];
    if (c.shown == CounterShown::kSingleHitOnly && criterion != 1) continue;
    if (c.rule_before) out.push_back("-");
    const char* label = criterion == 1 && c.single_hit_label != nullptr ? c.single_hit_label : c.label;
    const int64_t fv = (*rec.ptr[f]).*c.member;
    const int64_t rv = (*rec.ptr[r]).*c.member;
    if (c.kind == CounterKind::kWork) {
      out.push_back(fmt("%s|%lld|%lld|%lld", label, static_cast<long long>(fv), static_cast<long long>(rv),
                        static_cast<long long>(fv + rv)));
    } else {
      out.push_back(fmt("%s|%.2f|%.2f|%.2f", label, fv / 1e6, rv / 1e6, (fv + rv) / 1e6));
    }
  }
  return out;
}

TEST_F(FooterCounters, TheReportPrintsEveryRowUnderItsLabelInItsModes) {
  for (const int criterion : {1, 2}) {
    SCOPED_TRACE("criterion " + std::to_string(criterion));
    RunConfig cfg;
    cfg.opt.hit_criterion = criterion;
    cfg.opt.selected_chunk = 0;  // both blocks: records 0 and 1, then 2 and 3
    Records rec;
    testing::internal::CaptureStderr();
    print_statistics_footer(cfg, 0, rec.ptr);
    const std::vector<std::string> got = footer_entries(testing::internal::GetCapturedStderr());
    std::vector<std::string> want = expected_block(rec, 0, 1, criterion);
    for (const std::string& e : expected_block(rec, 2, 3, criterion)) want.push_back(e);
    EXPECT_EQ(got, want);
  }
  // The table has rows shown only under the single-hit criterion, and a
  // label of its own there; without them the loop above shows less.
  bool mode_rows = false;
  bool mode_label = false;
  for (const FooterCounter& c : kFooterCounters) {
    mode_rows = mode_rows || c.shown == CounterShown::kSingleHitOnly;
    mode_label = mode_label || c.single_hit_label != nullptr;
  }
  EXPECT_TRUE(mode_rows && mode_label);
}

// The values of list `key` ("counters" or "times") on the line of `text`
// whose first two fields are `first` and `second`.
std::vector<int64_t> line_values(const std::string& text, const std::string& first, const std::string& second,
                                 const std::string& key) {
  for (const std::string& line : vorn_test::split_lines(text)) {
    const std::vector<std::string> f = vorn_test::tab_fields(line);
    if (f.size() < 2 || f[0] != first || f[1] != second) continue;
    std::vector<int64_t> values;
    size_t k = 0;
    while (k < f.size() && f[k] != key) ++k;
    for (++k; k < f.size() && !f[k].empty() && (std::isdigit(static_cast<unsigned char>(f[k][0])) != 0); ++k) {
      values.push_back(std::stoll(f[k]));
    }
    return values;
  }
  ADD_FAILURE() << "no line " << first << " " << second;
  return {};
}

TEST_F(FooterCounters, ThePartialFileHoldsEveryRowInItsColumnAndReadsItBack) {
  Records rec;
  // A cell of a grid (query chunk 0 against target chunk 0): its piece
  // line carries a strand's values too.
  PartialFileInfo info;
  info.nb_files = 1;
  info.files[0] = {2, 100, 1, "q.fa"};
  info.part_index = 1;
  info.part_count = 2;
  info.end_chunk = 1;
  info.grid_rows = 1;
  info.grid_columns = 2;
  info.end_target = 1;
  PartialPiece piece;
  strand_totals(*rec.ptr[2], piece.own);

  const std::string path = vorn_test::make_temp_dir() + "/p.vp";
  {
    PartialWriter w;
    ASSERT_TRUE(w.open(path, info)) << w.error();
    w.add_piece(piece);
    ASSERT_TRUE(w.commit(*rec.ptr[0], *rec.ptr[1])) << w.error();
  }
  const std::string text = vorn_test::read_file(path);
  PartialContents got;
  std::string error;
  ASSERT_TRUE(read_partial_file(path, got, error)) << error;
  ASSERT_EQ(got.pieces.size(), 1u);

  struct Line {
    const char* first;
    const char* second;
    int record;                 // whose values it holds
    const PartialStrand* read;  // as read back
  };
  const Line lines[] = {
      {"strand", "f", 0, &got.strands[0]},
      {"strand", "r", 1, &got.strands[1]},
      {"piece", "0", 2, &got.pieces[0].own},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(std::string(l.first) + " " + l.second);
    const std::vector<int64_t> counters = line_values(text, l.first, l.second, "counters");
    const std::vector<int64_t> times = line_values(text, l.first, l.second, "times");
    ASSERT_EQ(counters.size(), static_cast<size_t>(kPartialCounters));
    ASSERT_EQ(times.size(), static_cast<size_t>(kPartialTimes));
    // Read back into a zeroed record, each value lands in its own member.
    std::unique_ptr<feature> sum = InitFeature();
    add_strand_totals(*l.read, *sum);
    for (const FooterCounter& c : kFooterCounters) {
      SCOPED_TRACE(c.label);
      const std::vector<int64_t>& list = c.kind == CounterKind::kWork ? counters : times;
      EXPECT_EQ(list[static_cast<size_t>(c.column)], (*rec.ptr[l.record]).*c.member);
      EXPECT_EQ((*sum).*c.member, (*rec.ptr[l.record]).*c.member);
    }
  }
  free_partial_records(got);
}

}  // namespace
