// The sequence record of one multi-FASTA file.
//
// All chunks' letter codes lie one after another in one buffer without
// separators; chunk i occupies [chunkstart[i], chunkstart[i] + chunksize[i]).
// Positions are 0-based. In a one-file run the target record is a copy of
// the query record that shares the same letter buffer (same `data` pointer),
// which is how the self-comparison rule recognises "the same letter".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorn {

struct Data {
  std::string filename;                 // as typed on the command line
  std::shared_ptr<uint8_t[]> storage;   // owns the letters
  uint8_t* data = nullptr;              // letter codes, `size` of them
  int64_t size = 0;                     // may pass 2^31 - 1; each chunk may not
  int32_t nbchunks = 0;
  std::vector<std::string> chunkname;  // whole header line, blanks and tabs as '_', control characters as '?'
  std::vector<std::string> chunkword;  // header up to its first blank or tab, bytes as read
  std::vector<int32_t> chunksize;
  std::vector<int64_t> chunkstart;
  int64_t base_count[4] = {0, 0, 0, 0};  // A C G T (U counts as T)
  int64_t triplet_count[64] = {};        // 16*b1 + 4*b2 + b3
  // FASTQ base qualities as read (one character per letter, at the
  // letter's position in `data`), when the reader was asked to keep them;
  // null otherwise and for FASTA.
  std::shared_ptr<const std::string> quality;
};

}  // namespace vorn
