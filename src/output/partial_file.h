// The partial-results file: what one part of a split search (`--part I/N`)
// hands to `vorn merge`. It is a tab-separated text file, one record per
// line, described in doc/parts.md ("Partial-results files"):
//
//   vorn-partial-results <tab> 1                   magic and format revision
//   version     <vorn version>
//   options     <every setting that shapes the search and the order>
//   files       <1 or 2>
//   file        <k> chunks <n> letters <n> checksum <16 hex> name <as typed>
//   statistics  lambda <real> K <real> rho <n> delta <n>
//   part        <I> <N> chunks <first> <end>       query chunks [first, end)
//   chunk       <m> records <n>                    one line per searched chunk,
//   ma          <fields> <tuples> <e,d,s>...       then its records in the
//                                                  order the run merges them
//
// A cell of a grid split (a block of query chunks against a block of
// target chunks, src/driver/parts.h) writes revision 2: after the part line
//
//   grid        <rows> <columns> targets <first> <end>   target chunks [first, end)
//   piece       <m> f|r records <n> spoiled <0|1> histogram <32> counters <10> times <4>
//   ma          ...                                the strand's records over the
//                                                  target block, not yet grouped
//
// one piece per searchable query chunk and searched strand, instead of the
// chunk lines; `spoiled` marks a piece that met a message or raised its
// score threshold, which the merge searches again. The strand and end
// lines follow as in revision 1.
//   strand      f|r histogram <32> counters <10> times <4>
//   end         records <n> checksum <16 hex>      FNV-1a 64 of every byte above
//
// The writer builds the file under a temporary name beside it and renames
// it when it is complete, so a part that fails never leaves a file that
// looks whole; it replaces only a regular file (or creates a new one).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/counters.h"
#include "core/data.h"
#include "core/feature.h"
#include "core/ma.h"

namespace vorn {

// The lengths of a strand line's "counters" and "times" lists, one value
// per row of core/counters.h, in the rows' column order.
constexpr int kPartialCounters = footer_count(CounterKind::kWork);
constexpr int kPartialTimes = footer_count(CounterKind::kCpuTime);
// The largest counter, count or time (microseconds) a strand line may hold:
// 2^53 - 1, exact in a double, so that the report's sums and conversions
// stay exact and far from 64-bit overflow. Sums over parts saturate there.
constexpr int64_t kMaxPartialValue = (int64_t{1} << 53) - 1;

struct PartialFileInfo {
  std::string version;
  std::string options;
  int32_t nb_files = 0;
  struct Sequences {
    int64_t chunks = 0;
    int64_t letters = 0;
    uint64_t checksum = 0;
    std::string name;
  } files[2];
  std::string statistics;  // "lambda <real> K <real> rho <n> delta <n>"
  int64_t part_index = 0;  // 1-based
  int64_t part_count = 0;
  int64_t first_chunk = 0;
  int64_t end_chunk = 0;
  // A grid cell (revision 2) has columns > 1; revision 1 has no grid line.
  int64_t grid_rows = 0;
  int64_t grid_columns = 0;
  int64_t first_target = 0;
  int64_t end_target = 0;
};

// One strand's output-limit histogram, work counters and CPU times.
struct PartialStrand {
  int64_t histogram[32] = {};
  int64_t counters[kPartialCounters] = {};
  int64_t times[kPartialTimes] = {};
};

struct PartialChunk {
  int32_t chunk = 0;
  MA* head = nullptr;
  MA* tail = nullptr;
};

// One query chunk's strand searched over a grid cell's target chunks: its
// records in the order the search appended them, its own output-limit
// counts, work counters and times.
struct PartialPiece {
  int32_t chunk = 0;
  int32_t reverse = 0;
  bool spoiled = false;
  PartialStrand own;
  MA* head = nullptr;
  MA* tail = nullptr;
};

struct PartialContents {
  std::string path;
  PartialFileInfo info;
  std::vector<PartialChunk> chunks;  // ascending chunk numbers
  std::vector<PartialPiece> pieces;  // grid cells: ascending (chunk, strand)
  PartialStrand strands[2];          // forward, reverse
  int64_t records = 0;
};

// The strand record's counters and times in the file's order, read and
// written through the table of core/counters.h. The sums saturate at kMaxPartialValue.
void strand_totals(const feature& f, PartialStrand& out);
void add_strand_totals(const PartialStrand& in, feature& f);
// a + b for counts of 0 to kMaxPartialValue, saturated at kMaxPartialValue.
int64_t add_partial_counts(int64_t a, int64_t b);

// FNV-1a 64 of a sequence record: chunk count, every chunk's full name and
// size, and all letter codes. Two files that read into the same record
// give the same value whatever their line layout or compression.
uint64_t sequence_checksum(const Data& d);
// The same in two stages, so that the names may be others than the
// chunks' own (the merge tells a part made with another --names): the
// chunk count with every name and size, then from it all letter codes.
uint64_t names_checksum(const Data& d, const std::vector<std::string>& names);
uint64_t sequence_checksum(uint64_t names_stage, const Data& d);

// True when the file at `path` starts with the partial-results magic line.
bool is_partial_file(const char* path);

// Where the partial-results file named `path` goes: the end of its chain
// of symbolic links (the file a link points to is replaced, the link
// stays), which must be a regular file or a new name, since a new file is
// renamed over it. False, with the refusal in `error` ("\"PATH\", a FIFO
// : ..."), for "-", a directory, a FIFO, a device, a socket or a link loop.
bool partial_destination(const std::string& path, std::string& target, std::string& error);

class PartialWriter {
 public:
  ~PartialWriter();
  // Creates the temporary file next to the destination of `path` (see
  // partial_destination) and writes the header. Returns false (with
  // `error` set) when it is refused or cannot be created.
  bool open(const std::string& path, const PartialFileInfo& info);
  // Writes the chunk line and every record of the list head.. (in order).
  void add_chunk(int32_t chunk, const MA* head);
  // Grid cells: writes the piece line and every record of its list.
  void add_piece(const PartialPiece& piece);
  // Writes both strands and the end line, closes and renames the file.
  bool commit(const feature& forward, const feature& reverse);
  // Removes the temporary file of an unfinished write.
  void abandon();
  const std::string& error() const { return error_; }

 private:
  void put(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void put_records(const MA* head);
  FILE* file_ = nullptr;
  std::string path_;
  std::string temp_path_;
  uint64_t hash_ = 0;
  int64_t records_ = 0;
  bool failed_ = false;
  std::string error_;
};

// What a reader accepts beyond the format: the longest line, and a check of
// the header made before any record is read ("" when it passes, else the
// error). A stream of any length (a device, a pipe) costs at most one line.
struct PartialReadLimits {
  static constexpr size_t kHeaderLineBytes = size_t{1} << 20;
  size_t max_line_bytes = kHeaderLineBytes;
  std::function<std::string(const PartialFileInfo&)> check_header;
};

// Reads a whole partial-results file: the magic line before anything else,
// then structure, field syntax, value ranges and the end checksum, one line
// at a time. Record lists are built from the pools (the caller owns them
// and frees them with free_partial_records). Returns false with a message
// (naming the line and field where it helps) otherwise, and then holds no
// record.
bool read_partial_file(const std::string& path, PartialContents& out, std::string& error,
                       const PartialReadLimits& limits = {});

// Checks that every record of `contents` lies inside the query chunks of
// `query` and the subject chunks of `target` (letters the display reads).
bool records_fit(const PartialContents& contents, const Data& query, const Data& target, std::string& error);

// Frees every record list of `contents`.
void free_partial_records(PartialContents& contents);

}  // namespace vorn
