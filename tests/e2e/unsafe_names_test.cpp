// Names that would break a client or a terminal, each through the program
// the form is for: samtools (SAM), bedtools (BED, -d 4), Biopython's
// blast-tab parser (BLAST tables, -d 2). Every record of the run must be
// read, on the sequence it lies on, with its name given back by undoing
// the leading %XX escape. Expected records come from the same run with
// plain names (names change no search). A case whose client is missing
// is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "result_parsing.h"
#include "test_support.h"

namespace vorn_test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

bool have(const std::string& tool) { return shell("command -v " + tool + " >/dev/null 2>&1").first == 0; }
bool have_biopython() {
  return shell(std::string(kPython) + " -c 'import Bio.SearchIO' >/dev/null 2>&1").first == 0;
}

std::string letters_of(const std::string& path) {
  std::string s;
  for (const auto& c : read_fasta(path)) s += c.letters;
  return s;
}

// The virus pair cut in two sequences each: the first of each file gets
// the header under test, the others plain names.
struct Pair {
  std::string query, target;
};

Pair write_pair(const std::string& tag, const std::string& query_header, const std::string& target_header) {
  const std::string q = letters_of(example("dwv.fa"));
  const std::string t = letters_of(example("vdv1.fa"));
  Pair p;
  p.query = write_temp_file(tag + "_q.fa",
                            ">" + query_header + "\n" + q.substr(0, 5000) + "\n>qb\n" + q.substr(5000) + "\n");
  p.target = write_temp_file(tag + "_t.fa",
                             ">" + target_header + "\n" + t.substr(0, 5000) + "\n>tb\n" + t.substr(5000) + "\n");
  return p;
}

// A name as written, with a leading %XX turned back into its byte.
std::string decoded(const std::string& name) {
  if (name.size() < 3 || name[0] != '%') return name;
  return static_cast<char>(std::stoi(name.substr(1, 2), nullptr, 16)) + name.substr(3);
}

enum class Client { kSamtools, kBedtoolsBed6, kBedtoolsDisplay4, kBiopythonTable, kBiopythonBlast7 };

// One record as a client reads it: the two names (the target's "-" where
// the form has none) and an interval with a PAF equivalent.
using Key = std::vector<std::string>;

// Reference length of a SAM CIGAR.
long reference_span(const std::string& cigar) {
  long span = 0;
  long n = 0;
  for (char c : cigar) {
    if (c >= '0' && c <= '9') {
      n = n * 10 + (c - '0');
      continue;
    }
    if (c == 'M' || c == 'D' || c == 'N' || c == '=' || c == 'X') span += n;
    n = 0;
  }
  return span;
}

constexpr const char* kBlastTabReader = R"py(
import sys
from Bio import SearchIO
for qr in SearchIO.parse(sys.argv[1], "blast-tab", comments=(sys.argv[2] == "comments")):
    for hit in qr:
        for h in hit:
            print("\t".join(str(x) for x in [qr.id, hit.id, h.query_start, h.query_end]))
)py";

