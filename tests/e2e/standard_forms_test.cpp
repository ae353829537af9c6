// The forms chosen with -f (PAF, SAM, MAF, BED6, BLAST tables) and the dot
// plot, checked against the default form's records: every record of -d 1
// must come out in each form with the same coordinates, lengths, identity
// and columns (CIGAR and aligned text rebuilt here from -d 1's text), and
// the program each format is for must read it: samtools, LAST's
// maf-convert and last-dotplot, bedtools, Biopython, xmllint and
// rsvg-convert. A test that needs a client skips when it is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "result_parsing.h"
#include "test_support.h"

namespace vorn_test {
namespace {

// The module probe and the helper scripts share this interpreter, so a module found by the probe
// is also there for the script.
constexpr const char* kPython = "/usr/bin/python3";

// The exit status of the shell's own lookup is the answer, and its output is thrown away. The name
// goes into the command unquoted, so it must be a plain word.
bool have(const std::string& tool) { return shell("command -v " + tool + " >/dev/null 2>&1").first == 0; }
bool have_python_module(const std::string& module) {
  return shell(std::string(kPython) + " -c 'import " + module + "' >/dev/null 2>&1").first == 0;
}

// A file that cannot be opened gives an empty string rather than an error, so callers check the
// size or the content themselves.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// --- fixtures ----------------------------------------------------------------

std::string letters_of(const std::string& path) {
  // The letters of all sequences in the file are joined without a separator, which gives plain
  // offsets into the text for cutting and editing.
  std::string s;
  for (const auto& c : read_fasta(path)) s += c.letters;
  return s;
}

// Cuts the letters into lines of 70 with a shorter last one: 150 letters become lines of 70, 70
// and 10. Empty input gives no line at all.
std::string wrapped(const std::string& letters) {
  std::string out;
  for (size_t i = 0; i < letters.size(); i += 70) out += letters.substr(i, 70) + "\n";
  return out;
}

// The virus pair edited so that the alignments cross soft-masked letters
// and N, and the target has two sequences whose headers carry a
// description after the first word.
struct EditedPair {
  // Paths of the two written files, not letters.
  std::string query, target;
};

// The static is built on first use and then shared. Later calls return the same paths, which
// expected_for relies on because its cache is keyed by the arguments.
const EditedPair& edited_pair() {
  static const EditedPair p = [] {
    std::string q = letters_of(example("dwv.fa"));
    std::string t = letters_of(example("vdv1.fa"));
    // The edits index the strings directly, so both genomes must be longer than the highest
    // position touched here. The cast to unsigned char is needed because tolower is undefined for
    // negative values.
    for (size_t i = 2000; i < 2600; ++i) q[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(q[i])));
    for (size_t i = 4000; i < 4006; ++i) q[i] = 'N';
    q[6000] = 'N';
    for (size_t i = 7000; i < 7300; ++i) t[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
    t[8000] = 'N';
    EditedPair r;
    r.query = write_temp_file("edited_query.fa", ">dwvEdited Deformed wing virus, edited\n" + wrapped(q));
    // The target is cut at 5200, so its edits at 7000 to 7299 and at 8000 all fall in vdvB, at
    // offsets 1800 to 2099 and 2800.
    r.target = write_temp_file("edited_target.fa", ">vdvA first part of VDV-1\n" + wrapped(t.substr(0, 5200)) +
                                                       ">vdvB second part\n" + wrapped(t.substr(5200)));
    return r;
  }();
  return p;
}

// The runs every form is checked on: the virus pair, the edited pair, and
// the lambda genome against itself (one file, both strands).
std::vector<std::vector<std::string>> runs() {
  // The first argument is the query file. The second is either the target file or an option, and
  // its leading dash is what tells the other helpers that the run has one file.
  return {
      {example("dwv.fa"), example("vdv1.fa")},
      {edited_pair().query, edited_pair().target},
      {example("lambda_virus.fa"), "-r", "2"},
  };
}

std::string args_text(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += a + " ";
  return s;
}

// The arguments are taken by value, so the caller's list stays unchanged and can still serve as
// the cache key. A function that returns a value cannot use ASSERT, so a failed run is recorded
// here and its output is still returned.
std::string run_with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  const RunResult r = run_vorn(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Raw header -> first word, keyed by the name the default form prints
// (the whole header, blanks and tabs as '_').
std::map<std::string, std::string> first_words(const std::string& path) {
  std::map<std::string, std::string> m;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '>') continue;
    // The word is taken before the blanks are replaced. The header "vdvA first part of VDV-1"
    // gives the key "vdvA_first_part_of_VDV-1" and the value "vdvA". A header without blanks maps
    // to itself.
    std::string full = line.substr(1), word = full.substr(0, full.find_first_of(" \t"));
    for (char& c : full) {
      if (c == ' ' || c == '\t') c = '_';
    }
    m[full] = word;
  }
  return m;
}

// One record of the default form, with everything the other forms show
// derived from it.
struct Expected {
  std::string qname, sname;  // first words
  long qlen = 0, slen = 0;
  bool reverse = false;
  // The start is the smaller coordinate on both strands, as PAF and BED want it.
  long fq_start = 0, fq_end = 0;  // forward query interval, 0-based, end excluded
  // MAF starts and SAM clips count from the beginning of the strand that was aligned, so a reverse
  // record needs this second start.
  long rq_start = 0;              // query start on the record's own strand
  long s_start = 0, s_end = 0;
  std::string qrow, srow;  // aligned text
  // The first five count alignment columns, while gap_runs counts stretches of gap columns. A gap
  // of six letters adds 6 to insertions or deletions but 1 to gap_runs.
  long columns = 0, matches = 0, mismatches = 0, insertions = 0, deletions = 0, gap_runs = 0;
  long score = 0;
  double bits = 0, evalue = 0;
  std::string cigar_m, cigar_eqx;  // M/I/D and =/X/I/D run-length CIGARs
  std::string query_letters;       // the query letters aligned, record strand
};

// Each pass takes the longest stretch of one operation and writes its length before its letter:
// "MMMIDD" becomes "3M1I2D". An empty string stays empty.
std::string run_length(const std::string& ops) {
  std::string out;
  for (size_t i = 0; i < ops.size();) {
    size_t j = i;
    while (j < ops.size() && ops[j] == ops[i]) ++j;
    out += std::to_string(j - i) + ops[i];
    i = j;
  }
  return out;
}

// Runs the program once in the -d 1 form and recomputes from its aligned text what the other forms
// print. Record order is kept, because the tests compare record by record at the same index.
std::vector<Expected> expected_records(const std::vector<std::string>& args) {
  const auto text = parse_default_form(run_with(args, {"-d", "1"}));
  // In a one-file run the second argument is an option or absent, and the subject names then come
  // from the query file.
  const bool two = args.size() > 1 && args[1][0] != '-';
  const auto qwords = first_words(args[0]);
  const auto swords = first_words(two ? args[1] : args[0]);
  std::vector<Expected> v;
  for (const TextRecord& t : text) {
    EXPECT_TRUE(t.well_formed) << t.position_line;
    // The fields of a malformed record may be unset, so nothing is derived from them. The failure
    // is already recorded on the line above.
    if (!t.well_formed) break;
    Expected e;
    // An unknown name makes at() throw, which fails the test instead of comparing against an empty
    // name.
    e.qname = qwords.at(t.query_name);
    e.sname = swords.at(t.subject_name);
    e.qlen = t.query_size;
    e.slen = t.subject_size;
    e.reverse = t.strand == 'r';
    // On a reverse record t.a is the larger query coordinate. With a query of 1000 letters, a =
    // 300 and b = 101, the forward interval is 100 to 300 and the start on the reverse strand is
    // 1000 - 300 = 700.
    e.fq_start = e.reverse ? t.b - 1 : t.a - 1;
    e.fq_end = e.reverse ? t.a : t.b;
    e.rq_start = e.reverse ? t.query_size - t.a : t.a - 1;
    // Subject coordinates need no strand case: c is the lower end on both strands. Subtracting 1
    // turns the 1-based closed interval into a 0-based one with its end excluded.
    e.s_start = t.c - 1;
    e.s_end = t.d;
    e.qrow = t.qrow;
    e.srow = t.srow;
    e.score = t.score;
    e.bits = to_double(t.bits);
    e.evalue = to_double(t.evalue);
    std::string m, eqx;
    // The kind of gap the previous column belonged to, or 0 after an aligned pair.
    char last_gap = 0;
    for (size_t i = 0; i < t.qrow.size(); ++i) {
      // A dash in the subject row means the query has an extra letter, hence I; a dash in the
      // query row means D.
      const char op = t.srow[i] == '-' ? 'I' : t.qrow[i] == '-' ? 'D' : 'M';
      // A run starts where the operation differs from the previous gap, so an insertion directly
      // followed by a deletion counts as two: the columns M I I D M give 2 runs.
      if (op != 'M' && op != last_gap) ++e.gap_runs;
      last_gap = op == 'M' ? 0 : op;
      m += op;
      // The marks row decides between = and X, not a fresh comparison of letters, so the treatment
      // of lower case and N follows the default form.
      eqx += op != 'M' ? op : t.marks[i] == '|' ? '=' : 'X';
      if (op == 'I') ++e.insertions;
      if (op == 'D') ++e.deletions;
      if (op == 'M') ++(t.marks[i] == '|' ? e.matches : e.mismatches);
      // Gaps are left out, so this is the stretch of query letters on the record's strand that
      // SAM's sequence field and bedtools must return.
      if (t.qrow[i] != '-') e.query_letters += t.qrow[i];
    }
    e.columns = static_cast<long>(t.qrow.size());
    e.cigar_m = run_length(m);
    e.cigar_eqx = run_length(eqx);
    v.push_back(e);
  }
  return v;
}

// Several tests need the same expectations, and each computation costs a run of the program.
// References into a std::map stay valid when entries are added, so a caller may keep its result
// while other runs are cached.
const std::vector<Expected>& expected_for(const std::vector<std::string>& args) {
  static std::map<std::vector<std::string>, std::vector<Expected>> cache;
  auto it = cache.find(args);
  if (it == cache.end()) it = cache.emplace(args, expected_records(args)).first;
  return it->second;
}

// The fixtures show what they are meant to: reverse records, gaps in both
// sequences, lower-case letters and N inside aligned columns.
TEST(StandardForms, FixturesCoverStrandsGapsLowercaseAndN) {
  // These flags are gathered over all fixtures together, so a single run need not show each
  // feature.
  bool reverse = false, insertion = false, deletion = false, lower = false, n = false, two_subjects = false;
  std::set<std::string> subjects;
  for (const auto& args : runs()) {
    for (const Expected& e : expected_for(args)) {
      reverse |= e.reverse;
      insertion |= e.insertions > 0;
      deletion |= e.deletions > 0;
      lower |= std::any_of(e.qrow.begin(), e.qrow.end(), ::islower);
      n |= e.qrow.find('N') != std::string::npos || e.srow.find('N') != std::string::npos;
      subjects.insert(e.sname);
    }
  }
  // Both halves of the split target must be hit, otherwise the tests would not show that records
  // name the right one of several subjects.
  two_subjects = subjects.count("vdvA") && subjects.count("vdvB");
  EXPECT_TRUE(reverse && insertion && deletion && lower && n && two_subjects)
      << reverse << insertion << deletion << lower << n << two_subjects;
}

// A field such as "NM:i:12" gives the key "NM" and the value "12": the key is the first two
// characters, and the value starts at index 5 after the type. Fields with nothing after the second
// colon are dropped, so a later at() on them throws.
std::map<std::string, std::string> tags_of(const std::vector<std::string>& f, size_t from) {
  std::map<std::string, std::string> tags;
  for (size_t i = from; i < f.size(); ++i) {
    if (f[i].size() > 5 && f[i][2] == ':') tags[f[i].substr(0, 2)] = f[i].substr(5);
  }
  return tags;
}

// The tolerance is relative to the wanted value. The tiny floor only matters for a wanted value
// near zero, where the match must be practically exact.
void expect_close(double got, double want, double rel) {
  EXPECT_LE(std::fabs(got - want), rel * std::max(std::fabs(want), 1e-300)) << got << " vs " << want;
}

// Half a unit of the last digit a number was printed with ("0.060":
// 0.0005, "1.70e-04": 0.005e-04), so that a value is checked as closely as
// its text allows.
double half_last_digit(const std::string& text) {
  // Without an exponent part, find gives npos, the whole text is the mantissa, and the exponent
  // counts as 0. Without a point there are no decimals, so "3e-12" gives 0.5e-12.
  const size_t e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  const size_t dot = mantissa.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
  const int exponent = e == std::string::npos ? 0 : static_cast<int>(to_long(text.substr(e + 1)));
  return 0.5 * std::pow(10.0, exponent - decimals);
}

void expect_within_printed_precision(const std::string& text, double want) {
  // The two small extra terms absorb binary rounding, so a value lying exactly half a digit away
  // is still accepted.
  EXPECT_LE(std::fabs(to_double(text) - want), half_last_digit(text) * (1 + 1e-6) + 1e-12 * std::fabs(want))
      << text << " vs " << want;
}

// --- PAF ---------------------------------------------------------------------

TEST(StandardForms, PafRecordsMatchTheDefaultForm) {
  for (const auto& args : runs()) {
    SCOPED_TRACE(args_text(args));
    const auto& want = expected_for(args);
    // The same run is printed with both CIGAR styles; the other columns must not change with
    // --eqx.
    for (const bool eqx : {false, true}) {
      const auto rows = tab_records(
          run_with(args, eqx ? std::vector<std::string>{"-f", "paf", "--eqx"} : std::vector<std::string>{"-f", "paf"}));
      // The loop pairs rows and expectations by index, so equal counts come first. Equal order is
      // part of what is checked.
      ASSERT_EQ(rows.size(), want.size());
      for (size_t i = 0; i < rows.size(); ++i) {
        const auto& f = rows[i];
        const Expected& e = want[i];
        ASSERT_GE(f.size(), 12u);
        EXPECT_EQ(f[0], e.qname);
        EXPECT_EQ(to_long(f[1]), e.qlen);
        // PAF gives query coordinates on the forward strand even for a reverse record, and the
        // strand column carries the direction.
        EXPECT_EQ(to_long(f[2]), e.fq_start);
        EXPECT_EQ(to_long(f[3]), e.fq_end);
        EXPECT_EQ(f[4], e.reverse ? "-" : "+");
        EXPECT_EQ(f[5], e.sname);
        EXPECT_EQ(to_long(f[6]), e.slen);
        EXPECT_EQ(to_long(f[7]), e.s_start);
        EXPECT_EQ(to_long(f[8]), e.s_end);
        EXPECT_EQ(to_long(f[9]), e.matches);
        EXPECT_EQ(to_long(f[10]), e.columns);
        const auto tags = tags_of(f, 12);
        EXPECT_EQ(tags.at("cg"), eqx ? e.cigar_eqx : e.cigar_m);
        // The edit distance counts each mismatch and each gap column, which is what remains of the
        // columns without the matches.
        EXPECT_EQ(to_long(tags.at("NM")), e.columns - e.matches);
        EXPECT_EQ(to_long(tags.at("AS")), e.score);
        expect_close(to_double(tags.at("ZB")), e.bits, 1e-3);
        // An e-value the default form printed as zero has lost its magnitude, so there is nothing
        // to compare it with.
        if (e.evalue > 0) expect_close(to_double(tags.at("ZE")), e.evalue, 5e-3);
      }
    }
  }
}

// --- SAM / BAM -----------------------------------------------------------------

std::vector<std::vector<std::string>> sam_records(const std::string& text) {
  // Header lines start with @ and are dropped, so the same parser serves the program's own SAM
  // text and what samtools prints from a BAM.
  std::vector<std::vector<std::string>> rows;
  for (const auto& l : text_lines(text)) {
    if (!l.empty() && l[0] != '@') rows.push_back(split_tabs(l));
  }
  return rows;
}

// The expected form of the sequence field is upper case with U written as T, so soft-masked query
// letters are folded before comparing.
std::string sam_seq(const std::string& letters) {
  std::string s;
  for (char c : letters) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    s += c == 'U' ? 'T' : c;
  }
  return s;
}

