// The bytes of one sequence file, read in blocks: a named file or standard
// input ("-"), plain or gzip-compressed (recognised by its magic bytes, any
// number of concatenated members, bgzip included). Formats that vorn does
// not read (other compressions, BAM, CRAM, 2bit, binary data, and the text
// formats of text_formats.h) are refused on the first block with one error
// line. Every failure prints its message
// and ends the process with status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorn {

class InputStream {
 public:
  // Opens `filename` ("-" is standard input) and checks its first block.
  explicit InputStream(const std::string& filename);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // The next decoded bytes (at least one), or an empty span at the end of
  // the data. The bytes stay valid until the next call.
  struct Block {
    const unsigned char* data;
    size_t size;
  };
  Block next();

  // Bytes to read from the file itself (compressed size for gzip, from
  // the current offset for standard input), when it is a regular file; -1
  // otherwise. An upper bound of the letters when plain.
  int64_t file_size() const { return file_size_; }
  bool compressed() const { return gzip_ != nullptr; }

 private:
  struct Gzip;

  size_t read_raw(unsigned char* into, size_t want);
  bool fill_raw();
  void inflate_into_output();
  void check_first_block();
  [[noreturn]] void fail(const std::string& what) const;

  std::string name_;
  int fd_ = -1;
  bool own_fd_ = false;
  int64_t file_size_ = -1;
  int64_t raw_read_ = 0;
  bool raw_eof_ = false;
  std::vector<unsigned char> raw_;   // raw bytes read, not yet consumed
  size_t raw_pos_ = 0;
  size_t raw_end_ = 0;
  std::vector<unsigned char> out_;   // decoded bytes handed out by next()
  size_t out_size_ = 0;
  bool first_pending_ = false;       // the checked first block is still to hand out
  std::unique_ptr<Gzip> gzip_;
};

// The name of a format that vorn does not read, recognised from the first
// bytes of a file (after gzip decoding), or nullptr. NUL bytes outside
// header lines count as binary data.
const char* unreadable_format(const unsigned char* data, size_t size);

}  // namespace vorn
