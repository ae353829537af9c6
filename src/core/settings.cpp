#include "core/settings.h"

#include <cstring>

#include "core/progress.h"

namespace vorn {

int32_t gv_display_mode = 1;
int32_t gv_strand_mode = 2;
FILE* gv_output_stream = nullptr;  // set to stdout at start-up
std::string gv_output_name;
int32_t gv_mask_lowercase = 0;
int32_t gv_sort_code = 70;
int32_t gv_sort_criterion = 0;
int32_t gv_sort_chunk_mode = 7;
int32_t gv_tandem_distance = 16;
int32_t gv_max_alignments = 1000000;
int32_t gv_selected_chunk = 0;
int32_t gv_matrix_preset = 3;
int32_t gv_match = 5;
int32_t gv_transversion = -4;
int32_t gv_transition = -3;
int32_t gv_other = -4;
int32_t gv_full_matrix = 0;
int32_t gv_gap_open = -16;
int32_t gv_gap_extend = -4;
int32_t gv_xdrop = 25;
double gv_evalue = 10.0;
double gv_lambda = -1.0;
double gv_K = -1.0;
int32_t gv_window_min = 64;
int32_t gv_window_max = 65536;
double gv_window_coef = 16.0;
int32_t gv_batch_letters = 4000000;
int32_t gv_batch_letters_given = 0;
int64_t gv_batch_memory = 0;
double gv_repeat_limit = 0;
int32_t gv_hit_criterion = 2;
double gv_min_entropy = 2.8;
double gv_trim = 0.001;
int32_t gv_mutation_pct = 25;
int32_t gv_indel_pct = 8;
int32_t gv_alpha_pct = 5;
int32_t gv_output_format = 0;
int32_t gv_eqx = 0;
int32_t gv_soft_clip = 0;
int32_t gv_cs = 0;
std::string gv_blast_columns;
FILE* gv_dotplot_stream = nullptr;
std::string gv_dotplot_name;
std::string gv_command_line;
int32_t gv_names_word = 0;
int32_t gv_threads = 1;

double gv_mutation_rate = 0.25;
double gv_indel_rate = 0.08;
double gv_alpha = 0.05;

int32_t gv_nb_files = 0;
std::string gv_file_name[2];

int32_t gv_score_matrix[32][32] = {};
int32_t gv_max_abs_score = 0;
int64_t gv_max_abs_cell = 0;
uint64_t gv_score_matrix_version = 1;
double gv_base_freq[2][4] = {};
double gv_pair_prob[4][4] = {};
double gv_triplet_prob[64][64] = {};

int32_t gv_rho = 0;
int32_t gv_delta = 0;
int32_t gv_window_span = 0;
int32_t* gv_delta_shift = nullptr;
int32_t gv_delta_shift_size = 0;

MotifTable gp_motif;


void reset_settings_to_defaults() {
  gv_progress_mode = ProgressMode::kDots;
  gv_display_mode = 1;
  gv_strand_mode = 2;
  gv_output_stream = nullptr;
  gv_output_name.clear();
  gv_mask_lowercase = 0;
  gv_sort_code = 70;
  gv_sort_criterion = 0;
  gv_sort_chunk_mode = 7;
  gv_tandem_distance = 16;
  gv_max_alignments = 1000000;
  gv_selected_chunk = 0;
  gv_matrix_preset = 3;
  gv_match = 5;
  gv_transversion = -4;
  gv_transition = -3;
  gv_other = -4;
  gv_full_matrix = 0;
  gv_gap_open = -16;
  gv_gap_extend = -4;
  gv_xdrop = 25;
  gv_evalue = 10.0;
  gv_lambda = -1.0;
  gv_K = -1.0;
  gv_window_min = 64;
  gv_window_max = 65536;
  gv_window_coef = 16.0;
  gv_batch_letters = 4000000;
  gv_batch_letters_given = 0;
  gv_batch_memory = 0;
  gv_repeat_limit = 0;
  gv_hit_criterion = 2;
  gv_min_entropy = 2.8;
  gv_trim = 0.001;
  gv_mutation_pct = 25;
  gv_indel_pct = 8;
  gv_alpha_pct = 5;
  gv_output_format = 0;
  gv_eqx = 0;
  gv_soft_clip = 0;
  gv_cs = 0;
  gv_blast_columns.clear();
  gv_dotplot_stream = nullptr;
  gv_dotplot_name.clear();
  gv_command_line.clear();
  gv_names_word = 0;
  gv_threads = 1;
  gv_mutation_rate = 0.25;
  gv_indel_rate = 0.08;
  gv_alpha = 0.05;
  gv_nb_files = 0;
  gv_file_name[0].clear();
  gv_file_name[1].clear();
  std::memset(gv_score_matrix, 0, sizeof(gv_score_matrix));
  gv_max_abs_score = 0;
  gv_max_abs_cell = 0;
  ++gv_score_matrix_version;
  std::memset(gv_base_freq, 0, sizeof(gv_base_freq));
  std::memset(gv_pair_prob, 0, sizeof(gv_pair_prob));
  std::memset(gv_triplet_prob, 0, sizeof(gv_triplet_prob));
  gv_rho = 0;
  gv_delta = 0;
  gv_window_span = 0;
  gv_delta_shift = nullptr;
  gv_delta_shift_size = 0;
  gp_motif = MotifTable{};
}

}  // namespace vorn
