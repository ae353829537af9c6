// The standard output forms chosen with -f: PAF, MAF, SAM, BED6 and the
// BLAST tables (outfmt 6 and 7). They print the same records as the -d
// forms, in list order, at most -O of them (outfmt 7 groups them by query),
// through the table of forms (output/forms.h); names are output_name() of
// each sequence, with the leading-byte escape of core/names.h for the
// form's reader.
//
// Coordinates follow each format's own definition: PAF, BED and the
// 0-based SAM/MAF starts count on the forward strand of the query (MAF: on
// the reverse strand for a '-' line, as MAF defines); BLAST tables are
// 1-based with the subject end first on a reverse record. Every form but
// BED is built from the record's columns (collect_columns).
#pragma once

#include <cstdint>
#include <string>

#include "core/config.h"
#include "core/data.h"
#include "core/ma.h"

namespace vorn {

enum OutputFormat : int32_t {
  kFormatNone = 0,  // the -d form
  kFormatPaf,
  kFormatMaf,
  kFormatSam,
  kFormatBed,
  kFormatBlast6,
  kFormatBlast7,
};

// The format of a -f name, or kFormatNone for an unknown name.
OutputFormat format_of_name(const std::string& name);

// Checks a --columns list (names separated by blanks or commas, "std" for
// the 12 standard columns): returns "" when every name is known, otherwise
// the first unknown name ("(empty)" for a list without any name).
std::string check_blast_columns(const std::string& list);

// Refuses a run, before the search, whose records the chosen form could
// not name: with -f sam, a query name (after the leading-byte escape of
// core/names.h and the repeat suffixes) over kSamMaxQueryName characters.
// The error names the file, the sequence's number and its name.
void check_output_names(const Settings& opt, const Data& query);

// The number formats of blastn's tables for an E-value and a bit score.
std::string blast_evalue_text(double evalue);
std::string blast_bit_score_text(double bits);

}  // namespace vorn