// The whole query letters of each record name (first word), as the file
// holds them.
std::map<std::string, std::string> query_letters_by_word(const std::string& path) {
  std::map<std::string, std::string> m;
  const auto words = first_words(path);
  for (const auto& c : read_fasta(path)) m[words.at(c.name)] = c.letters;
  return m;
}

// Each record as the default form shows it; the primary record of a query
// (flags 0x100 and 0x800 clear, exactly one per query, of the query's best
// score) carries the whole query with soft clips, the others the aligned
// letters with hard clips.
void expect_sam_records(const std::vector<std::vector<std::string>>& rows, const std::vector<Expected>& want,
                        const std::map<std::string, std::string>& queries) {
  ASSERT_EQ(rows.size(), want.size());
  std::map<std::string, int> primaries;
  std::map<std::string, long> best_score, primary_score;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& f = rows[i];
    const Expected& e = want[i];
    ASSERT_GE(f.size(), 11u);
    EXPECT_EQ(f[0], e.qname);
    const long flag = to_long(f[1]);
    EXPECT_EQ(flag & ~(16L | 0x100L | 0x800L), 0) << flag;
    EXPECT_EQ((flag & 16) != 0, e.reverse);
    EXPECT_NE(flag & 0x900, 0x900) << "secondary and supplementary at once";
    const bool primary = (flag & 0x900) == 0;
    EXPECT_EQ(f[2], e.sname);
    EXPECT_EQ(to_long(f[3]), e.s_start + 1);
    const long mapq = to_long(f[4]);
    EXPECT_TRUE(mapq >= 0 && mapq <= 60) << mapq;
    if (flag & 0x100) {
      EXPECT_EQ(mapq, 0);
    }
    // Clips: the unaligned query letters before and after, on the
    // record's strand.
    const long lead = e.rq_start;
    const long trail = e.qlen - e.rq_start - static_cast<long>(e.query_letters.size());
    const std::string clip = primary ? "S" : "H";
    const std::string cigar =
        (lead ? std::to_string(lead) + clip : "") + e.cigar_eqx + (trail ? std::to_string(trail) + clip : "");
    EXPECT_EQ(f[5], cigar);
    if (primary) {
      const std::string& whole = queries.at(e.qname);
      EXPECT_EQ(f[9], sam_seq(e.reverse ? reverse_complement(whole) : whole));
      ++primaries[e.qname];
      primary_score[e.qname] = e.score;
    } else {
      EXPECT_EQ(f[9], sam_seq(e.query_letters));
    }
    EXPECT_EQ(f[10], "*") << "no qualities in FASTA";
    best_score[e.qname] = std::max(best_score[e.qname], e.score);
    const auto tags = tags_of(f, 11);
    EXPECT_EQ(to_long(tags.at("NM")), e.columns - e.matches);
    EXPECT_EQ(to_long(tags.at("AS")), e.score);
  }
  for (const auto& [name, best] : best_score) {
    EXPECT_EQ(primaries[name], 1) << name;
    EXPECT_EQ(primary_score[name], best) << name;
  }
}

