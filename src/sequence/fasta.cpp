// Sequence file reader. The file comes in blocks (plain or gzip, a named
// file or standard input, see input_stream.h) and is walked once, byte by
// byte: header placement is checked, invalid characters are warned about
// with their line and column, letter codes are stored, chunks are cut, and
// bases and trinucleotides are counted, all in the same walk. The letter
// buffer grows with the letters (a plain regular file reserves its size at
// once, which bounds the letters); its unused tail is given back at the end,
// so memory follows the letters and no copy of the file text is kept.
//
// A file whose first non-blank character is '@' is FASTQ: one chunk per
// record, named from the '@' line, sequence lines up to the '+' line,
// quality lines (as many characters as the sequence) skipped, or kept
// beside the letters when asked for.
#include "sequence/fasta.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/diagnostics.h"
#include "core/names.h"
#include "sequence/input_stream.h"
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

// `text` with each blank and tab made '_'.
std::string blanks_as_underscores(std::string text) {
  for (char& ch : text) {
    if (ch == ' ' || ch == '\t') ch = '_';
  }
  return text;
}

// The header's first word (leading blanks skipped, cut at the next blank or
// tab), the name genome tools give a sequence; a header of blanks and tabs
// only keeps its whole text, blanks and tabs as '_' (a name is one field
// in every table).
std::string first_word(const std::string& header) {
  const size_t from = header.find_first_not_of(" \t");
  if (from == std::string::npos) return blanks_as_underscores(header);
  const size_t to = header.find_first_of(" \t", from);
  return header.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// A chunk name as the -d forms and the messages show it: control
// characters as '?', as the invalid-character warning shows a byte.
std::string shown_name(std::string name) {
  const bool plain = std::all_of(name.begin(), name.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return b >= 0x20 && b < 0x7f;
  });
  return plain ? name : without_controls(name, '?');
}

// The letter codes, in a malloc'd block that grows by doubling (realloc
// moves large blocks by remapping pages, not by copying) and is cut to its
// exact size at the end.
class LetterBuffer {
 public:
  ~LetterBuffer() { std::free(data_); }
  uint8_t* data() { return data_; }
  // Room for `n` letters in all.
  void reserve(int64_t n) {
    if (n <= capacity_) return;
    int64_t cap = std::max<int64_t>(capacity_ * 2, int64_t{1} << 20);
    cap = std::max(cap, n);
    resize(cap);
  }
  // Hands the block over, cut to `n` letters (at least one byte).
  std::shared_ptr<uint8_t[]> release(int64_t n) {
    resize(std::max<int64_t>(n, 1));
    uint8_t* p = data_;
    data_ = nullptr;
    capacity_ = 0;
    return std::shared_ptr<uint8_t[]>(p, [](uint8_t* q) { std::free(q); });
  }

 private:
  void resize(int64_t cap) {
    void* p = std::realloc(data_, static_cast<size_t>(cap));
    if (p == nullptr) allocation_error("data", "CreateData()");
    data_ = static_cast<uint8_t*>(p);
    capacity_ = cap;
  }
  uint8_t* data_ = nullptr;
  int64_t capacity_ = 0;
};

// The byte as the invalid-character warning shows it: printable ASCII as
// itself, anything else as '?' (the hexadecimal value says which), so that
// no control or escape byte reaches the terminal.
int shown_byte(unsigned char c) { return c >= 0x20 && c < 0x7f ? c : '?'; }

// What the letters change as they are stored: the write position, the
// counts and the trinucleotide window.
struct LetterState {
  int64_t p = 0;       // write position
  int64_t total = 0;   // letters read, overwritten ones included
  uint32_t triplet = 0;  // last bases, two bits each (low six bits used)
  int window = 0;        // bases in the triplet window, at most 3
  int64_t base_count[4] = {};
  int64_t triplet_count[64] = {};

