// Multi-FASTA reader. The file is read into memory in one go and then
// walked twice, byte by byte: the first walk validates the text (header
// placement, invalid characters, at least one letter) and counts the
// letters, so that the letter buffer is allocated once with its exact size;
// the second walk stores the letter codes, cuts the chunks and counts bases
// and trinucleotides.
#include "sequence/fasta.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/common.h"
#include "sequence/letters.h"

namespace vorn {

namespace {

// Longest chunk name kept; the rest of a header line is read and dropped.
constexpr size_t kMaxChunkName = 1024;

enum ByteClass : uint8_t { kInvalid, kLineEnd, kHeaderChar, kLetter, kBlank };

struct ByteTables {
  std::array<uint8_t, 256> klass{};
  std::array<int8_t, 256> code{};
  std::array<int8_t, 256> base{};  // 0..3 for A C G T U in either case, else -1
};

const ByteTables& byte_tables() {
  static const ByteTables tables = [] {
    ByteTables t;
    for (int b = 0; b < 256; ++b) {
      const int32_t code = letter_code_of(static_cast<unsigned char>(b));
      t.code[b] = static_cast<int8_t>(code);
      t.klass[b] = code >= 0 ? kLetter : kInvalid;
      const bool counted = code >= 0 && ((code & 15) < 4 || (code & 15) == kU);
      t.base[b] = static_cast<int8_t>(counted ? kNucleotideValue[code] : -1);
    }
    t.klass['\n'] = t.klass['\r'] = kLineEnd;
    t.klass['>'] = t.klass['#'] = t.klass[':'] = kHeaderChar;
    t.klass[' '] = t.klass['\t'] = kBlank;
    return t;
  }();
  return tables;
}

[[noreturn]] void file_error(const char* format, const std::string& filename, int value) {
  std::fprintf(stderr, format, filename.c_str(), value);
  vorn_exit(kExitFailure);
}

// The whole content of `filename`. A file that cannot be opened and a read
// error (which is never taken for the end of the file) end the run.
std::vector<unsigned char> read_whole_file(const std::string& filename) {
  errno = 0;
  FILE* f = std::fopen(filename.c_str(), "rb");
  if (f == nullptr) file_error("* Error : unable to open \"%s\": errno = %d \n", filename, errno);
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f, &std::fclose);

  size_t capacity = size_t{1} << 20;
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // One byte more than the size, so that the end of the file is seen by
    // the first read.
    capacity = static_cast<size_t>(st.st_size) + 1;
  }
  std::vector<unsigned char> buffer;
  size_t used = 0;
  for (;;) {
    if (used == buffer.size()) {
      try {
        buffer.resize(buffer.empty() ? capacity : buffer.size() * 2);
      } catch (const std::bad_alloc&) {
        allocation_error("file buffer", "CreateData()");
      } catch (const std::length_error&) {
        allocation_error("file buffer", "CreateData()");
      }
    }
    const size_t want = buffer.size() - used;
    errno = 0;
    const size_t got = std::fread(buffer.data() + used, 1, want, f);
    used += got;
    if (got < want) {
      if (std::ferror(f)) file_error("* Error : unable to read \"%s\": errno = %d \n", filename, errno);
      if (std::feof(f)) break;
    }
  }
  buffer.resize(used);
  return buffer;
}

// First walk: validation. Returns the number of letters.
int64_t validate(const std::string& filename, const std::vector<unsigned char>& text) {
  const ByteTables& tables = byte_tables();
  bool reported[256] = {};
  long line = 1;
  long column = 1;
  int64_t letters = 0;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = text[i++];
    switch (tables.klass[c]) {
      case kLineEnd:
        ++line;
        column = 1;
        break;
      case kHeaderChar:
        if (column != 1) {
          std::fprintf(stderr, "* Error : file \"%s\" : invalid header char '%c' on line %ld, column %ld\n",
                       filename.c_str(), c, line, column);
          vorn_exit(kExitFailure);
        }
        // The header line, with the line end that closes it.
        while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
        if (i < n) ++i;
        ++line;
        break;
      case kLetter:
        ++letters;
        ++column;
        break;
      case kBlank:
        ++column;
        break;
      default:
        if (!reported[c]) {
          std::fprintf(stderr,
                       "* Warning : file \"%s\" : invalid character '%c' (\"0x%2X\") on line %ld, column %ld "
                       "(ignored and not reported anymore on this file)\n",
                       filename.c_str(), c, static_cast<unsigned>(c), line, column);
          reported[c] = true;
        }
        ++column;
        break;
    }
  }
  if (letters == 0) {
    std::fprintf(stderr, "* Error : empty file \"%s\"\n", filename.c_str());
    vorn_exit(kExitFailure);
  }
  if (letters > std::numeric_limits<int32_t>::max()) {
    std::fprintf(stderr, "* Error : file \"%s\" holds more than %d letters\n", filename.c_str(),
                 std::numeric_limits<int32_t>::max());
    vorn_exit(kExitFailure);
  }
  return letters;
}