TEST(StandardForms, SamRecordsMatchAndSamtoolsReadsTheSamAndItsBam) {
  const bool samtools = have("samtools");
  for (const auto& args : runs()) {
    SCOPED_TRACE(args_text(args));
    const std::string sam = run_with(args, {"-f", "sam"});
    const auto& want = expected_for(args);
    const auto queries = query_letters_by_word(args[0]);
    expect_sam_records(sam_records(sam), want, queries);

    // Header: one @SQ per target sequence with its length, and the command.
    std::vector<std::string> sq;
    for (const auto& l : text_lines(sam)) {
      if (l.rfind("@SQ\t", 0) == 0) sq.push_back(l);
    }
    const bool two = args.size() > 1 && args[1][0] != '-';
    const std::string target = two ? args[1] : args[0];
    std::vector<std::string> sq_want;
    const auto chunks = read_fasta(target);
    const auto words = first_words(target);
    for (const auto& c : chunks)
      sq_want.push_back("@SQ\tSN:" + words.at(c.name) + "\tLN:" + std::to_string(c.letters.size()));
    EXPECT_EQ(sq, sq_want);
    EXPECT_NE(sam.find("\n@PG\tID:vorn\t"), std::string::npos);
    EXPECT_NE(sam.find(" -f sam\n"), std::string::npos) << "the @PG line carries the command line";

    if (!samtools) continue;
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/out.sam";
    std::ofstream(path) << sam;
    const auto [st, msg] = shell("cd '" + dir +
                                 "' && samtools view -b -o out.bam out.sam 2>&1 && samtools quickcheck -v out.bam 2>&1 "
                                 "&& samtools sort -o sorted.bam out.bam 2>&1 && samtools index sorted.bam 2>&1");
    ASSERT_EQ(st, 0) << msg;
    // What samtools read back from the BAM is what vorn meant.
    const auto [st2, back] = shell("samtools view '" + dir + "/out.bam' 2>&1");
    ASSERT_EQ(st2, 0) << back;
    expect_sam_records(sam_records(back), want, queries);
    // The index answers a region query on the first target.
    const auto [st3, count] = shell("samtools view -c '" + dir + "/sorted.bam' '" + want.front().sname + "' 2>&1");
    ASSERT_EQ(st3, 0) << count;
    EXPECT_EQ(to_long(count), std::count_if(want.begin(), want.end(),
                                            [&](const Expected& e) { return e.sname == want.front().sname; }));
  }
  if (!samtools) GTEST_SKIP() << "samtools is not installed; only the SAM text was checked";
}

