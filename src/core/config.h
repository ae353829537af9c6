// The configuration of one run, as a value: the settings the command line
// gives (Settings, every default written here once; the presets apply to
// it), the tables derived from them and from the inputs at start-up
// (RunTables: score matrix, backgrounds, chaining window, seeds) and the
// streams the run writes to. The driver builds one RunConfig and hands
// each stage what it needs as a const reference or as plain values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vorn {

// Longest accepted file name, in bytes.
constexpr size_t kMaxFileNameLength = 16383;

// --- command-line settings -------------------------------------------------
struct Settings {
  int32_t display_mode = 1;        // -d 0..5
  int32_t strand_mode = 2;         // -r 0 forward, 1 reverse, 2 both
  std::string output_name;         // name given with -o ("" for stdout)
  int32_t mask_lowercase = 0;      // -l
  int32_t sort_code = 70;          // -s 0..89 (units digit 0..8)
  int32_t sort_criterion = 0;      // units digit of sort_code
  int32_t sort_chunk_mode = 7;     // tens digit of sort_code
  int32_t tandem_distance = 16;    // -T
  int32_t max_alignments = 1000000;  // -O
  int32_t selected_chunk = 0;      // -S (0: all chunks, k: chunk k from 1)
  int32_t matrix_preset = 3;       // -M
  int32_t match = 5;               // -C / -M
  int32_t transversion = -4;
  int32_t transition = -3;
  int32_t other = -4;
  int32_t full_matrix = 0;         // -C with 16 values
  int32_t matrix_values[16] = {};  // those 16 values, the A C G T cells in row-major order
  int32_t replaced_max_abs_score = 0;  // largest |score| of the matrices a later -M or -C replaced
  int32_t gap_open = -16;          // -G / -M (negative)
  int32_t gap_extend = -4;
  int32_t xdrop = 25;              // -X
  double evalue = 10.0;            // -E
  double lambda = -1.0;            // -L first value, -1 = compute
  double K = -1.0;                 // -L second value, -1 = compute
  int32_t window_min = 64;         // -W
  int32_t window_max = 65536;
  double window_coef = 16.0;       // -w
  int32_t hit_criterion = 2;       // -c 1..2
  int32_t batch_letters = 4000000;  // -B: query letters per batch of the search
  int32_t batch_letters_given = 0;  // -B was given (it then bounds the batches of --batch-memory too)
  int64_t batch_memory = 0;        // --batch-memory: bytes a batch may use (0: the fixed bounds)
  double repeat_limit = 0;         // -F: seed codes this many times more frequent in the target than random are dropped (0: none)
  double min_entropy = 2.8;        // -e
  double trim = 0.001;             // -t
  int32_t mutation_pct = 25;       // -m
  int32_t indel_pct = 8;           // -i
  int32_t alpha_pct = 5;           // -a
  int32_t output_format = 0;       // -f: 0 none, else an OutputFormat (src/output/formats.h)
  int32_t eqx = 0;                 // --eqx: PAF CIGAR with =/X instead of M
  int32_t soft_clip = 0;           // -Y: SAM secondary/supplementary records soft clipped
  int32_t cs = 0;                  // --cs: PAF and SAM cs:Z difference string
  std::string blast_columns;       // --columns as given ("" = the 12 standard columns)
  std::string dotplot_name;        // --dotplot ("" when no dot plot is asked for)
  std::string command_line;        // the whole command line, for the SAM @PG line
  int32_t names_word = 0;          // --names: 0 full header, 1 its first word
  int32_t threads = 1;             // -j (0: every core the process may use)
  int32_t nb_files = 0;            // 0, 1 or 2
  std::string file_name[2];        // file 1 (query), file 2 (target)
};

// The strands a run searches (-r: 0 forward, 1 reverse, 2 both).
// True when the run searches strand `reverse` (0 forward, 1 reverse).
inline bool searches_strand(const Settings& opt, int32_t reverse) { return opt.strand_mode != (reverse ? 0 : 1); }

// The strands the run searches per chunk: 1 or 2.
inline int32_t strand_count(const Settings& opt) { return opt.strand_mode == 2 ? 2 : 1; }

// --- the streams a run writes to (opened by the driver) ---------------------
struct RunStreams {
  FILE* output = nullptr;          // -o, stdout by default
  FILE* dotplot = nullptr;         // --dotplot, nullptr when no dot plot is asked for
};

// --- scoring (built by src/stats) ---------------------------------------------
// Row = query (file 1) letter code, column = target (file 2) letter code.
struct ScoreTables {
  int32_t matrix[32][32] = {};
  int32_t max_abs_score = 0;       // largest |cell| ever written by the builders
  // Largest |cell| of the matrix as it stands (the range bound of the kernels).
  int64_t max_abs_cell = 0;
  double base_freq[2][4] = {};     // row 0 query file, row 1 target file (A C G T)
  double pair_prob[4][4] = {};
  double triplet_prob[64][64] = {};
  double mutation_rate = 0.25;     // -m / 100
  double indel_rate = 0.08;        // -i / 100
  double alpha = 0.05;             // -a / 100
  double lambda = -1.0;            // the run's Karlin-Altschul lambda and K: given with -L, else computed
  double K = -1.0;
  bool composition_corrected = false;  // the composition correction changed a cell
};

// --- chaining window (built by src/stats) -----------------------------------
struct ChainWindow {
  int32_t rho = 0;
  int32_t delta = 0;
  int32_t span = 0;                // rho + delta + 1
  std::vector<int32_t> delta_shift;  // 2 * delta + 1 entries: 0, -1, 1, -2, 2, ...
};

// --- seed table (built by src/seed) -------------------------------------------
constexpr int kMaxMotifs = 32;
struct MotifTable {
  int32_t count = 0;                 // number of seeds
  std::string pattern[kMaxMotifs];   // '#', '@', '-' after normalisation
  int32_t weight[kMaxMotifs] = {};   // code bits: 2 per '#', 1 per '@'
  int32_t span[kMaxMotifs] = {};     // window length in letters
  int32_t min_span = 0;
  int32_t max_span = 0;
  // --minimizers: above 0, only the minimizers of this many consecutive
  // windows are seeded, on both sequences (seed/minimizers.h); 0: every window.
  int32_t minimizer_window = 0;
};

struct RunTables {
  ScoreTables score;
  ChainWindow window;
  MotifTable motif;
  // 1 for each letter code that may not be part of a seed hit: upper-case N
  // and the ambiguity letters K W S M V H D B in either case, and with -l
  // every lower-case code (built by src/sequence from the settings).
  int32_t seed_excluded[32] = {
      0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
      0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
  };
};

struct RunConfig {
  Settings opt;
  RunTables tab;
  RunStreams io;
};

}  // namespace vorn