  void put(uint8_t* out, unsigned char b, const ByteTables& tables) {
    out[p++] = static_cast<uint8_t>(tables.code[b]);
    ++total;
    const int8_t base = tables.base[b];
    if (base >= 0) {
      ++base_count[base];
      triplet = ((triplet << 2) | static_cast<uint32_t>(base)) & 63u;
      if (window < 3) ++window;
      if (window == 3) ++triplet_count[triplet];
    }
  }
};

class Reader {
 public:
  Reader(const std::string& filename, Data& d, const ReadOptions& options)
      : filename_(filename),
        d_(d),
        max_chunk_(options.max_chunk_letters),
        keep_quality_(options.keep_quality),
        tables_(byte_tables()) {}

  void run() {
    InputStream in(filename_);
    d_.filename = filename_;
    d_.chunkname.clear();
    d_.chunkword.clear();
    d_.chunksize.clear();
    d_.chunkstart.clear();
    d_.quality.reset();
    if (in.file_size() >= 0 && !in.compressed()) letters_.reserve(std::max<int64_t>(in.file_size(), 1));
    try {
      for (;;) {
        const InputStream::Block b = in.next();
        if (b.size == 0) break;
        letters_.reserve(l_.p + static_cast<int64_t>(b.size));
        out_ = letters_.data();
        feed(b.data, b.size);
        check_chunk_size();  // an oversized chunk is refused before the rest of the file is read
      }
      finish();
    } catch (const std::bad_alloc&) {
      allocation_error("chunkname", "CreateData()");
    } catch (const std::length_error&) {
      allocation_error("chunkname", "CreateData()");
    }
  }

 private:
  enum class State {
    kStart,        // blanks before the first character decide nothing yet
    kFasta,        // FASTA outside header lines
    kFastaHeader,  // FASTA header line
    kFastqNext,    // FASTQ: between records (blank lines allowed)
    kFastqHeader,  // FASTQ: the '@' line
    kFastqSeq,     // FASTQ: sequence lines, at the start of a line
    kFastqSeqLine, // FASTQ: inside a sequence line
    kFastqPlus,    // FASTQ: the '+' line
    kFastqQual,    // FASTQ: quality lines
  };

  [[noreturn]] void error(const std::string& text) {
    fatal_text("* Error : file \"" + filename_ + "\" : " + text + "\n");
  }

  void warn_invalid(unsigned char c) {
    if (reported_[c]) return;
    std::fprintf(diagnostics_stream(),
                 "* Warning : file \"%s\" : invalid character '%c' (\"0x%2X\") on line %ld, column %ld "
                 "(ignored and not reported anymore on this file)\n",
                 filename_.c_str(), shown_byte(c), static_cast<unsigned>(c), line_, column_);
    reported_[c] = true;
  }

  void store_letter(unsigned char b) { l_.put(out_, b, tables_); }

  // The chunk being read may not pass the largest chunk size. (Letters
  // before the first header are not a chunk yet: they may still be dropped.)
  void check_chunk_size() {
    const int64_t n = l_.p - s_;
    if (c_ > 0 && n > max_chunk_) {
      error("sequence \"" + d_.chunkname.back() + "\" is longer than " + std::to_string(max_chunk_) +
            " letters, the most one sequence may have; split it into smaller records");
    }
  }

  // The chunk opened last is closed: kept when it has letters, dropped
  // (its header gives way to the next one) when it has none.
  void close_chunk() {
    if (c_ == 0) return;
    if (s_ < l_.p) {
      check_chunk_size();
      d_.chunksize.back() = static_cast<int32_t>(l_.p - s_);
    } else {
      --c_;
      d_.chunkname.pop_back();
      d_.chunkword.pop_back();
      d_.chunksize.pop_back();
      d_.chunkstart.pop_back();
    }
  }

