// Printing of the result records on several threads. Blocks of consecutive
// records are rendered into memory by workers and written by the calling
// thread in record order, so the bytes are those of a one-thread print.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

namespace vorn {

// Prints records [first, end) in order on `out`.
using PrintRange = std::function<void(FILE* out, size_t first, size_t end)>;

// Prints records [0, count) on `out` with print. On one thread (-j 1) that
// is print(out, 0, count). On several, workers print blocks of records into
// memory (results_stream() on a worker is its block's stream), and the
// calling thread writes them in order while `out` takes them; once it is in
// error nothing more is written (the run driver reports the error). A fatal
// error met in a block is reported after the text before it, as a
// one-thread print reports it.
void print_in_order(FILE* out, size_t count, const PrintRange& print);

// The results stream of the calling thread while it prints a block; nullptr
// on every other thread.
FILE* block_results_stream();

}  // namespace vorn
