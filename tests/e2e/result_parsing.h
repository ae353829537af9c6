// Readers of vorn's result forms for the end-to-end tests: the FASTA input
// as the tests see it (names as vorn derives them, letters as printed), the
// default form (-d 1) with its aligned text, and the tab-separated forms.
// Everything here is independent of vorn's own code.
#pragma once

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vorn_test {

struct FastaChunk {
  std::string name;     // header without its first character, blanks as '_'
  std::string letters;  // the sequence letters, case kept, other bytes dropped
};

inline bool is_sequence_letter(char c) {
  static const std::string kLetters = "ABCDGHKMNRSTUVWYabcdghkmnrstuvwy";
  return kLetters.find(c) != std::string::npos;
}

inline std::vector<FastaChunk> read_fasta(const std::string& path) {
  std::ifstream in(path);
  std::vector<FastaChunk> chunks;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && (line[0] == '>' || line[0] == '#' || line[0] == ':')) {
      FastaChunk c;
      c.name = line.substr(1, 1024);
      for (char& ch : c.name) {
        if (ch == ' ' || ch == '\t') ch = '_';
      }
      chunks.push_back(c);
      continue;
    }
    if (chunks.empty()) chunks.push_back({path, ""});
    for (char ch : line) {
      if (is_sequence_letter(ch)) chunks.back().letters += ch;
    }
  }
  return chunks;
}

inline std::map<std::string, std::string> by_name(const std::vector<FastaChunk>& chunks) {
  std::map<std::string, std::string> m;
  for (const auto& c : chunks) m[c.name] = c.letters;
  return m;
}

inline char complement_letter(char c) {
  static const std::string from = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";
  static const std::string to = "TGCAYRNAMWSKBDHVtgcayrnamwskbdhv";
  const size_t i = from.find(c);
  return i == std::string::npos ? c : to[i];
}

inline std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = complement_letter(c);
  return r;
}

// Letter identity as the match marks see it: case ignored, U read as T.
inline char base_of(char c) {
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c == 'U' ? 'T' : c;
}

inline std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> f;
  size_t pos = 0;
  while (true) {
    const size_t tab = line.find('\t', pos);
    f.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
    if (tab == std::string::npos) break;
    pos = tab + 1;
  }
  return f;
}

inline std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  return lines;
}

// The records of a tab-separated form: every line except '#' headers and
// "track" lines, split at tabs.
inline std::vector<std::vector<std::string>> tab_records(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& l : text_lines(text)) {
    if (l.empty() || l[0] == '#' || l.rfind("track ", 0) == 0) continue;
    rows.push_back(split_tabs(l));
  }
  return rows;
}

inline long to_long(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }
inline double to_double(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// One record of the default form.
struct TextRecord {
  std::string position_line;
  long a = 0, b = 0, c = 0, d = 0;  // *(a-b)(c-d)
  std::string evalue;
  long lq = 0, ls = 0;
  char strand = '?';
  std::string query_name, subject_name;
  long query_size = 0, subject_size = 0;
  long score = 0;
  std::string bits;
  long mutations[3] = {0, 0, 0};
  std::string probability;
  long ts = 0, tv = 0;
  std::string entropy;
  // The aligned text, blocks joined: query row, marks, subject row, and
  // the labels found on the two position lines (column, value).
  std::string qrow, marks, srow;
  std::vector<std::pair<size_t, long>> qlabels, slabels;
  bool well_formed = false;
};

inline void collect_labels(const std::string& line, size_t offset, std::vector<std::pair<size_t, long>>& out) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '|' && i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
      out.emplace_back(offset + i, std::strtol(line.c_str() + i + 1, nullptr, 10));
    }
  }
}

