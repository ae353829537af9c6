// Recognition of the text formats that vorn does not read (rules in the
// header). Lines are cut at '\n' or '\r'; a line cut by the end of the
// looked-at bytes is taken as it is.
#include "sequence/text_formats.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

namespace vorn {

namespace {

// Letters that take part in the protein decision.
constexpr std::string_view kNucleotideLetters = "ACGTUN";
constexpr std::string_view kAminoOnlyLetters = "EFIJLOPQZ";
// Fewer letters than this decide nothing.
constexpr long kMinProteinEvidence = 20;

class Lines {
 public:
  Lines(const unsigned char* data, size_t size) : text_(reinterpret_cast<const char*>(data), size) {}
  // The next line (without its line end); false at the end of the bytes.
  bool next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    size_t end = text_.find_first_of("\r\n", at_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(at_, end - at_);
    at_ = end + 1;
    if (end < text_.size() && text_[end] == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
    return true;
  }
  // The next line that is not empty or blanks only.
  bool next_non_blank(std::string_view& line) {
    while (next(line)) {
      if (line.find_first_not_of(" \t") != std::string_view::npos) return true;
    }
    return false;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

bool starts_with(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

std::vector<std::string_view> tab_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t from = 0;;) {
    const size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
    if (tab == std::string_view::npos) return fields;
    from = tab + 1;
  }
}

bool is_integer(std::string_view field) {
  if (field.empty()) return false;
  for (const char c : field) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool is_feature_line(std::string_view line) {
  const auto f = tab_fields(line);
  return f.size() == 9 && is_integer(f[3]) && is_integer(f[4]) && f[6].size() == 1 &&
         std::string_view("+-.?").find(f[6][0]) != std::string_view::npos;
}

bool is_sam_header_line(std::string_view line) {
  for (const std::string_view tag : {"@HD\t", "@SQ\t", "@RG\t", "@PG\t", "@CO\t"}) {
    if (starts_with(line, tag)) return true;
  }
  return false;
}

bool is_sam_alignment_line(std::string_view line) {
  const auto f = tab_fields(line);
  return f.size() >= 11 && is_integer(f[1]) && is_integer(f[3]) && is_integer(f[4]);
}

const ForeignText kGenBank{"GenBank", "convert it to FASTA first (seqret -sequence FILE -outseq FILE.fa, from EMBOSS)"};
const ForeignText kEmbl{"EMBL", "convert it to FASTA first (seqret -sequence FILE -outseq FILE.fa, from EMBOSS)"};
const ForeignText kVcf{"VCF",
                       "it lists variants, not sequences: give the FASTA file of the sequences (bcftools "
                       "consensus -f REF.fa FILE applies the variants to a reference)"};
const ForeignText kGff{"GFF/GTF",
                       "it describes features, not sequences: give the FASTA file of the genome it annotates "
                       "(bedtools getfasta cuts the features out of it)"};
const ForeignText kSam{"SAM", "convert it to FASTA or FASTQ first (samtools fasta FILE > FILE.fa)"};

// The first line decides the annotation and alignment formats.
std::optional<ForeignText> by_first_lines(const unsigned char* data, size_t size) {
  Lines lines(data, size);
  std::string_view first;
  if (!lines.next_non_blank(first)) return std::nullopt;
  if (starts_with(first, "LOCUS ") || starts_with(first, "LOCUS\t")) return kGenBank;
  if (starts_with(first, "ID   ")) return kEmbl;
  if (starts_with(first, "##fileformat=VCF")) return kVcf;
  if (starts_with(first, "##gff-version")) return kGff;
  if (is_sam_header_line(first)) {
    std::string_view second;
    if (!lines.next(second) || second.empty() || second[0] == '@' || is_sam_alignment_line(second)) return kSam;
    return std::nullopt;
  }
  if (is_sam_alignment_line(first)) return kSam;
  // GFF and GTF without a version line; '#' lines before it are comments.
  std::string_view line = first;
  while (line[0] == '#') {
    if (!lines.next_non_blank(line)) return std::nullopt;
  }
  if (is_feature_line(line)) return kGff;
  return std::nullopt;
}

// The letters of the FASTA sequence lines decide protein.
std::optional<ForeignText> by_letters(const unsigned char* data, size_t size) {
  Lines lines(data, size);
  std::string_view line;
  if (!lines.next_non_blank(line) || line[line.find_first_not_of(" \t")] == '@') return std::nullopt;  // FASTQ
  long letters = 0;
  long nucleotide = 0;
  long amino_only = 0;
  long other = 0;  // bytes that are neither letters nor the usual marks of sequence text
  do {
    if (line.empty() || line[0] == '>' || line[0] == '#' || line[0] == ':') continue;
    for (const char ch : line) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (c < 'A' || c > 'Z') {
        if (std::string_view(" \t-*.0123456789").find(c) == std::string_view::npos) ++other;
        continue;
      }
      if (c == 'X') continue;
      ++letters;
      if (kNucleotideLetters.find(c) != std::string_view::npos) ++nucleotide;
      if (kAminoOnlyLetters.find(c) != std::string_view::npos) ++amino_only;
    }
  } while (lines.next(line));
  if (letters < kMinProteinEvidence || 2 * nucleotide >= letters || 10 * amino_only < letters ||
      letters < 9 * other) {
    return std::nullopt;
  }
  char evidence[160];
  std::snprintf(evidence, sizeof evidence,
                "protein sequence (%ld%% of its first %ld letters are amino-acid codes that no nucleotide uses, "
                "such as E, F, I, L, P, Q)",
                100 * amino_only / letters, letters);
  return ForeignText{evidence,
                     "vorn aligns DNA: give the nucleotide sequences, or use a protein aligner (blastp, or "
                     "lastal with a lastdb -p database)"};
}

}  // namespace

std::optional<ForeignText> foreign_text_format(const unsigned char* data, size_t size) {
  if (auto f = by_first_lines(data, size)) return f;
  return by_letters(data, size);
}

}  // namespace vorn