// --- MAF -----------------------------------------------------------------------

struct MafBlock {
  // One alignment: its score line and the split fields of its sequence lines, target first and
  // query second.
  std::string a_line;
  std::vector<std::vector<std::string>> s;  // fields of each s line
};

// An a line opens a block, and the s lines after it belong to that block; an s line before any
// block is ignored. Splitting on white space makes the result independent of how the columns are
// padded.
std::vector<MafBlock> maf_blocks(const std::string& text) {
  std::vector<MafBlock> blocks;
  for (const auto& l : text_lines(text)) {
    if (l.rfind("a ", 0) == 0) {
      blocks.push_back({l, {}});
    } else if (l.rfind("s ", 0) == 0 && !blocks.empty()) {
      std::istringstream in(l);
      std::vector<std::string> f;
      std::string w;
      while (in >> w) f.push_back(w);
      blocks.back().s.push_back(f);
    }
  }
  return blocks;
}

TEST(StandardForms, MafBlocksMatchAndLastToolsConvertAndDrawThem) {
  const bool last = have("maf-convert") && have("last-dotplot");
  for (const auto& args : runs()) {
    SCOPED_TRACE(args_text(args));
    const std::string maf = run_with(args, {"-f", "maf"});
    EXPECT_EQ(maf.rfind("##maf version=1", 0), 0u);
    const auto blocks = maf_blocks(maf);
    const auto& want = expected_for(args);
    ASSERT_EQ(blocks.size(), want.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      const Expected& e = want[i];
      const auto& b = blocks[i];
      // The trailing blank closes the number, so an expected score of 12 does not match
      // "score=123".
      EXPECT_NE(b.a_line.find("score=" + std::to_string(e.score) + " "), std::string::npos) << b.a_line;
      EXPECT_NE(b.a_line.find(" E="), std::string::npos) << b.a_line;
      ASSERT_EQ(b.s.size(), 2u);
      // MAF stores a start and a length, not an end. The length counts letters without gaps, so it
      // comes from the coordinates and not from the width of the row.
      const std::vector<std::string> target = {
          "s",   e.sname, std::to_string(e.s_start), std::to_string(e.s_end - e.s_start), "+", std::to_string(e.slen),
          e.srow};
      // The start is on the record's own strand. The reverse record at forward 100 to 300 of 1000
      // letters is written as start 700, length 200, strand minus, size 1000.
      const std::vector<std::string> query = {"s",
                                              e.qname,
                                              std::to_string(e.rq_start),
                                              std::to_string(e.fq_end - e.fq_start),
                                              e.reverse ? "-" : "+",
                                              std::to_string(e.qlen),
                                              e.qrow};
      EXPECT_EQ(b.s[0], target);
      EXPECT_EQ(b.s[1], query);
    }
    if (!last) continue;
    const std::string dir = make_temp_dir();
    std::ofstream(dir + "/out.maf") << maf;
    // Three target formats are tried. The number of records is checked for each, the columns only
    // for the table.
    for (const char* to : {"sam", "psl", "blasttab"}) {
      const auto [st, out] = shell(std::string("maf-convert ") + to + " '" + dir + "/out.maf' 2>&1");
      ASSERT_EQ(st, 0) << to << ": " << out;
      long records = 0;
      // Header and comment lines of these formats begin with @ or #, so the remaining non-empty
      // lines are the records.
      for (const auto& l : text_lines(out)) records += !l.empty() && l[0] != '@' && l[0] != '#';
      EXPECT_EQ(records, static_cast<long>(want.size())) << to;
      if (std::string(to) != "blasttab") continue;
      // maf-convert's table: the first MAF line is its subject, the
      // second its query.
      const auto rows = tab_records(out);
      // The count above is checked with EXPECT, which does not stop the test, so the loop guards
      // both sizes itself.
      for (size_t i = 0; i < rows.size() && i < want.size(); ++i) {
        const Expected& e = want[i];
        ASSERT_GE(rows[i].size(), 10u);
        EXPECT_EQ(rows[i][0], e.qname);
        EXPECT_EQ(rows[i][1], e.sname);
        EXPECT_EQ(to_long(rows[i][3]), e.columns);
        EXPECT_EQ(to_long(rows[i][4]), e.mismatches);
        // Taking the smaller and the larger value accepts either order of the query ends on a
        // reverse hit.
        const long q1 = to_long(rows[i][6]), q2 = to_long(rows[i][7]);
        EXPECT_EQ(std::min(q1, q2), e.fq_start + 1);
        EXPECT_EQ(std::max(q1, q2), e.fq_end);
        EXPECT_EQ(to_long(rows[i][8]), e.s_start + 1);
        EXPECT_EQ(to_long(rows[i][9]), e.s_end);
      }
    }
    const auto [st, msg] = shell("last-dotplot '" + dir + "/out.maf' '" + dir + "/last.png' 2>&1");
    ASSERT_EQ(st, 0) << msg;
    // Only shows that a picture of some size was written; its content is not examined.
    EXPECT_GT(slurp(dir + "/last.png").size(), 100u);
  }
  if (!last) GTEST_SKIP() << "LAST (maf-convert, last-dotplot) is not installed; only the MAF text was checked";
}

