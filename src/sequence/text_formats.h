// Text formats that vorn does not read, recognised on the first bytes of a
// file (after gzip decoding) so that a run ends with one error line naming
// the format instead of searching annotation, alignment or protein text as
// DNA. The rules look at the first non-blank line, and for protein at the
// letters of the first records, so that no DNA FASTA or FASTQ is refused:
//
//   GenBank   the first line starts with "LOCUS" and a blank
//   EMBL      the first line starts with "ID" and three blanks
//   VCF       the first line starts with "##fileformat=VCF"
//   GFF/GTF   the first line starts with "##gff-version", or the first line
//             not starting with '#' has 9 tab-separated fields, integer
//             start and end (fields 4 and 5) and a strand (+ - . ?)
//   SAM       the first line is a header line ("@HD", "@SQ", "@RG", "@PG"
//             or "@CO" and a tab) followed by another '@' line, an
//             alignment line or nothing; or the first line is an alignment
//             line: 11 or more tab-separated fields, integer FLAG, POS and
//             MAPQ (fields 2, 4 and 5)
//   protein   a FASTA (not FASTQ) whose sequence lines in the looked-at bytes
//             hold at least 20 letters, fewer than half of them nucleotide
//             codes (A C G T U N), at least one in ten a letter that no
//             nucleotide code uses (E F I J L O P Q Z; X is left out: it
//             also masks DNA), and other bytes than letters, blanks, digits
//             and "-*." at most one for nine letters (binary junk is left to
//             the reader's warnings)
//
// IUPAC ambiguity codes, lowercase and stray bytes never make a file
// protein: they are either nucleotide codes or no letter at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vorn {

struct ForeignText {
  std::string format;  // "GenBank", "protein sequence (...)", ...
  std::string advice;  // what to do instead, for the error line
};

// The text format of `data` (the first bytes of a file) that vorn does not
// read, or nothing for data the FASTA/FASTQ reader is to read.
std::optional<ForeignText> foreign_text_format(const unsigned char* data, size_t size);

}  // namespace vorn