  // A header starts: letters before the first one belong to no chunk, and
  // so are not counted either (the composition describes the letters
  // searched). Their counts are kept aside: the file may end without any
  // header followed by letters, and then they are the file's one chunk.
  void open_chunk() {
    if (c_ == 0) {
      leading_ = l_;
      l_ = LetterState{};
      l_.total = leading_.total;
    } else {
      close_chunk();
    }
    if (c_ == std::numeric_limits<int32_t>::max()) {
      error("more than " + std::to_string(c_) + " sequences; split the file");
    }
    d_.chunksize.push_back(0);
    d_.chunkstart.push_back(l_.p);
    ++c_;
    s_ = l_.p;
    l_.triplet = 0;
    l_.window = 0;
    name_.clear();
  }

  // The header line is complete: its name goes to the chunk opened last.
  void name_chunk() {
    for (char& ch : name_) {
      if (ch == '\0') {
        ch = '_';
        if (!nul_reported_) {
          std::fprintf(diagnostics_stream(),
                       "* Warning : file \"%s\" : NUL byte in the header on line %ld (replaced by '_' and not "
                       "reported anymore on this file)\n",
                       filename_.c_str(), header_line_);
          nul_reported_ = true;
        }
      }
    }
    d_.chunkword.push_back(first_word(name_));
    d_.chunkname.push_back(shown_name(blanks_as_underscores(std::move(name_))));
  }

  // Adds the header bytes of [i, n) up to a line end; true when the line
  // end was reached (and consumed).
  bool take_header(const unsigned char* b, size_t& i, size_t n) {
    size_t end = i;
    while (end < n && b[end] != '\n' && b[end] != '\r') ++end;
    const size_t room = kMaxChunkName - std::min(kMaxChunkName, name_.size());
    name_.append(reinterpret_cast<const char*>(b + i), std::min(end - i, room));
    i = end;
    if (i == n) return false;
    ++i;
    ++line_;
    column_ = 1;
    return true;
  }

  void feed(const unsigned char* b, size_t n) {
    size_t i = 0;
    while (i < n) {
      switch (state_) {
        case State::kStart: {
          const unsigned char c = b[i];
          const uint8_t k = tables_.klass[c];
          if (k == kBlank) {
            ++column_;
            ++i;
          } else if (k == kLineEnd) {
            ++line_;
            column_ = 1;
            ++i;
          } else {
            state_ = c == '@' ? State::kFastqNext : State::kFasta;
          }
          break;
        }
        case State::kFasta:
          feed_fasta(b, i, n);
          break;
        case State::kFastaHeader:
          if (take_header(b, i, n)) {
            name_chunk();
            state_ = State::kFasta;
          }
          break;
        default:
          feed_fastq(b, i, n);
          break;
      }
    }
  }

  // The hot loop of FASTA sequence lines. The state it changes for every
  // letter lives in locals while it runs: the letter stores (bytes) could
  // alias every member, which would keep the compiler from holding any of
  // them in a register.
  void feed_fasta(const unsigned char* b, size_t& i, size_t n) {
    uint8_t* const out = out_;
    LetterState l = l_;
    long line = line_;
    long column = column_;
    const auto save = [&] {
      l_ = l;
      line_ = line;
      column_ = column;
    };
    while (i < n) {
      const unsigned char c = b[i++];
      switch (tables_.klass[c]) {
        case kLetter:
          l.put(out, c, tables_);
          ++column;
          break;
        case kLineEnd:
          ++line;
          column = 1;
          break;
        case kBlank:
          ++column;
          break;
        case kHeaderChar:
          if (column != 1) {
            char text[64];
            std::snprintf(text, sizeof text, "' on line %ld, column %ld\n", line, column);
            fatal_text("* Error : file \"" + filename_ + "\" : invalid header char '" +
                       std::string(1, static_cast<char>(c)) + text);
          }
          save();
          header_line_ = line_;
          open_chunk();
          state_ = State::kFastaHeader;
          return;
        default:
          line_ = line;
          column_ = column;
          warn_invalid(c);
          ++column;
          break;
      }
    }
    save();
  }