// --- BED -----------------------------------------------------------------------

TEST(StandardForms, BedRecordsMatchAndBedtoolsGetfastaReturnsTheAlignedLetters) {
  const bool bedtools = have("bedtools");
  for (const auto& args : runs()) {
    SCOPED_TRACE(args_text(args));
    const std::string bed = run_with(args, {"-f", "bed"});
    const auto& want = expected_for(args);
    std::vector<std::vector<std::string>> rows;
    // Each line is taken as a record, so a header or track line would break the count below.
    for (const auto& l : text_lines(bed)) rows.push_back(split_tabs(l));  // no header, no track line
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& f = rows[i];
      const Expected& e = want[i];
      ASSERT_EQ(f.size(), 10u);
      EXPECT_EQ(f[0], e.qname);
      EXPECT_EQ(to_long(f[1]), e.fq_start);
      EXPECT_EQ(to_long(f[2]), e.fq_end);
      // The name column shows the subject interval 1-based and closed, unlike the BED columns
      // beside it: s_start 99 and s_end 300 on vdvA read "vdvA:100-300".
      EXPECT_EQ(f[3], e.sname + ":" + std::to_string(e.s_start + 1) + "-" + std::to_string(e.s_end));
      // BED limits its score column to 0 through 1000, so the rounded bit score is clamped: 1534.2
      // bits give 1000. The unclamped value is checked in column 7.
      EXPECT_EQ(to_long(f[4]), std::clamp(std::lround(e.bits), 0L, 1000L));
      EXPECT_EQ(f[5], e.reverse ? "-" : "+");
      expect_close(to_double(f[6]), e.bits, 1e-3);
      // Multiplying by 100.0 first makes this a floating-point division; matches / columns alone
      // would be cut to 0 or 1.
      expect_close(to_double(f[8]), 100.0 * e.matches / e.columns, 1e-3);
      EXPECT_EQ(to_long(f[9]), e.score);
    }
    if (!bedtools) continue;
    const std::string path = write_temp_file("records.bed", bed);
    // getfasta writes a .fai index beside its FASTA: it reads a copy, so
    // that nothing is written next to the bundled examples.
    const std::string fasta = make_temp_dir() + "/query.fa";
    std::ofstream(fasta) << slurp(args[0]);
    // getfasta -s reverse-complements '-' intervals: the letters of the
    // query row, as the record aligned them.
    const auto [st, out] = shell("bedtools getfasta -s -tab -fi '" + fasta + "' -bed '" + path + "'");
    ASSERT_EQ(st, 0) << out;
    const auto lines = text_lines(out);
    ASSERT_EQ(lines.size(), want.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto f = split_tabs(lines[i]);
      ASSERT_EQ(f.size(), 2u);
      // The comparison is case-sensitive, so soft-masked letters must come back in lower case. For
      // a reverse record both sides are on the reverse strand.
      EXPECT_EQ(f[1], want[i].query_letters) << i;
    }
  }
  if (!bedtools) GTEST_SKIP() << "bedtools is not installed; only the BED text was checked";
}

// --- BLAST tables --------------------------------------------------------------

std::string reverse_complement_row(const std::string& row) { return reverse_complement(row); }

// Query letters covered by the union of each (query, subject)'s records.
std::map<std::pair<std::string, std::string>, long> union_coverage(const std::vector<Expected>& want) {
  // Intervals are gathered per pair of names, then marked letter by letter, so overlaps count
  // once: 0 to 100 and 50 to 150 cover 150 letters, not 200.
  std::map<std::pair<std::string, std::string>, std::vector<std::pair<long, long>>> iv;
  for (const Expected& e : want) iv[{e.qname, e.sname}].emplace_back(e.fq_start, e.fq_end);
  std::map<std::pair<std::string, std::string>, long> out;
  for (auto& [k, v] : iv) {
    // The mask takes its size from the first record's query, so the records must all come from one
    // query. With no records the loop is not entered and front() is not called.
    std::vector<bool> covered(static_cast<size_t>(want.front().qlen) + 1, false);
    for (const auto& [s, t] : v) {
      for (long x = s; x < t; ++x) covered[static_cast<size_t>(x)] = true;
    }
    out[k] = std::count(covered.begin(), covered.end(), true);
  }
  return out;
}

