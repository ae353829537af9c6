// How a run flows, and where each stage lives:
//
//   command line          src/driver/options.cpp   (fills the RunConfig of src/core/config.h)
//   sequence files        src/sequence/fasta.cpp   (CreateData, letter codes)
//   derived tables        src/sequence/derived.cpp (reverse complement, dots)
//   scores, statistics    src/stats/               (matrix, lambda/K, rho/delta)
//   chunk loop            src/driver/parallel_search.cpp (one thread: batches, batch.cpp;
//                                                   several: units planned, run, committed)
//   per query chunk and strand (src/driver/strand_unit.cpp, process_strand):
//     index + scan        src/seed/keylist.cpp, src/seed/search.cpp
//     assembly            src/extend/assemble.cpp  (x-drop kernels in xdrop.cpp)
//     grouping            src/post/grouping.cpp
//     filtering           src/post/filter.cpp      (border alignment in border.cpp)
//     sorting, merging    src/post/sort.cpp
//   output                src/output/display.cpp   (PSL blocks, aligned text)
//                         src/output/formats.cpp   (-f: PAF, MAF, SAM, BED, BLAST; dotplot.cpp: --dotplot)
//   run report            src/driver/report.cpp
//   split searches        src/driver/parts.cpp     (--part/--partial, merge; file in src/output/partial_file.cpp)
#include "driver/run.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/common.h"
#include "core/diagnostics.h"
#include "core/paths.h"
#include "driver/batch.h"
#include "driver/options.h"
#include "driver/parts.h"
#include "core/progress.h"
#include "driver/report.h"
#include "core/run_state.h"
#include "core/config.h"
#include "core/ma.h"
#include "core/thread_pool.h"
#include "driver/parallel_search.h"
#include "driver/strand_unit.h"
#include "output/display.h"
#include "output/dotplot.h"
#include "output/formats.h"
#include "post/sort.h"
#include "seed/frequent_codes.h"
#include "seed/motif.h"
#include "sequence/derived.h"
#include "sequence/fasta.h"
#include "sequence/letters.h"
#include "stats/karlin.h"
#include "stats/scoring.h"
#include "stats/window.h"