  std::string record_name() const { return d_.chunkname.empty() ? std::string() : d_.chunkname.back(); }

  [[noreturn]] void fastq_error(const std::string& what) {
    error("FASTQ record \"" + record_name() + "\" (line " + std::to_string(header_line_) + ") " + what);
  }

  void feed_fastq(const unsigned char* b, size_t& i, size_t n) {
    while (i < n) {
      const unsigned char c = b[i];
      switch (state_) {
        case State::kFastqNext:
          if (c == '\n' || c == '\r') {
            ++line_;
            column_ = 1;
          } else if (c == ' ' || c == '\t') {
            ++column_;
          } else if (c == '@' && column_ == 1) {
            header_line_ = line_;
            open_chunk();
            state_ = State::kFastqHeader;
          } else if (c == '@') {
            error("line " + std::to_string(line_) + " has blanks before its '@' (column " + std::to_string(column_) +
                  ") : a FASTQ record starts with '@' in column 1");
          } else if (c_ > 0) {
            fastq_error("has more than its " + std::to_string(seq_length_) + " quality characters, or line " +
                        std::to_string(line_) + " does not start a record with '@'");
          } else {
            error("line " + std::to_string(line_) + " does not start a FASTQ record with '@'");
          }
          ++i;
          break;
        case State::kFastqHeader:
          if (take_header(b, i, n)) {
            name_chunk();
            seq_length_ = 0;
            dropped_.clear();
            next_dropped_ = 0;
            state_ = State::kFastqSeq;
          }
          break;
        case State::kFastqSeq:
          if (c == '+') {
            state_ = State::kFastqPlus;
            ++i;
          } else if (c == '@') {
            fastq_error("has no '+' line before line " + std::to_string(line_));
          } else {
            state_ = State::kFastqSeqLine;
          }
          break;
        case State::kFastqSeqLine:
          ++i;
          switch (tables_.klass[c]) {
            case kLineEnd:
              ++line_;
              column_ = 1;
              state_ = State::kFastqSeq;
              continue;
            case kLetter:
              store_letter(c);
              break;
            case kBlank:
              dropped_.push_back(seq_length_);
              break;
            default:
              warn_invalid(c);
              dropped_.push_back(seq_length_);
              break;
          }
          ++column_;
          ++seq_length_;
          break;
        case State::kFastqPlus:
          ++i;
          if (c == '\n' || c == '\r') {
            ++line_;
            column_ = 1;
            quality_length_ = 0;
            state_ = seq_length_ == 0 ? State::kFastqNext : State::kFastqQual;
          }
          break;
        case State::kFastqQual:
          ++i;
          if (c == '\n' || c == '\r') {
            ++line_;
            column_ = 1;
            if (quality_length_ > seq_length_) {
              fastq_error("has " + std::to_string(quality_length_) + " quality characters for " +
                          std::to_string(seq_length_) + " sequence characters");
            }
            if (quality_length_ == seq_length_) state_ = State::kFastqNext;
          } else {
            if (keep_quality_) keep_quality_char(static_cast<char>(c));
            ++quality_length_;
          }
          break;
        default:
          return;
      }
    }
  }

  // The quality of sequence character quality_length_ goes beside its
  // letter, unless that character was not stored.
  void keep_quality_char(char c) {
    if (next_dropped_ < dropped_.size() && dropped_[next_dropped_] == quality_length_) {
      ++next_dropped_;
      return;
    }
    quality_ += c;
  }