TEST(StandardForms, Blast6ColumnsMatchTheDefaultForm) {
  // The word std stands for the twelve usual columns. The ten names after it start at index 12
  // with qlen, which makes 22 fields per row.
  const std::string columns = "std qlen slen qcovs score nident gaps sstrand qcovhsp qseq sseq";
  for (const auto& args : runs()) {
    SCOPED_TRACE(args_text(args));
    const std::string out = run_with(args, {"-f", "blast6", "--columns", columns});
    EXPECT_EQ(out.find('#'), std::string::npos) << "outfmt 6 has no comment line";
    const auto rows = tab_records(out);
    const auto& want = expected_for(args);
    const auto coverage = union_coverage(want);
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& f = rows[i];
      const Expected& e = want[i];
      ASSERT_EQ(f.size(), 22u);
      EXPECT_EQ(f[0], e.qname);
      EXPECT_EQ(f[1], e.sname);
      char pident[32];
      // The percentage is compared as text, so the three decimals are part of the check.
      std::snprintf(pident, sizeof pident, "%.3f", 100.0 * e.matches / e.columns);
      EXPECT_EQ(f[2], pident);
      EXPECT_EQ(to_long(f[3]), e.columns);
      EXPECT_EQ(to_long(f[4]), e.mismatches);
      // Gap openings count runs of gaps, whereas the gaps column at index 17 counts the single gap
      // columns.
      EXPECT_EQ(to_long(f[5]), e.gap_runs);
      EXPECT_EQ(to_long(f[6]), e.fq_start + 1);
      EXPECT_EQ(to_long(f[7]), e.fq_end);
      // A minus hit is shown by swapping the subject ends while the query stays ascending: s_start
      // 99 and s_end 300 print as 300 and 100.
      EXPECT_EQ(to_long(f[8]), e.reverse ? e.s_end : e.s_start + 1);
      EXPECT_EQ(to_long(f[9]), e.reverse ? e.s_start + 1 : e.s_end);
      // A printed "0.0" no longer shows how small the value was, so it is not compared.
      if (f[10] != "0.0") expect_within_printed_precision(f[10], e.evalue);
      // blastn prints bit scores above 99.9 as integers (cut, not rounded).
      EXPECT_LE(std::fabs(to_double(f[11]) - e.bits), e.bits > 99.9 ? 1.0 : 0.051) << f[11];
      EXPECT_EQ(to_long(f[12]), e.qlen);
      EXPECT_EQ(to_long(f[13]), e.slen);
      // Coverage per subject uses the union over the records of the pair, while the column at
      // index 19 uses this one record. Records at 0 to 100 and 50 to 150 of a 1000-letter query
      // give 15 here and 10 there.
      EXPECT_EQ(to_long(f[14]), std::lround(100.0 * coverage.at({e.qname, e.sname}) / e.qlen));
      EXPECT_EQ(to_long(f[15]), e.score);
      EXPECT_EQ(to_long(f[16]), e.matches);
      EXPECT_EQ(to_long(f[17]), e.insertions + e.deletions);
      EXPECT_EQ(f[18], e.reverse ? "minus" : "plus");
      EXPECT_EQ(to_long(f[19]), std::lround(100.0 * (e.fq_end - e.fq_start) / e.qlen));
      // The rows on the query's forward strand, as blastn shows a minus hit.
      EXPECT_EQ(f[20], e.reverse ? reverse_complement_row(e.qrow) : e.qrow);
      EXPECT_EQ(f[21], e.reverse ? reverse_complement_row(e.srow) : e.srow);
    }
  }
}

// Prints, per query read by SearchIO with comments=True, its id and hit
// count, then one line per HSP.
constexpr const char* kBlastReader = R"py(
import sys
from Bio import SearchIO
fields = sys.argv[2] if len(sys.argv) > 2 else None  # "ids": print the queries only
for qr in SearchIO.parse(sys.argv[1], "blast-tab", comments=True):
    hsps = [h for hit in qr for h in hit]
    print("Q", qr.id, len(hsps), getattr(qr, "program", "-"))
    for h in hsps:
        if fields is None:
            print("H", h.hit_id, h.query_start, h.query_end, h.hit_start, h.hit_end, h.hit_strand, h.aln_span,
                  h.mismatch_num, h.gapopen_num)
)py";

TEST(StandardForms, Blast7IsReadWholeByBiopythonWithComments) {
  // This test has no check that works without the reader, so it skips at once instead of after a
  // loop.
  if (!have_python_module("Bio.SearchIO")) GTEST_SKIP() << "Biopython is not installed for " << kPython;
  const std::string script = write_temp_file("read_blast.py", kBlastReader);
  for (const auto& args : runs()) {
    SCOPED_TRACE(args_text(args));
    const auto& want = expected_for(args);
    const std::string path = write_temp_file("out.blast7", run_with(args, {"-f", "blast7"}));
    // Warnings of the interpreter are discarded; mixed into the output they would upset the line
    // count below.
    const auto [st, out] = shell(std::string(kPython) + " '" + script + "' '" + path + "' 2>/dev/null");
    ASSERT_EQ(st, 0) << out;
    // Every query of the run has a block, and every hit is read. One query
    // per fixture here, so the hits come in list order.
    std::vector<std::string> lines = text_lines(out);
    std::set<std::string> queries;
    for (const auto& c : read_fasta(args[0])) queries.insert(first_words(args[0]).at(c.name));
    // The script prints one Q line for each query and one H line for each alignment, so a lost
    // block or hit changes the total.
    ASSERT_EQ(lines.size(), queries.size() + want.size()) << out;
    std::istringstream q(lines[0]);
    std::string tag, id;
    std::string program;
    long n = -1;
    q >> tag >> id >> n >> program;
    EXPECT_EQ(id, want.front().qname);
    EXPECT_EQ(program, "blastn");
    EXPECT_EQ(n, static_cast<long>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
      const Expected& e = want[i];
      std::istringstream h(lines[i + 1]);
      std::string hit;
      long qs, qe, hs, he, strand, span, mism, gapo;
      h >> tag >> hit >> qs >> qe >> hs >> he >> strand >> span >> mism >> gapo;
      EXPECT_EQ(hit, e.sname);
      EXPECT_EQ(qs, e.fq_start);
      EXPECT_EQ(qe, e.fq_end);
      // SearchIO gives 0-based starts with the end excluded, and keeps the lower hit coordinate as
      // the start on either strand. The swapped ends of the table are therefore not expected here;
      // the strand is checked separately.
      EXPECT_EQ(hs, e.s_start);
      EXPECT_EQ(he, e.s_end);
      EXPECT_EQ(strand, e.reverse ? -1 : 1);
      EXPECT_EQ(span, e.columns);
      EXPECT_EQ(mism, e.mismatches);
      EXPECT_EQ(gapo, e.gap_runs);
    }
  }
}

