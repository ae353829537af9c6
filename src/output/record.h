// What the standard output forms need from one result record: its names,
// sizes, statistics and letters, and its alignment columns rebuilt from the
// tuples and the border alignment of the regions around them (the same walk
// that the statistics and the aligned text use, so every form shows the
// columns the filter measured).
//
// Conventions: a record's query interval is on its own strand (the reverse
// complement of the query chunk for a reverse record), the subject interval
// on the forward strand; both 0-based, end excluded. Columns run from the
// record's start to its end in that orientation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/data.h"
#include "core/ma.h"
#include "core/run_state.h"
#include "post/border.h"

namespace vorn {

// The name a record's sequence goes by in PAF, MAF, SAM, BED and BLAST
// tables: the header's first word, with any blank or control character
// (core/names.h) made '_' and "unnamed_<k>" (1-based chunk number) for an
// empty one, so that the name is one non-empty field in every one of these
// formats.
std::string output_name(const Data& data, int32_t chunk);

// output_name of every chunk of `data`, made unique within the file: a
// name that repeats an earlier one gets the first free suffix "_2", "_3",
// ... (SAM refuses two @SQ lines of one name, and PAF, BED or BLAST records
// of two such sequences could not be told apart). `renamed`, when given,
// receives the number of names changed.
std::vector<std::string> unique_output_names(const Data& data, int32_t* renamed = nullptr);

// E-value and bit score as the default form prints them, with the run's
// lambda and K; the E-value's search space is the selected chunk (-S) or
// the whole first file, against the whole second file.
double record_evalue(const RunConfig& cfg, const RunData& data, const MA* ma);
double record_bit_score(const ScoreTables& score, const MA* ma);

// Letter codes of the record's query chunk on the record's strand and of
// its subject chunk (offsets in the record are relative to these).
const uint8_t* record_query_letters(const RunData& data, const MA* ma);
const uint8_t* record_subject_letters(const RunData& data, const MA* ma);

// The columns of one record. ops holds one operation per column: '=' a
// pair of identical bases (case ignored, U as T), 'X' any other pair, 'I' a
// query letter against a gap, 'D' a subject letter against a gap. The two
// rows hold the letters as printed ('-' for a gap).
struct AlignmentColumns {
  std::string ops;
  std::string query_row;
  std::string subject_row;
  long matches = 0;
  long mismatches = 0;
  long insertions = 0;  // 'I' columns
  long deletions = 0;   // 'D' columns
  long gap_opens = 0;   // maximal runs of 'I' or of 'D'

  long length() const { return static_cast<long>(ops.size()); }
  // 100 * matches / columns (100 for a record without columns).
  double identity() const;
  // Run-length CIGAR of the columns: with eqx the '=' and 'X' runs stay
  // apart, otherwise both are 'M'.
  std::string cigar(bool eqx) const;
};

// Walks the record's columns (letters as given by record_query_letters and
// record_subject_letters) into `columns`, replacing what it held; the
// regions between the tuples are aligned with `costs`.
void collect_columns(const BorderCosts& costs, const RunData& data, const MA* ma, AlignmentColumns& columns);
void collect_columns(const BorderCosts& costs, const uint8_t* query, const uint8_t* subject, const MA* ma,
                     AlignmentColumns& columns);

}  // namespace vorn
