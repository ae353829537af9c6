#include "driver/parts.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "core/common.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "driver/options.h"
#include "driver/run.h"
#include "output/partial_file.h"
#include "post/sort.h"
#include "sequence/letters.h"

namespace vorn {

namespace {

// The version a partial file is stamped with; a merge accepts parts of its
// own version only, since any change of the search may change the records.
constexpr const char* kPartVersion = VORN_VERSION;

int64_t g_part_index = 0;  // 0: no --part
int64_t g_part_count = 0;
std::string g_partial_path;
bool g_merge = false;
std::vector<std::string> g_part_paths;
std::string g_options;
int32_t g_part_first = 0;
int32_t g_part_end = 0;
uint64_t g_full_names[2] = {};  // names_checksum of the full names, under --names word
PartialWriter g_writer;           // its destructor removes an unfinished file at exit
std::vector<PartialContents> g_parts;  // the merge's parts, reachable until exit

std::string fmt_double(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string matrix_text() {
  std::string s;
  for (int r = kA; r <= kT; ++r) {
    for (int c = kA; c <= kT; ++c) {
      if (!s.empty()) s += ',';
      s += std::to_string(gv_score_matrix[r][c]);
    }
  }
  return s;
}

// Every setting that shapes the search or the order of the records, in a
// canonical form: options given in another order or spelling but with the
// same effect give the same text. Output forms (-d), the output file (-o)
// and the part selection are left out: they may differ between the parts
// and the merge.
std::string search_settings_text() {
  std::string s;
  const auto add = [&](const char* key, const std::string& value) {
    if (!s.empty()) s += ' ';
    s += key;
    s += ' ';
    s += value;
  };
  const auto num = [](int64_t v) { return std::to_string(v); };
  add("-r", num(gv_strand_mode));
  add("-l", num(gv_mask_lowercase));
  add("-s", num(gv_sort_code));
  add("-T", num(gv_tandem_distance));
  add("-O", num(gv_max_alignments));
  add("-S", num(gv_selected_chunk));
  add("-C", num(gv_match) + "," + num(gv_transversion) + "," + num(gv_transition) + "," + num(gv_other));
  add("matrix", (gv_full_matrix ? "full:" : "") + matrix_text());
  add("-G", num(gv_gap_open) + "," + num(gv_gap_extend));
  add("-X", num(gv_xdrop));
  add("-E", fmt_double(gv_evalue));
  add("-L", fmt_double(gv_lambda) + "," + fmt_double(gv_K));
  add("-W", num(gv_window_min) + "," + num(gv_window_max));
  add("-w", fmt_double(gv_window_coef));
  add("-c", num(gv_hit_criterion));
  add("-e", fmt_double(gv_min_entropy));
  add("-t", fmt_double(gv_trim));
  add("-m", num(gv_mutation_pct));
  add("-i", num(gv_indel_pct));
  add("-a", num(gv_alpha_pct));
  // Only when given, so that parts written without it keep their text.
  if (gv_repeat_limit > 0) add("-F", fmt_double(gv_repeat_limit));
  std::string seeds;
  for (int32_t k = 0; k < gp_motif.count; ++k) seeds += (k == 0 ? "" : ",") + gp_motif.pattern[k];
  add("-p", "\"" + seeds + "\"");
  return s;
}

// The statistics every part must have computed alike (a part run on another
// machine with another mathematics library could differ).
std::string statistics_text() {
  return "lambda " + fmt_double(gv_lambda) + " K " + fmt_double(gv_K) + " rho " + std::to_string(gv_rho) +
         " delta " + std::to_string(gv_delta) + " matrix " + matrix_text();
}

// Sequence file k (0 or 1) of the command line as read: with one file,
// the target record holds it.
const Data& sequence_file(int k) { return k == 0 && gv_nb_files == 2 ? gv_query_data : gv_target_data; }

PartialFileInfo this_run_info() {
  PartialFileInfo info;
  info.version = kPartVersion;
  info.options = g_options;
  info.nb_files = gv_nb_files;
  for (int k = 0; k < gv_nb_files; ++k) {
    info.files[k].chunks = sequence_file(k).nbchunks;
    info.files[k].letters = sequence_file(k).size;
    info.files[k].checksum = sequence_checksum(sequence_file(k));
    info.files[k].name = gv_file_name[k];
  }
  info.statistics = statistics_text();
  return info;
}

bool parse_positive(std::string_view s, int64_t& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && v >= 1;
}

// Every error of the merge ends here: the records read from the parts are
// freed before the process ends, so that nothing parsed outlives the run.
[[noreturn]] void merge_error(const std::string& text) {
  for (PartialContents& p : g_parts) free_partial_records(p);
  fatal_error(text.c_str());
}

[[noreturn]] void part_error(const std::string& path, const std::string& what) {
  merge_error("* Error : partial-results file \"" + path + "\" " + what);
}

// The settings that differ between two settings texts ("key value ..."; no
// value holds a blank), as "-X 30 (here -X 25), ..."; the whole texts when
// their keys differ.
std::string settings_difference(const std::string& part, const std::string& here) {
  const auto words = [](const std::string& text) {
    std::vector<std::string> w;
    size_t from = 0;
    while (from <= text.size()) {
      const size_t blank = std::min(text.find(' ', from), text.size());
      w.push_back(text.substr(from, blank - from));
      from = blank + 1;
    }
    return w;
  };
  const std::vector<std::string> a = words(part);
  const std::vector<std::string> b = words(here);
  std::string diff;
  for (size_t k = 0; a.size() == b.size() && k + 1 < a.size(); k += 2) {
    if (a[k] != b[k]) return "\"" + part + "\" (here \"" + here + "\")";
    if (a[k + 1] != b[k + 1]) {
      diff += (diff.empty() ? "" : ", ") + a[k] + " " + a[k + 1] + " (here " + b[k] + " " + b[k + 1] + ")";
    }
  }
  return diff.empty() || a.size() != b.size() ? "\"" + part + "\" (here \"" + here + "\")" : diff;
}

std::string part_name(int64_t index, int64_t count) { return std::to_string(index) + "/" + std::to_string(count); }

// What is wrong with the header `got` against this merge's version,
// options and sequences; "" when nothing is.
std::string header_mismatch(const PartialFileInfo& got, const PartialFileInfo& expected) {
  if (got.version != expected.version) {
    return "comes from vorn version " + got.version + ", this is version " + expected.version;
  }
  if (got.options != expected.options) {
    return "was made with other options : " + settings_difference(got.options, expected.options) +
           " ; give the merge the options of the parts";
  }
  if (got.nb_files != expected.nb_files) {
    return "was made from " + std::to_string(got.nb_files) + " sequence file(s), this merge has " +
           std::to_string(expected.nb_files);
  }
  for (int k = 0; k < got.nb_files; ++k) {
    const auto& a = got.files[k];
    const auto& b = expected.files[k];
    // The same letters under the names of the other --names.
    const Data& file = sequence_file(k);
    const uint64_t other_names = gv_names_word ? g_full_names[k] : names_checksum(file, file.chunkword);
    if (a.checksum != b.checksum && a.chunks == b.chunks && a.letters == b.letters &&
        sequence_checksum(other_names, file) == a.checksum) {
      const char* theirs = gv_names_word ? "full" : "word";
      const char* ours = gv_names_word ? "word" : "full";
      return std::string("was made with --names ") + theirs + " (here --names " + ours +
             ") ; give the merge the options of the parts";
    }
    if (a.chunks != b.chunks || a.letters != b.letters || a.checksum != b.checksum) {
      return "was made from other sequences : its file " + std::to_string(k + 1) + " (\"" + a.name + "\") has " +
             std::to_string(a.chunks) + " chunk(s) and " + std::to_string(a.letters) + " letters, \"" +
             gv_file_name[k] + "\" has " + std::to_string(b.chunks) + " and " + std::to_string(b.letters) +
             (a.chunks == b.chunks && a.letters == b.letters ? ", with other contents" : "");
    }
  }
  if (got.statistics != expected.statistics) {
    return "has other statistics : " + settings_difference(got.statistics, expected.statistics);
  }
  return "";
}

// The longest line a part of this merge can hold: the header lines, or a
// record with one tuple field (at most 36 bytes) per letter of the longest
// query and target chunks, which no record of the search comes near.
size_t longest_part_line() {
  const auto longest = [](const Data& d) {
    int64_t n = 0;
    for (const int32_t size : d.chunksize) n = std::max<int64_t>(n, size);
    return static_cast<size_t>(n);
  };
  return PartialReadLimits::kHeaderLineBytes + 36 * (longest(gv_query_data) + longest(gv_target_data));
}

// Applies the output-limit rule across parts. A part searched with zeroed
// score-class counts matches the single run when the counts it entered
// with were zero, or when entering + own counts stay within -O in every
// class the part counted candidates in: then neither run raised a
// threshold (a class the part never counted cannot overflow in it, and
// without a raise both runs see the same candidates). The counts it leaves
// are entering + own. Anything else would need the sequential search.
void check_output_limit(const std::vector<const PartialContents*>& ordered) {
  int64_t entering[2][32] = {};
  for (const PartialContents* p : ordered) {
    for (int s = 0; s < 2; ++s) {
      const int64_t* own = p->strands[s].histogram;
      bool entered_empty = true;
      for (int c = 0; c < 32; ++c) entered_empty = entered_empty && entering[s][c] == 0;
      for (int c = 0; c < 32 && !entered_empty; ++c) {
        if (own[c] > 0 && add_partial_counts(entering[s][c], own[c]) > gv_max_alignments) {
          merge_error("* Error : the -O limit (" + std::to_string(gv_max_alignments) +
                      ") is reached across parts from part " + part_name(p->info.part_index, p->info.part_count) +
                      " (\"" + p->path +
                      "\") on : the single run would raise the score threshold there ; run without parts or "
                      "raise -O");
        }
      }
      for (int c = 0; c < 32; ++c) entering[s][c] = add_partial_counts(entering[s][c], own[c]);
    }
  }
}

}  // namespace

// --- command line ------------------------------------------------------------

void read_part_option(const char* opt, const char* value) {
  const std::string_view v(value);
  const size_t slash = v.find('/');
  int64_t index = 0;
  int64_t count = 0;
  if (slash == std::string_view::npos || !parse_positive(v.substr(0, slash), index) ||
      !parse_positive(v.substr(slash + 1), count) || index > count || count > INT32_MAX) {
    command_line_error({"\"", opt, "\" is not followed by <int>/<int> (part I of N, 1 <= I <= N)"});
  }
  g_part_index = index;
  g_part_count = count;
}

void read_partial_option(const char* value) { g_partial_path = value; }

bool start_merge_subcommand(const char* arg) {
  g_merge = std::strcmp(arg, "merge") == 0;
  return g_merge;
}

bool merge_mode() { return g_merge; }

bool take_part_argument(const char* arg) {
  if (!g_merge || gv_nb_files == 0) return false;
  if (gv_nb_files == 1 && g_part_paths.empty() && !is_partial_file(arg)) return false;
  g_part_paths.emplace_back(arg);
  return true;
}

void check_part_options() {
  if (g_merge) {
    if (g_part_index != 0 || !g_partial_path.empty()) {
      command_line_error({"\"--part\" and \"--partial\" are options of the part runs, not of merge"});
    }
    if (g_part_paths.empty()) command_line_error({"merge : no partial-results file given"});
  } else if (g_part_index != 0 && g_partial_path.empty()) {
    command_line_error({"\"--part\" needs \"--partial\" <file> to write its results to"});
  } else if (!g_partial_path.empty() && g_part_index == 0) {
    g_part_index = g_part_count = 1;  // the whole run as one part
  }
  if ((g_merge || g_part_index != 0) && gv_selected_chunk != 0) {
    command_line_error({"parts and merge cover the whole first file : \"-S\" must be 0"});
  }
  g_options = search_settings_text();
}

void keep_full_names(int file, const Data& d) {
  if (g_merge) g_full_names[file] = names_checksum(d, d.chunkname);
}

void reset_part_options() {
  g_writer.abandon();
  for (PartialContents& p : g_parts) free_partial_records(p);
  g_parts.clear();
  g_part_index = g_part_count = 0;
  g_partial_path.clear();
  g_merge = false;
  g_part_paths.clear();
  g_options.clear();
  g_part_first = g_part_end = 0;
}

// --- part runs -----------------------------------------------------------------

void part_chunk_range(const std::vector<int64_t>& starts, const std::vector<int32_t>& sizes, int64_t total,
                      int64_t index, int64_t count, int32_t& first, int32_t& end) {
  const auto part_of = [&](size_t m) -> int64_t {
    if (total <= 0) return 0;
    const unsigned __int128 middle2 = static_cast<unsigned __int128>(2 * static_cast<int64_t>(starts[m]) + sizes[m]);
    const int64_t p = static_cast<int64_t>(middle2 * static_cast<uint64_t>(count) /
                                           (2 * static_cast<unsigned __int128>(total)));
    return std::min(p, count - 1);
  };
  const int32_t n = static_cast<int32_t>(starts.size());
  first = 0;
  while (first < n && part_of(static_cast<size_t>(first)) < index - 1) ++first;
  end = first;
  while (end < n && part_of(static_cast<size_t>(end)) < index) ++end;
}

bool partial_output_active() { return g_part_index != 0; }

void begin_part(int32_t& first_chunk, int32_t& end_chunk) {
  if (g_part_index == 0) return;
  part_chunk_range(gv_query_data.chunkstart, gv_query_data.chunksize, gv_query_data.size, g_part_index, g_part_count,
                   first_chunk, end_chunk);
  g_part_first = first_chunk;
  g_part_end = end_chunk;
  PartialFileInfo info = this_run_info();
  info.part_index = g_part_index;
  info.part_count = g_part_count;
  info.first_chunk = first_chunk;
  info.end_chunk = end_chunk;
  if (!g_writer.open(g_partial_path, info)) {
    const std::string text = "* Error : " + g_writer.error();
    fatal_error(text.c_str());
  }
}

void write_partial_chunk(int32_t chunk, MA* head) {
  g_writer.add_chunk(chunk, head);
  while (head != nullptr) {
    MA* next = head->next;
    FreeMA(head);
    head = next;
  }
}

void finish_partial_output(const feature& forward, const feature& reverse) {
  if (!g_writer.commit(forward, reverse)) {
    const std::string text = "* Error : " + g_writer.error();
    fatal_error(text.c_str());
  }
}

bool searchable_chunk_outside_part() {
  if (g_part_index == 0) return false;
  for (int32_t m = 0; m < gv_query_data.nbchunks; ++m) {
    if ((m < g_part_first || m >= g_part_end) && chunk_is_searchable(m)) {
      return true;
    }
  }
  return false;
}

// --- merge -------------------------------------------------------------------

void merge_partial_results(feature* const records[4], MA*& result_head, MA*& result_tail) {
  const PartialFileInfo expected = this_run_info();
  PartialReadLimits limits;
  limits.max_line_bytes = longest_part_line();
  limits.check_header = [&expected](const PartialFileInfo& got) { return header_mismatch(got, expected); };
  g_parts.resize(g_part_paths.size());
  for (size_t k = 0; k < g_part_paths.size(); ++k) {
    std::string error;
    if (!read_partial_file(g_part_paths[k], g_parts[k], error, limits)) part_error(g_part_paths[k], error);
  }

  // Every part of one split, each exactly once, in part order.
  const int64_t count = g_parts[0].info.part_count;
  std::vector<const PartialContents*> ordered;
  for (const PartialContents& p : g_parts) {
    if (p.info.part_count != count) {
      part_error(p.path, "is part " + part_name(p.info.part_index, p.info.part_count) + " of another split than \"" +
                             g_parts[0].path + "\" (part " + part_name(g_parts[0].info.part_index, count) + ")");
    }
    ordered.push_back(&p);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const PartialContents* a, const PartialContents* b) {
    return a->info.part_index < b->info.part_index;
  });
  for (size_t i = 0; i <= ordered.size(); ++i) {
    if (i > 0 && i < ordered.size() && ordered[i]->info.part_index == ordered[i - 1]->info.part_index) {
      part_error(ordered[i]->path, "is part " + part_name(ordered[i]->info.part_index, count) + ", which \"" +
                                       ordered[i - 1]->path + "\" already is");
    }
    const int64_t want = static_cast<int64_t>(i) + 1;
    if (want <= count && (i == ordered.size() || ordered[i]->info.part_index != want)) {
      merge_error("* Error : part " + part_name(want, count) + " is missing : no partial-results file given for it");
    }
  }
  for (const PartialContents* p : ordered) {
    int32_t first = 0;
    int32_t end = 0;
    part_chunk_range(gv_query_data.chunkstart, gv_query_data.chunksize, gv_query_data.size, p->info.part_index,
                     count, first, end);
    if (p->info.first_chunk != first || p->info.end_chunk != end) {
      part_error(p->path, "covers query chunks " + std::to_string(p->info.first_chunk + 1) + " to " +
                              std::to_string(p->info.end_chunk) + " instead of " + std::to_string(first + 1) +
                              " to " + std::to_string(end));
    }
    std::string error;
    if (!records_fit(*p, gv_query_data, gv_target_data, error)) part_error(p->path, error);
  }
  check_output_limit(ordered);

  // The single run merges each chunk's list into the result list in chunk
  // order; the parts hold those lists, in that order.
  for (const PartialContents* p : ordered) {
    for (const PartialChunk& c : p->chunks) MergeSort_MALists(c.head, c.tail, result_head, result_tail);
    add_strand_totals(p->strands[0], *records[0]);
    add_strand_totals(p->strands[1], *records[1]);
  }
  for (PartialContents& p : g_parts) {
    for (PartialChunk& c : p.chunks) c.head = c.tail = nullptr;  // now owned by the result list
  }
}

}  // namespace vorn
