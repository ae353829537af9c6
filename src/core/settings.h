// The process-wide settings of a run (prefix gv_) and the run-wide derived
// tables. Settings are written only while the command line is read and at
// start-up; every other stage only reads them. All of them are defined in
// settings.cpp with their defaults.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vorn {

// --- command-line settings -------------------------------------------------
extern int32_t gv_display_mode;      // -d 0..5
extern int32_t gv_strand_mode;       // -r 0 forward, 1 reverse, 2 both
extern FILE* gv_output_stream;       // -o, stdout by default
extern std::string gv_output_name;   // name given with -o ("" for stdout)
extern int32_t gv_mask_lowercase;    // -l
extern int32_t gv_sort_code;         // -s 0..89 (units digit 0..8)
extern int32_t gv_sort_criterion;    // units digit of gv_sort_code
extern int32_t gv_sort_chunk_mode;   // tens digit of gv_sort_code
extern int32_t gv_tandem_distance;   // -T
extern int32_t gv_max_alignments;    // -O
extern int32_t gv_selected_chunk;    // -S (0: all chunks, k: chunk k from 1)
extern int32_t gv_matrix_preset;     // -M
extern int32_t gv_match;             // -C / -M
extern int32_t gv_transversion;
extern int32_t gv_transition;
extern int32_t gv_other;
extern int32_t gv_full_matrix;       // -C with 16 values
extern int32_t gv_gap_open;          // -G / -M (negative)
extern int32_t gv_gap_extend;
extern int32_t gv_xdrop;             // -X
extern double gv_evalue;             // -E
extern double gv_lambda;             // -L first value, -1 = compute
extern double gv_K;                  // -L second value, -1 = compute
extern int32_t gv_window_min;        // -W
extern int32_t gv_window_max;
extern double gv_window_coef;        // -w
extern int32_t gv_hit_criterion;     // -c 1..2
extern int32_t gv_batch_letters;     // -B: query letters per batch of the search
extern int32_t gv_batch_letters_given; // -B was given (it then bounds the batches of --batch-memory too)
extern int64_t gv_batch_memory;      // --batch-memory: bytes a batch may use (0: the fixed bounds)
extern double gv_repeat_limit;       // -F: seed codes this many times more frequent in the target than random are dropped (0: none)
extern double gv_min_entropy;        // -e
extern double gv_trim;               // -t
extern int32_t gv_mutation_pct;      // -m
extern int32_t gv_indel_pct;         // -i
extern int32_t gv_alpha_pct;         // -a
// Standard output forms (-f), chosen by name; 0 keeps the -d form.
extern int32_t gv_output_format;     // -f: 0 none, else an OutputFormat (src/output/formats.h)
extern int32_t gv_eqx;               // --eqx: PAF CIGAR with =/X instead of M
extern int32_t gv_soft_clip;         // -Y: SAM secondary/supplementary records soft clipped
extern int32_t gv_cs;                // --cs: PAF and SAM cs:Z difference string
extern std::string gv_blast_columns; // --columns as given ("" = the 12 standard columns)
extern FILE* gv_dotplot_stream;      // --dotplot, nullptr when no dot plot is asked for
extern std::string gv_dotplot_name;
extern std::string gv_command_line;  // the whole command line, for the SAM @PG line
extern int32_t gv_names_word;        // --names: 0 full header, 1 its first word
extern int32_t gv_threads;           // -j (0: every core the process may use)

// --- derived at start-up -------------------------------------------------------
extern double gv_mutation_rate;
extern double gv_indel_rate;
extern double gv_alpha;

extern int32_t gv_nb_files;          // 0, 1 or 2
extern std::string gv_file_name[2];  // file 1 (query), file 2 (target)

// Longest accepted file name, in bytes.
constexpr size_t kMaxFileNameLength = 16383;

// --- scoring (owned by src/stats) --------------------------------------------
// Row = query (file 1) letter code, column = target (file 2) letter code.
extern int32_t gv_score_matrix[32][32];
extern int32_t gv_max_abs_score;     // largest |cell| ever written by the builders
// Largest |cell| of gv_score_matrix as it stands now (the range bound of the
// kernels) and a number that changes with every change of the matrix (the
// kernels' score tables are rebuilt when it moves). Both are set by
// note_score_matrix_change() (src/stats), which the builders and the
// composition correction call; code that writes cells directly must call it.
extern int64_t gv_max_abs_cell;
extern uint64_t gv_score_matrix_version;
extern double gv_base_freq[2][4];    // row 0 query file, row 1 target file (A C G T)
extern double gv_pair_prob[4][4];
extern double gv_triplet_prob[64][64];

// --- chaining window (owned by src/stats) ----------------------------------
extern int32_t gv_rho;
extern int32_t gv_delta;
extern int32_t gv_window_span;       // rho + delta + 1
extern int32_t* gv_delta_shift;      // 2 * delta + 1 entries: 0, -1, 1, -2, 2, ...
extern int32_t gv_delta_shift_size;

// --- seed table (owned by src/seed) ----------------------------------------
constexpr int kMaxMotifs = 32;
struct MotifTable {
  int32_t count = 0;                 // gv_nb_motifs
  std::string pattern[kMaxMotifs];   // '#', '@', '-' after normalisation
  int32_t weight[kMaxMotifs] = {};   // code bits: 2 per '#', 1 per '@'
  int32_t span[kMaxMotifs] = {};     // window length in letters
  int32_t min_span = 0;
  int32_t max_span = 0;
  // --minimizers: above 0, only the minimizers of this many consecutive
  // windows are seeded, on both sequences (seed/minimizers.h); 0: every window.
  int32_t minimizer_window = 0;
};
extern MotifTable gp_motif;

// Restores every setting and derived table above to its start-up default
// (used by unit tests that change settings).
void reset_settings_to_defaults();

}  // namespace vorn
