// The six result forms. Every line is written with a few formatted prints
// straight to the results stream; on several threads, blocks of records
// are printed into memory by workers and written in order
// (output/ordered_print.h). Modes 1 and 5 hand each record to the
// aligned-text display and to the PSL block lists, which rebuild the
// record's columns from its tuples.
#include "output/display.h"

#include <math.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/names.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/test_seams.h"
#include "output/alignment_text.h"
#include "output/dotplot.h"
#include "output/formats.h"
#include "output/ordered_print.h"
#include "output/psl.h"
#include "output/record.h"

namespace vorn {

FILE* results_stream() {
  if (FILE* block = block_results_stream()) return block;
  return gv_output_stream != nullptr ? gv_output_stream : stdout;
}

namespace {

// The values every form derives from one record.
struct RecordView {
  const MA* ma;
  long Lq;        // query letters
  long Ls;        // subject letters
  long X;         // mismatches (transitions + transversions)
  long G;         // gap columns
  long n;         // size of the query chunk
  long fq_start;  // forward 0-based query interval [fq_start, fq_end)
  long fq_end;
  char strand_letter;
  char strand_sign;
  const char* query_name;
  const char* subject_name;
  long subject_size;
  double evalue;
  double bit_score;
};

// The chunk names a form prints, per file.
struct FormNames {
  ClientNames query;
  ClientNames subject;
};

RecordView view_of(const MA* ma, const FormNames& names) {
  RecordView v{};
  v.ma = ma;
  v.Lq = static_cast<long>(ma->query_end) - ma->query_start;
  v.Ls = static_cast<long>(ma->subject_end) - ma->subject_start;
  v.X = static_cast<long>(ma->ts) + ma->tv;
  v.G = ma->gap_columns;
  const size_t c1 = static_cast<size_t>(ma->query_chunk);
  const size_t c2 = static_cast<size_t>(ma->subject_chunk);
  v.n = gv_query_data.chunksize[c1];
  if (ma->reverse) {
    v.fq_start = v.n - ma->query_end;
    v.fq_end = v.n - ma->query_start;
  } else {
    v.fq_start = ma->query_start;
    v.fq_end = ma->query_end;
  }
  v.strand_letter = ma->reverse ? 'r' : 'f';
  v.strand_sign = ma->reverse ? '-' : '+';
  v.query_name = names.query[c1].c_str();
  v.subject_name = names.subject[c2].c_str();
  v.subject_size = gv_target_data.chunksize[c2];
  v.evalue = record_evalue(ma);
  v.bit_score = record_bit_score(ma);
  return v;
}

// Alignment length L = (Lq + Ls + G) / 2.
long alignment_length(const RecordView& v) { return (v.Lq + v.Ls + v.G) / 2; }

// Matches M = (Lq + Ls - G) / 2 - X.
long matches(const RecordView& v) { return (v.Lq + v.Ls - v.G) / 2 - v.X; }

// Percentage of alignment columns that are matches. A record always has
// columns; an empty one (no columns at all) shows no difference.
double identity(const RecordView& v) {
  const double columns = static_cast<double>(v.Lq + v.Ls + v.G);
  if (columns == 0.0) return 100.0;
  return 100.0 - 100.0 * 2.0 * static_cast<double>(v.X + v.G) / columns;
}

const uint8_t* query_letters(const MA* ma) { return record_query_letters(ma); }
const uint8_t* subject_letters(const MA* ma) { return record_subject_letters(ma); }

double single_precision(double x) { return static_cast<double>(static_cast<float>(x)); }

void print_positions(FILE* out, const RecordView& v) {
  const MA* ma = v.ma;
  long q_first = ma->query_start + 1L;
  long q_last = ma->query_end;
  if (ma->reverse) {
    // Forward positions of the first and the last column: they run down.
    q_first = v.n - ma->query_start;
    q_last = v.n - ma->query_end + 1;
  }
  std::fprintf(out, "*(%ld-%ld)(%ld-%ld) Ev: %g s: %ld/%ld %c\n", q_first, q_last, ma->subject_start + 1L,
               static_cast<long>(ma->subject_end), v.evalue, v.Lq, v.Ls, v.strand_letter);
}

void print_statistics(FILE* out, const RecordView& v) {
  const MA* ma = v.ma;
  std::fprintf(out, "* \"%s\" (%ld bp) / \"%s\" (%ld bp)\n", v.query_name, v.n, v.subject_name, v.subject_size);
  std::fprintf(out, "* score = %ld : bitscore = %.2f\n", static_cast<long>(ma->score), single_precision(v.bit_score));
  const double p = static_cast<double>(
      static_cast<float>(triplet_mutation_probability(ma->mutations1[0], ma->mutations1[1], ma->mutations1[2])));
  std::fprintf(out, "* mutations per triplet %ld, %ld, %ld (%.2e) | ts : %ld tv : %ld | entropy : %g\n\n",
               static_cast<long>(ma->mutations1[0]), static_cast<long>(ma->mutations1[1]),
               static_cast<long>(ma->mutations1[2]), p, static_cast<long>(ma->ts), static_cast<long>(ma->tv),
               static_cast<double>(ma->entropy));
}

void print_blast_tabular(FILE* out, const RecordView& v) {
  const MA* ma = v.ma;
  long s_first = ma->subject_start + 1L;
  long s_second = ma->subject_end;
  if (ma->reverse) {
    // Subject end first marks the reverse strand.
    s_first = ma->subject_end;
    s_second = ma->subject_start + 1L;
  }
  std::fprintf(out, "%s\t%s\t%3.2f\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%.2g\t%.3g\n", v.query_name, v.subject_name,
               identity(v), alignment_length(v), v.X, static_cast<long>(ma->gap_opens1) + ma->gap_opens2,
               v.fq_start + 1, v.fq_end, s_first, s_second, v.evalue, v.bit_score);
}

void print_light_tabular(FILE* out, const RecordView& v) {
  const MA* ma = v.ma;
  std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%c\t%2g\t%3g\n", v.fq_start + 1, v.fq_end,
               ma->subject_start + 1L, static_cast<long>(ma->subject_end), v.Lq, v.Ls, v.strand_letter, v.bit_score,
               v.evalue);
}

void print_track(FILE* out, const RecordView& v) {
  std::fprintf(out, "track name=\"%s\" description=\"%s\"\n", v.query_name, "empty");
}

void print_bed(FILE* out, const RecordView& v) {
  const MA* ma = v.ma;
  std::fprintf(out, "%s\t%ld\t%ld\t%c\t%ld\t%ld\t%.3g\t%.2g\t%3.2f\n", v.query_name, v.fq_start, v.fq_end,
               v.strand_sign, static_cast<long>(ma->subject_start), static_cast<long>(ma->subject_end), v.bit_score,
               v.evalue, identity(v));
}

void print_psl(FILE* out, const RecordView& v) {
  const MA* ma = v.ma;
  const uint8_t* query = query_letters(ma);
  const uint8_t* subject = subject_letters(ma);
  const int32_t span = static_cast<int32_t>(v.Lq);
  std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%c\t%s\t%ld\t%ld\t%ld\t%s\t%ld\t%ld\t%ld\t", matches(v),
               v.X, static_cast<long>(count_lowercase(query, ma->query_start, span)),
               static_cast<long>(count_N(query, ma->query_start, span)), static_cast<long>(ma->gap_opens1),
               static_cast<long>(ma->gaps1), static_cast<long>(ma->gap_opens2), static_cast<long>(ma->gaps2),
               v.strand_sign, v.query_name, v.n, v.fq_start, v.fq_end, v.subject_name, v.subject_size,
               static_cast<long>(ma->subject_start), static_cast<long>(ma->subject_end));
  display_PSL_list(query, subject, ma, 4);
  std::fputc('\t', out);
  display_PSL_list(query, subject, ma, 3);
  std::fputc('\t', out);
  display_PSL_list(query, subject, ma, 1);
  std::fputc('\t', out);
  display_PSL_list(query, subject, ma, 2);
  std::fputc('\n', out);
}

}  // namespace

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