// Line readers of the default form; each accepts only the whole line.
inline bool read_position_line(const std::string& l, TextRecord& r) {
  char ev[64];
  int used = -1;
  if (std::sscanf(l.c_str(), "*(%ld-%ld)(%ld-%ld) Ev: %63s s: %ld/%ld %c%n", &r.a, &r.b, &r.c, &r.d, ev, &r.lq,
                  &r.ls, &r.strand, &used) != 8 ||
      used != static_cast<int>(l.size()) || (r.strand != 'f' && r.strand != 'r')) {
    return false;
  }
  r.evalue = ev;
  return true;
}

inline bool read_names_line(const std::string& l, TextRecord& r) {
  if (l.rfind("* \"", 0) != 0) return false;
  const size_t q_end = l.find("\" (", 3);
  if (q_end == std::string::npos) return false;
  r.query_name = l.substr(3, q_end - 3);
  const size_t sep = l.find(" bp) / \"", q_end);
  const size_t s_end = l.rfind("\" (");
  if (sep == std::string::npos || s_end == std::string::npos || s_end <= sep) return false;
  r.query_size = to_long(l.substr(q_end + 3, sep - q_end - 3));
  r.subject_name = l.substr(sep + 8, s_end - sep - 8);
  const std::string tail = l.substr(s_end + 3);
  if (tail.size() < 5 || tail.substr(tail.size() - 4) != " bp)") return false;
  r.subject_size = to_long(tail);
  return true;
}

inline bool read_score_line(const std::string& l, TextRecord& r) {
  char bits[64];
  int used = -1;
  if (std::sscanf(l.c_str(), "* score = %ld : bitscore = %63s%n", &r.score, bits, &used) != 2 ||
      used != static_cast<int>(l.size())) {
    return false;
  }
  r.bits = bits;
  return true;
}

inline bool read_mutations_line(const std::string& l, TextRecord& r) {
  char prob[64], entropy[64];
  int used = -1;
  if (std::sscanf(l.c_str(), "* mutations per triplet %ld, %ld, %ld (%63[^)]) | ts : %ld tv : %ld | entropy : %63s%n",
                  &r.mutations[0], &r.mutations[1], &r.mutations[2], prob, &r.ts, &r.tv, entropy, &used) != 7 ||
      used != static_cast<int>(l.size())) {
    return false;
  }
  r.probability = prob;
  r.entropy = entropy;
  return true;
}

// Parses the default form. A record whose lines do not have the documented
// shape is returned with well_formed = false.
inline std::vector<TextRecord> parse_default_form(const std::string& text) {
  const auto lines = text_lines(text);
  std::vector<TextRecord> records;
  size_t i = 0;
  while (i < lines.size()) {
    TextRecord r;
    r.position_line = lines[i];
    if (!read_position_line(lines[i], r)) {
      r.well_formed = false;
      records.push_back(r);
      break;
    }
    bool ok = i + 4 < lines.size() && read_names_line(lines[i + 1], r) && read_score_line(lines[i + 2], r) &&
              read_mutations_line(lines[i + 3], r);
    ok = ok && lines[i + 4].empty();
    i += 5;
    // Blocks of five lines and an empty line, up to the next record.
    while (ok && i < lines.size() && lines[i].rfind("*(", 0) != 0) {
      if (i + 5 >= lines.size() || !lines[i + 5].empty()) {
        ok = false;
        break;
      }
      const size_t offset = r.qrow.size();
      const std::string& q = lines[i + 1];
      if (lines[i + 2].size() != q.size() || lines[i + 3].size() != q.size() || q.empty() || q.size() > 80) {
        ok = false;
        break;
      }
      collect_labels(lines[i], offset, r.qlabels);
      collect_labels(lines[i + 4], offset, r.slabels);
      r.qrow += q;
      r.marks += lines[i + 2];
      r.srow += lines[i + 3];
      i += 6;
    }
    r.well_formed = ok;
    records.push_back(r);
    if (!ok) break;
  }
  return records;
}

// Runs a shell command and returns its standard output and exit status.
inline std::pair<int, std::string> shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return {-1, out};
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

}  // namespace vorn_test
