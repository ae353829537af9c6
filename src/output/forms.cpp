// The table of result forms and the one loop that prints any of them.
#include "output/forms.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/test_seams.h"
#include "output/ordered_print.h"

namespace vorn {

namespace {

// The -d forms by their -d value, then the -f forms.
constexpr FormRow kForms[] = {
    {"", 0, kFormatNone, NameClient::kPlain, false, false, nullptr, nullptr, print_positions_row, nullptr},
    {"", 1, kFormatNone, NameClient::kPlain, false, false, nullptr, nullptr, print_text_row, nullptr},
    {"", 2, kFormatNone, NameClient::kBlastTable, false, false, nullptr, print_blast_table_header,
     print_blast_table_row, nullptr},
    {"", 3, kFormatNone, NameClient::kPlain, false, false, nullptr, print_light_table_header, print_light_table_row,
     nullptr},
    {"", 4, kFormatNone, NameClient::kBed, false, false, nullptr, print_bed_track_header, print_bed_track_row, nullptr},
    {"", 5, kFormatNone, NameClient::kPlain, false, false, nullptr, nullptr, print_psl_row, nullptr},
    {"paf", -1, kFormatPaf, NameClient::kPlain, true, true, prepare_paf, nullptr, print_paf_row, nullptr},
    {"maf", -1, kFormatMaf, NameClient::kPlain, true, true, nullptr, print_maf_header, print_maf_row, nullptr},
    {"sam", -1, kFormatSam, NameClient::kSam, true, true, prepare_sam, print_sam_header, print_sam_row, nullptr},
    {"bed", -1, kFormatBed, NameClient::kBed, true, true, nullptr, nullptr, print_bed_row, nullptr},
    {"blast6", -1, kFormatBlast6, NameClient::kBlastTable, true, true, prepare_blast6, nullptr, print_blast6_row,
     nullptr},
    {"blast7", -1, kFormatBlast7, NameClient::kBlastTable, true, true, prepare_blast7, nullptr, print_blast7_row,
     print_blast7_end},
};

// The output names of one file, with a warning when some repeat.
std::vector<std::string> output_names_of(const Data& d) {
  // Counts the names that unique_output_names had to change. The warning below is given once per
  // file with that count, not once per name.
  int32_t renamed = 0;
  std::vector<std::string> v = unique_output_names(d, &renamed);
  if (renamed > 0) {
    const std::string text = "* Warning : \"" + std::to_string(renamed) + " sequence name(s) of \\\"" + d.filename +
                             "\\\" repeat an earlier first word and get a suffix (_2, _3, ...)\"";
    warning(text.c_str());
  }
  return v;
}

}  // namespace

// Rows of the -d forms are passed over by their format, so an empty name matches no row and ends
// as kFormatNone like an unknown one.
OutputFormat format_of_name(const std::string& name) {
  for (const FormRow& f : kForms) {
    if (f.format != kFormatNone && name == f.name) return f.format;
  }
  return kFormatNone;
}

const FormRow* form_of(const Settings& opt) {
  for (const FormRow& f : kForms) {
    // A -f form wins whatever -d says. Without -f, the values 0 to 5 match the -d rows, because
    // every -f row holds -1 there.
    if (opt.output_format != kFormatNone ? f.format == opt.output_format : f.display_mode == opt.display_mode) {
      return &f;
    }
  }
  return nullptr;
}

// The view borrows the record and its names, so it must not outlive the run or the record list.
RecordView record_view(const FormRun& run, const MA* ma) {
  RecordView v;
  v.ma = ma;
  const size_t c1 = static_cast<size_t>(ma->query_chunk);
  const size_t c2 = static_cast<size_t>(ma->subject_chunk);
  v.query_name = &run.names->query[c1];
  v.subject_name = &run.names->subject[c2];
  v.query_size = run.data.query.chunksize[c1];
  v.subject_size = run.data.target.chunksize[c2];
  // A reverse record's query interval is mirrored in its chunk: with 100 letters, 10..30 becomes
  // 70..90. Start and end swap roles, so fq_start <= fq_end still holds.
  v.fq_start = ma->reverse ? v.query_size - ma->query_end : ma->query_start;
  v.fq_end = ma->reverse ? v.query_size - ma->query_start : ma->query_end;
  v.evalue = record_evalue(run.cfg, run.data, ma);
  v.bits = record_bit_score(run.cfg.tab.score, ma);
  return v;
}

void print_forms(const RunConfig& cfg, const RunData& data, const FormRow& form, const MA* head, FILE* out) {
  FormRun run(cfg, data);
  // The -O limit is applied here, before any printer runs, so prepare and every row see the same
  // shortened list.
  run.records = printed_records(cfg.opt.max_alignments, head);
  if (form.output_names) {
    run.query_list = output_names_of(data.query);
    // A one-file run compares the file with itself: one set of names.
    run.subject_list = cfg.opt.nb_files == 2 ? output_names_of(data.target) : run.query_list;
    // The names borrow both lists, so the lists must be complete before this line and stay
    // unchanged while the run prints.
    run.names.emplace(run.query_list, run.subject_list, form.client);
  } else {
    run.names.emplace(data.query.chunkname, data.target.chunkname, form.client);
  }
  if (form.header != nullptr) form.header(out, run);
  // Runs on the calling thread before any row is printed. As it may reorder run.records, the index
  // i that rows get counts in the order it leaves.
  if (form.prepare != nullptr) form.prepare(run);
  print_in_order(run.threads, out, run.records, [&run, &form](FILE* stream, size_t first, size_t end) {
    // One set of columns per block, reused from record to record and never shared between threads.
    // Forms that do not read columns get it unfilled.
    AlignmentColumns c;
    for (size_t i = first; i < end; ++i) {
      // A stream in error (closed pipe, full disk) takes nothing more; the
      // run driver reports the failure when it closes the stream.
      if (std::ferror(stream)) return;
      record_printed(i);
      const MA* ma = run.records[i];
      const RecordView v = record_view(run, ma);
      if (form.columns) collect_columns(run.costs, run.data, ma, c);
      form.row(stream, run, i, v, c);
    }
  });
  // Reached once all blocks are written, and skipped when the stream has failed, as the rows are.
  if (form.end != nullptr && !std::ferror(out)) form.end(out, run);
}

}  // namespace vorn
