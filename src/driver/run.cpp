// How a run flows, and where each stage lives:
//
//   command line          src/driver/options.cpp   (settings in src/core, usage, messages)
//   sequence files        src/sequence/fasta.cpp   (CreateData, letter codes)
//   derived tables        src/sequence/derived.cpp (reverse complement, dots)
//   scores, statistics    src/stats/               (matrix, lambda/K, rho/delta)
//   per query chunk and strand (process_strand below):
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

#include "core/common.h"
#include "core/diagnostics.h"
#include "core/paths.h"
#include "driver/batch.h"
#include "driver/options.h"
#include "driver/parts.h"
#include "core/progress.h"
#include "driver/report.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/ma.h"
#include "core/test_seams.h"
#include "core/thread_pool.h"
#include "driver/parallel_search.h"
#include "extend/assembly_pipeline.h"
#include "output/display.h"
#include "output/formats.h"
#include "post/filter.h"
#include "post/grouping.h"
#include "post/sort.h"
#include "seed/frequent_codes.h"
#include "seed/motif.h"
#include "seed/search.h"
#include "sequence/derived.h"
#include "sequence/fasta.h"
#include "sequence/letters.h"
#include "stats/karlin.h"
#include "stats/scoring.h"
#include "stats/window.h"

namespace vorn {

namespace {

// How often each progress point of the strand pipeline was reached (per
// thread: a worker sets it to the pipeline's place in the one-thread order).
thread_local int32_t t_progress_points[6] = {};

void progress_point(int index, const char* text) {
  if (gv_selected_chunk == 0 || gv_progress_mode != ProgressMode::kDots) return;
  if (++t_progress_points[index] == 2) {
    std::fputs(text, diagnostics_stream());
    flush_diagnostics();
  }
}

// A file argument: stored and tested for readability.
void add_file_argument(const char* name) {
  if (gv_nb_files == 2) {
    command_line_error({"Too many files : \"", name, "\" is the third one ..."});
  }
  if (std::strlen(name) > kMaxFileNameLength) {
    command_line_error({"file name longer than 16383 bytes : \"", std::string_view(name, 64), "...\""});
  }
  if (std::strcmp(name, "-") == 0) {
    // Standard input can be read once only.
    if (gv_nb_files == 1 && gv_file_name[0] == "-") {
      command_line_error({"standard input (\"-\") can be only one of the two files"});
    }
  } else {
    struct stat st {};
    FILE* probe = nullptr;
    if (stat(name, &st) == 0 && !S_ISDIR(st.st_mode)) probe = std::fopen(name, "r");
    if (probe == nullptr) command_line_error({"Can't open file \"", name, "\""});
    std::fclose(probe);
  }
  gv_file_name[gv_nb_files] = name;
  ++gv_nb_files;
}

// The first file's reading keeps the FASTQ qualities that SAM prints.
ReadOptions first_file_options() {
  ReadOptions options;
  options.keep_quality = gv_output_format == kFormatSam;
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
void read_two_files() {
  if (run_threads() > 1 && regular_file(gv_file_name[0]) && regular_file(gv_file_name[1])) {
    CapturedRun first;
    CapturedRun second;
    std::optional<std::thread> other;
    try {
      other.emplace(start_thread(read_captured, gv_file_name[1], std::ref(gv_target_data), ReadOptions{},
                                 std::ref(second)));
    } catch (const std::system_error&) {
      // No thread to be had: one after the other.
    }
    if (other) {
      read_captured(gv_file_name[0], gv_query_data, first_file_options(), first);
      other->join();
      finish_reading(first);
      finish_reading(second);
      return;
    }
  }
  CreateData(gv_file_name[0], gv_query_data, first_file_options());
  CreateData(gv_file_name[1], gv_target_data);
}

void read_sequence_files() {
  if (gv_nb_files == 2) {
    read_two_files();
    if (gv_names_word) {
      keep_full_names(0, gv_query_data);
      use_first_words(gv_query_data);
    }
  } else {
    CreateData(gv_file_name[0], gv_target_data, first_file_options());
  }
  if (gv_names_word) {
    keep_full_names(gv_nb_files - 1, gv_target_data);
    use_first_words(gv_target_data);
  }
  if (gv_nb_files == 1) gv_query_data = gv_target_data;  // shares the letter buffer
}

// Flushes and closes the results stream; a write failure (full disk,
// closed pipe) is an error, never a silent truncation.
void finish_output_stream() {
  FILE* out = gv_output_stream;
  int failed = std::fflush(out) != 0 || std::ferror(out);
  int err = errno;
  if (out != stdout) {
    if (std::fclose(out) != 0 && !failed) {
      failed = 1;
      err = errno;
    }
    gv_output_stream = stdout;
  }
  if (failed) {
    const std::string name = gv_output_name.empty() ? std::string("standard output") : "\"" + gv_output_name + "\"";
    std::fprintf(stderr, "* Error : cannot write the results to %s : %s \n", name.c_str(),
                 err != 0 ? std::strerror(err) : "write error");
    vorn_exit(kExitFailure);
  }
}

}  // namespace

void reset_strand(feature& f, const uint8_t* letters, int32_t size, int32_t reverse, int32_t chunk,
                  int32_t threshold) {
  f.query = letters;
  f.query_size = size;
  f.reverse = reverse;
  f.query_chunk = chunk;
  f.score_threshold = threshold;
  f.ma_head = nullptr;
  f.ma_tail = nullptr;
  f.window_start = 0;
  f.second_chunk = 0;
  f.diagonal_offset = 0;
  f.dots = 0;
}

namespace {
int finish_run(MA* result_head, MA* result_tail, feature* const record_ptrs[4], std::time_t start_time);
}  // namespace

void set_progress_points_reached(int32_t pipelines) {
  for (int32_t& n : t_progress_points) n = pipelines;
}

int32_t chunk_score_threshold(int32_t chunk) {
  const double m_len = gv_selected_chunk != 0 ? gv_query_data.chunksize[chunk] : gv_query_data.size;
  return score_threshold(gv_K, gv_lambda, m_len, gv_target_data.size, gv_evalue);
}

bool chunk_is_searchable(int32_t chunk) { return gv_query_data.chunksize[chunk] >= gp_motif.min_span; }

bool chunk_is_searched(int32_t chunk) {
  if (chunk_is_searchable(chunk)) return true;
  if (gv_selected_chunk != 0) {
    command_line_error({"selected query chunk \"", gv_file_name[0],
                        "\" is too small to be indexed, please change the seed with the -p ##-# parameter"});
  }
  // With all chunks processed, one short record must not cost the
  // results of all the others.
  const std::string text = "* Warning : \"query chunk \\\"" + gv_query_data.chunkname[chunk] +
                           "\\\" is shorter than the smallest seed span and was skipped\"";
  warning(text.c_str());
  return false;
}

void merge_chunk_results(int32_t chunk, feature& fwd, feature& rev, MA*& result_head, MA*& result_tail) {
  MA* chunk_head = nullptr;
  MA* chunk_tail = nullptr;
  merge_strand_lists(fwd, rev, chunk_head, chunk_tail);
  if (gv_sort_chunk_mode > 4 && chunk_head != nullptr) {
    partition_sort_blocks(chunk_head, chunk_tail, 1073741824u, 1);
  }
  if (partial_output_active()) {
    write_partial_chunk(chunk, chunk_head);
  } else {
    MergeSort_MALists(chunk_head, chunk_tail, result_head, result_tail);
  }
}


void process_strand(feature& f, int32_t chunk) {
  const int64_t start = gv_query_data.chunkstart[chunk];
  if (gv_nb_files == 2 || gv_query_data.nbchunks > 1) {
    Assemble(f.query, f.query_size, gv_target_data, f);
  } else if (f.reverse) {
    AssembleSelfReverse(f.query, f.query_size, gv_query_data.data + start, f);
  } else {
    AssembleSelf(f.query, f.query_size, f);
  }
  finish_pipelined_assembly(f);
  strand_searched(chunk, f.reverse);
  postprocess_strand(f);
}

void postprocess_strand(feature& f) {
  progress_point(0, "\n\n grouping   ....  ");
  // Subject positions are chunk positions: a larger file total changes
  // nothing in the grouping beyond 2^31 - 1.
  if (f.ma_head != nullptr) group_MA_list(f, saturate_int32(gv_target_data.size));
  progress_point(1, "finished\n");
  progress_point(2, " filtering   ...  ");
  if (f.ma_head != nullptr) {
    filter_MA_list(f, f.query, gv_target_data.data, gv_target_data.chunkstart.data());
  }
  progress_point(3, "finished\n");
  progress_point(4, " sorting   .....  ");
  if (f.ma_head != nullptr) sort_MA_list(f);
  progress_point(5, "finished\n");

  const int64_t now = cpu_clock_us();
  f.time_postpro += now - f.clock_stamp;
  f.clock_stamp = now;
}

namespace {

// The start-up warning of seeds whose random hits would dominate the search
// of the query chunks [first, end) (seed/motif.h gives the estimate).
void warn_of_light_seeds(int32_t first, int32_t end) {
  int64_t query_letters = 0;
  for (int32_t m = first; m < end; ++m) query_letters += gv_query_data.chunksize[static_cast<size_t>(m)];
  const SeedCost cost = seed_cost(static_cast<double>(query_letters), static_cast<double>(gv_target_data.size),
                                  gv_strand_mode == 2 ? 2 : 1);
  if (!seeds_are_light(cost)) return;
  char text[512];
  std::snprintf(text, sizeof text,
                "* Warning : \"light seeds : about %.2g random hits expected (query letters x target letters x "
                "strands / 2^weight, summed over the seeds), %.2g in the chaining window of each hit ; the search "
                "may be slow and need much memory : heavier seeds (-p) or a preset (-P) are faster\"",
                cost.random_hits, cost.hits_per_window);
  warning(text);
}

}  // namespace

int32_t search_query_chunks(int32_t first_chunk, int32_t end_chunk, feature* const records[4], MA*& result_head,
                            MA*& result_tail) {
  int32_t searched_chunks = 0;
  // The one-thread loop below is the oracle of the parallel search: same
  // results, same stderr, same counters.
  const int32_t threads = run_threads();
  bool one_thread = threads == 1;
  if (!one_thread) {
    searched_chunks = search_chunks_in_parallel(first_chunk, end_chunk, threads, records, result_head, result_tail);
    // No threads to be had: the same search on this one.
    if (searched_chunks < 0) {
      searched_chunks = 0;
      one_thread = true;
    }
  }
  // Query chunks go in batches (driver/batch.h): one walk over the target
  // per batch and strand, then each chunk's strands in chunk order.
  for (int32_t batch_first = first_chunk; one_thread && batch_first < end_chunk;) {
    const int32_t batch_stop = batch_end(batch_first, end_chunk);
    SpeculativeBatch batch_fwd;
    SpeculativeBatch batch_rev;
    if (gv_strand_mode != 0 && gv_strand_mode != 1 && gp_motif.minimizer_window > 0) {
      // Sampled windows make the walk over the target the larger part of the
      // cost: one walk for both strands.
      SpeculativeBatch::search_both(batch_first, batch_stop, batch_fwd, batch_rev, *records[0]);
    } else {
      if (gv_strand_mode != 1) batch_fwd.search(batch_first, batch_stop, 0, *records[0]);
      if (gv_strand_mode != 0) batch_rev.search(batch_first, batch_stop, 1, *records[1]);
    }
    for (int32_t m = batch_first; m < batch_stop; ++m) {
      const int32_t size = gv_query_data.chunksize[m];
      const int64_t start = gv_query_data.chunkstart[m];
      if (!chunk_is_searched(m)) continue;
      ++searched_chunks;
      const int32_t threshold = chunk_score_threshold(m);

      feature& fwd = *records[0];
      feature& rev = *records[1];
      fwd.ma_head = fwd.ma_tail = nullptr;
      rev.ma_head = rev.ma_tail = nullptr;
      if (gv_strand_mode != 1) {
        reset_strand(fwd, gv_query_data.data + start, size, 0, m, threshold);
        if (batch_fwd.take(m, fwd)) {
          postprocess_strand(fwd);
        } else {
          process_strand(fwd, m);
        }
      }
      if (gv_strand_mode != 0) {
        reset_strand(rev, gv_data_rev.data() + start, size, 1, m, threshold);
        if (batch_rev.take(m, rev)) {
          postprocess_strand(rev);
        } else {
          process_strand(rev, m);
        }
      }
      merge_chunk_results(m, fwd, rev, result_head, result_tail);
    }
    batch_first = batch_stop;
  }
  return searched_chunks;
}

void prepare_target_search() {
  if (gv_repeat_limit > 0 && !gp_frequent_codes.active()) gp_frequent_codes.count(gv_target_data, gv_repeat_limit);
}

int run_vorn(int argc, char** argv) {
  // A closed pipe on the results must surface as a write error at the end,
  // not kill the process with a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // The codes of an earlier run in this process (a fuzz target runs many)
  // are not this run's.
  gp_frequent_codes.clear();
  // Before any file is opened: a closed standard stream must not lend its
  // number to one (fd 2 given to -o would receive every warning).
  reserve_standard_streams();
  gv_output_stream = stdout;

  set_default_motifs();
  build_score_matrix_from_costs();

  const int first_argument = argc > 1 && start_merge_subcommand(argv[1]) ? 2 : 1;
  refuse_outputs_naming_inputs(argc, argv, first_argument);
  parse_command_line(argc, argv, first_argument, [](const char* arg) {
    if (!take_part_argument(arg)) add_file_argument(arg);
  });
  if (gv_nb_files == 0) command_line_error({"No file found", " ... ", "give at least one file ..."});
  check_part_options();
  check_repeat_limit();

  if (gv_mask_lowercase) {
    for (int c = 16; c < 32; ++c) gv_seed_exclusion[c] = 1;
  }
  gv_mutation_rate = gv_mutation_pct / 100.0;
  gv_indel_rate = gv_indel_pct / 100.0;
  gv_alpha = gv_alpha_pct / 100.0;

  gv_rho = waiting_time_distrib_2(1.0 - gv_mutation_rate, gp_motif.weight[0] / 2, gv_alpha);
  gv_delta = compute_delta(gv_indel_rate, gv_rho, gv_alpha);
  gv_window_span = gv_rho + gv_delta + 1;
  initialise_deltashift();

  read_sequence_files();
  if (!partial_output_active()) check_output_names();
  gv_dots = ComputeDotsTable(gv_query_data.nbchunks, gv_query_data.chunksize.data());
  computeWordMutationProbabilities(gv_query_data.triplet_count, gv_target_data.triplet_count);
  compute_base_frequencies(gv_query_data.base_count, gv_target_data.base_count);
  compute_pair_probabilities();
  // -q leaves out the two notes that every default run would print (the
  // composition correction and -S 0); every other warning stays.
  if (!gv_full_matrix && composition_correction() && !progress_quiet()) {
    warning("* Warning : \"substitution matrix was modified due to sequences composition bias\"");
  }
  if (gv_lambda < 0 && gv_K < 0) {
    gv_lambda = compute_lambda();
    gv_K = computeK(gv_lambda);
  }
  if (gv_strand_mode != 0) {
    gv_data_rev = CreateDataReverseComplement(gv_query_data.data, gv_query_data.size, gv_query_data.nbchunks,
                                              gv_query_data.chunksize.data(), gv_query_data.chunkstart.data());
  }
  const std::time_t start_time = std::time(nullptr);

  int32_t first_chunk = 0;
  int32_t end_chunk = gv_query_data.nbchunks;
  if (gv_selected_chunk > 0) {
    if (gv_selected_chunk > gv_query_data.nbchunks) {
      command_line_error({"selected fastachunk does not exist in\"", gv_file_name[0],
                          "\" file , please check your -S parameter"});
    }
    first_chunk = gv_selected_chunk - 1;
    end_chunk = gv_selected_chunk;
  } else if (!progress_quiet()) {
    warning(
        "* Warning : \"the -S 0 parameter enumerates all the first file chunks, indexing one at a time : it can "
        "be slow !!\"");
  }
  const int32_t selected_first = first_chunk;
  const int32_t selected_end = end_chunk;
  begin_part(first_chunk, end_chunk);

  if (!merge_mode()) warn_of_light_seeds(first_chunk, end_chunk);

  std::unique_ptr<feature> records[4];
  for (auto& r : records) r = InitFeature();
  feature* const record_ptrs[4] = {records[0].get(), records[1].get(), records[2].get(), records[3].get()};

  refuse_oversized_chunks(first_chunk, end_chunk);
  MA* result_head = nullptr;
  MA* result_tail = nullptr;
  if (merge_mode()) {
    merge_partial_results(selected_first, selected_end, record_ptrs, result_head, result_tail);
    return finish_run(result_head, result_tail, record_ptrs, start_time);
  }
  prepare_target_search();
  int32_t searched_chunks = 0;
  if (grid_cell_active()) {
    searched_chunks = search_grid_cell(record_ptrs);
  } else {
    progress_begin(first_chunk, end_chunk, gv_query_data.chunksize.data(), gv_target_data.size);
    searched_chunks = search_query_chunks(first_chunk, end_chunk, record_ptrs, result_head, result_tail);
    progress_end();
  }

  if (searched_chunks == 0 && !searchable_chunk_outside_part()) {
    // Every chunk was too short: nothing was searched, which is an error
    // rather than an empty success. The message names the file as a file
    // (each chunk was named in its warning) and the span to reach.
    command_line_error({"every query chunk of \"", gv_file_name[0], "\" is shorter than the smallest seed span (",
                        std::to_string(gp_motif.min_span),
                        " letters) : nothing was searched, please change the seed with the -p ##-# parameter"});
  }
  return finish_run(result_head, result_tail, record_ptrs, start_time);
}

namespace {

// The end of a run, searched or merged: the last sort of the result list,
// the results (or the partial file of a part), the run report.
int finish_run(MA* result_head, MA* result_tail, feature* const record_ptrs[4], std::time_t start_time) {
  if ((gv_sort_chunk_mode == 4 || gv_sort_chunk_mode == 6 || gv_sort_chunk_mode == 8) && result_head != nullptr) {
    partition_sort_blocks(result_head, result_tail, 1073741824u, 1);
  }
  if (partial_output_active()) {
    finish_partial_output(*record_ptrs[0], *record_ptrs[1]);
  } else {
    display_MA_list(result_head);
  }
  const int64_t elapsed = static_cast<int64_t>(std::time(nullptr) - start_time);
  if (!progress_quiet()) {
    print_parameter_report();
    print_statistics_footer(elapsed, record_ptrs);
  }
  finish_output_stream();
  FreeMAList(result_head);
  std::fflush(nullptr);
  return 0;
}

}  // namespace

}  // namespace vorn
