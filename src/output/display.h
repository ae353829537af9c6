// Printing of the result list: in the -f form when one is chosen, else in
// one of the six -d forms, on the stream the caller gives.
//
// Records are printed in list order, at most -O of them.
// Record positions are 0-based half-open on the record's own strand; each
// form converts them (1-based, forward-strand query coordinates) as it
// prints. Names are the chunk names (control characters already '?'); the
// two tables whose lines start with a name, -d 2 and -d 4, escape a name's
// first byte where BLAST or BED readers would take the line for a comment
// or a track line (core/names.h). Nothing is written to stderr; a write
// error is left for the run driver to report when it closes the stream.
#pragma once

#include <cstdio>

#include <cstdint>

#include "core/config.h"
#include "core/ma.h"
#include "core/run_state.h"

namespace vorn {

// Prints the records of the list on `out` in the run's form. With a dot
// plot stream (nullptr: none), first writes the dot plot of the printed
// records to it and closes it (output/dotplot.h): the stream is the
// callee's from the call on.
void display_MA_list(const RunConfig& cfg, const RunData& data, const MA* head, FILE* out, FILE* dotplot);

// Number of the `count` letter codes from letters[start] on that are lower
// case (code 16 or more); 0 when count <= 0.
int32_t count_lowercase(const uint8_t* letters, int32_t start, int32_t count);
// Number of those letter codes that are N or n (codes 6 and 22).
int32_t count_N(const uint8_t* letters, int32_t start, int32_t count);
// Multinomial probability g! / (c0! c1! c2!) * 3^-g of the mismatch counts
// per codon position, g = c0 + c1 + c2; 1 when g is 0.
long double triplet_mutation_probability(int32_t c0, int32_t c1, int32_t c2);

}  // namespace vorn
