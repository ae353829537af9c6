// Transitional names of the run configuration (core/config.h): each gv_/gp_
// name below is a reference into one process-wide RunConfig, for the code
// that does not yet receive its configuration as a parameter. They go away
// as the stages take a `const RunConfig&` (or the values they need).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/config.h"

namespace vorn {

extern RunConfig g_process_config;

inline int32_t& gv_display_mode = g_process_config.opt.display_mode;
inline int32_t& gv_strand_mode = g_process_config.opt.strand_mode;
inline FILE*& gv_output_stream = g_process_config.io.output;
inline std::string& gv_output_name = g_process_config.opt.output_name;
inline int32_t& gv_mask_lowercase = g_process_config.opt.mask_lowercase;
inline int32_t& gv_sort_code = g_process_config.opt.sort_code;
inline int32_t& gv_sort_criterion = g_process_config.opt.sort_criterion;
inline int32_t& gv_sort_chunk_mode = g_process_config.opt.sort_chunk_mode;
inline int32_t& gv_tandem_distance = g_process_config.opt.tandem_distance;
inline int32_t& gv_max_alignments = g_process_config.opt.max_alignments;
inline int32_t& gv_selected_chunk = g_process_config.opt.selected_chunk;
inline int32_t& gv_matrix_preset = g_process_config.opt.matrix_preset;
inline int32_t& gv_match = g_process_config.opt.match;
inline int32_t& gv_transversion = g_process_config.opt.transversion;
inline int32_t& gv_transition = g_process_config.opt.transition;
inline int32_t& gv_other = g_process_config.opt.other;
inline int32_t& gv_full_matrix = g_process_config.opt.full_matrix;
inline int32_t& gv_gap_open = g_process_config.opt.gap_open;
inline int32_t& gv_gap_extend = g_process_config.opt.gap_extend;
inline int32_t& gv_xdrop = g_process_config.opt.xdrop;
inline double& gv_evalue = g_process_config.opt.evalue;
inline double& gv_lambda = g_process_config.opt.lambda;
inline double& gv_K = g_process_config.opt.K;
inline int32_t& gv_window_min = g_process_config.opt.window_min;
inline int32_t& gv_window_max = g_process_config.opt.window_max;
inline double& gv_window_coef = g_process_config.opt.window_coef;
inline int32_t& gv_hit_criterion = g_process_config.opt.hit_criterion;
inline int32_t& gv_batch_letters = g_process_config.opt.batch_letters;
inline int32_t& gv_batch_letters_given = g_process_config.opt.batch_letters_given;
inline int64_t& gv_batch_memory = g_process_config.opt.batch_memory;
inline double& gv_repeat_limit = g_process_config.opt.repeat_limit;
inline double& gv_min_entropy = g_process_config.opt.min_entropy;
inline double& gv_trim = g_process_config.opt.trim;
inline int32_t& gv_mutation_pct = g_process_config.opt.mutation_pct;
inline int32_t& gv_indel_pct = g_process_config.opt.indel_pct;
inline int32_t& gv_alpha_pct = g_process_config.opt.alpha_pct;
inline int32_t& gv_output_format = g_process_config.opt.output_format;
inline int32_t& gv_eqx = g_process_config.opt.eqx;
inline int32_t& gv_soft_clip = g_process_config.opt.soft_clip;
inline int32_t& gv_cs = g_process_config.opt.cs;
inline std::string& gv_blast_columns = g_process_config.opt.blast_columns;
inline FILE*& gv_dotplot_stream = g_process_config.io.dotplot;
inline std::string& gv_dotplot_name = g_process_config.opt.dotplot_name;
inline std::string& gv_command_line = g_process_config.opt.command_line;
inline int32_t& gv_names_word = g_process_config.opt.names_word;
inline int32_t& gv_threads = g_process_config.opt.threads;
inline double& gv_mutation_rate = g_process_config.tab.score.mutation_rate;
inline double& gv_indel_rate = g_process_config.tab.score.indel_rate;
inline double& gv_alpha = g_process_config.tab.score.alpha;
inline int32_t& gv_nb_files = g_process_config.opt.nb_files;
inline std::string (&gv_file_name)[2] = g_process_config.opt.file_name;
inline int32_t (&gv_score_matrix)[32][32] = g_process_config.tab.score.matrix;
inline int32_t& gv_max_abs_score = g_process_config.tab.score.max_abs_score;
inline int64_t& gv_max_abs_cell = g_process_config.tab.score.max_abs_cell;
inline uint64_t& gv_score_matrix_version = g_process_config.tab.score.matrix_version;
inline double (&gv_base_freq)[2][4] = g_process_config.tab.score.base_freq;
inline double (&gv_pair_prob)[4][4] = g_process_config.tab.score.pair_prob;
inline double (&gv_triplet_prob)[64][64] = g_process_config.tab.score.triplet_prob;
inline int32_t& gv_rho = g_process_config.tab.window.rho;
inline int32_t& gv_delta = g_process_config.tab.window.delta;
inline int32_t& gv_window_span = g_process_config.tab.window.span;
inline std::vector<int32_t>& gv_delta_shift = g_process_config.tab.window.delta_shift;
inline int32_t& gv_delta_shift_size = g_process_config.tab.window.delta_shift_size;
inline MotifTable& gp_motif = g_process_config.tab.motif;
inline int32_t (&gv_seed_exclusion)[32] = g_process_config.tab.seed_excluded;

// Restores every setting and derived table above to its start-up default
// (used by unit tests that change settings).
void reset_settings_to_defaults();
// Restores the seed exclusion table to its state without -l.
void reset_seed_exclusion();

}  // namespace vorn
