// Printing of the result records on several threads. Blocks of consecutive
// records are rendered into memory by workers and written by the calling
// thread in record order, so the bytes are those of a one-thread print.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/ma.h"

namespace vorn {

// Prints records [first, end) in order on `out`.
using PrintRange = std::function<void(FILE* out, size_t first, size_t end)>;
// About the bytes that record i prints (it bounds the text held in memory).
using RecordBytes = std::function<size_t(size_t i)>;

// The records the output prints: the first `max_alignments` (-O) of the list.
std::vector<const MA*> printed_records(int64_t max_alignments, const MA* head);

// Prints `records` on `out` with print (records [first, end) of the vector
// at a time). On one thread that is print(out, 0, records.size()). On
// `threads` > 1, workers print blocks of records into memory (the stream
// print is handed is then its block's), and the calling thread writes them
// in order while `out` takes them; once it is in error
// nothing more is written (the run driver reports the error). A fatal
// error met in a block is reported after the text before it, as a
// one-thread print reports it.
void print_in_order(int threads, FILE* out, const std::vector<const MA*>& records, const PrintRange& print);

// The blocks of print_in_order on `threads` threads: block k is the records
// [starts[k], starts[k + 1]) of the returned starts (0 first, count last).
// About eight blocks a thread, at most 64 records each; a block ends once
// its records' bytes reach 1 MiB, each holds one record at least.
std::vector<size_t> print_blocks(size_t count, int threads, const RecordBytes& bytes);

// The bytes estimate of a record printed with its aligned letters: a few
// bytes a column for the longer of its two sides, and its own lines.
size_t record_text_bytes(const MA& ma);

}  // namespace vorn