namespace vorn {

namespace {

// A file argument: stored and tested for readability.
void add_file_argument(RunConfig& cfg, const char* name) {
  if (cfg.opt.nb_files == 2) {
    command_line_error(cfg, {"Too many files : \"", name, "\" is the third one ..."});
  }
  if (std::strlen(name) > kMaxFileNameLength) {
    command_line_error(cfg, {"file name longer than 16383 bytes : \"", std::string_view(name, 64), "...\""});
  }
  if (std::strcmp(name, "-") == 0) {
    // Standard input can be read once only.
    if (cfg.opt.nb_files == 1 && cfg.opt.file_name[0] == "-") {
      command_line_error(cfg, {"standard input (\"-\") can be only one of the two files"});
    }
  } else {
    struct stat st {};
    FILE* probe = nullptr;
    if (stat(name, &st) == 0 && !S_ISDIR(st.st_mode)) probe = std::fopen(name, "r");
    if (probe == nullptr) command_line_error(cfg, {"Can't open file \"", name, "\""});
    std::fclose(probe);
  }
  cfg.opt.file_name[cfg.opt.nb_files] = name;
  ++cfg.opt.nb_files;
}

// The first file's reading keeps the FASTQ qualities that SAM prints.
ReadOptions first_file_options(const Settings& opt) {
  ReadOptions options;
  options.keep_quality = opt.output_format == kFormatSam;
  return options;
}

void read_captured(const std::string& name, Data& d, const ReadOptions& options, CapturedRun& r) {
  run_captured([&] { CreateData(name, d, options); }, r);
}

// Prints what a reading printed; ends the run as its error did.
void finish_reading(CapturedRun& r) {
  std::fputs(r.texts.c_str(), stderr);
  if (r.error) std::rethrow_exception(r.error);
  if (r.failure) fatal_text(*r.failure);
}

bool regular_file(const std::string& name) {
  struct stat st {};
  return name != "-" && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Both files at once on several threads (regular files only: a pipe or a
// terminal read twice would not give what one reading after the other
// gives). The texts and a fatal error come out in the one-thread order:
// the first file's, and only then the second file's.
void read_two_files(const RunConfig& cfg, RunData& data) {
  if (run_threads(cfg.opt.threads) > 1 && regular_file(cfg.opt.file_name[0]) && regular_file(cfg.opt.file_name[1])) {
    CapturedRun first;
    CapturedRun second;
    std::optional<std::thread> other;
    try {
      other.emplace(start_thread(read_captured, cfg.opt.file_name[1], std::ref(data.target), ReadOptions{},
                                 std::ref(second)));
    } catch (const std::system_error&) {
      // No thread to be had: one after the other.
    }
    if (other) {
      read_captured(cfg.opt.file_name[0], data.query, first_file_options(cfg.opt), first);
      other->join();
      finish_reading(first);
      finish_reading(second);
      return;
    }
  }
  CreateData(cfg.opt.file_name[0], data.query, first_file_options(cfg.opt));
  CreateData(cfg.opt.file_name[1], data.target);
}

void read_sequence_files(const RunConfig& cfg, RunData& data, PartsRun& parts) {
  if (cfg.opt.nb_files == 2) {
    read_two_files(cfg, data);
    if (cfg.opt.names_word) {
      keep_full_names(parts, 0, data.query);
      use_first_words(data.query);
    }
  } else {
    CreateData(cfg.opt.file_name[0], data.target, first_file_options(cfg.opt));
  }
  if (cfg.opt.names_word) {
    keep_full_names(parts, cfg.opt.nb_files - 1, data.target);
    use_first_words(data.target);
  }
  if (cfg.opt.nb_files == 1) data.query = data.target;  // shares the letter buffer
}

// Flushes and closes the results stream; a write failure (full disk,
// closed pipe) is an error, never a silent truncation.
void finish_output_stream(RunConfig& cfg) {
  FILE* out = cfg.io.output;
  int failed = std::fflush(out) != 0 || std::ferror(out);
  int err = errno;
  if (out != stdout) {
    if (std::fclose(out) != 0 && !failed) {
      failed = 1;
      err = errno;
    }
    cfg.io.output = stdout;
  }
  if (failed) {
    const std::string name =
        cfg.opt.output_name.empty() ? std::string("standard output") : "\"" + cfg.opt.output_name + "\"";
    std::fprintf(stderr, "* Error : cannot write the results to %s : %s \n", name.c_str(),
                 err != 0 ? std::strerror(err) : "write error");
    vorn_exit(kExitFailure);
  }
}

}  // namespace

namespace {

// The start-up warning of seeds whose random hits would dominate the search
// of the query chunks [first, end) (seed/motif.h gives the estimate).
void warn_of_light_seeds(const RunConfig& cfg, const RunData& data, int32_t first, int32_t end) {
  int64_t query_letters = 0;
  for (int32_t m = first; m < end; ++m) query_letters += data.query.chunksize[static_cast<size_t>(m)];
  const SeedCost cost = seed_cost(cfg.tab.motif, cfg.tab.window, static_cast<double>(query_letters), static_cast<double>(data.target.size),
                                  strand_count(cfg.opt));
  if (!seeds_are_light(cost)) return;
  char text[512];
  std::snprintf(text, sizeof text,
                "* Warning : \"light seeds : about %.2g random hits expected (query letters x target letters x "
                "strands / 2^weight, summed over the seeds), %.2g in the chaining window of each hit ; the search "
                "may be slow and need much memory : heavier seeds (-p) or a preset (-P) are faster\"",
                cost.random_hits, cost.hits_per_window);
  warning(text);
}

// The end of a run, searched or merged: the last sort of the result list,
// the results (or the partial file of a part), the run report.
int finish_run(RunConfig& cfg, const RunData& data, ResultList& results, feature* const record_ptrs[4],
               std::time_t start_time) {
  const int32_t mode = cfg.opt.sort_chunk_mode;
  if ((mode == 4 || mode == 6 || mode == 8) && results.head != nullptr) {
    partition_sort_blocks(sort_order(cfg.opt, data.query, data.target), results.head, results.tail, 1073741824u, 1);
  }
  if (results.partial != nullptr) {
    finish_partial_output(*results.partial, *record_ptrs[0], *record_ptrs[1]);
  } else {
    // The dot plot's stream is closed by the print.
    display_MA_list(cfg, data, results.head, cfg.io.output != nullptr ? cfg.io.output : stdout,
                    std::exchange(cfg.io.dotplot, nullptr));
  }
  const int64_t elapsed = static_cast<int64_t>(std::time(nullptr) - start_time);
  if (!progress_quiet()) {
    print_parameter_report(cfg, data);
    print_statistics_footer(cfg, elapsed, record_ptrs);
  }
  finish_output_stream(cfg);
  FreeMAList(results.head);
  std::fflush(nullptr);
  return 0;
}

}  // namespace

namespace {

// What a failed run leaves of the files it was writing, whatever path the
// failure takes up to the top: the partial-results file goes with its
// writer (a temporary name, removed unless committed); the dot plot, written
// whole at the end, goes if it was not; the -o file keeps what was written
// (the results are written last, so nothing in the cases searched through).
class UnfinishedOutputs {
 public:
  explicit UnfinishedOutputs(RunConfig& cfg) : cfg_(cfg) {}
  UnfinishedOutputs(const UnfinishedOutputs&) = delete;
  UnfinishedOutputs& operator=(const UnfinishedOutputs&) = delete;
  ~UnfinishedOutputs() {
    if (std::uncaught_exceptions() > failures_at_start_) {
      abandon_unfinished_dotplot(cfg_.io.dotplot, cfg_.opt.dotplot_name, cfg_.io.output);
      // The -o file keeps what was written: flushed and closed.
      if (cfg_.io.output != nullptr && cfg_.io.output != stdout) std::fclose(cfg_.io.output);
      cfg_.io.output = nullptr;
    }
  }

 private:
  RunConfig& cfg_;
  int failures_at_start_ = std::uncaught_exceptions();
};

}  // namespace

int run_vorn(int argc, char** argv) {
  // The run's configuration and inputs: every stage below is handed these
  // (or what it needs of them).
  RunConfig cfg;
  RunData data;
  // The frequent codes of -F: counted once, before the first search, and
  // read by every search of this run (through data.frequent).
  FrequentCodes frequent;
  data.frequent = &frequent;
  // --part, --partial and merge: the part's file, or the parts a merge reads.
  PartsRun parts;
  const UnfinishedOutputs outputs(cfg);
  // A closed pipe on the results must surface as a write error at the end,
  // not kill the process with a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // The progress mode lives in the process (the warning printer reads it):
  // each run starts from the default, whatever -q or --progress a run
  // before it in this process gave.
  set_progress_mode(ProgressMode::kDots);
  // Before any file is opened: a closed standard stream must not lend its
  // number to one (fd 2 given to -o would receive every warning).
  reserve_standard_streams();
  cfg.io.output = stdout;

  cfg.tab.motif = default_motifs();

  const int first_argument = argc > 1 && start_merge_subcommand(parts, argv[1]) ? 2 : 1;
  refuse_outputs_naming_inputs(cfg, argc, argv, first_argument, parts.merge);
  parse_command_line(cfg, parts, argc, argv, first_argument, [&cfg, &parts](const char* arg) {
    if (!take_part_argument(cfg, parts, arg)) add_file_argument(cfg, arg);
  });
  RunTables& tab = cfg.tab;
  // The matrix the command line gives, before the composition correction:
  // the partial-results settings below name it.
  build_score_matrix(cfg.opt, tab.score);
  if (cfg.opt.nb_files == 0) command_line_error(cfg, {"No file found", " ... ", "give at least one file ..."});
  check_part_options(cfg, parts);
  check_repeat_limit(cfg);

  build_seed_exclusion(cfg.opt, tab.seed_excluded);
  set_rates(cfg.opt, tab.score);
  tab.window = build_chain_window(tab.score, tab.motif);

  read_sequence_files(cfg, data, parts);
  if (!partial_output_active(parts)) check_output_names(cfg.opt, data.query);
  data.dots = ComputeDotsTable(data.query.nbchunks, data.query.chunksize.data(), cfg.opt.strand_mode);
  tab.score = build_score_tables(cfg.opt, data.query, data.target);
  // -q leaves out the two notes that every default run would print (the
  // composition correction and -S 0); every other warning stays.
  if (tab.score.composition_corrected && !progress_quiet()) {
    warning("* Warning : \"substitution matrix was modified due to sequences composition bias\"");
  }
  set_karlin_parameters(cfg.opt, tab.score);
  if (cfg.opt.strand_mode != 0) {
    data.rev = CreateDataReverseComplement(data.query.data, data.query.size, data.query.nbchunks,
                                           data.query.chunksize.data(), data.query.chunkstart.data());
  }
  const std::time_t start_time = std::time(nullptr);

  int32_t first_chunk = 0;
  int32_t end_chunk = data.query.nbchunks;
  if (cfg.opt.selected_chunk > 0) {
    if (cfg.opt.selected_chunk > data.query.nbchunks) {
      command_line_error(cfg, {"selected fastachunk does not exist in\"", cfg.opt.file_name[0],
                          "\" file , please check your -S parameter"});
    }
    first_chunk = cfg.opt.selected_chunk - 1;
    end_chunk = cfg.opt.selected_chunk;
  } else if (!progress_quiet()) {
    warning(
        "* Warning : \"the -S 0 parameter enumerates all the first file chunks, indexing one at a time : it can "
        "be slow !!\"");
  }
  const int32_t selected_first = first_chunk;
  const int32_t selected_end = end_chunk;
  begin_part(cfg, data, parts, first_chunk, end_chunk);

  if (!parts.merge) warn_of_light_seeds(cfg, data, first_chunk, end_chunk);

  std::unique_ptr<feature> records[4];
  for (auto& r : records) r = InitFeature();
  feature* const record_ptrs[4] = {records[0].get(), records[1].get(), records[2].get(), records[3].get()};

  refuse_oversized_chunks(cfg, data, first_chunk, end_chunk);
  ResultList results;
  results.partial = part_writer(parts);
  if (parts.merge) {
    merge_partial_results(cfg, data, parts, frequent, selected_first, selected_end, record_ptrs, results);
    return finish_run(cfg, data, results, record_ptrs, start_time);
  }
  prepare_target_search(cfg, data, frequent);
  int32_t searched_chunks = 0;
  if (grid_cell_active(parts)) {
    searched_chunks = search_grid_cell(cfg, data, parts, record_ptrs);
  } else {
    progress_begin(first_chunk, end_chunk, data.query.chunksize.data(), data.target.size);
    searched_chunks = search_query_chunks(cfg, data, first_chunk, end_chunk, record_ptrs, results);
    progress_end();
  }

  if (searched_chunks == 0 && !searchable_chunk_outside_part(cfg, data, parts)) {
    // Every chunk was too short: nothing was searched, which is an error
    // rather than an empty success. The message names the file as a file
    // (each chunk was named in its warning) and the span to reach.
    command_line_error(cfg, {"every query chunk of \"", cfg.opt.file_name[0],
                             "\" is shorter than the smallest seed span (", std::to_string(cfg.tab.motif.min_span),
                             " letters) : nothing was searched, please change the seed with the -p ##-# parameter"});
  }
  return finish_run(cfg, data, results, record_ptrs, start_time);
}

}  // namespace vorn
