// PAF, MAF, SAM, BED6 and BLAST tables of the result list. Each record's
// columns are walked once (collect_columns) and every count, CIGAR and
// aligned text below is taken from them. SAM and PAF give each record its
// role for its query (primary, supplementary, secondary) and a mapping
// quality, decided from the whole printed list before any record is
// printed (output/mapping_roles.h); SAM's SA:Z tags list the CIGARs of the
// other primary and supplementary records of a query, walked beforehand.
#include "output/formats.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "core/common.h"
#include "core/diagnostics.h"
#include "core/names.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/test_seams.h"
#include "core/thread_pool.h"
#include "output/display.h"
#include "output/mapping_roles.h"
#include "output/ordered_print.h"
#include "output/record.h"
#include "sequence/letters.h"

namespace vorn {

namespace {

// Version named by the SAM @PG line and the BLAST comment block.
constexpr const char* kProgramVersion = VORN_VERSION;

// The values every form takes from one record, in forward query
// coordinates.
struct RecordInfo {
  const MA* ma = nullptr;
  std::string query_name;
  std::string subject_name;
  long query_size = 0;
  long subject_size = 0;
  long fq_start = 0;  // forward query interval, 0-based, end excluded
  long fq_end = 0;
  double evalue = 0;
  double bits = 0;
};

// The names of the run's sequences in the output (unique within each file).
struct OutputNames {
  std::vector<std::string> query;
  std::vector<std::string> subject;
};

// Builds the names, with a warning per file in which some repeat.
OutputNames output_names() {
  OutputNames n;
  const auto names_of = [](const Data& d) {
    int32_t renamed = 0;
    std::vector<std::string> v = unique_output_names(d, &renamed);
    if (renamed > 0) {
      const std::string text = "* Warning : \"" + std::to_string(renamed) + " sequence name(s) of \\\"" + d.filename +
                               "\\\" repeat an earlier first word and get a suffix (_2, _3, ...)\"";
      warning(text.c_str());
    }
    return v;
  };
  n.query = names_of(gv_query_data);
  // A one-file run compares the file with itself: one set of names.
  n.subject = gv_nb_files == 2 ? names_of(gv_target_data) : n.query;
  return n;
}

// The reader a form's names must suit (core/names.h).
NameClient name_client_of(OutputFormat format) {
  switch (format) {
    case kFormatSam:
      return NameClient::kSam;
    case kFormatBed:
      return NameClient::kBed;
    case kFormatBlast6:
    case kFormatBlast7:
      return NameClient::kBlastTable;
    default:
      return NameClient::kPlain;
  }
}

// The names as `format` prints them: output_names() with the leading-byte
// escape of the form's reader.
OutputNames format_names(OutputFormat format) {
  OutputNames n = output_names();
  escape_for_client(n.query, name_client_of(format));
  escape_for_client(n.subject, name_client_of(format));
  return n;
}

RecordInfo info_of(const MA* ma, const OutputNames& names) {
  RecordInfo r;
  r.ma = ma;
  r.query_name = names.query[static_cast<size_t>(ma->query_chunk)];
  r.subject_name = names.subject[static_cast<size_t>(ma->subject_chunk)];
  r.query_size = gv_query_data.chunksize[static_cast<size_t>(ma->query_chunk)];
  r.subject_size = gv_target_data.chunksize[static_cast<size_t>(ma->subject_chunk)];
  r.fq_start = ma->reverse ? r.query_size - ma->query_end : ma->query_start;
  r.fq_end = ma->reverse ? r.query_size - ma->query_start : ma->query_end;
  r.evalue = record_evalue(ma);
  r.bits = record_bit_score(ma);
  return r;
}

std::string text_of(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// --- PAF -------------------------------------------------------------------

// The role of a record for its query and its mapping quality.
struct RecordRole {
  MappingRole role = MappingRole::kPrimary;
  int mapq = 0;
};

// minimap2's short cs string of the columns, along the subject's forward
// strand: ":n" identical bases, "*" subject then query base of a
// mismatch, "+" query bases against a gap, "-" subject bases against one;
// bases in lower case, U as t.
std::string cs_text(const AlignmentColumns& c) {
  const auto base = [](char ch) {
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ch == 'u' ? 't' : ch;
  };
  std::string out;
  size_t i = 0;
  while (i < c.ops.size()) {
    const char op = c.ops[i];
    size_t j = i;
    while (j < c.ops.size() && c.ops[j] == op) ++j;
    if (op == '=') {
      out += ':' + std::to_string(j - i);
    } else if (op == 'X') {
      for (size_t k = i; k < j; ++k) {
        out += '*';
        out += base(c.subject_row[k]);
        out += base(c.query_row[k]);
      }
    } else {
      out += op == 'I' ? '+' : '-';
      for (size_t k = i; k < j; ++k) out += base(op == 'I' ? c.query_row[k] : c.subject_row[k]);
    }
    i = j;
  }
  return out;
}

// Column 12 is the mapping quality; tp:A: P for a primary or supplementary
// record, S for a secondary one, as minimap2 marks them.
void print_paf(FILE* out, const RecordInfo& r, const AlignmentColumns& c, const RecordRole& role) {
  std::fprintf(
      out, "%s\t%ld\t%ld\t%ld\t%c\t%s\t%ld\t%ld\t%ld\t%ld\t%ld\t%d\tNM:i:%ld\tAS:i:%ld\tZE:f:%.3g\tZB:f:%.2f\tcg:Z:%s",
      r.query_name.c_str(), r.query_size, r.fq_start, r.fq_end, r.ma->reverse ? '-' : '+', r.subject_name.c_str(),
      r.subject_size, static_cast<long>(r.ma->subject_start), static_cast<long>(r.ma->subject_end), c.matches,
      c.length(), role.mapq, c.mismatches + c.insertions + c.deletions, static_cast<long>(r.ma->score), r.evalue,
      r.bits, c.cigar(gv_eqx != 0).c_str());
  std::fprintf(out, "\ttp:A:%c", role.role == MappingRole::kSecondary ? 'S' : 'P');
  if (gv_cs != 0) std::fprintf(out, "\tcs:Z:%s", cs_text(c).c_str());
  std::fputc('\n', out);
}

// --- MAF -------------------------------------------------------------------

// The target line first (always '+'), then the query line: the order
// LAST's tools expect (maf-convert sam takes the first line as the
// reference). A reverse record's query start counts on the reverse strand,
// which is where the record's own query interval lies.
void print_maf(FILE* out, const RecordInfo& r, const AlignmentColumns& c) {
  const MA* ma = r.ma;
  const int name_width = static_cast<int>(std::max(r.query_name.size(), r.subject_name.size()));
  const long starts[2] = {ma->subject_start, ma->query_start};
  const long sizes[2] = {static_cast<long>(ma->subject_end) - ma->subject_start,
                         static_cast<long>(ma->query_end) - ma->query_start};
  const long totals[2] = {r.subject_size, r.query_size};
  const auto digits = [](long x) { return static_cast<int>(std::to_string(x).size()); };
  const int start_width = std::max(digits(starts[0]), digits(starts[1]));
  const int size_width = std::max(digits(sizes[0]), digits(sizes[1]));
  const int total_width = std::max(digits(totals[0]), digits(totals[1]));
  std::fprintf(out, "a score=%ld E=%.3g\n", static_cast<long>(ma->score), r.evalue);
  std::fprintf(out, "s %-*s %*ld %*ld + %*ld %s\n", name_width, r.subject_name.c_str(), start_width, starts[0],
               size_width, sizes[0], total_width, totals[0], c.subject_row.c_str());
  std::fprintf(out, "s %-*s %*ld %*ld %c %*ld %s\n\n", name_width, r.query_name.c_str(), start_width, starts[1],
               size_width, sizes[1], ma->reverse ? '-' : '+', total_width, totals[1], c.query_row.c_str());
}

// --- SAM -------------------------------------------------------------------

void print_sam_header(FILE* out, const OutputNames& names) {
  std::fprintf(out, "@HD\tVN:1.6\tSO:unsorted\tGO:query\n");
  for (int32_t k = 0; k < gv_target_data.nbchunks; ++k) {
    std::fprintf(out, "@SQ\tSN:%s\tLN:%ld\n", names.subject[static_cast<size_t>(k)].c_str(),
                 static_cast<long>(gv_target_data.chunksize[static_cast<size_t>(k)]));
  }
  std::string command = gv_command_line;
  for (char& ch : command) {
    if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
  }
  std::fprintf(out, "@PG\tID:vorn\tPN:vorn\tVN:%s\tCL:%s\n", kProgramVersion, command.c_str());
}

// SEQ letters: upper case with U as T, the letters BAM can hold.
char sam_letter(char ch) {
  ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return ch == 'U' ? 'T' : ch;
}

// The CIGAR of a record with its unaligned query letters clipped on the
// record's strand ('S' soft, 'H' hard).
std::string clipped_cigar(const RecordInfo& r, const std::string& aligned, char clip) {
  const long lead = r.ma->query_start;
  const long trail = r.query_size - r.ma->query_end;
  std::string cigar;
  if (lead > 0) cigar += std::to_string(lead) + clip;
  cigar += aligned;
  if (trail > 0) cigar += std::to_string(trail) + clip;
  return cigar;
}

// The FASTQ qualities of the query letters [from, to) on the record's
// strand (reversed for a reverse record); "*" without qualities or when
// one of them is not a SAM quality character ('!' to '~').
std::string sam_quality(const RecordInfo& r, long from, long to) {
  const std::shared_ptr<const std::string>& all = gv_query_data.quality;
  if (!all) return "*";
  const char* q = all->data() + gv_query_data.chunkstart[static_cast<size_t>(r.ma->query_chunk)];
  std::string out;
  out.reserve(static_cast<size_t>(to - from));
  for (long p = from; p < to; ++p) {
    const char ch = q[r.ma->reverse ? r.query_size - 1 - p : p];
    if (ch < '!' || ch > '~') return "*";
    out += ch;
  }
  return out;
}

// One SA:Z entry naming a primary or supplementary record:
// "subject,position,strand,CIGAR,MAPQ,NM;" with soft clips and M/I/D.
std::string sa_entry(const RecordInfo& r, const AlignmentColumns& c, int mapq) {
  return r.subject_name + "," + std::to_string(static_cast<long>(r.ma->subject_start) + 1) + "," +
         (r.ma->reverse ? "-" : "+") + "," + clipped_cigar(r, c.cigar(false), 'S') + "," + std::to_string(mapq) +
         "," + std::to_string(c.mismatches + c.insertions + c.deletions) + ";";
}

// The query is the read, on the record's strand (flag 16 for a reverse
// record, SEQ then being the reverse complement as SAM defines). A primary
// record carries the whole read with soft clips; a secondary (0x100) or
// supplementary (0x800) one the aligned letters with hard clips, or the
// whole read with soft clips under -Y. QUAL is the FASTQ's, "*" for FASTA.
// `sa` is the record's SA:Z value, empty for none.
void print_sam(FILE* out, const RecordInfo& r, const AlignmentColumns& c, const RecordRole& role,
               const std::string& sa) {
  const MA* ma = r.ma;
  const bool whole = role.role == MappingRole::kPrimary || gv_soft_clip != 0;
  const std::string cigar = clipped_cigar(r, c.cigar(true), whole ? 'S' : 'H');
  std::string seq;
  long from = ma->query_start;
  long to = ma->query_end;
  if (whole) {
    from = 0;
    to = r.query_size;
    const uint8_t* letters = record_query_letters(ma);
    seq.reserve(static_cast<size_t>(r.query_size));
    for (long p = 0; p < r.query_size; ++p) seq += sam_letter(kLetterTable[letters[p]]);
  } else {
    seq.reserve(c.query_row.size());
    for (char ch : c.query_row) {
      if (ch != '-') seq += sam_letter(ch);
    }
  }
  int flag = ma->reverse ? 16 : 0;
  if (role.role == MappingRole::kSecondary) flag |= 0x100;
  if (role.role == MappingRole::kSupplementary) flag |= 0x800;
  std::fprintf(out, "%s\t%d\t%s\t%ld\t%d\t%s\t*\t0\t0\t%s\t%s\tNM:i:%ld\tAS:i:%ld\tZE:f:%.3g\tZB:f:%.2f",
               r.query_name.c_str(), flag, r.subject_name.c_str(), static_cast<long>(ma->subject_start) + 1,
               role.mapq, cigar.c_str(), seq.c_str(), sam_quality(r, from, to).c_str(),
               c.mismatches + c.insertions + c.deletions, static_cast<long>(ma->score), r.evalue, r.bits);
  if (!sa.empty()) std::fprintf(out, "\tSA:Z:%s", sa.c_str());
  if (gv_cs != 0) std::fprintf(out, "\tcs:Z:%s", cs_text(c).c_str());
  std::fputc('\n', out);
}

// The roles of the printed records, and for SAM the SA:Z entry of every
// primary or supplementary record of a query that has several.
struct RecordRoles {
  MappingRoles roles;
  std::vector<std::string> sa_entries;  // per record, empty when not needed

  RecordRole of(size_t i) const { return {roles.role[i], roles.mapq[i]}; }

  // Record i's SA:Z value: the entries of the other primary and
  // supplementary records of its query, in their order; "" for a
  // secondary record or a query without supplementary records.
  std::string sa_of(size_t i) const {
    if (roles.role[i] == MappingRole::kSecondary || roles.group_end[i] - roles.group_start[i] < 2) return {};
    std::string s;
    for (size_t g = roles.group_start[i]; g < roles.group_end[i]; ++g) {
      if (roles.representatives[g] != i) s += sa_entries[roles.representatives[g]];
    }
    return s;
  }
};

// Walks the records that other records' SA:Z tags name, on the run's
// threads. What the walks write to stderr is dropped, and a record whose
// walk fails keeps no entry: each record's own print walks it again and
// reports what it meets at its place in the output.
void fill_sa_entries(const std::vector<const MA*>& records, const OutputNames& names, RecordRoles& r) {
  std::vector<size_t> wanted;
  for (size_t i = 0; i < records.size(); ++i) {
    if (r.roles.role[i] != MappingRole::kSecondary && r.roles.group_end[i] - r.roles.group_start[i] >= 2) {
      wanted.push_back(i);
    }
  }
  r.sa_entries.assign(records.size(), std::string());
  if (wanted.empty()) return;
  constexpr size_t kUnit = 64;
  const size_t units = (wanted.size() + kUnit - 1) / kUnit;
  std::vector<CapturedRun> ends(units);
  const auto work = [&](size_t u) {
    run_captured(
        [&] {
          AlignmentColumns c;
          for (size_t k = u * kUnit; k < std::min(wanted.size(), (u + 1) * kUnit); ++k) {
            const size_t i = wanted[k];
            collect_columns(records[i], c);
            r.sa_entries[i] = sa_entry(info_of(records[i], names), c, r.roles.mapq[i]);
          }
        },
        ends[u]);
  };
  const int threads = run_threads(g_process_config.opt);
  bool done = false;
  if (threads > 1 && units > 1) {
    try {
      OrderedUnits pool(threads, units, units, [&](int, size_t u) { work(u); });
      for (size_t u = 0; u < units; ++u) pool.wait(u);
      done = true;
    } catch (const std::system_error&) {
      // No threads to be had: walked here.
    }
  }
  if (!done) {
    for (size_t u = 0; u < units; ++u) work(u);
  }
  for (const CapturedRun& e : ends) {
    if (e.error) std::rethrow_exception(e.error);
  }
}

RecordRoles record_roles(const std::vector<const MA*>& records, const OutputNames& names, bool with_sa) {
  std::vector<Placement> placements;
  placements.reserve(records.size());
  for (const MA* ma : records) {
    const RecordInfo r = info_of(ma, names);
    Placement p;
    p.query_record = ma->query_chunk;
    p.query_start = r.fq_start;
    p.query_end = r.fq_end;
    p.score = ma->score;
    p.subject_record = ma->subject_chunk;
    p.subject_start = ma->subject_start;
    p.reverse = ma->reverse != 0;
    placements.push_back(p);
  }
  RecordRoles out;
  out.roles = assign_mapping_roles(placements, gv_lambda);
  if (with_sa) fill_sa_entries(records, names, out);
  return out;
}

// --- BED -------------------------------------------------------------------

// BED6 on the query (name: the subject and its 1-based interval; score:
// the bit score rounded and held to 0..1000), then the full bit score,
// the E-value, the identity and the raw score.
void print_bed(FILE* out, const RecordInfo& r, const AlignmentColumns& c) {
  const MA* ma = r.ma;
  const long bed_score = std::clamp(std::lround(r.bits), 0L, 1000L);
  std::fprintf(out, "%s\t%ld\t%ld\t%s:%ld-%ld\t%ld\t%c\t%.2f\t%.3g\t%.2f\t%ld\n", r.query_name.c_str(), r.fq_start,
               r.fq_end, r.subject_name.c_str(), static_cast<long>(ma->subject_start) + 1,
               static_cast<long>(ma->subject_end), bed_score, ma->reverse ? '-' : '+', r.bits, r.evalue, c.identity(),
               static_cast<long>(ma->score));
}

// --- BLAST tables ----------------------------------------------------------

enum class BlastColumn {
  Qseqid,
  Sseqid,
  Pident,
  Length,
  Mismatch,
  Gapopen,
  Qstart,
  Qend,
  Sstart,
  Send,
  Evalue,
  Bitscore,
  Qlen,
  Slen,
  Qcovs,
  Score,
  Nident,
  Gaps,
  Sstrand,
  Qcovhsp,
  Qseq,
  Sseq
};

struct BlastColumnName {
  const char* name;       // as --columns and blastn's -outfmt take it
  const char* long_name;  // as the "# Fields:" line shows it
  BlastColumn id;
};

// The long names are the ones blastn prints and Biopython's blast-tab
// reader maps back to the short ones.
constexpr BlastColumnName kBlastColumns[] = {
    {"qseqid", "query id", BlastColumn::Qseqid},
    {"sseqid", "subject id", BlastColumn::Sseqid},
    {"pident", "% identity", BlastColumn::Pident},
    {"length", "alignment length", BlastColumn::Length},
    {"mismatch", "mismatches", BlastColumn::Mismatch},
    {"gapopen", "gap opens", BlastColumn::Gapopen},
    {"qstart", "q. start", BlastColumn::Qstart},
    {"qend", "q. end", BlastColumn::Qend},
    {"sstart", "s. start", BlastColumn::Sstart},
    {"send", "s. end", BlastColumn::Send},
    {"evalue", "evalue", BlastColumn::Evalue},
    {"bitscore", "bit score", BlastColumn::Bitscore},
    {"qlen", "query length", BlastColumn::Qlen},
    {"slen", "subject length", BlastColumn::Slen},
    {"qcovs", "% subject coverage", BlastColumn::Qcovs},
    {"score", "score", BlastColumn::Score},
    {"nident", "identical", BlastColumn::Nident},
    {"gaps", "gaps", BlastColumn::Gaps},
    {"sstrand", "subject strand", BlastColumn::Sstrand},
    {"qcovhsp", "% hsp coverage", BlastColumn::Qcovhsp},
    {"qseq", "query seq", BlastColumn::Qseq},
    {"sseq", "subject seq", BlastColumn::Sseq},
};
constexpr size_t kStandardColumns = 12;  // the first 12: "std"

// Splits a --columns list; returns false with the offending name in `bad`.
bool parse_blast_columns(const std::string& list, std::vector<const BlastColumnName*>& out, std::string& bad) {
  out.clear();
  size_t i = 0;
  while (i < list.size()) {
    if (list[i] == ' ' || list[i] == ',' || list[i] == '\t') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < list.size() && list[j] != ' ' && list[j] != ',' && list[j] != '\t') ++j;
    const std::string name = list.substr(i, j - i);
    i = j;
    if (name == "std") {
      for (size_t k = 0; k < kStandardColumns; ++k) out.push_back(&kBlastColumns[k]);
      continue;
    }
    const BlastColumnName* found = nullptr;
    for (const BlastColumnName& c : kBlastColumns) {
      if (name == c.name) found = &c;
    }
    if (found == nullptr) {
      bad = name;
      return false;
    }
    out.push_back(found);
  }
  if (out.empty()) {
    bad = "(empty)";
    return false;
  }
  return true;
}

std::vector<const BlastColumnName*> blast_columns() {
  std::vector<const BlastColumnName*> columns;
  std::string bad;
  if (gv_blast_columns.empty() || !parse_blast_columns(gv_blast_columns, columns, bad)) {
    columns.clear();
    for (size_t k = 0; k < kStandardColumns; ++k) columns.push_back(&kBlastColumns[k]);
  }
  return columns;
}

char complement_char(char c) {
  static const char from[] = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";
  static const char to[] = "TGCAYRNAMWSKBDHVtgcayrnamwskbdhv";
  for (int k = 0; k < 32; ++k) {
    if (from[k] == c) return to[k];
  }
  return c;
}

// A row of a reverse record shown on the query's forward strand.
std::string reverse_complement_row(const std::string& row) {
  std::string r(row.rbegin(), row.rend());
  for (char& c : r) c = complement_char(c);
  return r;
}

// Percentage of the query covered, rounded, as blastn's coverage columns.
long coverage_percent(long covered, long query_size) {
  if (query_size <= 0) return 0;
  return static_cast<long>(std::floor(100.0 * static_cast<double>(covered) / static_cast<double>(query_size) + 0.5));
}

// Letters of each query covered by the union of its printed records on
// each subject (qcovs).
using PairKey = std::pair<int32_t, int32_t>;
std::map<PairKey, long> subject_coverage(const std::vector<const MA*>& records, const OutputNames& names) {
  std::map<PairKey, std::vector<std::pair<long, long>>> intervals;
  for (const MA* ma : records) {
    const RecordInfo r = info_of(ma, names);
    intervals[{ma->query_chunk, ma->subject_chunk}].emplace_back(r.fq_start, r.fq_end);
  }
  std::map<PairKey, long> covered;
  for (auto& [key, v] : intervals) {
    std::sort(v.begin(), v.end());
    long total = 0;
    long end = -1;
    for (const auto& [s, e] : v) {
      const long from = std::max(s, end);
      if (e > from) total += e - from;
      end = std::max(end, e);
    }
    covered[key] = total;
  }
  return covered;
}

void print_blast_row(FILE* out, const RecordInfo& r, const AlignmentColumns& c,
                     const std::vector<const BlastColumnName*>& columns, const std::map<PairKey, long>& coverage) {
  const MA* ma = r.ma;
  for (size_t k = 0; k < columns.size(); ++k) {
    if (k > 0) std::fputc('\t', out);
    switch (columns[k]->id) {
      case BlastColumn::Qseqid:
        std::fputs(r.query_name.c_str(), out);
        break;
      case BlastColumn::Sseqid:
        std::fputs(r.subject_name.c_str(), out);
        break;
      case BlastColumn::Pident:
        std::fprintf(out, "%.3f", c.identity());
        break;
      case BlastColumn::Length:
        std::fprintf(out, "%ld", c.length());
        break;
      case BlastColumn::Mismatch:
        std::fprintf(out, "%ld", c.mismatches);
        break;
      case BlastColumn::Gapopen:
        std::fprintf(out, "%ld", c.gap_opens);
        break;
      case BlastColumn::Qstart:
        std::fprintf(out, "%ld", r.fq_start + 1);
        break;
      case BlastColumn::Qend:
        std::fprintf(out, "%ld", r.fq_end);
        break;
      case BlastColumn::Sstart:
        std::fprintf(out, "%ld", ma->reverse ? static_cast<long>(ma->subject_end) : ma->subject_start + 1L);
        break;
      case BlastColumn::Send:
        std::fprintf(out, "%ld", ma->reverse ? ma->subject_start + 1L : static_cast<long>(ma->subject_end));
        break;
      case BlastColumn::Evalue:
        std::fputs(blast_evalue_text(r.evalue).c_str(), out);
        break;
      case BlastColumn::Bitscore:
        std::fputs(blast_bit_score_text(r.bits).c_str(), out);
        break;
      case BlastColumn::Qlen:
        std::fprintf(out, "%ld", r.query_size);
        break;
      case BlastColumn::Slen:
        std::fprintf(out, "%ld", r.subject_size);
        break;
      case BlastColumn::Qcovs: {
        const auto it = coverage.find({ma->query_chunk, ma->subject_chunk});
        std::fprintf(out, "%ld", coverage_percent(it == coverage.end() ? 0 : it->second, r.query_size));
        break;
      }
      case BlastColumn::Score:
        std::fprintf(out, "%ld", static_cast<long>(ma->score));
        break;
      case BlastColumn::Nident:
        std::fprintf(out, "%ld", c.matches);
        break;
      case BlastColumn::Gaps:
        std::fprintf(out, "%ld", c.insertions + c.deletions);
        break;
      case BlastColumn::Sstrand:
        std::fputs(ma->reverse ? "minus" : "plus", out);
        break;
      case BlastColumn::Qcovhsp:
        std::fprintf(out, "%ld", coverage_percent(r.fq_end - r.fq_start, r.query_size));
        break;
      case BlastColumn::Qseq:
        std::fputs((ma->reverse ? reverse_complement_row(c.query_row) : c.query_row).c_str(), out);
        break;
      case BlastColumn::Sseq:
        std::fputs((ma->reverse ? reverse_complement_row(c.subject_row) : c.subject_row).c_str(), out);
        break;
    }
  }
  std::fputc('\n', out);
}

// outfmt 7: one comment block per query chunk of the run, in file order,
// with that query's records in list order ("# 0 hits found" and no Fields
// line for a query without any), and a closing line.
void print_blast7(FILE* out, const std::vector<const MA*>& records, const OutputNames& names,
                  const std::vector<const BlastColumnName*>& columns, const std::map<PairKey, long>& coverage) {
  int32_t first = 0;
  int32_t end = gv_query_data.nbchunks;
  if (gv_selected_chunk > 0 && gv_selected_chunk <= gv_query_data.nbchunks) {
    first = gv_selected_chunk - 1;
    end = gv_selected_chunk;
  }
  std::vector<std::vector<const MA*>> by_query(static_cast<size_t>(gv_query_data.nbchunks));
  for (const MA* ma : records) by_query[static_cast<size_t>(ma->query_chunk)].push_back(ma);
  std::string fields;
  for (size_t k = 0; k < columns.size(); ++k) {
    if (k > 0) fields += ", ";
    fields += columns[k]->long_name;
  }
  const std::string& database = gv_nb_files == 2 ? gv_file_name[1] : gv_file_name[0];
  AlignmentColumns c;
  for (int32_t q = first; q < end; ++q) {
    const auto& hits = by_query[static_cast<size_t>(q)];
    // The program line names the table's dialect and this program's
    // version; readers key on "# BLAST" (Biopython takes "blastn" and the
    // version from it).
    std::fprintf(out, "# BLASTN vorn-%s\n# Query: %s\n# Database: %s\n", kProgramVersion,
                 names.query[static_cast<size_t>(q)].c_str(), database.c_str());
    if (!hits.empty()) std::fprintf(out, "# Fields: %s\n", fields.c_str());
    std::fprintf(out, "# %ld hits found\n", static_cast<long>(hits.size()));
    for (const MA* ma : hits) {
      if (std::ferror(out)) return;
      collect_columns(ma, c);
      print_blast_row(out, info_of(ma, names), c, columns, coverage);
    }
  }
  std::fprintf(out, "# BLAST processed %ld queries\n", static_cast<long>(end - first));
}

bool needs_coverage(const std::vector<const BlastColumnName*>& columns) {
  for (const BlastColumnName* c : columns) {
    if (c->id == BlastColumn::Qcovs) return true;
  }
  return false;
}

}  // namespace

OutputFormat format_of_name(const std::string& name) {
  static const std::pair<const char*, OutputFormat> kNames[] = {
      {"paf", kFormatPaf}, {"maf", kFormatMaf},       {"sam", kFormatSam},
      {"bed", kFormatBed}, {"blast6", kFormatBlast6}, {"blast7", kFormatBlast7},
  };
  for (const auto& [n, f] : kNames) {
    if (name == n) return f;
  }
  return kFormatNone;
}

std::string check_blast_columns(const std::string& list) {
  std::vector<const BlastColumnName*> columns;
  std::string bad;
  return parse_blast_columns(list, columns, bad) ? std::string() : bad;
}

std::string blast_evalue_text(double evalue) {
  if (evalue < 1.0e-180) return "0.0";
  if (evalue < 0.0009) return text_of("%.2e", evalue);
  if (evalue < 0.1) return text_of("%.3f", evalue);
  if (evalue < 1.0) return text_of("%.2f", evalue);
  if (evalue < 10.0) return text_of("%.1f", evalue);
  return text_of("%.0f", evalue);
}

std::string blast_bit_score_text(double bits) {
  if (bits > 99999.0) return text_of("%.3e", bits);
  if (bits > 99.9) return std::to_string(static_cast<long>(bits));
  return text_of("%.1f", bits);
}

void check_output_names() {
  if (gv_output_format != kFormatSam) return;
  int32_t first = 0;
  int32_t end = gv_query_data.nbchunks;
  if (gv_selected_chunk > 0) {
    // Only the selected query is printed (a chunk that does not exist is
    // refused later).
    first = std::min(gv_selected_chunk - 1, end);
    end = std::min(gv_selected_chunk, end);
  }
  // Only a long first word can make a long name: the escape adds two
  // characters, a repeat suffix at most 11 ("_" and a chunk number).
  size_t longest = 0;
  for (int32_t k = first; k < end; ++k) {
    longest = std::max(longest, gv_query_data.chunkword[static_cast<size_t>(k)].size());
  }
  if (longest + 2 + 11 <= kSamMaxQueryName) return;
  std::vector<std::string> names = unique_output_names(gv_query_data);
  escape_for_client(names, NameClient::kSam);
  for (int32_t k = first; k < end; ++k) {
    const std::string& name = names[static_cast<size_t>(k)];
    if (name.size() <= kSamMaxQueryName) continue;
    constexpr size_t kShown = 60;
    fatal_text("* Error : file \"" + gv_query_data.filename + "\" : sequence " + std::to_string(k + 1L) +
               " is named \"" + name.substr(0, kShown) + (name.size() > kShown ? "..." : "") + "\" (" +
               std::to_string(name.size()) + " characters), longer than the " + std::to_string(kSamMaxQueryName) +
               " a SAM query name may have; shorten the first word of its header (SAM names are first words, "
               "whatever --names says) or choose another form than -f sam\n");
  }
}

void print_format_list(const MA* head) {
  FILE* out = results_stream();
  const std::vector<const MA*> records = printed_records(head);
  const auto format = static_cast<OutputFormat>(gv_output_format);
  const OutputNames names = format_names(format);
  if (format == kFormatMaf) std::fprintf(out, "##maf version=1 scoring=vorn\n\n");
  if (format == kFormatSam) print_sam_header(out, names);
  if (format == kFormatBlast6 || format == kFormatBlast7) {
    const auto columns = blast_columns();
    const std::map<PairKey, long> coverage =
        needs_coverage(columns) ? subject_coverage(records, names) : std::map<PairKey, long>{};
    if (format == kFormatBlast7) {
      print_blast7(out, records, names, columns, coverage);
      return;
    }
    print_in_order(out, records, [&](FILE* stream, size_t first, size_t end) {
      AlignmentColumns c;
      for (size_t i = first; i < end; ++i) {
        if (std::ferror(stream)) return;
        record_printed(i);
        collect_columns(records[i], c);
        print_blast_row(stream, info_of(records[i], names), c, columns, coverage);
      }
    });
    return;
  }
  RecordRoles roles;
  if (format == kFormatPaf || format == kFormatSam) roles = record_roles(records, names, format == kFormatSam);
  print_in_order(out, records, [&](FILE* stream, size_t first, size_t end) {
    AlignmentColumns c;
    for (size_t i = first; i < end; ++i) {
      // A stream in error takes nothing more; the run driver reports it.
      if (std::ferror(stream)) return;
      record_printed(i);
      const RecordInfo r = info_of(records[i], names);
      collect_columns(records[i], c);
      switch (format) {
        case kFormatPaf:
          print_paf(stream, r, c, roles.of(i));
          break;
        case kFormatMaf:
          print_maf(stream, r, c);
          break;
        case kFormatSam:
          print_sam(stream, r, c, roles.of(i), roles.sa_of(i));
          break;
        case kFormatBed:
          print_bed(stream, r, c);
          break;
        default:
          break;
      }
    }
  });
}

}  // namespace vorn