// What the client reads from `out`; false with `why` when it fails.
bool client_reads(Client client, const std::string& out, std::vector<Key>& keys, std::string& why) {
  const std::string dir = make_temp_dir();
  const std::string path = write_temp_file("form.txt", out);
  std::pair<int, std::string> r;
  switch (client) {
    case Client::kSamtools:
      r = shell("cd '" + dir + "' && samtools view -b -o in.bam '" + path + "' 2>&1 && samtools sort -o s.bam in.bam " +
                "2>&1 && samtools view -F 4 s.bam 2>&1");
      break;
    case Client::kBedtoolsBed6:
    case Client::kBedtoolsDisplay4:
      r = shell("bedtools sort -i '" + path + "' 2>&1");
      break;
    case Client::kBiopythonTable:
    case Client::kBiopythonBlast7: {
      const std::string script = write_temp_file("read_blast_tab.py", kBlastTabReader);
      std::string input = path;
      if (client == Client::kBiopythonTable && out.rfind("# Fields: ", 0) == 0) {
        // -d 2: its one "# Fields:" line is not the comment block of the
        // commented mode, and the plain mode refuses '#' lines.
        input = write_temp_file("rows.txt", out.substr(out.find('\n') + 1));
      }
      // A row read as a comment can make the parser loop: bounded in time.
      r = shell("timeout 120 " + std::string(kPython) + " -W ignore '" + script + "' '" + input + "' " +
                (client == Client::kBiopythonBlast7 ? "comments" : "plain") + " 2>&1");
      break;
    }
  }
  if (r.first != 0) {
    why = "client exit " + std::to_string(r.first) + ": " + r.second.substr(0, 400);
    return false;
  }
  for (const auto& line : text_lines(r.second)) {
    const auto f = split_tabs(line);
    switch (client) {
      case Client::kSamtools:
        if (f.size() < 6) break;
        keys.push_back({decoded(f[0]), decoded(f[2]), std::to_string(to_long(f[3]) - 1),
                        std::to_string(to_long(f[3]) - 1 + reference_span(f[5]))});
        break;
      case Client::kBedtoolsBed6:
        if (f.size() < 4) break;
        keys.push_back({decoded(f[0]), decoded(f[3].substr(0, f[3].rfind(':'))), f[1], f[2]});
        break;
      case Client::kBedtoolsDisplay4:
        if (f.size() < 3) break;
        keys.push_back({decoded(f[0]), "-", f[1], f[2]});
        break;
      default:
        if (f.size() < 4) break;
        keys.push_back({decoded(f[0]), decoded(f[1]), f[2], f[3]});
        break;
    }
  }
  return true;
}

// The records of the plain-named run in the client's terms, with the
// plain names replaced by the names the client should give back.
std::vector<Key> expected_keys(Client client, const std::string& paf, const std::string& query_name,
                               const std::string& target_name) {
  std::vector<Key> keys;
  for (const auto& f : tab_records(paf)) {
    const std::string q = f[0] == "qa" ? query_name : f[0];
    const std::string t = f[5] == "ta" ? target_name : f[5];
    if (client == Client::kSamtools) {
      keys.push_back({q, t, f[7], f[8]});
    } else {
      keys.push_back({q, client == Client::kBedtoolsDisplay4 ? "-" : t, f[2], f[3]});
    }
  }
  return keys;
}

bool client_installed(Client client) {
  switch (client) {
    case Client::kSamtools:
      return have("samtools");
    case Client::kBedtoolsBed6:
    case Client::kBedtoolsDisplay4:
      return have("bedtools");
    default:
      return have_biopython();
  }
}