void display_MA_list(const MA* head) {
  if (gv_dotplot_stream != nullptr) write_dotplot(head);
  if (gv_output_format != 0) {
    print_format_list(head);
    return;
  }
  FILE* out = results_stream();
  const int mode = gv_display_mode;
  if (mode == 2) {
    std::fprintf(out,
                 "# Fields: Query id, Subject id, %% identity, alignment length, mismatches, gap openings, q. start, "
                 "q. end, s. start, s. end, e-value, bit score\n");
  } else if (mode == 3) {
    std::fprintf(out, "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit score\te-value\n");
  } else if (mode == 4) {
    std::fprintf(out,
                 "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit score\te-value\t%%identity\n");
  }

  // The tables whose lines start with a name: a name their readers would
  // take for a comment or track line has its first byte escaped.
  const NameClient client = mode == 2 ? NameClient::kBlastTable : mode == 4 ? NameClient::kBed : NameClient::kPlain;
  const FormNames names{ClientNames(gv_query_data.chunkname, client), ClientNames(gv_target_data.chunkname, client)};

  const std::vector<const MA*> records = printed_records(head);
  print_in_order(out, records, [&records, &names, mode](FILE* stream, size_t first, size_t end) {
    int32_t previous_chunk = first == 0 ? -1 : records[first - 1]->query_chunk;
    for (size_t i = first; i < end; ++i) {
      // A stream in error (closed pipe, full disk) takes nothing more; the
      // run driver reports the failure when it closes the stream.
      if (std::ferror(stream)) break;
      record_printed(i);
      const MA* ma = records[i];
      const RecordView v = view_of(ma, names);
      if ((mode == 4 || mode == 5) && ma->query_chunk != previous_chunk) {
        print_track(stream, v);
        previous_chunk = ma->query_chunk;
      }
      switch (mode) {
        case 0:
          print_positions(stream, v);
          break;
        case 1:
          print_positions(stream, v);
          print_statistics(stream, v);
          display_alignment_MA(query_letters(ma), subject_letters(ma), ma);
          break;
        case 2:
          print_blast_tabular(stream, v);
          break;
        case 3:
          print_light_tabular(stream, v);
          break;
        case 4:
          print_bed(stream, v);
          break;
        case 5:
          print_psl(stream, v);
          break;
        default:
          break;
      }
    }
  });
}

}  // namespace vorn
