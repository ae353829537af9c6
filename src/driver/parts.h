// Split searches: `--part I/N` searches one cell of a grid over the two
// files with the whole run's statistics and writes its results to the
// `--partial FILE` partial-results file (src/output/partial_file.h);
// `vorn merge [options] FILE1 [FILE2] PART...` reads the parts back in chunk
// order, checks them against its own files and options, and merges them
// exactly as the single run merges its chunks.
//
// The grid: rows are contiguous blocks of the (selected) query chunks,
// columns contiguous blocks of the target chunks, each balanced by letters
// (part_chunk_range). Part I is the cell (row (I-1) / C, column (I-1) % C);
// parts past R x C are empty. R and C are chosen from the chunk lengths so
// that the largest cell (row letters x column letters) is smallest
// (choose_part_grid). With one column a part holds every chunk's final
// list (revision 1 of the file, the split by query chunks); with several a
// part holds, per query chunk and strand, the records found over its
// target block, and the merge joins them in target order, groups, filters
// and sorts them. Wherever the output limit (-O) makes a part's result
// depend on what came before it, the merge searches that piece (or row
// part) again with the true state, so that it always prints the single
// run's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/data.h"
#include "core/feature.h"
#include "core/ma.h"
#include "core/run_state.h"
#include "driver/strand_unit.h"
#include "output/partial_file.h"

namespace vorn {

class FrequentCodes;
struct PartsRun;

// --- command line ------------------------------------------------------------
// `--part I/N`: 1 <= I <= N.
void read_part_option(const RunConfig& cfg, PartsRun& parts, const char* opt, const char* value);
// `--partial FILE`.
void read_partial_option(PartsRun& parts, const char* value);

// Called with argv[1]: true when it is the `merge` subcommand (which is then
// switched on, parts.merge).
bool start_merge_subcommand(PartsRun& parts, const char* arg);
// In merge mode, takes a positional argument that names a part (every one
// after the first file; the second one too when it is a partial-results
// file). Returns false for a sequence file argument.
bool take_part_argument(const RunConfig& cfg, PartsRun& parts, const char* arg);
// After the command line: checks the combinations (--part needs --partial,
// neither goes with merge, merge needs parts) and records the search
// settings the parts and the merge must share.
void check_part_options(const RunConfig& cfg, PartsRun& parts);

// Before `--names word` renames the chunks of sequence file `file` (0 for
// the first, 1 for the second), so that a merge can tell a part made with
// the full names from one made of other sequences.
void keep_full_names(PartsRun& parts, int file, const Data& d);

// --- part runs -----------------------------------------------------------------
// The chunk range [first, end) of part `index` (1-based) of `count`: chunk m
// belongs to the part that holds the middle letter of m in the first file,
// so ranges are contiguous, balanced by letters and may be empty.
void part_chunk_range(const std::vector<int64_t>& starts, const std::vector<int32_t>& sizes, int64_t total,
                      int64_t index, int64_t count, int32_t& first, int32_t& end);

// The letters of the largest of the `count` blocks of part_chunk_range over
// chunks of these sizes.
int64_t largest_block_letters(const std::vector<int32_t>& sizes, int64_t count);

struct PartGrid {
  int64_t rows = 1;
  int64_t columns = 1;
};

// The grid of `parts` parts over query and target chunks of these sizes.
// Columns C from 1 up to min(parts, target chunks), rows parts / C; a grid
// of more columns is taken only when its largest cell holds under 90% of
// the letter product of the best grid of fewer columns, so that a split of
// many query chunks keeps its rows (the split by query chunks) unless
// cutting the target clearly pays.
PartGrid choose_part_grid(const std::vector<int32_t>& query_sizes, const std::vector<int32_t>& target_sizes,
                          int64_t parts);

// The chunks of part `index` (1-based) in a grid over query chunks of
// `query_sizes` (from query chunk `query_offset`) and target chunks of
// `target_sizes`: [query_first, query_end) x [target_first, target_end).
struct PartCell {
  int64_t row = 0;     // 0-based; -1 for a part past the grid (empty)
  int64_t column = 0;
  int32_t query_first = 0;
  int32_t query_end = 0;
  int32_t target_first = 0;
  int32_t target_end = 0;
};
PartCell part_cell(const std::vector<int32_t>& query_sizes, int32_t query_offset,
                   const std::vector<int32_t>& target_sizes, const PartGrid& grid, int64_t index);

// The parts' state of one run, owned by run_vorn and handed to the
// functions here: what the command line asked (--part, --partial, merge
// and its parts), the settings the parts and the merge share, the part's
// cell and the file it writes, or the parts a merge read. Nothing of it
// outlives the run: an unfinished partial file is removed and the records
// still held by the parts are freed when it goes, also when an error
// unwinds the run.
struct PartsRun {
  int64_t index = 0;  // --part I/N: I (0: no --part)
  int64_t count = 0;  // N
  std::string partial_path;        // --partial
  bool merge = false;              // the `merge` subcommand
  std::vector<std::string> paths;  // the merge's partial-results files
  std::string options;             // the search settings text (search_settings_text)
  int32_t part_first = 0;          // the part's query chunks [part_first, part_end)
  int32_t part_end = 0;
  int32_t selected_first = 0;  // the query chunks of -S (all without it)
  int32_t selected_end = 0;
  PartGrid grid;
  PartCell cell;
  uint64_t full_names[2] = {};  // names_checksum of the full names, under --names word
  PartialWriter writer;         // its destructor removes an unfinished file
  std::vector<PartialContents> contents;  // the parts a merge read

