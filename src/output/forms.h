// The result forms as one table. Every form, the six -d forms and the -f
// forms, is a row: its name, what its rows read (names for which reader,
// the record's columns), and its printers: a header before the records, a
// row per record and an end after them. One loop (print_forms) builds the
// run's view of the printed records, prints the header, hands every record
// to the row printer (on several threads in blocks, output/ordered_print.h)
// and prints the end.
//
// The row printers run on several threads at once: they read the FormRun
// and the record view and write only to the stream they are given.
// Coordinates are as in output/display.h and output/formats.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/ma.h"
#include "core/names.h"
#include "core/run_state.h"
#include "core/thread_pool.h"
#include "output/formats.h"
#include "output/mapping_roles.h"
#include "output/record.h"
#include "post/border.h"

namespace vorn {

// What every form takes from one record, in forward query coordinates.
struct RecordView {
  const MA* ma = nullptr;
  const std::string* query_name = nullptr;
  const std::string* subject_name = nullptr;
  long query_size = 0;    // letters of the record's query chunk
  long subject_size = 0;  // letters of its subject chunk
  long fq_start = 0;      // forward query interval, 0-based, end excluded
  long fq_end = 0;
  double evalue = 0;
  double bits = 0;
};

// The names a form prints, per file, with the leading-byte escape of the
// form's reader. The lists are borrowed.
struct FormNames {
  FormNames(const std::vector<std::string>& query_list, const std::vector<std::string>& subject_list, NameClient client)
      : query(query_list, client), subject(subject_list, client) {}
  ClientNames query;
  ClientNames subject;
};

struct BlastColumnName;                       // output/formats.cpp
using PairKey = std::pair<int32_t, int32_t>;  // (query chunk, subject chunk)

// One print of the results: the run, the records in print order, their
// names, and what a form prepares before its first record (mapping roles,
// BLAST columns and coverage, the BLAST comment blocks).
struct FormRun {
  FormRun(const RunConfig& run_cfg, const RunData& run_data)
      : cfg(run_cfg),
        data(run_data),
        costs(border_costs(run_cfg)),
        threads(run_threads(run_cfg.opt.threads)) {}
  FormRun(const FormRun&) = delete;
  FormRun& operator=(const FormRun&) = delete;

  const RunConfig& cfg;
  const RunData& data;
  BorderCosts costs;
  int threads;  // -j, every core for -j 0
  std::vector<const MA*> records;
  // The output names of the -f forms (output_name, unique within a file);
  // the -d forms print the chunk names.
  std::vector<std::string> query_list;
  std::vector<std::string> subject_list;
  std::optional<FormNames> names;

  // PAF and SAM: each record's role and mapping quality; SAM: the SA:Z
  // entry of every record that another record's tag names.
  MappingRoles roles;
  std::vector<std::string> sa_entries;
  // BLAST tables: the columns, and the coverage of each query by its
  // records on each subject when a column needs it.
  std::vector<const BlastColumnName*> blast_columns;
  std::map<PairKey, long> coverage;
  // The BLAST comment blocks: the queries [first_query, end_query) shown,
  // and the records of each query chunk.
  int32_t first_query = 0;
  int32_t end_query = 0;
  std::vector<long> hits;
};

// The view of record `ma` of the run.
RecordView record_view(const FormRun& run, const MA* ma);

// The printers of a form (declared below with these function types).
using FormPrepareFunction = void(FormRun& run);
using FormHeaderFunction = void(FILE* out, const FormRun& run);
// Record i of run.records, its view and (for a form that reads them) its
// columns.
using FormRowFunction = void(FILE* out, const FormRun& run, size_t i, const RecordView& v,
                             const AlignmentColumns& c);
using FormPrepare = FormPrepareFunction*;
using FormHeader = FormHeaderFunction*;
using FormRowPrinter = FormRowFunction*;

struct FormRow {
  const char* name;      // the -f name; "" for a -d form
  int32_t display_mode;  // the -d value of a -d form; -1 for a -f form
  OutputFormat format;   // kFormatNone for a -d form
  NameClient client;     // the reader the names must suit
  bool output_names;     // names are output names (else the chunk names)
  bool columns;          // the rows read the record's columns
  FormPrepare prepare;   // after the header, before the first record; may reorder the records
  FormHeader header;     // nullptr: none
  FormRowPrinter row;
  FormHeader end;  // nullptr: none
};

// The form of a run's settings: the -f form, or else the -d form; nullptr
// for a -d value without a form.
const FormRow* form_of(const Settings& opt);

// Prints the first -O records of the list in `form` on `out`.
void print_forms(const RunConfig& cfg, const RunData& data, const FormRow& form, const MA* head, FILE* out);

// The printers of the -d forms (output/display.cpp).
FormHeaderFunction print_blast_table_header, print_light_table_header, print_bed_track_header;
FormRowFunction print_positions_row, print_text_row, print_blast_table_row, print_light_table_row,
    print_bed_track_row, print_psl_row;

// The printers of the -f forms (output/formats.cpp).
FormPrepareFunction prepare_paf, prepare_sam, prepare_blast6, prepare_blast7;
FormHeaderFunction print_maf_header, print_sam_header, print_blast7_end;
FormRowFunction print_paf_row, print_maf_row, print_sam_row, print_bed_row, print_blast6_row, print_blast7_row;

}  // namespace vorn
