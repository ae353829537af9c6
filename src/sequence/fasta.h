// Sequence file reader: multi-FASTA or FASTQ, plain or gzip, from a named
// file or standard input ("-"). FASTA header lines start with '>', '#' or
// ':' in column 1. Every failure prints its message and ends the process
// with status 1.
#pragma once

#include <cstdint>
#include <string>

#include "core/data.h"

namespace vorn {

// Reads `filename` into `d`; adds to d.base_count and d.triplet_count.
// Every chunk holds at most 2^31 - 1 letters; the file may hold more.
void CreateData(const std::string& filename, Data& d);

struct ReadOptions {
  int64_t max_chunk_letters = 2147483647;  // largest letters of one chunk
  // Keep a FASTQ file's base qualities in d.quality: the quality of a
  // sequence character that is not stored as a letter (a blank, an
  // invalid byte) is dropped with it.
  bool keep_quality = false;
};
void CreateData(const std::string& filename, Data& d, const ReadOptions& options);

// The same with another largest chunk size (the tests use small ones).
void CreateDataWithLimit(const std::string& filename, Data& d, int64_t max_chunk_letters);

// Names every chunk by the first word of its header (--names word), control
// characters shown as '?' as in every chunk name.
void use_first_words(Data& d);

}  // namespace vorn
