// The six -d result forms: their headers and row printers, and the entry
// of every result print (the dot plot, then the run's form through the one
// loop of output/forms.h). Modes 1 and 5 hand each record to the aligned
// text and to the PSL block lists, which rebuild the record's columns from
// its tuples.
#include "output/display.h"

#include <math.h>

#include <cmath>
#include <cstdio>

#include "output/alignment_text.h"
#include "output/dotplot.h"
#include "output/forms.h"
#include "output/psl.h"

namespace vorn {

namespace {

// The counts the -d forms derive from a record.
struct RecordCounts {
  long Lq;  // query letters
  long Ls;  // subject letters
  long X;   // mismatches (transitions + transversions)
  long G;   // gap columns
};

RecordCounts counts_of(const MA* ma) {
  return RecordCounts{static_cast<long>(ma->query_end) - ma->query_start,
                      static_cast<long>(ma->subject_end) - ma->subject_start, static_cast<long>(ma->ts) + ma->tv,
                      static_cast<long>(ma->gap_columns)};
}

// Alignment length L = (Lq + Ls + G) / 2.
long alignment_length(const RecordCounts& n) { return (n.Lq + n.Ls + n.G) / 2; }

// Matches M = (Lq + Ls - G) / 2 - X.
long matches(const RecordCounts& n) { return (n.Lq + n.Ls - n.G) / 2 - n.X; }

// Percentage of alignment columns that are matches. A record always has
// columns; an empty one (no columns at all) shows no difference.
double identity(const RecordCounts& n) {
  const double columns = static_cast<double>(n.Lq + n.Ls + n.G);
  if (columns == 0.0) return 100.0;
  return 100.0 - 100.0 * 2.0 * static_cast<double>(n.X + n.G) / columns;
}

char strand_letter(const MA* ma) { return ma->reverse ? 'r' : 'f'; }
char strand_sign(const MA* ma) { return ma->reverse ? '-' : '+'; }

double single_precision(double x) { return static_cast<double>(static_cast<float>(x)); }

void print_positions(FILE* out, const RecordView& v) {
  const MA* ma = v.ma;
  const RecordCounts n = counts_of(ma);
  long q_first = ma->query_start + 1L;
  long q_last = ma->query_end;
  if (ma->reverse) {
    // Forward positions of the first and the last column: they run down.
    q_first = v.query_size - ma->query_start;
    q_last = v.query_size - ma->query_end + 1;
  }
  std::fprintf(out, "*(%ld-%ld)(%ld-%ld) Ev: %g s: %ld/%ld %c\n", q_first, q_last, ma->subject_start + 1L,
               static_cast<long>(ma->subject_end), v.evalue, n.Lq, n.Ls, strand_letter(ma));
}

void print_statistics(FILE* out, const RecordView& v) {
  const MA* ma = v.ma;
  std::fprintf(out, "* \"%s\" (%ld bp) / \"%s\" (%ld bp)\n", v.query_name->c_str(), v.query_size,
               v.subject_name->c_str(), v.subject_size);
  std::fprintf(out, "* score = %ld : bitscore = %.2f\n", static_cast<long>(ma->score), single_precision(v.bits));
  const double p = static_cast<double>(
      static_cast<float>(triplet_mutation_probability(ma->mutations1[0], ma->mutations1[1], ma->mutations1[2])));
  std::fprintf(out, "* mutations per triplet %ld, %ld, %ld (%.2e) | ts : %ld tv : %ld | entropy : %g\n\n",
               static_cast<long>(ma->mutations1[0]), static_cast<long>(ma->mutations1[1]),
               static_cast<long>(ma->mutations1[2]), p, static_cast<long>(ma->ts), static_cast<long>(ma->tv),
               static_cast<double>(ma->entropy));
}

// The track line before the first record of each run of one query chunk.
void print_track_if_new_query(FILE* out, const FormRun& run, size_t i, const RecordView& v) {
  if (i == 0 || run.records[i - 1]->query_chunk != v.ma->query_chunk) {
    std::fprintf(out, "track name=\"%s\" description=\"%s\"\n", v.query_name->c_str(), "empty");
  }
}

}  // namespace

void print_blast_table_header(FILE* out, const FormRun&) {
  std::fprintf(out,
               "# Fields: Query id, Subject id, %% identity, alignment length, mismatches, gap openings, q. start, "
               "q. end, s. start, s. end, e-value, bit score\n");
}

void print_light_table_header(FILE* out, const FormRun&) {
  std::fprintf(out, "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit score\te-value\n");
}

void print_bed_track_header(FILE* out, const FormRun&) {
  std::fprintf(out, "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit score\te-value\t%%identity\n");
}

void print_positions_row(FILE* out, const FormRun&, size_t, const RecordView& v, const AlignmentColumns&) {
  print_positions(out, v);
}

void print_text_row(FILE* out, const FormRun& run, size_t, const RecordView& v, const AlignmentColumns&) {
  print_positions(out, v);
  print_statistics(out, v);
  const MA* ma = v.ma;
  const ShownRecord shown{record_query_letters(run.data, ma), record_subject_letters(run.data, ma), ma->reverse,
                          v.query_size};
  display_alignment_MA(out, run.costs, shown, ma);
}

void print_blast_table_row(FILE* out, const FormRun&, size_t, const RecordView& v, const AlignmentColumns&) {
  const MA* ma = v.ma;
  const RecordCounts n = counts_of(ma);
  long s_first = ma->subject_start + 1L;
  long s_second = ma->subject_end;
  if (ma->reverse) {
    // Subject end first marks the reverse strand.
    s_first = ma->subject_end;
    s_second = ma->subject_start + 1L;
  }
  std::fprintf(out, "%s\t%s\t%3.2f\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%.2g\t%.3g\n", v.query_name->c_str(),
               v.subject_name->c_str(), identity(n), alignment_length(n), n.X,
               static_cast<long>(ma->gap_opens1) + ma->gap_opens2, v.fq_start + 1, v.fq_end, s_first, s_second,
               v.evalue, v.bits);
}

void print_light_table_row(FILE* out, const FormRun&, size_t, const RecordView& v, const AlignmentColumns&) {
  const MA* ma = v.ma;
  const RecordCounts n = counts_of(ma);
  std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%c\t%2g\t%3g\n", v.fq_start + 1, v.fq_end, ma->subject_start + 1L,
               static_cast<long>(ma->subject_end), n.Lq, n.Ls, strand_letter(ma), v.bits, v.evalue);
}