  void finish() {
    fastq_ = state_ >= State::kFastqNext;
    switch (state_) {
      case State::kFastaHeader:
        name_chunk();
        break;
      case State::kFastqHeader:
        name_chunk();
        fastq_error("is truncated: the file ends in its '@' line");
      case State::kFastqSeq:
      case State::kFastqSeqLine:
      case State::kFastqPlus:
        if (state_ != State::kFastqPlus) fastq_error("is truncated: the file ends before its '+' line");
        if (seq_length_ > 0) fastq_error("is truncated: the file ends before its quality line");
        break;
      case State::kFastqQual:
        if (quality_length_ != seq_length_) {
          fastq_error("is truncated: " + std::to_string(quality_length_) + " quality characters for " +
                      std::to_string(seq_length_) + " sequence characters");
        }
        break;
      default:
        break;
    }
    close_chunk();
    if (l_.total == 0) {
      fatal_text("* Error : empty file \"" + filename_ + "\"\n");
    }
    if (c_ == 0) {
      // No header, or no header followed by letters: one chunk named after
      // the file holds every letter stored (all of them came before any
      // header, so none was overwritten).
      if (l_.total > max_chunk_) {
        error("the sequence (no header) is longer than " + std::to_string(max_chunk_) +
              " letters, the most one sequence may have; split it into smaller records");
      }
      d_.chunkname.assign(1, shown_name(filename_));
      d_.chunkword.assign(1, filename_);
      d_.chunksize.assign(1, static_cast<int32_t>(l_.total));
      d_.chunkstart.assign(1, 0);
      c_ = 1;
      l_.p = l_.total;
      for (int k = 0; k < 4; ++k) l_.base_count[k] += leading_.base_count[k];
      for (int k = 0; k < 64; ++k) l_.triplet_count[k] += leading_.triplet_count[k];
    } else if (leading_.p > 0) {
      std::fprintf(diagnostics_stream(),
                   "* Warning : file \"%s\" : %lld letters before the first header line belong to no sequence "
                   "(ignored)\n",
                   filename_.c_str(), static_cast<long long>(leading_.p));
    }
    for (int k = 0; k < 4; ++k) d_.base_count[k] += l_.base_count[k];
    for (int k = 0; k < 64; ++k) d_.triplet_count[k] += l_.triplet_count[k];
    d_.storage = letters_.release(l_.p);
    d_.data = d_.storage.get();
    d_.nbchunks = c_;
    d_.size = l_.p;
    // One quality a letter, or none (a record cut short has been refused).
    if (keep_quality_ && fastq_ && static_cast<int64_t>(quality_.size()) == l_.p) {
      d_.quality = std::make_shared<const std::string>(std::move(quality_));
    }
  }

  const std::string& filename_;
  Data& d_;
  const int64_t max_chunk_;
  const bool keep_quality_;
  const ByteTables& tables_;
  LetterBuffer letters_;
  uint8_t* out_ = nullptr;

  State state_ = State::kStart;
  bool reported_[256] = {};
  bool nul_reported_ = false;
  long line_ = 1;
  long column_ = 1;
  long header_line_ = 1;
  std::string name_;

  LetterState l_;
  LetterState leading_;        // the letters before the first header
  int64_t s_ = 0;              // start of the last chunk
  int32_t c_ = 0;              // chunks opened so far
  int64_t seq_length_ = 0;      // FASTQ: sequence characters of the record
  int64_t quality_length_ = 0;  // FASTQ: quality characters read so far
  bool fastq_ = false;
  std::string quality_;            // kept qualities, one per stored letter
  std::vector<int64_t> dropped_;   // sequence characters of the record not stored
  size_t next_dropped_ = 0;
};

}  // namespace

void CreateData(const std::string& filename, Data& d, const ReadOptions& options) {
  Reader(filename, d, options).run();
}

void CreateDataWithLimit(const std::string& filename, Data& d, int64_t max_chunk_letters) {
  ReadOptions options;
  options.max_chunk_letters = max_chunk_letters;
  CreateData(filename, d, options);
}

void CreateData(const std::string& filename, Data& d) { CreateData(filename, d, ReadOptions{}); }

void use_first_words(Data& d) {
  d.chunkname.clear();
  for (const std::string& word : d.chunkword) d.chunkname.push_back(shown_name(word));
}

}  // namespace vorn
