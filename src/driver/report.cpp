// The run report on stderr: the files, seeds and scoring system actually
// used (after any composition correction), then lambda, K, rho, delta, the
// work counters of the strand records and the CPU time of each stage.
#include "driver/report.h"

#include <cstdio>

#include "core/counters.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "sequence/letters.h"

namespace vorn {

namespace {

long L(int64_t x) { return static_cast<long>(x); }

// Whole-file GC percentage of file `row` (0 query, 1 target).
double gc_percent(int row) { return (gv_base_freq[row][kC] + gv_base_freq[row][kG]) * 100.0; }

void print_first_file_line(FILE* e) {
  const Data& d = gv_query_data;
  const char* name = gv_file_name[0].c_str();
  if (gv_selected_chunk > 0) {
    const int32_t k = gv_selected_chunk;
    const int32_t size = k <= d.nbchunks && k <= static_cast<int32_t>(d.chunksize.size()) ? d.chunksize[k - 1] : 0;
    std::fprintf(e, "\"%s\", %ld chunk(s), selected chunk: %ld (size : %ld bp, GC: %2.2f%%)\n", name, L(d.nbchunks),
                 L(k), L(size), gc_percent(0));
  } else {
    std::fprintf(e, "\"%s\", %ld chunk(s), (overall size : %ld bp, GC: %2.2f%%)\n", name, L(d.nbchunks), L(d.size),
                 gc_percent(0));
  }
}

// Every label of a kind is padded to the same width, so that the values
// line up; a label wider than its kind's width would shift its line.
constexpr int kWorkLabelWidth = 16;
constexpr int kTimeLabelWidth = 9;
constexpr bool labels_fit() {
  const auto fits = [](const char* s, int width) {
    int n = 0;
    while (s[n] != '\0') ++n;
    return n <= width;
  };
  for (const FooterCounter& c : kFooterCounters) {
    const int width = c.kind == CounterKind::kWork ? kWorkLabelWidth : kTimeLabelWidth;
    if (!fits(c.label, width) || (c.single_hit_label != nullptr && !fits(c.single_hit_label, width))) return false;
  }
  return true;
}
static_assert(labels_fit(), "a footer label is wider than its column of the report");

// The block of one pair of strand records: the work counters of the table
// with its rules, then the CPU times with their share of the block's total.
void print_block(FILE* e, const feature& f, const feature& r) {
  const bool single_hit = gv_hit_criterion == 1;
  const auto shown = [&](const FooterCounter& c) { return c.shown == CounterShown::kAlways || single_hit; };
  const auto label = [&](const FooterCounter& c) {
    return single_hit && c.single_hit_label != nullptr ? c.single_hit_label : c.label;
  };

  std::fputs("  ----\n", e);
  for (const FooterCounter& c : kFooterCounters) {
    if (c.kind != CounterKind::kWork || !shown(c)) continue;
    if (c.rule_before) std::fputs("  -\n", e);
    const int64_t fv = f.*c.member;
    const int64_t rv = r.*c.member;
    std::fprintf(e, "  # %-*s =   f:%9ld   r:%9ld   total:%9ld \n", kWorkLabelWidth, label(c), L(fv), L(rv),
                 L(fv + rv));
  }
  std::fputs("  ----\n", e);

  double total = 0.0;
  for (const FooterCounter& c : kFooterCounters) {
    if (c.kind == CounterKind::kCpuTime && shown(c)) total += f.*c.member / 1000000.0 + r.*c.member / 1000000.0;
  }
  for (const FooterCounter& c : kFooterCounters) {
    if (c.kind != CounterKind::kCpuTime || !shown(c)) continue;
    const double fs = f.*c.member / 1000000.0;
    const double rs = r.*c.member / 1000000.0;
    const double sum = fs + rs;
    const long pct = static_cast<long>(sum / (total + 0.000001) * 100.0);
    std::fprintf(e, "  %-*s cpu-time =   f:%8.2fs   r:%8.2fs   total:%8.2fs [%ld%%]\n", kTimeLabelWidth, label(c), fs,
                 rs, sum, pct);
  }
}

}  // namespace

void print_parameter_report() {
  FILE* e = stderr;
  std::fputs("\n-------------------------------------------------------------------------------\n", e);
  if (gv_nb_files == 2) {
    std::fputs("  first DNA file : ", e);
    print_first_file_line(e);
    const Data& t = gv_target_data;
    std::fputs("  second DNA file : ", e);
    std::fprintf(e, "\"%s\"  %ld chunk(s), (overall size : %ld bp,  GC: %2.2f%%)\n\n", gv_file_name[1].c_str(),
                 L(t.nbchunks), L(t.size), gc_percent(1));
  } else {
    std::fputs("  DNA file : ", e);
    print_first_file_line(e);
  }

  std::fputs("* Parameters\n", e);
  for (int32_t s = 0; s < gp_motif.count; ++s) {
    std::fprintf(e, "  seed[%ld]: pattern = \"%s\", weight = %ld bits, span = %ld bases\n", L(s),
                 gp_motif.pattern[s].c_str(), L(gp_motif.weight[s]), L(gp_motif.span[s]));
  }
  std::fprintf(e, " original substitution costs (match,mismatch,transition,other) = %ld,%ld,%ld,%ld\n", L(gv_match),
               L(gv_transversion), L(gv_transition), L(gv_other));
  for (int row = kA; row <= kT; ++row) {
    std::fprintf(e, "\t%2ld,%2ld,%2ld,%2ld\n", L(gv_score_matrix[row][kA]), L(gv_score_matrix[row][kC]),
                 L(gv_score_matrix[row][kG]), L(gv_score_matrix[row][kT]));
  }
  std::fprintf(e, "  gap costs (open,extend) = %ld,%ld\n", L(gv_gap_open), L(gv_gap_extend));
  std::fprintf(e, "  x-drop cost = %ld\n", L(gv_xdrop));
  std::fprintf(e, "  mutation rate = %ld%%\n", L(gv_mutation_pct));
  std::fprintf(e, "  indels rate = %ld%%\n", L(gv_indel_pct));
  std::fprintf(e, "  tolerance  = %ld%%\n", L(gv_alpha_pct));
}

void print_statistics_footer(int64_t elapsed_seconds, feature* const records[4]) {
  FILE* e = stderr;
  std::fputs("* Statistical parameters\n", e);
  std::fprintf(e, "  lambda = %g\n", gv_lambda);
  std::fprintf(e, "  K      = %g\n", gv_K);
  std::fprintf(e, "  rho    = %ld\n", L(gv_rho));
  std::fprintf(e, "  delta  = %ld\n", L(gv_delta));
  print_block(e, *records[0], *records[1]);
  if (gv_selected_chunk == 0) print_block(e, *records[2], *records[3]);
  std::fprintf(e, "     real-time spent = %ds\n", static_cast<int>(elapsed_seconds));
}

}  // namespace vorn
