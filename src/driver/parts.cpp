#include "driver/parts.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/common.h"
#include "core/counters.h"
#include "core/diagnostics.h"
#include "core/ma.h"
#include "core/run_state.h"
#include "core/thread_pool.h"
#include "driver/batch.h"
#include "driver/options.h"
#include "driver/parallel_search.h"
#include "driver/strand_unit.h"
#include "output/partial_file.h"
#include "post/sort.h"
#include "seed/search.h"
#include "sequence/letters.h"

namespace vorn {

namespace {

// The version a partial file is stamped with; a merge accepts parts of its
// own version only, since any change of the search may change the records.
constexpr const char* kPartVersion = VORN_VERSION;


// Seventeen significant digits tell any two different doubles apart, so comparing the texts is as
// strict as comparing the values; fewer digits could let parts with slightly different settings
// pass as equal.
std::string fmt_double(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string matrix_text(const ScoreTables& score) {
  std::string s;
  for (int r = kA; r <= kT; ++r) {
    for (int c = kA; c <= kT; ++c) {
      if (!s.empty()) s += ',';
      s += std::to_string(score.matrix[r][c]);
    }
  }
  return s;
}

// Every setting that shapes the search or the order of the records, in a
// canonical form: options given in another order or spelling but with the
// same effect give the same text. Output forms (-d), the output file (-o)
// and the part selection are left out: they may differ between the parts
// and the merge.
std::string search_settings_text(const RunConfig& cfg) {
  std::string s;
  const auto add = [&](const char* key, const std::string& value) {
    if (!s.empty()) s += ' ';
    s += key;
    s += ' ';
    s += value;
  };
  const auto num = [](int64_t v) { return std::to_string(v); };
  add("-r", num(cfg.opt.strand_mode));
  add("-l", num(cfg.opt.mask_lowercase));
  add("-s", num(cfg.opt.sort_code));
  add("-T", num(cfg.opt.tandem_distance));
  add("-O", num(cfg.opt.max_alignments));
  add("-S", num(cfg.opt.selected_chunk));
  add("-C", num(cfg.opt.match) + "," + num(cfg.opt.transversion) + "," + num(cfg.opt.transition) + "," + num(cfg.opt.other));
  add("matrix", (cfg.opt.full_matrix ? "full:" : "") + matrix_text(cfg.tab.score));
  add("-G", num(cfg.opt.gap_open) + "," + num(cfg.opt.gap_extend));
  add("-X", num(cfg.opt.xdrop));
  add("-E", fmt_double(cfg.opt.evalue));
  add("-L", fmt_double(cfg.opt.lambda) + "," + fmt_double(cfg.opt.K));
  add("-W", num(cfg.opt.window_min) + "," + num(cfg.opt.window_max));
  add("-w", fmt_double(cfg.opt.window_coef));
  add("-c", num(cfg.opt.hit_criterion));
  add("-e", fmt_double(cfg.opt.min_entropy));
  add("-t", fmt_double(cfg.opt.trim));
  add("-m", num(cfg.opt.mutation_pct));
  add("-i", num(cfg.opt.indel_pct));
  add("-a", num(cfg.opt.alpha_pct));
  // Only when given, so that parts written without it keep their text.
  if (cfg.opt.repeat_limit > 0) add("-F", fmt_double(cfg.opt.repeat_limit));
  if (cfg.tab.motif.minimizer_window > 0) add("--minimizers", num(cfg.tab.motif.minimizer_window));
  std::string seeds;
  for (int32_t k = 0; k < cfg.tab.motif.count; ++k) seeds += (k == 0 ? "" : ",") + cfg.tab.motif.pattern[k];
  add("-p", "\"" + seeds + "\"");
  return s;
}

// The statistics every part must have computed alike (a part run on another
// machine with another mathematics library could differ).
std::string statistics_text(const RunConfig& cfg) {
  return "lambda " + fmt_double(cfg.tab.score.lambda) + " K " + fmt_double(cfg.tab.score.K) + " rho " +
         std::to_string(cfg.tab.window.rho) + " delta " + std::to_string(cfg.tab.window.delta) + " matrix " +
         matrix_text(cfg.tab.score);
}

// Sequence file k (0 or 1) of the command line as read: with one file,
// the target record holds it.
const Data& sequence_file(const RunConfig& cfg, const RunData& data, int k) {
  return k == 0 && cfg.opt.nb_files == 2 ? data.query : data.target;
}

PartialFileInfo this_run_info(const RunConfig& cfg, const RunData& data, const PartsRun& parts) {
  PartialFileInfo info;
  info.version = kPartVersion;
  info.options = parts.options;
  info.nb_files = cfg.opt.nb_files;
  for (int k = 0; k < cfg.opt.nb_files; ++k) {
    info.files[k].chunks = sequence_file(cfg, data, k).nbchunks;
    info.files[k].letters = sequence_file(cfg, data, k).size;
    info.files[k].checksum = sequence_checksum(sequence_file(cfg, data, k));
    info.files[k].name = cfg.opt.file_name[k];
  }
  info.statistics = statistics_text(cfg);
  return info;
}

// Accepts the text only if the number uses all of it: "3x" stops at the x and fails, as do an
// empty text, a leading blank or plus sign, 0, and a value too large for 64 bits.
bool parse_positive(std::string_view s, int64_t& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && v >= 1;
}

// Every error of the merge ends here; the records read from the parts are
// freed as the error unwinds the run (~PartsRun).
[[noreturn]] void merge_error(const std::string& text) { fatal_error(text.c_str()); }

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
    // The bound includes the text's size so that the last word is taken: there find gives npos,
    // min turns it into the size, and the next start lies past the end.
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
  // Word counts are compared first, since texts of different length cannot be paired; the loop
  // then does not run and the whole texts are returned.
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
std::string header_mismatch(const RunConfig& cfg, const RunData& data, const PartsRun& parts,
                            const PartialFileInfo& got, const PartialFileInfo& expected) {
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
    const Data& file = sequence_file(cfg, data, k);
    const uint64_t other_names = cfg.opt.names_word ? parts.full_names[k] : names_checksum(file, file.chunkword);
    if (a.checksum != b.checksum && a.chunks == b.chunks && a.letters == b.letters &&
        sequence_checksum(other_names, file) == a.checksum) {
      const char* theirs = cfg.opt.names_word ? "full" : "word";
      const char* ours = cfg.opt.names_word ? "word" : "full";
      return std::string("was made with --names ") + theirs + " (here --names " + ours +
             ") ; give the merge the options of the parts";
    }
    if (a.chunks != b.chunks || a.letters != b.letters || a.checksum != b.checksum) {
      return "was made from other sequences : its file " + std::to_string(k + 1) + " (\"" + a.name + "\") has " +
             std::to_string(a.chunks) + " chunk(s) and " + std::to_string(a.letters) + " letters, \"" +
             cfg.opt.file_name[k] + "\" has " + std::to_string(b.chunks) + " and " + std::to_string(b.letters) +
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
size_t longest_part_line(const RunData& data) {
  const auto longest = [](const Data& d) {
    int64_t n = 0;
    for (const int32_t size : d.chunksize) n = std::max<int64_t>(n, size);
    return static_cast<size_t>(n);
  };
  return PartialReadLimits::kHeaderLineBytes + 36 * (longest(data.query) + longest(data.target));
}

void free_list(MA*& head, MA*& tail) {
  FreeMAList(head);
  tail = nullptr;
}

// A grid cell holds one piece per searchable chunk of its row and searched
// strand, in (chunk, strand) order: the reader checked the order, this the
// set.
void check_pieces(const RunConfig& cfg, const RunData& data, const PartialContents& p) {
  size_t k = 0;
  bool complete = true;
  for (int64_t m = p.info.first_chunk; m < p.info.end_chunk && complete; ++m) {
    if (!chunk_is_searchable(cfg, data, static_cast<int32_t>(m))) continue;
    for (int32_t reverse = 0; reverse < 2 && complete; ++reverse) {
      if (cfg.opt.strand_mode == (reverse ? 0 : 1)) continue;
      complete = k < p.pieces.size() && p.pieces[k].chunk == m && p.pieces[k].reverse == reverse;
      ++k;
    }
  }
  if (!complete || k != p.pieces.size()) {
    part_error(p.path, "does not hold one piece for each searchable query chunk of its part and strand");
  }
}

// True when a search run from zeroed output-limit counts and the chunk's
// own threshold, that counted `own` candidates per score class, gives the
// single run's result when entered with `entering` and `threshold`: the
// entering counts are zero, or the threshold is the chunk's own and every
// class stays within -O with the entering counts and its own
// (within_output_limit). Then neither search raised a threshold (the first
// raise needs a class over -O), so both saw the same candidates.
bool entered_alike(const Settings& opt, const int32_t (&entering)[32], int32_t threshold, int32_t own_threshold,
                   const int64_t* own) {
  bool entered_empty = true;
  for (int c = 0; c < 32; ++c) entered_empty = entered_empty && entering[c] == 0;
  if (entered_empty) return true;
  return threshold == own_threshold && within_output_limit(entering, own, opt.max_alignments);
}

void add_counts(const int64_t* own, feature& f) {
  for (int c = 0; c < 32; ++c) {
    f.MAcount[c] = static_cast<int32_t>(std::min<int64_t>(int64_t{f.MAcount[c]} + own[c], INT32_MAX));
  }
}

// A split by query chunks: each part holds its chunks' final lists. A part
// entered as its search assumed is taken whole; any other is searched again
// here, in its place, from the true state (and so are its counts).
void merge_rows(const RunConfig& cfg, const RunData& data, PartsRun& parts, FrequentCodes& frequent,
                const std::vector<PartialContents*>& ordered,
                feature* const records[4], ResultList& results) {
  for (PartialContents* p : ordered) {
    bool alike = true;
    for (int s = 0; s < 2; ++s) {
      // Every chunk of a row starts from its own threshold.
      alike = alike && entered_alike(cfg.opt, records[s]->MAcount, 0, 0, p->strands[s].histogram);
    }
    if (!alike) {
      free_partial_records(*p);
      prepare_target_search(cfg, data, frequent);
      search_query_chunks(cfg, data, static_cast<int32_t>(p->info.first_chunk),
                          static_cast<int32_t>(p->info.end_chunk), records, results);
      continue;
    }
    // The single run merges each chunk's list into the result list in chunk
    // order; the parts hold those lists, in that order.
    for (PartialChunk& c : p->chunks) {
      MergeSort_MALists(sort_order(cfg.opt, data.query, data.target), c.head, c.tail, results.head, results.tail);
      c.head = c.tail = nullptr;  // now owned by the result list
    }
    for (int s = 0; s < 2; ++s) {
      add_strand_totals(p->strands[s], *records[s]);
      add_counts(p->strands[s].histogram, *records[s]);
    }
  }
  parts.free_records();
}

// One strand of one query chunk of a grid merge, its pieces joined: what
// grouping, filtering and sorting need, and what they give back.
struct StrandJob {
  int32_t chunk = 0;
  int32_t reverse = 0;
  int32_t threshold = 0;        // as the search left it
  MA* head = nullptr;
  MA* tail = nullptr;
  CapturedRun joined;           // the texts (and error) of the join
  CapturedRun postprocessed;    // the same of grouping, filtering, sorting
  FooterValues totals = {};
};

// Groups, filters and sorts job j in the record `space` (its scratch).
void postprocess_job(const RunConfig& cfg, const RunData& data, StrandJob& j, feature& space) {
  reset_strand(space, data, j.reverse, j.chunk, j.threshold);
  clear_footer_values(space);
  space.ma_head = j.head;
  space.ma_tail = j.tail;
  space.clock_stamp = cpu_clock_us();
  run_captured([&] { postprocess_strand(cfg, data, space); }, j.postprocessed);
  j.head = space.ma_head;
  j.tail = space.ma_tail;
  space.ma_head = space.ma_tail = nullptr;
  copy_footer_values(space, j.totals);
}

// Prints what a stage of job j printed; ends the run as its error did.
void emit(const CapturedRun& r) {
  std::fputs(r.texts.c_str(), stderr);
  if (r.error) std::rethrow_exception(r.error);
  if (r.failure) fatal_text(*r.failure);
}

// A grid: for each query chunk in order and each strand, the pieces of the
// chunk's row in target order are joined into the strand's list (a piece
// not entered as its search assumed is searched again here over its target
// chunks, from the true state). Grouping, filtering and sorting depend on
// nothing the joins of later chunks change: they run afterwards, on the
// merge's threads, and each strand's texts, counters and list are taken in
// order, as the single run has them.
void merge_grid(const RunConfig& cfg, const RunData& data, PartsRun& parts, FrequentCodes& frequent,
                int32_t first_chunk, int32_t end_chunk, const PartGrid& grid,
                const std::vector<PartialContents*>& ordered, feature* const records[4], ResultList& results) {
  // The next piece of each part, walked in (chunk, strand) order.
  std::vector<size_t> next(ordered.size(), 0);
  std::vector<StrandJob> jobs;
  bool failed = false;
  for (int32_t m = first_chunk; m < end_chunk && !failed; ++m) {
    if (!chunk_is_searchable(cfg, data, m)) continue;
    const int32_t threshold = chunk_score_threshold(cfg, data, m);
    for (int32_t reverse = 0; reverse < 2 && !failed; ++reverse) {
      if (cfg.opt.strand_mode == (reverse ? 0 : 1)) continue;
      feature& record = *records[reverse];
      reset_strand(record, data, reverse, m, threshold);
      StrandJob& job = jobs.emplace_back();
      job.chunk = m;
      job.reverse = reverse;
      run_captured(
          [&] {
            for (int64_t column = 0; column < grid.columns; ++column) {
              size_t k = 0;
              while (k < ordered.size() &&
                     (ordered[k]->info.first_chunk > m || ordered[k]->info.end_chunk <= m ||
                      (ordered[k]->info.part_index - 1) % grid.columns != column ||
                      ordered[k]->info.part_index > grid.rows * grid.columns)) {
                ++k;
              }
              PartialPiece& piece = ordered[k]->pieces[next[k]++];
              // The query index is built for every column, but its trimmed
              // codes count once per chunk and strand, with the first column.
              const bool counted = column > 0;
              const int64_t keys_removed = record.keys_removed;
              if (piece.spoiled ||
                  !entered_alike(cfg.opt, record.MAcount, record.score_threshold, threshold, piece.own.histogram)) {
                free_list(piece.head, piece.tail);
                prepare_target_search(cfg, data, frequent);
                AssembleBatchRange(search_context(cfg, data), {SearchChunk{record.query, record.query_size, &record}}, data.target,
                                   static_cast<int32_t>(ordered[k]->info.first_target),
                                   static_cast<int32_t>(ordered[k]->info.end_target), record, false);
              } else {
                if (piece.head != nullptr) {
                  if (record.ma_head == nullptr) {
                    record.ma_head = piece.head;
                  } else {
                    record.ma_tail->next = piece.head;
                  }
                  record.ma_tail = piece.tail;
                }
                piece.head = piece.tail = nullptr;
                add_strand_totals(piece.own, record);
                add_counts(piece.own.histogram, record);
              }
              if (counted) record.keys_removed = keys_removed;
            }
          },
          job.joined);
      job.threshold = record.score_threshold;
      job.head = record.ma_head;
      job.tail = record.ma_tail;
      record.ma_head = record.ma_tail = nullptr;
      failed = job.joined.failure || job.joined.error;
    }
  }

  // With -S the progress texts of grouping and sorting count the strands
  // of the calling thread: the jobs run here, in order.
  const int threads = cfg.opt.selected_chunk != 0 ? 1 : run_threads(cfg.opt.threads);
  const int workers = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), jobs.size()));
  std::vector<std::unique_ptr<feature>> spaces;
  for (int w = 0; w < std::max(workers, 1); ++w) spaces.push_back(InitFeature());
  std::optional<OrderedUnits> pool;
  if (workers > 1) {
    try {
      pool.emplace(workers, jobs.size(), 4 * static_cast<size_t>(workers), [&](int worker, size_t k) {
        if (!jobs[k].joined.failure && !jobs[k].joined.error) postprocess_job(cfg, data, jobs[k], *spaces[static_cast<size_t>(worker)]);
      });
    } catch (const std::system_error&) {
      pool.reset();  // no threads: one after the other, here
    }
  }
  MA* strand_lists[2][2] = {};  // [reverse] {head, tail} of the chunk being committed
  for (size_t k = 0; k < jobs.size(); ++k) {
    StrandJob& j = jobs[k];
    if (pool) pool->wait(k);
    if (j.joined.failure || j.joined.error) {
      pool.reset();
      emit(j.joined);
    }
    if (!pool) postprocess_job(cfg, data, j, *spaces[0]);
    if (j.postprocessed.failure || j.postprocessed.error) pool.reset();
    std::fputs(j.joined.texts.c_str(), stderr);
    emit(j.postprocessed);
    feature& record = *records[j.reverse];
    add_footer_values(j.totals, record);
    strand_lists[j.reverse][0] = j.head;
    strand_lists[j.reverse][1] = j.tail;
    j.head = j.tail = nullptr;
    if (k + 1 == jobs.size() || jobs[k + 1].chunk != j.chunk) {
      for (int s = 0; s < 2; ++s) {
        records[s]->ma_head = strand_lists[s][0];
        records[s]->ma_tail = strand_lists[s][1];
        strand_lists[s][0] = strand_lists[s][1] = nullptr;
      }
      merge_chunk_results(cfg, data, j.chunk, *records[0], *records[1], results);
    }
  }
  parts.free_records();
}

std::vector<int32_t> query_sizes(const RunData& data, int32_t first, int32_t end) {
  return std::vector<int32_t>(data.query.chunksize.begin() + first, data.query.chunksize.begin() + end);
}

// This run's grid over the selected query chunks and the target.
PartGrid this_run_grid(const RunData& data, int32_t first, int32_t end, int64_t parts) {
  return choose_part_grid(query_sizes(data, first, end), data.target.chunksize, parts);
}

PartCell this_run_cell(const RunData& data, int32_t first, int32_t end, const PartGrid& grid, int64_t index) {
  return part_cell(query_sizes(data, first, end), first, data.target.chunksize, grid, index);
}

}  // namespace

// --- command line ------------------------------------------------------------

void read_part_option(const RunConfig& cfg, PartsRun& parts, const char* opt, const char* value) {
  const std::string_view v(value);
  const size_t slash = v.find('/');
  int64_t index = 0;
  int64_t count = 0;
  if (slash == std::string_view::npos || !parse_positive(v.substr(0, slash), index) ||
      !parse_positive(v.substr(slash + 1), count) || index > count || count > INT32_MAX) {
    command_line_error(cfg, {"\"", opt, "\" is not followed by <int>/<int> (part I of N, 1 <= I <= N)"});
  }
  parts.index = index;
  parts.count = count;
}

void read_partial_option(PartsRun& parts, const char* value) { parts.partial_path = value; }

bool start_merge_subcommand(PartsRun& parts, const char* arg) {
  parts.merge = std::strcmp(arg, "merge") == 0;
  return parts.merge;
}

bool take_part_argument(const RunConfig& cfg, PartsRun& parts, const char* arg) {
  if (!parts.merge || cfg.opt.nb_files == 0) return false;
  if (cfg.opt.nb_files == 1 && parts.paths.empty() && !is_partial_file(arg)) return false;
  parts.paths.emplace_back(arg);
  return true;
}

void check_part_options(const RunConfig& cfg, PartsRun& parts) {
  if (parts.merge) {
    if (parts.index != 0 || !parts.partial_path.empty()) {
      command_line_error(cfg, {"\"--part\" and \"--partial\" are options of the part runs, not of merge"});
    }
    if (parts.paths.empty()) command_line_error(cfg, {"merge : no partial-results file given"});
  } else if (parts.index != 0 && parts.partial_path.empty()) {
    command_line_error(cfg, {"\"--part\" needs \"--partial\" <file> to write its results to"});
  } else if (!parts.partial_path.empty() && parts.index == 0) {
    parts.index = parts.count = 1;  // the whole run as one part
  }
  parts.options = search_settings_text(cfg);
}

void keep_full_names(PartsRun& parts, int file, const Data& d) {
  if (parts.merge) parts.full_names[file] = names_checksum(d, d.chunkname);
}

void PartsRun::free_records() {
  for (PartialContents& p : contents) free_partial_records(p);
}

PartsRun::~PartsRun() { free_records(); }

// --- grid ------------------------------------------------------------------------

int64_t largest_block_letters(const std::vector<int32_t>& sizes, int64_t count) {
  int64_t total = 0;
  for (const int32_t s : sizes) total += s;
  if (total <= 0) return 0;
  // The blocks of part_chunk_range are contiguous: sum each run of chunks
  // that share a block.
  int64_t largest = 0;
  int64_t held = 0;
  int64_t block = -1;
  int64_t start = 0;
  for (const int32_t s : sizes) {
    const unsigned __int128 middle2 = static_cast<unsigned __int128>(2 * start + s);
    const int64_t b = std::min(
        static_cast<int64_t>(middle2 * static_cast<uint64_t>(count) / (2 * static_cast<unsigned __int128>(total))),
        count - 1);
    if (b != block) held = 0;
    block = b;
    held += s;
    largest = std::max(largest, held);
    start += s;
  }
  return largest;
}

PartGrid choose_part_grid(const std::vector<int32_t>& query_sizes, const std::vector<int32_t>& target_sizes,
                          int64_t parts) {
  using Work = unsigned __int128;
  PartGrid best{parts, 1};
  if (parts <= 1 || target_sizes.size() < 2) return best;
  int64_t query_letters = 0;
  int64_t query_longest = 0;
  for (const int32_t s : query_sizes) {
    query_letters += s;
    query_longest = std::max<int64_t>(query_longest, s);
  }
  int64_t target_letters = 0;
  int64_t target_longest = 0;
  for (const int32_t s : target_sizes) {
    target_letters += s;
    target_longest = std::max<int64_t>(target_longest, s);
  }
  Work best_work = static_cast<Work>(largest_block_letters(query_sizes, parts)) * static_cast<Work>(target_letters);
  const int64_t most_columns = std::min<int64_t>(parts, static_cast<int64_t>(target_sizes.size()));
  for (int64_t columns = 2; columns <= most_columns; ++columns) {
    const int64_t rows = parts / columns;
    // No block is below its share of the letters nor its longest chunk.
    const Work bound = static_cast<Work>(std::max(query_longest, query_letters / rows)) *
                       static_cast<Work>(std::max(target_longest, target_letters / columns));
    if (10 * bound >= 9 * best_work) continue;
    const Work work = static_cast<Work>(largest_block_letters(query_sizes, rows)) *
                      static_cast<Work>(largest_block_letters(target_sizes, columns));
    if (10 * work < 9 * best_work) {
      best_work = work;
      best = {rows, columns};
    }
  }
  return best;
}

PartCell part_cell(const std::vector<int32_t>& query_sizes, int32_t query_offset,
                   const std::vector<int32_t>& target_sizes, const PartGrid& grid, int64_t index) {
  const auto starts_of = [](const std::vector<int32_t>& sizes, int64_t& total) {
    std::vector<int64_t> starts;
    total = 0;
    for (const int32_t s : sizes) {
      starts.push_back(total);
      total += s;
    }
    return starts;
  };
  PartCell cell;
  const int32_t query_end = query_offset + static_cast<int32_t>(query_sizes.size());
  if (index > grid.rows * grid.columns) {
    cell.row = cell.column = -1;
    cell.query_first = cell.query_end = query_end;
    cell.target_first = cell.target_end = static_cast<int32_t>(target_sizes.size());
    return cell;
  }
  cell.row = (index - 1) / grid.columns;
  cell.column = (index - 1) % grid.columns;
  int64_t total = 0;
  const std::vector<int64_t> query_starts = starts_of(query_sizes, total);
  part_chunk_range(query_starts, query_sizes, total, cell.row + 1, grid.rows, cell.query_first, cell.query_end);
  cell.query_first += query_offset;
  cell.query_end += query_offset;
  cell.target_first = 0;
  cell.target_end = static_cast<int32_t>(target_sizes.size());
  if (grid.columns > 1) {
    const std::vector<int64_t> target_starts = starts_of(target_sizes, total);
    part_chunk_range(target_starts, target_sizes, total, cell.column + 1, grid.columns, cell.target_first,
                     cell.target_end);
  }
  return cell;
}

// --- part runs -----------------------------------------------------------------

void part_chunk_range(const std::vector<int64_t>& starts, const std::vector<int32_t>& sizes, int64_t total,
                      int64_t index, int64_t count, int32_t& first, int32_t& end) {
  // Gives the part, counted from 0, in which the middle of chunk m falls when the total length is
  // cut into equal shares. Positions are doubled to keep half letters exact, and 128 bits hold the
  // product with the count. For a total of 100, 4 parts and a chunk at 20 of size 20, the doubled
  // middle is 60 and 60 * 4 / 200 gives 1, the second part.
  const auto part_of = [&](size_t m) -> int64_t {
    if (total <= 0) return 0;
    const unsigned __int128 middle2 = static_cast<unsigned __int128>(2 * static_cast<int64_t>(starts[m]) + sizes[m]);
    const int64_t p = static_cast<int64_t>(middle2 * static_cast<uint64_t>(count) /
                                           (2 * static_cast<unsigned __int128>(total)));
    // An empty chunk at the very end has its middle at the total and would otherwise fall into a
    // part past the last one.
    return std::min(p, count - 1);
  };
  // With chunks in ascending order the part numbers never decrease, so the ranges of all parts
  // join without gap or overlap. A part may be empty: one chunk filling the total, cut into 3
  // parts, goes to part 2, while part 1 gets [0, 0) and part 3 gets [1, 1).
  const int32_t n = static_cast<int32_t>(starts.size());
  first = 0;
  while (first < n && part_of(static_cast<size_t>(first)) < index - 1) ++first;
  end = first;
  while (end < n && part_of(static_cast<size_t>(end)) < index) ++end;
}

bool partial_output_active(const PartsRun& parts) { return parts.index != 0; }

void begin_part(const RunConfig& cfg, const RunData& data, PartsRun& parts, int32_t& first_chunk, int32_t& end_chunk) {
  parts.selected_first = first_chunk;
  parts.selected_end = end_chunk;
  if (parts.index == 0) return;
  parts.grid = this_run_grid(data, first_chunk, end_chunk, parts.count);
  parts.cell = this_run_cell(data, first_chunk, end_chunk, parts.grid, parts.index);
  first_chunk = parts.cell.query_first;
  end_chunk = parts.cell.query_end;
  parts.part_first = first_chunk;
  parts.part_end = end_chunk;
  PartialFileInfo info = this_run_info(cfg, data, parts);
  info.part_index = parts.index;
  info.part_count = parts.count;
  info.first_chunk = first_chunk;
  info.end_chunk = end_chunk;
  if (parts.grid.columns > 1) {
    info.grid_rows = parts.grid.rows;
    info.grid_columns = parts.grid.columns;
    info.first_target = parts.cell.target_first;
    info.end_target = parts.cell.target_end;
  }
  if (!parts.writer.open(parts.partial_path, info)) {
    const std::string text = "* Error : " + parts.writer.error();
    fatal_error(text.c_str());
  }
}

PartialWriter* part_writer(PartsRun& parts) { return parts.index != 0 ? &parts.writer : nullptr; }

void finish_partial_output(PartialWriter& writer, const feature& forward, const feature& reverse) {
  if (!writer.commit(forward, reverse)) {
    const std::string text = "* Error : " + writer.error();
    fatal_error(text.c_str());
  }
}

bool grid_cell_active(const PartsRun& parts) { return parts.index != 0 && parts.grid.columns > 1; }

namespace {

// One walk of a grid cell: the searchable chunks of one batch of its query
// chunks on one strand, over its target chunks, each chunk in a
// speculative record of its own (zeroed output-limit counts, nothing
// printed): what the merge needs to tell whether the piece is the single
// run's.
struct CellWalk {
  int32_t first = 0;
  int32_t stop = 0;
  int32_t reverse = 0;
};

struct CellWalkOutcome {
  std::vector<std::unique_ptr<feature>> chunk_records;
  CapturedRun run;
};

void run_cell_walk(const RunConfig& cfg, const RunData& data, const PartCell& cell, const CellWalk& w,
                   feature& scratch, CellWalkOutcome& out) {
  std::vector<SearchChunk> chunks;
  for (int32_t m = w.first; m < w.stop; ++m) {
    if (!chunk_is_searchable(cfg, data, m)) continue;
    auto f = std::make_unique<feature>();
    reset_strand(*f, data, w.reverse, m, chunk_score_threshold(cfg, data, m));
    f->speculative = true;
    chunks.push_back({f->query, f->query_size, f.get()});
    out.chunk_records.push_back(std::move(f));
  }
  run_captured(
      [&] {
        AssembleBatchRange(search_context(cfg, data), chunks, data.target, cell.target_first, cell.target_end, scratch,
                           false);
      },
      out.run);
}

}  // namespace

int32_t search_grid_cell(const RunConfig& cfg, const RunData& data, PartsRun& parts, feature* const records[4]) {
  int32_t searched = 0;
  for (int32_t m = parts.part_first; m < parts.part_end; ++m) searched += chunk_is_searched(cfg, data, m);
  std::vector<CellWalk> walks;
  for (int32_t first = parts.part_first; first < parts.part_end;) {
    const int32_t stop = batch_end(cfg, data, first, parts.part_end);
    for (int32_t reverse = 0; reverse < 2; ++reverse) {
      if (searches_strand(cfg.opt, reverse)) walks.push_back({first, stop, reverse});
    }
    first = stop;
  }
  std::vector<CellWalkOutcome> outcomes(walks.size());
  // The walks run on the run's threads (each with scratch of its own) and
  // are written in order; on one thread, or when the system refuses
  // threads, here one after the other.
  const int workers = static_cast<int>(std::min<size_t>(static_cast<size_t>(run_threads(cfg.opt.threads)), walks.size()));
  std::vector<std::unique_ptr<feature>> scratch;
  std::optional<OrderedUnits> pool;
  if (workers > 1) {
    for (int w = 0; w < workers; ++w) scratch.push_back(InitFeature());
    try {
      pool.emplace(workers, walks.size(), 4 * static_cast<size_t>(workers),
                   [&](int worker, size_t k) {
                     run_cell_walk(cfg, data, parts.cell, walks[k], *scratch[static_cast<size_t>(worker)], outcomes[k]);
                   });
    } catch (const std::system_error&) {
      pool.reset();
    }
  }
  std::vector<PartialPiece> pieces;  // of the batch being collected
  for (size_t k = 0; k < walks.size(); ++k) {
    CellWalkOutcome& o = outcomes[k];
    if (pool) {
      pool->wait(k);
    } else {
      run_cell_walk(cfg, data, parts.cell, walks[k], *records[walks[k].reverse], o);
    }
    if (o.run.error || o.run.failure) {
      pool.reset();  // the walks still running end first
      for (auto& f : o.chunk_records) free_list(f->ma_head, f->ma_tail);
      std::fputs(o.run.texts.c_str(), stderr);
      std::fflush(stderr);
      if (o.run.error) std::rethrow_exception(o.run.error);
      fatal_text(*o.run.failure);
    }
    feature& record = *records[walks[k].reverse];
    for (auto& f : o.chunk_records) {
      PartialPiece piece;
      piece.chunk = f->query_chunk;
      piece.reverse = walks[k].reverse;
      // A message (of any chunk of the walk) or a raised threshold: the
      // merge searches the piece again in its place.
      piece.spoiled = f->speculation_failed || !o.run.texts.empty();
      add_footer_values(*f, record);
      for (int c = 0; c < 32; ++c) record.MAcount[c] += f->MAcount[c];
      strand_totals(*f, piece.own);
      piece.head = f->ma_head;
      piece.tail = f->ma_tail;
      f->ma_head = f->ma_tail = nullptr;
      pieces.push_back(piece);
    }
    o.chunk_records.clear();
    if (k + 1 == walks.size() || walks[k + 1].first != walks[k].first) {
      // In the file's order: chunk, then forward before reverse.
      std::stable_sort(pieces.begin(), pieces.end(),
                       [](const PartialPiece& a, const PartialPiece& b) { return a.chunk < b.chunk; });
      for (PartialPiece& piece : pieces) {
        parts.writer.add_piece(piece);
        free_list(piece.head, piece.tail);
      }
      pieces.clear();
    }
  }
  return searched;
}

bool searchable_chunk_outside_part(const RunConfig& cfg, const RunData& data, const PartsRun& parts) {
  if (parts.index == 0) return false;
  for (int32_t m = parts.selected_first; m < parts.selected_end; ++m) {
    if ((m < parts.part_first || m >= parts.part_end) && chunk_is_searchable(cfg, data, m)) {
      return true;
    }
  }
  return false;
}

// --- merge -------------------------------------------------------------------

void merge_partial_results(const RunConfig& cfg, const RunData& data, PartsRun& parts, FrequentCodes& frequent,
                           int32_t first_chunk, int32_t end_chunk, feature* const records[4], ResultList& results) {
  const PartialFileInfo expected = this_run_info(cfg, data, parts);
  PartialReadLimits limits;
  limits.max_line_bytes = longest_part_line(data);
  limits.check_header = [&](const PartialFileInfo& got) { return header_mismatch(cfg, data, parts, got, expected); };
  parts.contents.resize(parts.paths.size());
  for (size_t k = 0; k < parts.paths.size(); ++k) {
    std::string error;
    if (!read_partial_file(parts.paths[k], parts.contents[k], error, limits)) part_error(parts.paths[k], error);
  }

  // Every part of one split, each exactly once, in part order.
  const int64_t count = parts.contents[0].info.part_count;
  std::vector<PartialContents*> ordered;
  for (PartialContents& p : parts.contents) {
    if (p.info.part_count != count) {
      const PartialContents& first = parts.contents[0];
      part_error(p.path, "is part " + part_name(p.info.part_index, p.info.part_count) + " of another split than \"" +
                             first.path + "\" (part " + part_name(first.info.part_index, count) + ")");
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
  const PartGrid grid = this_run_grid(data, first_chunk, end_chunk, count);
  for (const PartialContents* p : ordered) {
    const PartCell cell = this_run_cell(data, first_chunk, end_chunk, grid, p->info.part_index);
    if (grid.columns == 1 && p->info.grid_columns != 0) {
      part_error(p->path, "is a cell of a grid of " + std::to_string(p->info.grid_rows) + " x " +
                              std::to_string(p->info.grid_columns) +
                              " parts, but these files split into parts by query chunks only ; make every part "
                              "with the merge's files, options and vorn");
    }
    if (grid.columns > 1 && (p->info.grid_rows != grid.rows || p->info.grid_columns != grid.columns)) {
      part_error(p->path, (p->info.grid_columns == 0 ? std::string("is a part of a split by query chunks only")
                                                     : "is a cell of a grid of " + std::to_string(p->info.grid_rows) +
                                                           " x " + std::to_string(p->info.grid_columns)) +
                              ", but these files split into a grid of " + std::to_string(grid.rows) + " x " +
                              std::to_string(grid.columns) +
                              " parts ; make every part with the merge's files, options and vorn");
    }
    if (p->info.first_chunk != cell.query_first || p->info.end_chunk != cell.query_end) {
      part_error(p->path, "covers query chunks " + std::to_string(p->info.first_chunk + 1) + " to " +
                              std::to_string(p->info.end_chunk) + " instead of " + std::to_string(cell.query_first + 1) +
                              " to " + std::to_string(cell.query_end));
    }
    if (grid.columns > 1 && (p->info.first_target != cell.target_first || p->info.end_target != cell.target_end)) {
      part_error(p->path, "covers target chunks " + std::to_string(p->info.first_target + 1) + " to " +
                              std::to_string(p->info.end_target) + " instead of " +
                              std::to_string(cell.target_first + 1) + " to " + std::to_string(cell.target_end));
    }
    if (grid.columns > 1) check_pieces(cfg, data, *p);
    std::string error;
    if (!records_fit(*p, data.query, data.target, error)) part_error(p->path, error);
  }
  if (cfg.opt.selected_chunk != 0) chunk_is_searched(cfg, data, first_chunk);  // the error of a -S chunk too short

  if (grid.columns > 1) {
    merge_grid(cfg, data, parts, frequent, first_chunk, end_chunk, grid, ordered, records, results);
  } else {
    merge_rows(cfg, data, parts, frequent, ordered, records, results);
  }
}

}  // namespace vorn
