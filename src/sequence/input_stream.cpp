// Block reader of one sequence file. Plain data is handed out as it is
// read; gzip data goes through zlib's streaming inflater, member after
// member, so memory stays one block whatever the file size and standard
// input needs no temporary copy. zlib rather than libdeflate: libdeflate
// decodes a whole member from a whole buffer, which would hold the
// compressed file (and, for a pipe, an unknown amount) in memory beside the
// letters, for a gain of about 15 ms per 5 Mb genome.
#include "sequence/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/common.h"
#include "sequence/text_formats.h"

namespace vorn {

namespace {

constexpr size_t kRawBlock = size_t{1} << 20;
constexpr size_t kOutBlock = size_t{1} << 20;
// Bytes looked at to recognise the format (after gzip decoding).
constexpr size_t kFirstBlock = size_t{1} << 16;

struct Refused {
  const char* format;
  const char* advice;
};

bool starts_with(const unsigned char* data, size_t size, const char* magic, size_t n) {
  return size >= n && std::memcmp(data, magic, n) == 0;
}

// The format and the way out for data that vorn does not read, or nullptr.
const Refused* refused_format(const unsigned char* data, size_t size) {
  static const Refused kXz{"xz-compressed", "decompress it first (xz -dc FILE > FILE.fa)"};
  static const Refused kBzip2{"bzip2-compressed", "decompress it first (bzip2 -dc FILE > FILE.fa)"};
  static const Refused kZstd{"zstd-compressed", "decompress it first (zstd -dc FILE > FILE.fa)"};
  static const Refused kZip{"a zip archive", "extract it first (unzip FILE)"};
  static const Refused kBam{"BAM", "convert it to FASTA or FASTQ first (samtools fasta FILE > FILE.fa)"};
  static const Refused kCram{"CRAM", "convert it to FASTA or FASTQ first (samtools fasta FILE > FILE.fa)"};
  static const Refused kTwoBit{"2bit", "convert it to FASTA first (twoBitToFa FILE FILE.fa)"};
  static const Refused kBinary{"binary data (NUL bytes)", "give a FASTA or FASTQ text file, plain or gzip"};
  if (starts_with(data, size, "\xFD" "7zXZ\0", 6)) return &kXz;
  if (starts_with(data, size, "BZh", 3)) return &kBzip2;
  if (starts_with(data, size, "\x28\xB5\x2F\xFD", 4)) return &kZstd;
  if (starts_with(data, size, "PK\x03\x04", 4)) return &kZip;
  if (starts_with(data, size, "BAM\x01", 4)) return &kBam;
  if (starts_with(data, size, "CRAM", 4)) return &kCram;
  if (starts_with(data, size, "\x43\x27\x41\x1A", 4) || starts_with(data, size, "\x1A\x41\x27\x43", 4)) {
    return &kTwoBit;
  }
  // A NUL byte in a header line is a naming problem the reader reports;
  // anywhere else in the first block it marks a binary file.
  bool line_start = true;
  bool in_header = false;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = data[i];
    if (line_start) in_header = c == '>' || c == '#' || c == ':' || c == '@';
    if (c == 0 && !in_header) return &kBinary;
    line_start = c == '\n' || c == '\r';
  }
  return nullptr;
}

}  // namespace

const char* unreadable_format(const unsigned char* data, size_t size) {
  const Refused* r = refused_format(data, size);
  return r != nullptr ? r->format : nullptr;
}

struct InputStream::Gzip {
  z_stream z{};
  bool member_done = false;
  Gzip() {
    if (inflateInit2(&z, 15 + 16) != Z_OK) allocation_error("gzip stream", "CreateData()");
  }
  ~Gzip() { inflateEnd(&z); }
};

InputStream::InputStream(const std::string& filename) : name_(filename) {
  if (filename == "-") {
    fd_ = STDIN_FILENO;
  } else {
    errno = 0;
    fd_ = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      fatal_text("* Error : unable to open \"" + filename + "\": errno = " + std::to_string(error) + " \n");
    }
    own_fd_ = true;
  }
  struct stat st {};
  if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    file_size_ = static_cast<int64_t>(st.st_size);
    // Standard input may be a file already partly read by the caller
    // (`{ read line; vorn - b.fa; } < a.fa`): the bytes to come start at
    // its current offset.
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at > 0) file_size_ = std::max<int64_t>(file_size_ - static_cast<int64_t>(at), 0);
  }
  guarded_assign(raw_, kRawBlock, static_cast<unsigned char>(0), "file buffer", "CreateData()");
  check_first_block();
}

InputStream::~InputStream() {
  if (own_fd_) ::close(fd_);
}

void InputStream::fail(const std::string& what) const {
  fatal_text("* Error : file \"" + name_ + "\" : " + what + "\n");
}