TEST(UnsafeNames, EveryClientReadsEveryRecordUnderItsOwnName) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // the form
    std::string query_header, target_header;
    std::string query_name, target_name;  // as the client should give them back
    Client client;
  };
  const std::vector<Case> cases = {
      {"SAM: a query '@read1' would start a record line with '@' (a header line)", {"-f", "sam"}, "@read1", "ta",
       "@read1", "ta", Client::kSamtools},
      {"SAM: a target '*' would make its records unmapped", {"-f", "sam"}, "qa", "*", "qa", "*", Client::kSamtools},
      {"-f bed: a query '#chr1' would be a comment line", {"-f", "bed"}, "#chr1", "ta", "#chr1", "ta",
       Client::kBedtoolsBed6},
      {"-f bed: a query 'track1' would be a track line", {"-f", "bed"}, "track1", "ta", "track1", "ta",
       Client::kBedtoolsBed6},
      {"-f bed: a leading '%' is escaped too, so that the escape can be undone", {"-f", "bed"}, "%23chr1", "ta",
       "%23chr1", "ta", Client::kBedtoolsBed6},
      {"-d 4: a query '#chr1' would be a comment line", {"-d", "4"}, "#chr1", "ta", "#chr1", "-",
       Client::kBedtoolsDisplay4},
      {"-d 4: a query 'browser_x' would be a browser line", {"-d", "4"}, "browser x", "ta", "browser_x", "-",
       Client::kBedtoolsDisplay4},
      {"-d 4 with --names word: a header of blanks and tabs gives a name without them", {"-n", "word", "-d", "4"},
       " \t ", "ta", "___", "-", Client::kBedtoolsDisplay4},
      {"-f blast6: a query '#q1' would be a comment line", {"-f", "blast6"}, "#q1", "ta", "#q1", "ta",
       Client::kBiopythonTable},
      {"-f blast7: a query '#q1' would be a comment line", {"-f", "blast7"}, "#q1", "ta", "#q1", "ta",
       Client::kBiopythonBlast7},
      {"-d 2: a query '#q1' would be a comment line", {"-d", "2"}, "#q1", "#t1", "#q1", "#t1",
       Client::kBiopythonTable},
  };
  const Pair plain = write_pair("plain", "qa", "ta");
  const RunResult reference = run_vorn({plain.query, plain.target, "-q", "-f", "paf"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  ASSERT_GE(tab_records(reference.out).size(), 4u) << "the pair should give records on both query sequences";
  int skipped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!client_installed(c.client)) {
      ++skipped;
      continue;
    }
    const Pair pair = write_pair("case", c.query_header, c.target_header);
    std::vector<std::string> args = {pair.query, pair.target, "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_vorn(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Key> got;
    std::string why;
    if (!client_reads(c.client, r.out, got, why)) {
      ADD_FAILURE() << why;
      continue;
    }
    std::vector<Key> want = expected_keys(c.client, reference.out, c.query_name, c.target_name);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
  if (skipped == static_cast<int>(cases.size())) GTEST_SKIP() << "none of samtools, bedtools, Biopython is installed";
}

// SAM allows 254 characters in a query name: a longer one (after the
// escape and the repeat suffix) is refused before the search, naming the
// file, the sequence and the way out; 254 is read by samtools.
TEST(UnsafeNames, SamRefusesAQueryNameTooLongForIt) {
  const std::string q = letters_of(example("dwv.fa"));
  const std::string long_name(255, 'L');
  struct Case {
    const char* what;
    std::vector<std::string> headers;  // of the query's sequences
    std::vector<std::string> extra;
    int refused;  // 1-based sequence refused, 0 for none
    std::string shown;  // the name as the error shows it
  };
  const std::vector<Case> cases = {
      {"255 characters", {"qa", long_name}, {}, 2, std::string(60, 'L') + "...\" (255 characters)"},
      {"254 characters are accepted", {std::string(254, 'L'), "qb"}, {}, 0, ""},
      {"the escape counts: '@' and 253 more", {"@" + std::string(253, 'L'), "qb"}, {}, 1,
       "%40" + std::string(57, 'L') + "...\" (256 characters)"},
      {"the repeat suffix counts", {std::string(253, 'L'), std::string(253, 'L') + " again"}, {}, 2,
       std::string(60, 'L') + "...\" (255 characters)"},
      {"only the printed query counts (-S)", {long_name, "qb"}, {"-S", "2"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string fasta;
    for (size_t i = 0; i < c.headers.size(); ++i) {
      fasta += ">" + c.headers[i] + "\n" + q.substr(i * 5000, 5000) + "\n";
    }
    const std::string query = write_temp_file("long_names.fa", fasta);
    std::vector<std::string> args = {query, example("vdv1.fa"), "-q", "-f", "sam"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = run_vorn(args);
    if (c.refused > 0) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find("* Error : file \"" + query + "\" : sequence " + std::to_string(c.refused) + " is named \"" +
                           c.shown + ", longer than the 254 a SAM query name may have"),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("--names"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("-f sam"), std::string::npos) << r.err;
      // Other forms have no such limit.
      args[4] = "paf";
      EXPECT_EQ(run_vorn(args).status, 0);
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    size_t rows = 0;
    for (const auto& line : text_lines(r.out)) rows += line.rfind('@', 0) != 0;
    ASSERT_GT(rows, 0u) << "the run should print records";
    if (!have("samtools")) continue;
    const std::string dir = make_temp_dir();
    const std::string sam = write_temp_file("long.sam", r.out);
    const auto [st, msg] =
        shell("cd '" + dir + "' && samtools view -b -o x.bam '" + sam + "' 2>&1 && samtools view -c x.bam");
    ASSERT_EQ(st, 0) << msg;
    long records = 0;
    for (const auto& line : text_lines(r.out)) records += line.rfind('@', 0) != 0;
    EXPECT_EQ(to_long(msg), records) << msg;
  }
  // The merge of a split run prints the SAM: it refuses the same way.
  const std::string query = write_temp_file("long_merge.fa", ">" + long_name + "\n" + q.substr(0, 5000) + "\n");
  const std::string part = make_temp_dir() + "/p1.vp";
  const RunResult split = run_vorn({query, example("vdv1.fa"), "-q", "--part", "1/1", "--partial", part});
  ASSERT_EQ(split.status, 0) << split.err;
  const RunResult merged = run_vorn({"merge", query, example("vdv1.fa"), part, "-q", "-f", "sam"});
  EXPECT_EQ(merged.status, 1);
  EXPECT_NE(merged.err.find("sequence 1 is named \"" + std::string(60, 'L') + "...\" (255 characters)"),
            std::string::npos)
      << merged.err;
}

// True when `text` holds a control character other than a tab or a line
// end: C0, DEL, C1 as UTF-8 or as a stray byte.
bool has_raw_control(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7f) return true;
    if (b == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return true;
    if (b >= 0x80 && b <= 0x9f && (i == 0 || static_cast<unsigned char>(text[i - 1]) != 0xc2)) return true;
  }
  return false;
}

// Control and escape bytes of headers never reach the terminal: not in any
// form, nor in the warnings and errors that name a sequence.
TEST(UnsafeNames, ControlBytesOfHeadersReachNoOutputAndNoMessage) {
  const std::string q = letters_of(example("dwv.fa"));
  const std::string hostile = "a\x1b]0;title\x07" "b\x1b[2J\xc2\x9b" "1m\x9b" "0m\x7f";
  const Pair pair = write_pair("ctl", hostile + " more\x1b[5m", "t\x1b[31m");
  // A query too short for the seeds is skipped with a warning that names it.
  const std::string query = write_temp_file("ctl_short.fa", read_file(pair.query) + ">short\x1b[1m\nACGTA\n");
  std::vector<std::vector<std::string>> forms;
  for (int mode = 0; mode <= 5; ++mode) forms.push_back({"-d", std::to_string(mode)});
  for (const char* f : {"paf", "maf", "sam", "bed", "blast6", "blast7"}) forms.push_back({"-f", f});
  for (const auto& names : {"full", "word"}) {
    for (const auto& form : forms) {
      SCOPED_TRACE(std::string(names) + " " + form[0] + " " + form[1]);
      std::vector<std::string> args = {query, pair.target, "-n", names};
      args.insert(args.end(), form.begin(), form.end());
      const RunResult r = run_vorn(args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_FALSE(has_raw_control(r.out));
      EXPECT_FALSE(has_raw_control(r.err));
      ASSERT_NE(r.err.find("is shorter than the smallest seed span"), std::string::npos) << r.err;
    }
  }
  // -d 1 shows what the default names are: the whole header, '?' for each
  // control character, '_' for blanks.
  const RunResult text = run_vorn({query, pair.target, "-d", "1"});
  EXPECT_NE(text.out.find("* \"a?]0;title?b?[2J?1m?0m?_more?[5m\" (5000 bp) / \"t?[31m\" (5000 bp)"),
            std::string::npos);
  EXPECT_NE(text.err.find("query chunk \\\"short?[1m\\\" is shorter"), std::string::npos) << text.err;
  // An error that names a FASTQ record.
  const std::string fastq = write_temp_file("ctl.fq", "@r\x1b[31m\nACGT\n");
  const RunResult bad = run_vorn({fastq, pair.target});
  EXPECT_EQ(bad.status, 1);
  EXPECT_FALSE(has_raw_control(bad.err));
  EXPECT_NE(bad.err.find("FASTQ record \"r?[31m\""), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace vorn_test
