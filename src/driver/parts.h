// Split searches: `--part I/N` searches a contiguous range of the first
// file's chunks with the whole run's statistics and writes its results to
// the `--partial FILE` partial-results file (src/output/partial_file.h);
// `vorn merge [options] FILE1 [FILE2] PART...` reads the parts back in chunk
// order, checks them against its own files and options, and merges them
// exactly as the single run merges its chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/feature.h"
#include "core/ma.h"

namespace vorn {

// --- command line ------------------------------------------------------------
// `--part I/N`: 1 <= I <= N.
void read_part_option(const char* opt, const char* value);
// `--partial FILE`.
void read_partial_option(const char* value);

// Called with argv[1]: true when it is the `merge` subcommand (which is then
// switched on).
bool start_merge_subcommand(const char* arg);
bool merge_mode();
// In merge mode, takes a positional argument that names a part (every one
// after the first file; the second one too when it is a partial-results
// file). Returns false for a sequence file argument.
bool take_part_argument(const char* arg);
// After the command line: checks the combinations (--part needs --partial,
// neither goes with -S k or with merge, merge needs parts) and records the
// search settings the parts and the merge must share.
void check_part_options();

// Before `--names word` renames the chunks of sequence file `file` (0 for
// the first, 1 for the second), so that a merge can tell a part made with
// the full names from one made of other sequences.
void keep_full_names(int file, const Data& d);

// Back to no part, no partial file and no merge, with any unfinished
// partial file removed and the merge's parts freed: the state of a process
// that has read no command line (a fuzz target runs many in one process).
void reset_part_options();

// --- part runs -----------------------------------------------------------------
// The chunk range [first, end) of part `index` (1-based) of `count`: chunk m
// belongs to the part that holds the middle letter of m in the first file,
// so ranges are contiguous, balanced by letters and may be empty.
void part_chunk_range(const std::vector<int64_t>& starts, const std::vector<int32_t>& sizes, int64_t total,
                      int64_t index, int64_t count, int32_t& first, int32_t& end);

bool partial_output_active();
// Narrows [first_chunk, end_chunk) to the part and creates the partial file
// (so that an unwritable place fails before the search); nothing happens
// without --part / --partial.
void begin_part(int32_t& first_chunk, int32_t& end_chunk);
// Writes a searched chunk's final list to the partial file and frees it.
void write_partial_chunk(int32_t chunk, MA* head);
// Writes both strands' histograms and counters and completes the file.
void finish_partial_output(const feature& forward, const feature& reverse);
// True when a part that searched nothing may still end normally: another
// part of the first file has a chunk long enough for the seeds.
bool searchable_chunk_outside_part();

// --- merge -------------------------------------------------------------------
// Reads and checks every part, then merges their chunk lists in chunk order
// into the result list and adds their counters to records[0] (forward) and
// records[1] (reverse). Any failed check is a "* Error : " naming the part,
// exit status 1, before anything is printed.
void merge_partial_results(feature* const records[4], MA*& result_head, MA*& result_tail);

}  // namespace vorn
