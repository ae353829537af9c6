// Reads against a genome, as a mapper's clients use the result: simulated
// FASTQ reads (with planted SNPs, qualities, both strands, a repeat and
// chimeric reads) aligned by vorn in SAM and PAF, then read by samtools
// (flagstat, fastq), bcftools (mpileup | call), racon (polishing a
// mutated genome) and pysam (every tag). Expected values come from the
// simulation itself: where each read was drawn from, which SNPs it
// carries. A test skips when its client is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "result_parsing.h"
#include "test_support.h"

namespace vorn_test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

bool have(const std::string& tool) { return shell("command -v " + tool + " >/dev/null 2>&1").first == 0; }
bool have_pysam() { return shell(std::string(kPython) + " -c 'import pysam' >/dev/null 2>&1").first == 0; }

// --- the simulation ------------------------------------------------------------

constexpr int kReadLength = 150;
// chr1[kRepeatFrom, kRepeatFrom + kRepeatLength) is copied exactly to
// kRepeatCopy: a read drawn inside either copy has two equal placements.
constexpr int kRepeatFrom = 3000;
constexpr int kRepeatCopy = 21000;
constexpr int kRepeatLength = 800;
// Each part of a chimeric read.
constexpr int kChimeraPart = 150;

struct Contig {
  std::string name, letters;
};

struct Snp {
  std::string contig;
  long pos = 0;  // 0-based
  char ref = 0, alt = 0;
};

struct Read {
  std::string name, letters, quality;
  std::string contig;  // "" for a chimeric read
  long start = 0;      // origin on the contig (forward strand)
  bool reverse = false;
};

struct Simulation {
  std::string dir;
  std::vector<Contig> genome;  // the reference
  std::vector<Contig> sample;  // the genome the reads come from (SNPs in)
  std::vector<Snp> snps;
  std::vector<Read> reads;
  std::vector<std::string> chimeras;  // names of the chimeric reads
  std::string reference_path, reads_path;
};

// Deterministic draws (the distributions of <random> are not the same on
// every library; the engine is).
struct Draw {
  std::mt19937 engine{20270101u};
  long below(long n) { return static_cast<long>(engine() % static_cast<uint32_t>(n)); }
  char base() { return "ACGT"[below(4)]; }
  char other_base(char b) {
    char c = b;
    while (c == b) c = base();
    return c;
  }
};

std::string fasta_text(const std::vector<Contig>& contigs) {
  std::string s;
  for (const Contig& c : contigs) {
    s += ">" + c.name + " simulated\n";
    for (size_t i = 0; i < c.letters.size(); i += 60) s += c.letters.substr(i, 60) + "\n";
  }
  return s;
}

std::string fastq_text(const std::vector<Read>& reads) {
  std::string s;
  for (const Read& r : reads) s += "@" + r.name + "\n" + r.letters + "\n+\n" + r.quality + "\n";
  return s;
}

bool in_repeat(long pos) {
  return (pos >= kRepeatFrom && pos < kRepeatFrom + kRepeatLength) ||
         (pos >= kRepeatCopy && pos < kRepeatCopy + kRepeatLength);
}

