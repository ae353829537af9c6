// The footer's values as one table: the work counters and CPU times of a
// strand record (core/feature.h holds them), one row each, with the label
// the run report prints and the partial-results file's messages name, the
// value's column on that file's strand and piece lines, and when the report
// shows it. The report (driver/report.cpp), the partial-results file
// (output/partial_file.cpp) and every sum of records over units, batches,
// parts and merges walk this table: a new counter is one row here.
// Rows are in the report's order; columns count within a kind from 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "core/feature.h"

namespace vorn {

enum class CounterKind : uint8_t {
  kWork,     // a count, printed as "# label"; the "counters" list of a strand line
  kCpuTime,  // microseconds, printed as "label cpu-time" in seconds; the "times" list
};

enum class CounterShown : uint8_t {
  kAlways,
  kSingleHitOnly,  // only with the single-hit criterion (-c 1)
};

struct FooterCounter {
  CounterKind kind;
  const char* label;             // as the report prints it, before its padding
  const char* single_hit_label;  // the report's label under -c 1; nullptr: `label`
  int64_t feature::*member;
  int column;  // place among the values of its kind on a strand or piece line
  CounterShown shown;
  bool rule_before;  // the report draws "  -" before this row
};

inline constexpr FooterCounter kFooterCounters[] = {
    // kind              label               -c 1 label   member                      col shown                        rule
    {CounterKind::kWork, "keys removed",     nullptr,     &feature::keys_removed,     0, CounterShown::kAlways,        false},
    {CounterKind::kWork, "single hit",       nullptr,     &feature::single_hit,       1, CounterShown::kAlways,        true},
    {CounterKind::kWork, "single hit tests", nullptr,     &feature::single_hit_tests, 2, CounterShown::kSingleHitOnly, false},
    {CounterKind::kWork, "single hit ext.s", nullptr,     &feature::single_hit_exts,  3, CounterShown::kSingleHitOnly, false},
    {CounterKind::kWork, "chains built",     nullptr,     &feature::chains_built,     4, CounterShown::kAlways,        false},
    {CounterKind::kWork, "align. tested",    nullptr,     &feature::align_tested,     5, CounterShown::kAlways,        false},
    {CounterKind::kWork, "align. detected",  nullptr,     &feature::align_detected,   6, CounterShown::kAlways,        false},
    {CounterKind::kWork, "grouping tests",   nullptr,     &feature::grouping_tests,   7, CounterShown::kAlways,        true},
    {CounterKind::kWork, "align. linked",    nullptr,     &feature::align_linked,     8, CounterShown::kAlways,        false},
    {CounterKind::kWork, "align. postpros",  nullptr,     &feature::align_postpros,   9, CounterShown::kAlways,        false},
    {CounterKind::kCpuTime, "pre-proc.",     nullptr,     &feature::time_preproc,     0, CounterShown::kAlways,        false},
    {CounterKind::kCpuTime, "chain.",        "ch./hit.",  &feature::time_chain,       1, CounterShown::kAlways,        false},
    {CounterKind::kCpuTime, "align.",        nullptr,     &feature::time_align,       2, CounterShown::kAlways,        false},
    {CounterKind::kCpuTime, "post-pro.",     nullptr,     &feature::time_postpro,     3, CounterShown::kAlways,        false},
};

inline constexpr size_t kFooterCounterCount = std::size(kFooterCounters);

constexpr int footer_count(CounterKind kind) {
  int n = 0;
  for (const FooterCounter& c : kFooterCounters) n += c.kind == kind ? 1 : 0;
  return n;
}

// The row of `member` in kFooterCounters (kFooterCounterCount if none).
constexpr size_t footer_row(int64_t feature::*member) {
  size_t i = 0;
  while (i < kFooterCounterCount && kFooterCounters[i].member != member) ++i;
  return i;
}

namespace counters_detail {
// Every member has one row, and the columns of each kind are 0..n-1 once each.
constexpr bool table_is_consistent() {
  for (size_t i = 0; i < kFooterCounterCount; ++i) {
    const FooterCounter& a = kFooterCounters[i];
    if (a.label == nullptr || a.column < 0 || a.column >= footer_count(a.kind)) return false;
    for (size_t j = i + 1; j < kFooterCounterCount; ++j) {
      const FooterCounter& b = kFooterCounters[j];
      if (a.member == b.member || (a.kind == b.kind && a.column == b.column)) return false;
    }
  }
  return true;
}
}  // namespace counters_detail
static_assert(counters_detail::table_is_consistent(), "footer counters: a member twice or a column missing");

// The footer values of a record by table row: what a unit searched on a
// worker hands to the thread that commits it.
using FooterValues = int64_t[kFooterCounterCount];

// A unit run on a worker starts its record's footer values at zero.
inline void clear_footer_values(feature& f) {
  for (const FooterCounter& c : kFooterCounters) f.*c.member = 0;
}
inline void copy_footer_values(const feature& from, FooterValues& to) {
  for (size_t i = 0; i < kFooterCounterCount; ++i) to[i] = from.*kFooterCounters[i].member;
}
// The sums of a run's own records (the partial-results file saturates its
// sums instead: add_strand_totals).
inline void add_footer_values(const FooterValues& from, feature& to) {
  for (size_t i = 0; i < kFooterCounterCount; ++i) to.*kFooterCounters[i].member += from[i];
}
inline void add_footer_values(const feature& from, feature& to) {
  for (const FooterCounter& c : kFooterCounters) to.*c.member += from.*c.member;
}

}  // namespace vorn