// Appends up to `want` bytes at `into`; 0 only at the end of the file. A
// read error is never taken for the end; a regular file that ends before
// the size it had when opened was cut by someone else while being read.
size_t InputStream::read_raw(unsigned char* into, size_t want) {
  if (raw_eof_) return 0;
  for (;;) {
    errno = 0;
    const ssize_t got = ::read(fd_, into, want);
    if (got > 0) {
      raw_read_ += got;
      return static_cast<size_t>(got);
    }
    if (got == 0) break;
    if (errno == EINTR) continue;
    const int error = errno;
    fatal_text("* Error : unable to read \"" + name_ + "\": errno = " + std::to_string(error) + " \n");
  }
  raw_eof_ = true;
  if (file_size_ >= 0 && raw_read_ < file_size_) {
    fail("the file shrank while it was read (" + std::to_string(raw_read_) + " of " + std::to_string(file_size_) +
         " bytes); it was changed by another process, run again on a complete file");
  }
  return 0;
}

// Moves the unconsumed raw bytes to the front and reads more behind them.
// False at the end of the file with nothing left.
bool InputStream::fill_raw() {
  if (raw_pos_ > 0) {
    std::memmove(raw_.data(), raw_.data() + raw_pos_, raw_end_ - raw_pos_);
    raw_end_ -= raw_pos_;
    raw_pos_ = 0;
  }
  if (raw_end_ < raw_.size()) raw_end_ += read_raw(raw_.data() + raw_end_, raw_.size() - raw_end_);
  return raw_end_ > raw_pos_;
}

// Decodes gzip data into out_ (out_size_ bytes) until out_ is full or the
// data ends; members follow each other until the end of the file.
void InputStream::inflate_into_output() {
  z_stream& z = gzip_->z;
  out_size_ = 0;
  while (out_size_ < out_.size()) {
    if (gzip_->member_done) {
      // Another member, or the end of the data.
      if (raw_end_ - raw_pos_ < 2 && !raw_eof_) fill_raw();
      if (raw_end_ == raw_pos_) return;
      if (raw_end_ - raw_pos_ < 2 || raw_[raw_pos_] != 0x1f || raw_[raw_pos_ + 1] != 0x8b) {
        fail("unexpected bytes after the end of the gzip data; the file is damaged or not a gzip file");
      }
      inflateReset(&z);
      gzip_->member_done = false;
    }
    if (raw_pos_ == raw_end_ && !fill_raw()) {
      fail("truncated gzip data (the file ends inside a compressed member); download or copy it again");
    }
    z.next_in = raw_.data() + raw_pos_;
    z.avail_in = static_cast<uInt>(raw_end_ - raw_pos_);
    z.next_out = out_.data() + out_size_;
    z.avail_out = static_cast<uInt>(out_.size() - out_size_);
    const int r = inflate(&z, Z_NO_FLUSH);
    raw_pos_ = raw_end_ - z.avail_in;
    out_size_ = out_.size() - z.avail_out;
    if (r == Z_STREAM_END) {
      gzip_->member_done = true;
    } else if (r == Z_MEM_ERROR) {
      allocation_error("gzip stream", "CreateData()");
    } else if (r != Z_OK && r != Z_BUF_ERROR) {
      fail(std::string("corrupt gzip data (") + (z.msg != nullptr ? z.msg : "invalid stream") +
           "); download or copy it again");
    }
  }
}

void InputStream::check_first_block() {
  while (raw_end_ < kFirstBlock && !raw_eof_) {
    const size_t got = read_raw(raw_.data() + raw_end_, raw_.size() - raw_end_);
    raw_end_ += got;
  }
  const unsigned char* first = raw_.data();
  size_t first_size = raw_end_;
  if (raw_end_ >= 2 && raw_[0] == 0x1f && raw_[1] == 0x8b) {
    gzip_ = std::make_unique<Gzip>();
    guarded_assign(out_, kOutBlock, static_cast<unsigned char>(0), "file buffer", "CreateData()");
    inflate_into_output();
    first = out_.data();
    first_size = out_size_;
  }
  const size_t looked_at = std::min(first_size, kFirstBlock);
  const Refused* r = refused_format(first, looked_at);
  if (r != nullptr) fail(std::string("the file is ") + r->format + ", which vorn does not read; " + r->advice);
  if (const auto text = foreign_text_format(first, looked_at)) {
    fail("the file is " + text->format + ", which vorn does not read; " + text->advice);
  }
  first_pending_ = true;
}

InputStream::Block InputStream::next() {
  if (gzip_ != nullptr) {
    if (first_pending_) {
      first_pending_ = false;
    } else {
      inflate_into_output();
    }
    return {out_.data(), out_size_};
  }
  if (first_pending_) {
    first_pending_ = false;
  } else {
    raw_pos_ = raw_end_ = 0;
    raw_end_ = read_raw(raw_.data(), raw_.size());
  }
  return {raw_.data(), raw_end_};
}

}  // namespace vorn