  PartsRun() = default;
  PartsRun(const PartsRun&) = delete;
  PartsRun& operator=(const PartsRun&) = delete;
  ~PartsRun();
  // Frees the records the parts still hold (those not handed to the results).
  void free_records();
};

bool partial_output_active(const PartsRun& parts);
// Narrows the selected query chunks [first_chunk, end_chunk) to the part's
// row and creates the partial file (so that an unwritable place fails
// before the search); nothing happens without --part / --partial.
void begin_part(const RunConfig& cfg, const RunData& data, PartsRun& parts, int32_t& first_chunk, int32_t& end_chunk);
// True when this part is a cell of a grid of several columns: the run then
// calls search_grid_cell instead of its chunk loop.
bool grid_cell_active(const PartsRun& parts);
// Searches the part's query chunks over its target chunks, writes every
// piece to the partial file and adds their work to records[0] (forward)
// and records[1] (reverse). Returns the number of chunks searched.
int32_t search_grid_cell(const RunConfig& cfg, const RunData& data, PartsRun& parts, feature* const records[4]);
// The partial-results file of a part run (each chunk's final list goes to
// it, merge_chunk_results); nullptr without --part / --partial.
PartialWriter* part_writer(PartsRun& parts);
// Writes both strands' histograms and counters and completes the file.
void finish_partial_output(PartialWriter& writer, const feature& forward, const feature& reverse);
// True when a part that searched nothing may still end normally: another
// part of the selected query chunks has a chunk long enough for the seeds.
bool searchable_chunk_outside_part(const RunConfig& cfg, const RunData& data, const PartsRun& parts);

// --- merge -------------------------------------------------------------------
// Reads and checks every part, then merges their chunk lists in chunk order
// into the result list and adds their counters to records[0] (forward) and
// records[1] (reverse). Any failed check is a "* Error : " naming the part,
// exit status 1, before anything is printed.
// [first_chunk, end_chunk) are the selected query chunks (-S). A part
// searched again counts the run's frequent codes of -F into `frequent`
// (data.frequent) first, once.
void merge_partial_results(const RunConfig& cfg, const RunData& data, PartsRun& parts, FrequentCodes& frequent,
                           int32_t first_chunk, int32_t end_chunk, feature* const records[4], ResultList& results);

}  // namespace vorn