const Simulation& simulation() {
  static const Simulation sim = [] {
    Simulation s;
    Draw d;
    s.dir = make_temp_dir();
    std::string chr1;
    for (int i = 0; i < 30000; ++i) chr1 += d.base();
    chr1.replace(kRepeatCopy, kRepeatLength, chr1.substr(kRepeatFrom, kRepeatLength));
    std::string chr2;
    for (int i = 0; i < 10000; ++i) chr2 += d.base();
    s.genome = {{"chr1", chr1}, {"chr2", chr2}};
    s.sample = s.genome;
    // SNPs every 600 bases or so, away from the ends and the repeat.
    for (Contig& c : s.sample) {
      for (long pos = 300 + d.below(200); pos + 300 < static_cast<long>(c.letters.size()); pos += 500 + d.below(200)) {
        if (in_repeat(pos) && c.name == "chr1") continue;
        Snp snp{c.name, pos, c.letters[static_cast<size_t>(pos)], 0};
        snp.alt = d.other_base(snp.ref);
        c.letters[static_cast<size_t>(pos)] = snp.alt;
        s.snps.push_back(snp);
      }
    }
    // About 15-fold coverage of both contigs, half of the reads reverse.
    int k = 0;
    for (const Contig& c : s.sample) {
      const long n = static_cast<long>(c.letters.size()) * 15 / kReadLength;
      for (long i = 0; i < n; ++i) {
        Read r;
        r.contig = c.name;
        r.start = d.below(static_cast<long>(c.letters.size()) - kReadLength);
        r.reverse = d.below(2) == 1;
        r.letters = c.letters.substr(static_cast<size_t>(r.start), kReadLength);
        if (r.reverse) r.letters = reverse_complement(r.letters);
        for (int j = 0; j < kReadLength; ++j) r.quality += static_cast<char>('+' + d.below(30));
        r.name = "read" + std::to_string(++k);
        s.reads.push_back(r);
      }
    }
    // Chimeric reads: kChimeraPart bases of chr1 then as many of chr2, far
    // from the repeat; enough of them that their SA:Z entries are walked on
    // several threads at -j 8. (A local alignment may run on a few dozen
    // letters past the junction: it stays less than half of a part.)
    for (int i = 0; i < 40; ++i) {
      Read r;
      const long a = 4000 + 400L * i;
      const long b = 200 + 240L * i;
      r.letters = s.sample[0].letters.substr(static_cast<size_t>(a), kChimeraPart) +
                  s.sample[1].letters.substr(static_cast<size_t>(b), kChimeraPart);
      r.quality = std::string(2 * kChimeraPart, 'F');
      r.name = "chimera" + std::to_string(i + 1);
      s.chimeras.push_back(r.name);
      s.reads.push_back(r);
    }
    s.reference_path = s.dir + "/ref.fa";
    s.reads_path = s.dir + "/reads.fq";
    std::ofstream(s.reference_path) << fasta_text(s.genome);
    std::ofstream(s.reads_path) << fastq_text(s.reads);
    return s;
  }();
  return sim;
}