// A query with no record still gets its block ("# 0 hits found"), and the
// block of a query with records names its columns.
TEST(StandardForms, Blast7GivesEveryQueryABlock) {
  const std::string lonely = "ACGTTGCA" + random_letters(600, 7);
  const std::string query =
      write_temp_file("two_queries.fa", ">dwvPart first\n" + letters_of(example("dwv.fa")).substr(0, 3000) +
                                            "\n>noise\n" + lonely + "\n");
  // -E keeps the random letters without any record.
  const std::string out =
      run_with({query, example("vdv1.fa")}, {"-E", "1e-5", "-f", "blast7", "--columns", "qseqid sseqid qlen"});
  // The three lines must follow each other directly, so a Fields line in the empty block would
  // break the match.
  const std::string noise_block = "# Query: noise\n# Database: " + example("vdv1.fa") + "\n# 0 hits found\n";
  EXPECT_NE(out.find(noise_block), std::string::npos) << out;
  EXPECT_EQ(out.rfind("# BLASTN vorn-", 0), 0u) << "blastn's program line starts every block";
  EXPECT_NE(out.find("# Query: dwvPart\n"), std::string::npos);
  // The names follow the chosen columns, in their order.
  EXPECT_NE(out.find("# Fields: query id, subject id, query length\n"), std::string::npos);
  EXPECT_NE(out.find("# BLAST processed 2 queries\n"), std::string::npos);
  if (have_python_module("Bio.SearchIO")) {
    const std::string script = write_temp_file("read_blast2.py", kBlastReader);
    const std::string path = write_temp_file("two.blast7", out);
    // The table holds only three columns, so the script is told by its extra argument to print the
    // queries and leave out the alignment values it could not read.
    const auto [st, got] = shell(std::string(kPython) + " '" + script + "' '" + path + "' ids 2>/dev/null");
    ASSERT_EQ(st, 0) << got;
    EXPECT_NE(got.find("Q dwvPart "), std::string::npos) << got;
  }
}