// The header's first word (leading blanks skipped, cut at the next blank or
// tab), the name genome tools give a sequence; a header of blanks only
// keeps its whole text.
std::string first_word(const std::string& header) {
  const size_t from = header.find_first_not_of(" \t");
  if (from == std::string::npos) return header;
  const size_t to = header.find_first_of(" \t", from);
  return header.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

}  // namespace

void CreateData(const std::string& filename, Data& d) {
  const std::vector<unsigned char> text = read_whole_file(filename);
  const int32_t letters = static_cast<int32_t>(validate(filename, text));
  const ByteTables& tables = byte_tables();

  d.filename = filename;
  d.storage = std::shared_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(letters)]);
  if (!d.storage) allocation_error("data", "CreateData()");
  d.data = d.storage.get();
  d.chunkname.clear();
  d.chunkword.clear();
  d.chunksize.clear();
  d.chunkstart.clear();

  uint8_t* const out = d.data;
  int32_t p = 0;          // write position
  int32_t c = 0;          // chunks opened so far
  int32_t s = 0;          // start of the last chunk
  uint32_t triplet = 0;   // last bases, two bits each (low six bits used)
  int bases_in_window = 0;
  // Local counters: the compiler keeps them apart from the letter stores.
  int64_t base_count[4] = {};
  int64_t triplet_count[64] = {};
  const size_t n = text.size();
  size_t i = 0;
  try {
    while (i < n) {
      const unsigned char b = text[i++];
      const uint8_t klass = tables.klass[b];
      if (klass == kLetter) {
        out[p++] = static_cast<uint8_t>(tables.code[b]);
        const int8_t base = tables.base[b];
        if (base >= 0) {
          ++base_count[base];
          triplet = ((triplet << 2) | static_cast<uint32_t>(base)) & 63u;
          if (bases_in_window < 3) ++bases_in_window;
          if (bases_in_window == 3) ++triplet_count[triplet];
        }
      } else if (klass == kHeaderChar) {
        if (c == 0) {
          p = 0;  // letters before the first header belong to no chunk
        } else if (s < p) {
          d.chunksize[c - 1] = p - s;
        } else {
          // The previous header had no letters: this one takes its place.
          --c;
          d.chunkname.pop_back();
          d.chunkword.pop_back();
          d.chunksize.pop_back();
          d.chunkstart.pop_back();
        }
        size_t end = i;
        while (end < n && text[end] != '\n' && text[end] != '\r') ++end;
        const size_t keep = std::min(end - i, kMaxChunkName);
        std::string name(reinterpret_cast<const char*>(text.data() + i), keep);
        d.chunkword.push_back(first_word(name));
        for (char& ch : name) {
          if (ch == ' ' || ch == '\t') ch = '_';
        }
        d.chunkname.push_back(std::move(name));
        d.chunksize.push_back(0);
        d.chunkstart.push_back(p);
        i = end;
        ++c;
        s = p;
        triplet = 0;
        bases_in_window = 0;
      }
      // Line ends, blanks, tabs and invalid characters are skipped.
    }
    if (c > 0) {
      if (s < p) {
        d.chunksize[c - 1] = p - s;
      } else {
        --c;
        d.chunkname.pop_back();
        d.chunkword.pop_back();
        d.chunksize.pop_back();
        d.chunkstart.pop_back();
      }
    }
    if (c == 0) {
      // No header, or no header followed by letters: one chunk named after
      // the file holds every letter stored.
      d.chunkname.assign(1, filename);
      d.chunkword.assign(1, filename);
      d.chunksize.assign(1, letters);
      d.chunkstart.assign(1, 0);
      c = 1;
      p = letters;
    }
  } catch (const std::bad_alloc&) {
    allocation_error("chunkname", "CreateData()");
  } catch (const std::length_error&) {
    allocation_error("chunkname", "CreateData()");
  }
  for (int k = 0; k < 4; ++k) d.base_count[k] += static_cast<int32_t>(base_count[k]);
  for (int k = 0; k < 64; ++k) d.triplet_count[k] += static_cast<int32_t>(triplet_count[k]);
  d.nbchunks = c;
  d.size = p;
}

}  // namespace vorn
