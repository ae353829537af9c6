// The run report on stderr: the files, seeds and scoring system actually
// used (after any composition correction), then lambda, K, rho, delta, the
// work counters of the strand records and the CPU time of each stage.
#include "driver/report.h"

#include <cstdio>

#include "core/counters.h"
#include "core/run_state.h"
#include "sequence/letters.h"

namespace vorn {

namespace {

// Every count goes through here because fprintf is variadic: %ld needs a long, while the values
// passed are a mix of int32_t and int64_t.
long L(int64_t x) { return static_cast<long>(x); }

// Whole-file GC percentage of file `row` (0 query, 1 target).
double gc_percent(const ScoreTables& score, int row) {
  return (score.base_freq[row][kC] + score.base_freq[row][kG]) * 100.0;
}

// Also serves a run with one file: read_sequence_files copies the target data into data.query, so
// the same fields are filled either way.
void print_first_file_line(const RunConfig& cfg, const RunData& data, FILE* e) {
  const Data& d = data.query;
  const char* name = cfg.opt.file_name[0].c_str();
  if (cfg.opt.selected_chunk > 0) {
    const int32_t k = cfg.opt.selected_chunk;
    // The selected chunk is 1-based, hence k - 1. Both the chunk count and the vector length are
    // checked before indexing; a number past either prints size 0. The GC value beside it remains
    // that of the whole file, not of the chunk.
    const int32_t size = k <= d.nbchunks && k <= static_cast<int32_t>(d.chunksize.size()) ? d.chunksize[k - 1] : 0;
    std::fprintf(e, "\"%s\", %ld chunk(s), selected chunk: %ld (size : %ld bp, GC: %2.2f%%)\n", name, L(d.nbchunks),
                 L(k), L(size), gc_percent(cfg.tab.score, 0));
  } else {
    std::fprintf(e, "\"%s\", %ld chunk(s), (overall size : %ld bp, GC: %2.2f%%)\n", name, L(d.nbchunks), L(d.size),
                 gc_percent(cfg.tab.score, 0));
  }
}

// Every label of a kind is padded to the same width, so that the values
// line up; a label wider than its kind's width would shift its line.
constexpr int kWorkLabelWidth = 16;
constexpr int kTimeLabelWidth = 9;
// Runs at compile time, so the length is counted by hand rather than with strlen, which is not
// constexpr in standard C++. A label of exactly the column width still fits.
constexpr bool labels_fit() {
  const auto fits = [](const char* s, int width) {
    int n = 0;
    while (s[n] != '\0') ++n;
    return n <= width;
  };
  for (const FooterCounter& c : kFooterCounters) {
    const int width = c.kind == CounterKind::kWork ? kWorkLabelWidth : kTimeLabelWidth;
    // The single-hit label is optional, but takes the same column when present, so it must obey
    // the same width.
    if (!fits(c.label, width) || (c.single_hit_label != nullptr && !fits(c.single_hit_label, width))) return false;
  }
  return true;
}
static_assert(labels_fit(), "a footer label is wider than its column of the report");

// The block of one pair of strand records: the work counters of the table
// with its rules, then the CPU times with their share of the block's total.
void print_block(const Settings& opt, FILE* e, const feature& f, const feature& r) {
  const bool single_hit = opt.hit_criterion == 1;
  // Counters not marked kAlways appear only when the hit criterion is 1.
  const auto shown = [&](const FooterCounter& c) { return c.shown == CounterShown::kAlways || single_hit; };
  const auto label = [&](const FooterCounter& c) {
    return single_hit && c.single_hit_label != nullptr ? c.single_hit_label : c.label;
  };

  std::fputs("  ----\n", e);
  for (const FooterCounter& c : kFooterCounters) {
    // The skip comes before the rule is printed, so a hidden counter does not leave its separator
    // behind.
    if (c.kind != CounterKind::kWork || !shown(c)) continue;
    if (c.rule_before) std::fputs("  -\n", e);
    const int64_t fv = f.*c.member;
    const int64_t rv = r.*c.member;
    std::fprintf(e, "  # %-*s =   f:%9ld   r:%9ld   total:%9ld \n", kWorkLabelWidth, label(c), L(fv), L(rv),
                 L(fv + rv));
  }
  std::fputs("  ----\n", e);

  // The shares need the block's total first, hence two passes over the table. Both apply the same
  // shown() test, so a hidden stage cannot add time that no line accounts for.
  double total = 0.0;
  for (const FooterCounter& c : kFooterCounters) {
    if (c.kind == CounterKind::kCpuTime && shown(c)) total += f.*c.member / 1000000.0 + r.*c.member / 1000000.0;
  }
  for (const FooterCounter& c : kFooterCounters) {
    if (c.kind != CounterKind::kCpuTime || !shown(c)) continue;
    const double fs = f.*c.member / 1000000.0;
    const double rs = r.*c.member / 1000000.0;
    const double sum = fs + rs;
    // The small constant avoids dividing zero by zero when no time was recorded. The cast
    // truncates: 1 s of 3 s gives 33, and a stage holding all of 3 s gives 99.
    const long pct = static_cast<long>(sum / (total + 0.000001) * 100.0);
    std::fprintf(e, "  %-*s cpu-time =   f:%8.2fs   r:%8.2fs   total:%8.2fs [%ld%%]\n", kTimeLabelWidth, label(c), fs,
                 rs, sum, pct);
  }
}

}  // namespace

void print_parameter_report(const RunConfig& cfg, const RunData& data) {
  FILE* e = stderr;
  std::fputs("\n-------------------------------------------------------------------------------\n", e);
  if (cfg.opt.nb_files == 2) {
    std::fputs("  first DNA file : ", e);
    print_first_file_line(cfg, data, e);
    const Data& t = data.target;
    std::fputs("  second DNA file : ", e);
    std::fprintf(e, "\"%s\"  %ld chunk(s), (overall size : %ld bp,  GC: %2.2f%%)\n\n", cfg.opt.file_name[1].c_str(),
                 L(t.nbchunks), L(t.size), gc_percent(cfg.tab.score, 1));
  } else {
    std::fputs("  DNA file : ", e);
    print_first_file_line(cfg, data, e);
  }

  std::fputs("* Parameters\n", e);
  for (int32_t s = 0; s < cfg.tab.motif.count; ++s) {
    std::fprintf(e, "  seed[%ld]: pattern = \"%s\", weight = %ld bits, span = %ld bases\n", L(s),
                 cfg.tab.motif.pattern[s].c_str(), L(cfg.tab.motif.weight[s]), L(cfg.tab.motif.span[s]));
  }
  // These are the costs as set in the options; the matrix printed below comes from the score
  // tables and can differ after the composition correction.
  std::fprintf(e, " original substitution costs (match,mismatch,transition,other) = %ld,%ld,%ld,%ld\n", L(cfg.opt.match),
               L(cfg.opt.transversion), L(cfg.opt.transition), L(cfg.opt.other));
  for (int row = kA; row <= kT; ++row) {
    std::fprintf(e, "\t%2ld,%2ld,%2ld,%2ld\n", L(cfg.tab.score.matrix[row][kA]), L(cfg.tab.score.matrix[row][kC]),
                 L(cfg.tab.score.matrix[row][kG]), L(cfg.tab.score.matrix[row][kT]));
  }
  std::fprintf(e, "  gap costs (open,extend) = %ld,%ld\n", L(cfg.opt.gap_open), L(cfg.opt.gap_extend));
  std::fprintf(e, "  x-drop cost = %ld\n", L(cfg.opt.xdrop));
  std::fprintf(e, "  mutation rate = %ld%%\n", L(cfg.opt.mutation_pct));
  std::fprintf(e, "  indels rate = %ld%%\n", L(cfg.opt.indel_pct));
  std::fprintf(e, "  tolerance  = %ld%%\n", L(cfg.opt.alpha_pct));
}

void print_statistics_footer(const RunConfig& cfg, int64_t elapsed_seconds, feature* const records[4]) {
  FILE* e = stderr;
  std::fputs("* Statistical parameters\n", e);
  std::fprintf(e, "  lambda = %g\n", cfg.tab.score.lambda);
  std::fprintf(e, "  K      = %g\n", cfg.tab.score.K);
  std::fprintf(e, "  rho    = %ld\n", L(cfg.tab.window.rho));
  std::fprintf(e, "  delta  = %ld\n", L(cfg.tab.window.delta));
  print_block(cfg.opt, e, *records[0], *records[1]);
  // Only a run over all chunks (-S 0) prints the second pair, but the caller passes four valid
  // records in either case.
  if (cfg.opt.selected_chunk == 0) print_block(cfg.opt, e, *records[2], *records[3]);
  // Whole seconds, counted by finish_run from a start taken after the sequence files were read
  // until the results were written.
  std::fprintf(e, "     real-time spent = %ds\n", static_cast<int>(elapsed_seconds));
}

}  // namespace vorn