void print_bed_track_row(FILE* out, const FormRun& run, size_t i, const RecordView& v, const AlignmentColumns&) {
  print_track_if_new_query(out, run, i, v);
  const MA* ma = v.ma;
  std::fprintf(out, "%s\t%ld\t%ld\t%c\t%ld\t%ld\t%.3g\t%.2g\t%3.2f\n", v.query_name->c_str(), v.fq_start, v.fq_end,
               strand_sign(ma), static_cast<long>(ma->subject_start), static_cast<long>(ma->subject_end), v.bits,
               v.evalue, identity(counts_of(ma)));
}

void print_psl_row(FILE* out, const FormRun& run, size_t i, const RecordView& v, const AlignmentColumns&) {
  print_track_if_new_query(out, run, i, v);
  const MA* ma = v.ma;
  const RecordCounts n = counts_of(ma);
  const uint8_t* query = record_query_letters(run.data, ma);
  const uint8_t* subject = record_subject_letters(run.data, ma);
  const int32_t span = static_cast<int32_t>(n.Lq);
  std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%c\t%s\t%ld\t%ld\t%ld\t%s\t%ld\t%ld\t%ld\t", matches(n),
               n.X, static_cast<long>(count_lowercase(query, ma->query_start, span)),
               static_cast<long>(count_N(query, ma->query_start, span)), static_cast<long>(ma->gap_opens1),
               static_cast<long>(ma->gaps1), static_cast<long>(ma->gap_opens2), static_cast<long>(ma->gaps2),
               strand_sign(ma), v.query_name->c_str(), v.query_size, v.fq_start, v.fq_end, v.subject_name->c_str(),
               v.subject_size, static_cast<long>(ma->subject_start), static_cast<long>(ma->subject_end));
  display_PSL_list(out, run.costs, query, subject, ma, 4);
  std::fputc('\t', out);
  display_PSL_list(out, run.costs, query, subject, ma, 3);
  std::fputc('\t', out);
  display_PSL_list(out, run.costs, query, subject, ma, 1);
  std::fputc('\t', out);
  display_PSL_list(out, run.costs, query, subject, ma, 2);
  std::fputc('\n', out);
}

int32_t count_lowercase(const uint8_t* letters, int32_t start, int32_t count) {
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i) found += letters[static_cast<int64_t>(start) + i] >= 16;
  return found;
}

int32_t count_N(const uint8_t* letters, int32_t start, int32_t count) {
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t c = letters[static_cast<int64_t>(start) + i];
    found += c == 6 || c == 22;
  }
  return found;
}

long double triplet_mutation_probability(int32_t c0, int32_t c1, int32_t c2) {
  const int64_t g = static_cast<int64_t>(c0) + c1 + c2;
  if (g <= 0) return 1.0L;
  // g! / 3^g as the product of i/3, then divided by each count's factorial.
  long double p = 1.0L / 3.0L;
  for (int64_t i = 2; i <= g; ++i) p *= static_cast<long double>(i) / 3.0L;
  if (std::isfinite(p)) {
    for (const int32_t c : {c0, c1, c2}) {
      for (int32_t j = 2; j <= c; ++j) p /= static_cast<long double>(j);
    }
    return p;
  }
  // Several thousand mismatches overflow g! / 3^g even in extended
  // precision although the probability itself is at most 1: use logarithms.
  // (lgammal_r: lgamma's own value, without writing the process-wide sign
  // variable, since records are printed on several threads.)
  int sign = 0;
  long double log_p = lgammal_r(static_cast<long double>(g) + 1.0L, &sign) - static_cast<long double>(g) * std::log(3.0L);
  for (const int32_t c : {c0, c1, c2}) {
    if (c > 1) log_p -= lgammal_r(static_cast<long double>(c) + 1.0L, &sign);
  }
  return std::exp(log_p);
}

void display_MA_list(const RunConfig& cfg, const RunData& data, const MA* head, FILE* out, FILE* dotplot) {
  if (dotplot != nullptr) write_dotplot(cfg, data, head, dotplot, out);
  if (const FormRow* form = form_of(cfg.opt)) print_forms(cfg, data, *form, head, out);
}

}  // namespace vorn