std::string run_ok(const std::vector<std::string>& args) {
  const RunResult r = run_vorn(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// The SAM of the reads against the reference (with cs tags), kept in a file.
const std::string& sam_path() {
  static const std::string path = [] {
    const Simulation& s = simulation();
    const std::string p = s.dir + "/reads.sam";
    std::ofstream(p) << run_ok({"-q", s.reads_path, s.reference_path, "-f", "sam", "--cs"});
    return p;
  }();
  return path;
}

struct SamRecord {
  std::vector<std::string> f;
  std::map<std::string, std::string> tags;  // value after "XX:T:"
  long flag() const { return to_long(f[1]); }
  bool primary() const { return (flag() & 0x900) == 0; }
};

std::vector<SamRecord> sam_records(const std::string& text) {
  std::vector<SamRecord> v;
  for (const std::string& l : text_lines(text)) {
    if (l.empty() || l[0] == '@') continue;
    SamRecord r;
    r.f = split_tabs(l);
    for (size_t i = 11; i < r.f.size(); ++i) r.tags[r.f[i].substr(0, 2)] = r.f[i].substr(5);
    v.push_back(r);
  }
  return v;
}

std::map<std::string, const Read*> reads_by_name() {
  std::map<std::string, const Read*> m;
  for (const Read& r : simulation().reads) m[r.name] = &r;
  return m;
}

// --- samtools ------------------------------------------------------------------

// flagstat counts one primary record per read: every simulated read aligns
// (SNPs only), the repeat gives secondary records and each chimeric read
// one supplementary record.
TEST(ReadMapping, FlagstatCountsOnePrimaryRecordPerRead) {
  const Simulation& s = simulation();
  const auto records = sam_records(read_file(sam_path()));
  std::map<std::string, int> primaries, supplementaries, secondaries;
  for (const SamRecord& r : records) {
    ++(r.primary() ? primaries : (r.flag() & 0x800) ? supplementaries : secondaries)[r.f[0]];
  }
  EXPECT_EQ(primaries.size(), s.reads.size());
  for (const auto& [name, n] : primaries) EXPECT_EQ(n, 1) << name;
  for (const std::string& c : s.chimeras) EXPECT_EQ(supplementaries[c], 1) << c;
  EXPECT_EQ(supplementaries.size(), s.chimeras.size());
  EXPECT_FALSE(secondaries.empty());

  if (!have("samtools")) GTEST_SKIP() << "samtools is not installed; only the SAM text was checked";
  const auto [st, text] = shell("samtools flagstat '" + sam_path() + "' 2>&1");
  ASSERT_EQ(st, 0) << text;
  const auto count_of = [&text = text](const std::string& what) {
    for (const std::string& l : text_lines(text)) {
      const size_t at = l.find(" + 0 " + what);
      if (at != std::string::npos && l.size() == at + 5 + what.size()) return to_long(l.substr(0, at));
    }
    return -1L;
  };
  EXPECT_EQ(count_of("primary"), static_cast<long>(s.reads.size())) << text;
  EXPECT_EQ(count_of("supplementary"), static_cast<long>(s.chimeras.size())) << text;
  long total_secondary = 0;
  for (const auto& [name, n] : secondaries) total_secondary += n;
  EXPECT_EQ(count_of("secondary"), total_secondary) << text;
}

// Placements and qualities follow the simulation: a read drawn well away
// from the repeat is placed where it came from with MAPQ 60 and nothing
// else; a read inside the repeat whose two copies are equal in it has a
// secondary record of the same score and MAPQ 0; the two parts of a
// chimeric read name each other in SA:Z.
TEST(ReadMapping, PlacementsQualitiesAndSupplementaryTagsFollowTheSimulation) {
  const Simulation& s = simulation();
  const auto records = sam_records(read_file(sam_path()));
  const auto reads = reads_by_name();
  std::map<std::string, std::vector<const SamRecord*>> of_read;
  for (const SamRecord& r : records) of_read[r.f[0]].push_back(&r);
  int unique_checked = 0, repeat_checked = 0;
  for (const auto& [name, recs] : of_read) {
    const Read& read = *reads.at(name);
    if (read.contig.empty()) continue;
    const SamRecord* primary = nullptr;
    for (const SamRecord* r : recs) {
      if (r->primary()) primary = r;
    }
    ASSERT_NE(primary, nullptr) << name;
    const long start = read.start;
    const long end = start + kReadLength;
    const bool clear = read.contig == "chr2" || end + 200 < kRepeatFrom ||
                       (start > kRepeatFrom + kRepeatLength + 200 && end + 200 < kRepeatCopy) ||
                       start > kRepeatCopy + kRepeatLength + 200;
    bool snp_in_copy = false;
    for (const Snp& snp : s.snps) {
      snp_in_copy |= snp.contig == "chr1" && snp.pos >= start - 50 && snp.pos < end + 50;
    }
    const bool inside = read.contig == "chr1" && !snp_in_copy &&
                        ((start >= kRepeatFrom && end <= kRepeatFrom + kRepeatLength) ||
                         (start >= kRepeatCopy && end <= kRepeatCopy + kRepeatLength));
    if (clear) {
      ++unique_checked;
      EXPECT_EQ(recs.size(), 1u) << name;
      EXPECT_EQ(primary->f[2], read.contig) << name;
      // SNPs only: no gap; a SNP in the last letters of the read may be
      // left out of the local alignment (soft clipped) at either end.
      const std::string& cigar = primary->f[5];
      EXPECT_EQ(cigar.find_first_of("HID"), std::string::npos) << name << " " << cigar;
      const long lead =
          cigar.find('S') == std::string::npos || cigar.find('S') > cigar.find_first_of("=X") ? 0 : to_long(cigar);
      EXPECT_LE(lead, 3) << name << " " << cigar;
      EXPECT_EQ(to_long(primary->f[3]), start + 1 + lead) << name << " " << cigar;
      EXPECT_EQ((primary->flag() & 16) != 0, read.reverse) << name;
      EXPECT_EQ(to_long(primary->f[4]), 60) << name;
    } else if (inside) {
      ++repeat_checked;
      ASSERT_EQ(recs.size(), 2u) << name;
      const SamRecord* other = recs[0] == primary ? recs[1] : recs[0];
      EXPECT_EQ(other->flag() & 0x900, 0x100) << name;
      EXPECT_EQ(other->tags.at("AS"), primary->tags.at("AS")) << name;
      EXPECT_EQ(to_long(primary->f[4]), 0) << name;
      EXPECT_EQ(to_long(other->f[4]), 0) << name;
      // Equal copies: the first position is primary.
      EXPECT_LT(to_long(primary->f[3]), to_long(other->f[3])) << name;
    }
  }
  EXPECT_GT(unique_checked, 1000);
  EXPECT_GT(repeat_checked, 20);
  for (const std::string& c : s.chimeras) {
    SCOPED_TRACE(c);
    const auto& recs = of_read.at(c);
    ASSERT_EQ(recs.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
      const SamRecord& me = *recs[k];
      const SamRecord& other = *recs[1 - k];
      EXPECT_EQ(to_long(me.f[4]), 60);
      ASSERT_TRUE(me.tags.count("SA"));
      // "rname,pos,strand,CIGAR,mapQ,NM;" of the other part.
      const std::string sa = me.tags.at("SA");
      const std::vector<std::string> parts = [&] {
        std::vector<std::string> p;
        std::stringstream in(sa.substr(0, sa.size() - 1));
        std::string x;
        while (std::getline(in, x, ',')) p.push_back(x);
        return p;
      }();
      ASSERT_EQ(parts.size(), 6u) << sa;
      EXPECT_EQ(sa.back(), ';');
      EXPECT_EQ(parts[0], other.f[2]);
      EXPECT_EQ(parts[1], other.f[3]);
      EXPECT_EQ(parts[2], (other.flag() & 16) ? "-" : "+");
      EXPECT_EQ(parts[4], other.f[4]);
      EXPECT_EQ(parts[5], other.tags.at("NM"));
    }
    // The primary carries the whole read soft clipped, the supplementary
    // the aligned part hard clipped.
    const SamRecord& p = recs[0]->primary() ? *recs[0] : *recs[1];
    const SamRecord& a = recs[0]->primary() ? *recs[1] : *recs[0];
    EXPECT_EQ(p.f[9].size(), 2u * kChimeraPart);
    EXPECT_NE(p.f[5].find('S'), std::string::npos) << p.f[5];
    EXPECT_NE(a.f[5].find('H'), std::string::npos) << a.f[5];
    EXPECT_LT(a.f[9].size(), 2u * kChimeraPart);
    EXPECT_EQ(a.f[9].size(), a.f[10].size());
  }
}

// samtools fastq with secondary and supplementary records left out gives
// back every read once, with its letters and qualities (reverse records
// turned back by samtools); -Y keeps every record whole, and the hard
// clipped records of the default still carry their part's qualities.
TEST(ReadMapping, SamtoolsFastqGivesBackEveryReadOnceWithItsQualities) {
  if (!have("samtools")) GTEST_SKIP() << "samtools is not installed";
  const Simulation& s = simulation();
  const auto parse_fastq = [](const std::string& text) {
    std::map<std::string, std::pair<std::string, std::string>> m;
    const auto lines = text_lines(text);
    std::vector<std::string> names;
    for (size_t i = 0; i + 3 < lines.size(); i += 4) {
      EXPECT_EQ(lines[i][0], '@');
      const std::string name = lines[i].substr(1, lines[i].find_first_of(" \t") - 1);
      EXPECT_TRUE(m.emplace(name, std::make_pair(lines[i + 1], lines[i + 3])).second) << "twice: " << name;
    }
    return m;
  };
  const auto [st, text] = shell("samtools fastq -F 0x900 '" + sam_path() + "' 2>/dev/null");
  ASSERT_EQ(st, 0);
  const auto back = parse_fastq(text);
  ASSERT_EQ(back.size(), s.reads.size());
  for (const Read& r : s.reads) {
    const auto it = back.find(r.name);
    ASSERT_NE(it, back.end()) << r.name;
    EXPECT_EQ(it->second.first, r.letters) << r.name;
    EXPECT_EQ(it->second.second, r.quality) << r.name;
  }
  // With -Y every record, supplementary and secondary ones included, holds
  // the whole read: samtools gives each of them back as the read.
  const std::string soft = s.dir + "/soft.sam";
  std::ofstream(soft) << run_ok({"-q", s.reads_path, s.reference_path, "-f", "sam", "-Y"});
  const auto reads = reads_by_name();
  for (const SamRecord& r : sam_records(read_file(soft))) {
    const Read& read = *reads.at(r.f[0]);
    const bool reverse = (r.flag() & 16) != 0;
    EXPECT_EQ(r.f[9], reverse ? reverse_complement(read.letters) : read.letters) << r.f[0];
    EXPECT_EQ(r.f[10], reverse ? std::string(read.quality.rbegin(), read.quality.rend()) : read.quality) << r.f[0];
    EXPECT_EQ(r.f[5].find('H'), std::string::npos) << r.f[0];
  }
}

// --- bcftools ------------------------------------------------------------------

// bcftools calls, from the sorted BAM of vorn's records, every planted SNP
// that at least five reads cover, and nothing else.
TEST(ReadMapping, BcftoolsCallsThePlantedSnps) {
  if (!have("samtools") || !have("bcftools")) GTEST_SKIP() << "samtools or bcftools is not installed";
  const Simulation& s = simulation();
  const std::string cmd = "cd '" + s.dir + "' && samtools sort -o call.bam '" + sam_path() +
                          "' 2>&1 && samtools index call.bam 2>&1 && samtools faidx ref.fa 2>&1 && "
                          "bcftools mpileup -f ref.fa call.bam 2>/dev/null | bcftools call -mv -Ov 2>/dev/null";
  const auto [st, vcf] = shell(cmd);
  ASSERT_EQ(st, 0) << vcf;
  std::set<std::string> called;
  for (const std::string& l : text_lines(vcf)) {
    if (l.empty() || l[0] == '#') continue;
    const auto f = split_tabs(l);
    ASSERT_GE(f.size(), 5u) << l;
    called.insert(f[0] + ":" + f[1] + ":" + f[3] + ">" + f[4]);
  }
  std::set<std::string> want;
  for (const Snp& snp : s.snps) {
    int depth = 0;
    for (const Read& r : s.reads)
      depth += r.contig == snp.contig && snp.pos >= r.start && snp.pos < r.start + kReadLength;
    if (depth >= 5) want.insert(snp.contig + ":" + std::to_string(snp.pos + 1) + ":" + snp.ref + ">" + snp.alt);
  }
  EXPECT_GT(want.size(), 40u);
  EXPECT_EQ(called, want);
}

// --- racon ---------------------------------------------------------------------

// Edit distance between a and b, computed in a band around the diagonal
// wide enough for the few edits the tests plant.
long banded_edit_distance(const std::string& a, const std::string& b, long band = 64) {
  const long n = static_cast<long>(a.size());
  const long m = static_cast<long>(b.size());
  const long big = n + m + 1;
  const long width = 2 * band + 1;
  std::vector<long> prev(static_cast<size_t>(width), big), cur(static_cast<size_t>(width), big);
  // Cell (i, j) at index j - i + band.
  for (long j = 0; j <= std::min(m, band); ++j) prev[static_cast<size_t>(j + band)] = j;
  for (long i = 1; i <= n; ++i) {
    std::fill(cur.begin(), cur.end(), big);
    for (long j = std::max(0L, i - band); j <= std::min(m, i + band); ++j) {
      const size_t k = static_cast<size_t>(j - i + band);
      long best = big;
      if (j == 0) {
        best = i;
      } else {
        best = std::min(best, prev[k] + (a[i - 1] != b[j - 1]));
        if (k > 0) best = std::min(best, cur[k - 1] + 1);
      }
      if (k + 1 < static_cast<size_t>(width)) best = std::min(best, prev[k + 1] + 1);
      cur[k] = best;
    }
    std::swap(prev, cur);
  }
  return m - n + band >= 0 && m - n + band < width ? prev[static_cast<size_t>(m - n + band)] : big;
}

TEST(ReadMapping, BandedEditDistanceCountsEdits) {
  EXPECT_EQ(banded_edit_distance("ACGTACGT", "ACGTACGT"), 0);
  EXPECT_EQ(banded_edit_distance("ACGTACGT", "ACGAACGT"), 1);
  EXPECT_EQ(banded_edit_distance("ACGTACGT", "ACGACGT"), 1);
  EXPECT_EQ(banded_edit_distance("ACGTACGT", "ACGTTACGTA"), 2);
  EXPECT_EQ(banded_edit_distance("", "ACG"), 3);
}

// racon polishes a draft of the sample's genome (substitutions, one-base
// insertions and deletions planted) with the reads aligned to the draft
// by vorn, in PAF and in SAM: the polished contigs are closer to the
// sample's genome than the draft was.
TEST(ReadMapping, RaconPolishesADraftWithVornsPafAndSam) {
  if (!have("racon")) GTEST_SKIP() << "racon is not installed";
  const Simulation& s = simulation();
  Draw d;
  std::vector<Contig> draft = s.sample;
  for (Contig& c : draft) {
    std::string out;
    long next = 200 + d.below(300);
    int kind = 0;
    for (long i = 0; i < static_cast<long>(c.letters.size()); ++i) {
      const char b = c.letters[static_cast<size_t>(i)];
      if (i == next && i + 200 < static_cast<long>(c.letters.size())) {
        next += 400 + d.below(300);
        // A substitution, an insertion after the letter, or a deletion.
        const int edit = kind++ % 3;
        if (edit == 0) out += d.other_base(b);
        if (edit == 1) out += std::string(1, b) + d.base();
        continue;
      }
      out += b;
    }
    c.letters = out;
  }
  const std::string draft_path = s.dir + "/draft.fa";
  std::ofstream(draft_path) << fasta_text(draft);
  long before = 0;
  for (size_t k = 0; k < draft.size(); ++k) before += banded_edit_distance(draft[k].letters, s.sample[k].letters);
  EXPECT_GT(before, 50);
  for (const char* form : {"paf", "sam"}) {
    SCOPED_TRACE(form);
    const std::string overlaps = s.dir + "/draft." + form;
    std::ofstream(overlaps) << run_ok({"-q", s.reads_path, draft_path, "-f", form});
    const auto [st, polished] =
        shell("racon -t 1 '" + s.reads_path + "' '" + overlaps + "' '" + draft_path + "' 2>/dev/null");
    ASSERT_EQ(st, 0);
    const std::string polished_path = s.dir + "/polished." + form + ".fa";
    std::ofstream(polished_path) << polished;
    const auto contigs = read_fasta(polished_path);
    ASSERT_EQ(contigs.size(), s.sample.size());
    long after = 0;
    for (size_t k = 0; k < contigs.size(); ++k) {
      EXPECT_EQ(contigs[k].name.substr(0, 4), s.sample[k].name);
      after += banded_edit_distance(contigs[k].letters, s.sample[k].letters);
    }
    EXPECT_LT(after * 5, before) << "draft " << before << " differences, polished " << after;
  }
}

// --- pysam ---------------------------------------------------------------------

// pysam reads every record and every tag with its type; the cs string
// rebuilds both the reference letters (checked against the FASTA) and the
// aligned read letters (checked against pysam's own query alignment), and
// its differences are NM.
TEST(ReadMapping, PysamReadsEveryTag) {
  if (!have_pysam()) GTEST_SKIP() << "pysam (python3-pysam for " << kPython << ") is not installed";
  const Simulation& s = simulation();
  const std::string script = write_temp_file("read_tags.py", R"(import sys, re, pysam
ref = {}
name = None
for line in open(sys.argv[2]):
    line = line.strip()
    if line.startswith('>'):
        name = line[1:].split()[0]; ref[name] = []
    else:
        ref[name].append(line)
ref = {k: ''.join(v) for k, v in ref.items()}
n = sa = bad = 0
for r in pysam.AlignmentFile(sys.argv[1], 'r'):
    n += 1
    nm, as_, ze, zb, cs = (r.get_tag(t) for t in ('NM', 'AS', 'ZE', 'ZB', 'cs'))
    ok = isinstance(nm, int) and isinstance(as_, int) and isinstance(ze, float) and isinstance(zb, float)
    ok = ok and r.get_tag('AS') > 0 and zb > 0 and ze >= 0
    ok = ok and len(r.query_qualities) == len(r.query_sequence)
    if r.has_tag('SA'):
        sa += 1
        ok = ok and all(len(e.split(',')) == 6 for e in r.get_tag('SA').rstrip(';').split(';'))
    # Rebuild both sides from cs.
    t = q = ''
    diff = 0
    for op, text in re.findall(r'([:*+-])([0-9]+|[a-z]+)', cs):
        if op == ':':
            seg = ref[r.reference_name][r.reference_start + len(t):][:int(text)]
            t += seg; q += seg.lower()
        elif op == '*':
            t += text[0].upper(); q += text[1]; diff += 1
        elif op == '+':
            q += text; diff += len(text)
        else:
            t += text.upper(); diff += len(text)
    ok = ok and t.upper() == ref[r.reference_name][r.reference_start:r.reference_end]
    ok = ok and q.upper() == r.query_alignment_sequence and diff == nm
    if not ok:
        bad += 1
        if bad < 5: print('bad', r.query_name, r.cigarstring, cs, file=sys.stderr)
print(n, sa, bad)
)");
  const auto [st, out] =
      shell(std::string(kPython) + " '" + script + "' '" + sam_path() + "' '" + s.reference_path + "' 2>&1");
  ASSERT_EQ(st, 0) << out;
  std::istringstream in(out);
  long n = -1, sa = -1, bad = -1;
  in >> n >> sa >> bad;
  EXPECT_EQ(n, static_cast<long>(sam_records(read_file(sam_path())).size())) << out;
  EXPECT_EQ(sa, 2 * static_cast<long>(s.chimeras.size())) << out;
  EXPECT_EQ(bad, 0) << out;
}

// --- PAF, threads and parts ----------------------------------------------------

// PAF shows the SAM's roles and qualities: column 12 is the MAPQ, tp:A:S
// marks a secondary record, tp:A:P every other, and cs is the same string.
TEST(ReadMapping, PafCarriesTheSamRolesAndQualities) {
  const Simulation& s = simulation();
  const auto sam = sam_records(read_file(sam_path()));
  const auto paf = tab_records(run_ok({"-q", s.reads_path, s.reference_path, "-f", "paf", "--cs"}));
  ASSERT_EQ(paf.size(), sam.size());
  for (size_t i = 0; i < paf.size(); ++i) {
    const auto& p = paf[i];
    ASSERT_GE(p.size(), 19u);
    EXPECT_EQ(p[0], sam[i].f[0]);
    EXPECT_EQ(p[11], sam[i].f[4]) << i;
    std::map<std::string, std::string> tags;
    for (size_t k = 12; k < p.size(); ++k) tags[p[k].substr(0, 2)] = p[k].substr(5);
    EXPECT_EQ(tags.at("tp"), (sam[i].flag() & 0x100) ? "S" : "P") << i;
    EXPECT_EQ(tags.at("cs"), sam[i].tags.at("cs")) << i;
  }
}

// The roles need every record of a read: they are the same bytes on one
// thread or several (or when the system refuses threads) and from a run
// split in two parts and merged.
TEST(ReadMapping, SamAndPafAreTheSameOnThreadsAndParts) {
  const Simulation& s = simulation();
  const auto without_pg = [](const std::string& text) {
    std::string out;
    for (const std::string& l : text_lines(text)) {
      if (l.rfind("@PG\t", 0) != 0) out += l + "\n";
    }
    return out;
  };
  for (const char* form : {"sam", "paf"}) {
    SCOPED_TRACE(form);
    const std::vector<std::string> base = {"-q", s.reads_path, s.reference_path, "-f", form, "--cs"};
    const std::string one = without_pg(run_ok(base));
    ASSERT_FALSE(one.empty());
    for (const char* threads : {"2", "8"}) {
      std::vector<std::string> args = base;
      args.insert(args.end(), {"-j", threads});
      EXPECT_EQ(without_pg(run_ok(args)), one) << "-j " << threads;
    }
    // Threads refused by the system (the test build): the SA:Z entries
    // are walked, and the records printed, on the main thread.
    for (const char* allowed : {"0", "3"}) {
      if (std::string(form) != "sam") break;
      std::vector<std::string> args = base;
      args.insert(args.end(), {"-j", "8"});
      const RunResult r =
          run_binary(VORN_SHUFFLED_BINARY, args, {std::string("VORN_TEST_THREADS_REFUSED=") + allowed});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(without_pg(r.out), one) << "threads refused after " << allowed;
    }
    std::vector<std::string> merge = {"merge", "-q", "-f", form, "--cs", s.reads_path, s.reference_path};
    for (const char* part : {"1/2", "2/2"}) {
      const std::string partial = s.dir + "/part" + std::string(part).substr(0, 1) + "." + form;
      run_ok({"-q", s.reads_path, s.reference_path, "--part", part, "--partial", partial});
      merge.push_back(partial);
    }
    EXPECT_EQ(without_pg(run_ok(merge)), one) << "two parts merged";
  }
}

}  // namespace
}  // namespace vorn_test