// Sequences whose headers share the first word keep apart: SAM gets one
// @SQ line per sequence (samtools refuses a repeated name) and the records
// name the sequence they lie on.
TEST(StandardForms, RepeatedFirstWordsStayApart) {
  // The two target pieces are cut from the query itself, at 0 to 3000 and 5000 to 8000. Where a
  // record starts on the query thus tells which piece it really matched.
  const std::string dwv = letters_of(example("dwv.fa"));
  const std::string target = write_temp_file(
      "repeated.fa", ">seg first\n" + dwv.substr(0, 3000) + "\n>seg second\n" + dwv.substr(5000, 3000) + "\n");
  const std::vector<std::string> args = {example("dwv.fa"), target};
  const RunResult r = run_vorn({example("dwv.fa"), target, "-f", "sam"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The two lines are searched as one text, which fixes their order and the suffix given to the
  // second name.
  EXPECT_NE(r.out.find("@SQ\tSN:seg\tLN:3000\n@SQ\tSN:seg_2\tLN:3000\n"), std::string::npos) << r.out.substr(0, 300);
  EXPECT_NE(r.err.find("1 sequence name(s) of \\\"" + target + "\\\" repeat an earlier first word"), std::string::npos)
      << r.err;
  // A further record on the same subject would replace the earlier start; the map's size therefore
  // counts distinct subject names.
  std::map<std::string, long> starts;  // subject name -> query start of its record
  for (const auto& f : tab_records(run_with(args, {"-f", "paf"}))) starts[f[5]] = to_long(f[2]);
  ASSERT_EQ(starts.size(), 2u);
  // The first piece ends at 3000 and the second begins at 5000. If the names were exchanged, both
  // limits would fail. The lower limit of 4900 leaves 100 letters of slack.
  EXPECT_LT(starts.at("seg"), 3000);
  EXPECT_GE(starts.at("seg_2"), 4900);
  if (have("samtools")) {
    const std::string sam = write_temp_file("repeated.sam", r.out);
    // Only the exit status matters, so the BAM is thrown away.
    const auto [st, msg] = shell("samtools view -b -o /dev/null '" + sam + "' 2>&1");
    EXPECT_EQ(st, 0) << msg;
  }
}

// --- dot plot ------------------------------------------------------------------

// Counts the pixels of the two record colours in a PNG.
constexpr const char* kColourCounter = R"py(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
fwd = rev = 0
top = int(sys.argv[2])  # rows above this one (the legend) are left out
for r, g, b in im.crop((0, top, im.width, im.height)).getdata():
    if r > 150 and g < 90 and b < 90: fwd += 1
    if b > 130 and r < 90 and 80 < g < 160: rev += 1
print(fwd, rev)
)py";

TEST(StandardForms, DotplotIsXmlThatRendersWithBothColours) {
  const std::string dir = make_temp_dir();
  const std::string svg = dir + "/pair.svg";
  const auto args = std::vector<std::string>{example("dwv.fa"), example("vdv1.fa"), "-f", "paf", "--dotplot", svg};
  const RunResult r = run_vorn(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto& want = expected_for({example("dwv.fa"), example("vdv1.fa")});
  EXPECT_EQ(tab_records(r.out).size(), want.size()) << "the chosen output is written as well";
  const std::string text = slurp(svg);
  ASSERT_FALSE(text.empty());
  // The counts in the legend are taken from the default form's records of the same pair, not from
  // the SVG.
  const long forward = std::count_if(want.begin(), want.end(), [](const Expected& e) { return !e.reverse; });
  const long reverse = static_cast<long>(want.size()) - forward;
  // Without a reverse record the check of the second colour at the end would have nothing to find.
  ASSERT_GT(reverse, 0);
  // The angle brackets mark the whole text of an element, so an expected 12 cannot match inside
  // 112.
  EXPECT_NE(text.find(">" + std::to_string(want.size()) + " alignments<"), std::string::npos);
  EXPECT_NE(text.find(">forward (" + std::to_string(forward) + ")<"), std::string::npos);
  EXPECT_NE(text.find(">reverse (" + std::to_string(reverse) + ")<"), std::string::npos);
  EXPECT_NE(text.find(example("dwv.fa")), std::string::npos) << "the legend names the files";
  EXPECT_NE(text.find(" kb<"), std::string::npos) << "ticks in kb";
  EXPECT_EQ(text.find("href"), std::string::npos) << "self-contained";
  // One segment (one move-to) per record in the path data of the two
  // paths; the legend's file names (a temporary directory may hold an M)
  // are not path data.
  long segments = 0;
  // The leading blank keeps attributes that merely end in d, such as id, out of the search. The
  // pattern is four characters long, so the path data begins at at + 4 and runs to the next quote.
  for (size_t at = text.find(" d=\""); at != std::string::npos; at = text.find(" d=\"", at + 1)) {
    const size_t end = text.find('"', at + 4);
    ASSERT_NE(end, std::string::npos);
    segments += std::count(text.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                           text.begin() + static_cast<std::ptrdiff_t>(end), 'M');
  }
  EXPECT_EQ(segments, static_cast<long>(want.size()));

  // This stands before the skip below, so the XML is validated even where the picture cannot be
  // rendered.
  if (have("xmllint")) {
    const auto [st, msg] = shell("xmllint --noout '" + svg + "' 2>&1");
    EXPECT_EQ(st, 0) << msg;
  }
  if (!have("rsvg-convert") || !have_python_module("PIL")) {
    GTEST_SKIP() << "rsvg-convert or python3-pil is not installed; the picture was not rendered";
  }
  const auto [st, msg] = shell("rsvg-convert -o '" + dir + "/pair.png' '" + svg + "' 2>&1");
  ASSERT_EQ(st, 0) << msg;
  const std::string script = write_temp_file("colours.py", kColourCounter);
  // The value 60 is the first pixel row that is counted; the rows above it hold the legend, whose
  // colour samples would otherwise add to both counts.
  const auto [st2, counts] = shell(std::string(kPython) + " '" + script + "' '" + dir + "/pair.png' 60 2>&1");
  ASSERT_EQ(st2, 0) << counts;
  std::istringstream in(counts);
  long fwd = 0, rev = 0;
  in >> fwd >> rev;
  // Inside the plot (below the legend): the long forward diagonal, and the
  // two short reverse records of this pair.
  EXPECT_GT(fwd, 500) << counts;
  // The limit is low because the reverse records are short and colour only a few pixels; some
  // pixels blended with the background fall outside the colour ranges.
  EXPECT_GT(rev, 3) << counts;
}

// The picture shows the printed records only, and every sequence of a
// many-sequence axis is separated from the next.
TEST(StandardForms, DotplotFollowsTheOutputLimitAndSeparatesSequences) {
  const std::string dir = make_temp_dir();
  const std::string svg = dir + "/limited.svg";
  const RunResult r = run_vorn({edited_pair().query, edited_pair().target, "-d", "0", "-O", "2", "--dotplot", svg});
  ASSERT_EQ(r.status, 0) << r.err;
  // The -d 0 form is expected to print one line per record, so the limit of two leaves two lines.
  // The legend must then show the same number.
  ASSERT_EQ(split_lines(r.out).size(), 2u) << r.out;
  const std::string text = slurp(svg);
  EXPECT_NE(text.find(">2 alignments<"), std::string::npos);
  EXPECT_NE(text.find(">vdvA<"), std::string::npos);
  EXPECT_NE(text.find(">vdvB<"), std::string::npos);
  // The group's opening tag must be followed directly by a line element, so an empty group would
  // not pass.
  EXPECT_NE(text.find("<g stroke=\"#bbb\" stroke-width=\"0.5\">\n<line "), std::string::npos)
      << "one separator between the two target sequences";
}

// --- options -------------------------------------------------------------------

TEST(StandardForms, LastOfDisplayAndFormatWinsAndBadValuesAreRefused) {
  const std::vector<std::string> pair = {example("dwv.fa"), example("vdv1.fa")};
  const std::string light = run_with(pair, {"-d", "3"});
  // Both orders are tried: the option given last decides the form, and the earlier one must leave
  // no trace in the output.
  EXPECT_EQ(run_with(pair, {"-f", "paf", "-d", "3"}), light);
  EXPECT_EQ(run_with(pair, {"-d", "3", "-f", "paf"}), run_with(pair, {"-f", "paf"}));
  // Shows that the long option equals -f and that std is the default column set.
  EXPECT_EQ(run_with(pair, {"--format", "blast6"}), run_with(pair, {"-f", "blast6", "--columns", "std"}));

  struct Bad {
    // Arguments added after the two sequence files.
    std::vector<std::string> more;
    std::string message;
  };
  const std::string dir = make_temp_dir();
  const std::vector<Bad> bad = {
      {{"-f", "gff"}, "\"-f\" is followed by an unknown format \"gff\" (paf, maf, sam, bed, blast6 or blast7)"},
      {{"-f"}, "\"-f\" found without argument"},
      {{"--columns", "qseqid frobnicate"}, "\"--columns\" names an unknown column \"frobnicate\""},
      {{"--columns", " , "}, "\"--columns\" names an unknown column \"(empty)\""},
      {{"--dotplot", example("vdv1.fa")},
       "Can't create file \"" + example("vdv1.fa") + "\" : it is also a sequence file"},
      {{"--dotplot", dir + "/missing/x.svg"}, "Can't create file \"" + dir + "/missing/x.svg\""},
  };
  for (const Bad& b : bad) {
    std::vector<std::string> args = pair;
    args.insert(args.end(), b.more.begin(), b.more.end());
    const RunResult r = run_vorn(args);
    EXPECT_EQ(r.status, 1) << b.message;
    EXPECT_EQ(r.out, "");
    // The match is anchored at the start of stderr and continues into the usage text, so the
    // message must come first, in full and with nothing after it on its line.
    EXPECT_EQ(r.err.rfind("** ERROR:\n  " + b.message + "\n*  usage:\n", 0), 0u) << r.err.substr(0, 200);
  }
  // The input is named as the plot file above; had it been opened for writing before the refusal,
  // it would now be empty.
  EXPECT_FALSE(slurp(example("vdv1.fa")).empty()) << "the refused dot plot left the input alone";
}

// The dot plot and the results in one file would interleave: refused,
// whichever of -o and --dotplot comes first.
TEST(StandardForms, DotplotAndResultsInOneFileAreRefused) {
  const std::string dir = make_temp_dir();
  const std::string both = dir + "/both.txt";
  // Each order is tried, so the refusal cannot depend on which file name was already known when
  // the other was read.
  for (const auto& order : {std::vector<std::string>{"-o", both, "--dotplot", both},
                            std::vector<std::string>{"--dotplot", both, "-o", both}}) {
    std::vector<std::string> args = {example("dwv.fa"), example("vdv1.fa"), "-f", "paf"};
    args.insert(args.end(), order.begin(), order.end());
    const RunResult r = run_vorn(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("* Error : the dot plot \"" + both + "\" and the results are the same file \n"),
              std::string::npos)
        << r.err;
  }
}

// A dot plot that cannot be written is an error, never a silent success.
TEST(StandardForms, DotplotWriteFailureIsAnError) {
  // On Linux this device can be opened, but writing to it fails as on a full disk. The error thus
  // shows up only when data is written out, not when the file is created.
  if (!std::ifstream("/dev/full").good()) GTEST_SKIP() << "no /dev/full";
  const RunResult r = run_vorn({example("dwv.fa"), example("vdv1.fa"), "-d", "0", "--dotplot", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("* Error : cannot write the dot plot to \"/dev/full\" : "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vorn_test
