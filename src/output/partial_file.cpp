/*
 * Saves the results of one part of a run as tab-separated text and reads them back into record
 * lists. PartialWriter::open writes a header to a temporary file, add_chunk or add_piece append
 * the records, and commit adds the strand totals and an end line before renaming the file into
 * place. Everything written passes through put, which keeps a running FNV-1a hash that the end
 * line carries. read_partial_file accepts the same lines only in that order, hashes them again and
 * frees what it read on failure. records_fit then compares the records with the sequences
 * themselves. While a file is being written, its temporary path is also kept in a global for the
 * signal handler.
 */
#include "output/partial_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "core/common.h"
#include "core/ma.h"
#include "core/paths.h"
#include "core/tuple.h"

namespace vorn {

namespace {

// Both magic lines must have the same length (23 bytes): the readers fetch strlen(kMagic) bytes
// and compare them with either one.
constexpr const char* kMagic = "vorn-partial-results\t1\n";
// Revision 2: a cell of a grid split (pieces instead of chunk lists).
constexpr const char* kMagicGrid = "vorn-partial-results\t2\n";
// The standard 64-bit FNV offset basis and prime. With other values, files already written would
// no longer match their checksums.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// Folds n bytes into the state h and returns the new state. Hashing a and then b from that state
// equals hashing them joined, which lets put, LineReader and the sequence checksums work piece by
// piece. The multiplication wraps modulo 2^64.
uint64_t fnv1a(uint64_t h, const void* bytes, size_t n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= kFnvPrime;
  }
  return h;
}

// Hashes the value as eight bytes, lowest first, so the result does not depend on the machine's
// byte order: 258 goes in as 2, 1 and six zeros.
uint64_t fnv1a_int(uint64_t h, int64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(static_cast<uint64_t>(v) >> (8 * i));
  return fnv1a(h, b, 8);
}

// The temporary file being written, for the signal handler: a part that is
// cancelled (SIGTERM from a batch system, Ctrl-C) removes it before ending
// the way the signal would have ended it.
char g_signal_temp_path[4096];
// Tells the handler whether the path above names a file to remove. The type is one that a signal
// handler may read while the program writes it.
volatile std::sig_atomic_t g_signal_temp_armed = 0;
constexpr int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Uses only calls that POSIX allows in a signal handler. Restoring the default action and raising
// the signal again makes the process end by that signal, so its parent sees the true cause.
void remove_temp_and_end(int sig) {
  if (g_signal_temp_armed) unlink(g_signal_temp_path);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void remove_armed_temp() {
  if (g_signal_temp_armed) unlink(g_signal_temp_path);
}

// Arms the handler for `path` (and the removal at an exit without
// destructors); signals some other part of the program already handles
// are left to it.
void arm_signal_cleanup(const std::string& path) {
  // A path that does not fit with its terminating zero is not armed; removing that file is then
  // left to abandon().
  if (path.size() >= sizeof g_signal_temp_path) return;
  std::memcpy(g_signal_temp_path, path.c_str(), path.size() + 1);
  // Set after the path is copied, because the handler uses the path as soon as it finds the flag
  // set.
  g_signal_temp_armed = 1;
  set_abandon_handler(remove_armed_temp);
  for (const int sig : kCleanupSignals) {
    struct sigaction current {};
    // A signal that is ignored, such as SIGHUP under nohup, stays ignored. When a second file is
    // armed, the handler is already installed, and the new path and flag are enough.
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      std::signal(sig, remove_temp_and_end);
    }
  }
}

// The handlers stay installed. With the flag down they remove nothing and just let the signal end
// the process.
void disarm_signal_cleanup() { g_signal_temp_armed = 0; }

// Floats are stored as their bit pattern in hexadecimal, so they come back exactly, with no
// rounding through decimal text: 1.0 is written as 3f800000. bits_float is the way back.
uint32_t float_bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float bits_float(uint32_t u) {
  float f = 0;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// A name written as the last field of a line: tabs and line ends would
// break the line structure, so they are shown as '_'.
std::string field_safe(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = '_';
  }
  return out;
}

// Gives at least one field, even for an empty line, so callers may read f[0] unchecked. Empty
// fields are kept: "a", tab, tab, "b" makes three. The views point into the line and end with it.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t from = 0;
  while (true) {
    const size_t tab = line.find('\t', from);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(from));
      return fields;
    }
    fields.push_back(line.substr(from, tab - from));
    from = tab + 1;
  }
}

// Succeeds only when the whole text is one number that fits T. "12x", " 12", "+12" and an empty
// field all fail, and so does a value too large for the type.
template <class T>
bool parse_number(std::string_view s, T& v, int base = 10) {
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Reads a file line by line from a stream, never holding more than one
// line: a line longer than `max_line` bytes is an error rather than an
// allocation that grows with whatever the stream delivers. Every byte
// before the current line (from the file's first byte) is hashed for the
// end checksum.
class LineReader {
 public:
  // `hashed` holds the bytes already read from `file` (the magic line).
  LineReader(FILE* file, size_t max_line, std::string_view hashed)
      : file_(file), max_line_(max_line), hash_(fnv1a(kFnvOffset, hashed.data(), hashed.size())) {}
  // kCut: the file ends inside a line (with no '\n').
  enum class Status { kLine, kEnd, kCut, kTooLong, kReadError };
  // The next line without its '\n'.
  Status next(std::string_view& line) {
    // The previous line joins the hash only now, when the next one is asked for. That is why
    // hash_before_line() leaves out the current line, and why views into the old line end here.
    hash_ = fnv1a(hash_, line_.data(), line_.size());
    line_.clear();
    while (true) {
      if (at_ == filled_ && !refill()) {
        if (std::ferror(file_) != 0) return Status::kReadError;
        // With the input used up, an empty line_ means the file ended cleanly after a '\n';
        // anything in it is a last line without one.
        return line_.empty() ? Status::kEnd : Status::kCut;
      }
      const char* const from = buffer_.data() + at_;
      const void* const nl = std::memchr(from, '\n', filled_ - at_);
      const size_t take =
          nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - from) + 1 : filled_ - at_;
      // The extra byte is room for the '\n': with a limit of 10, a line of 10 letters takes 11
      // bytes and passes. Testing before the append keeps line_ within that size.
      if (line_.size() + take > max_line_ + 1) return Status::kTooLong;
      line_.append(from, take);
      at_ += take;
      if (nl != nullptr) break;
    }
    // Counts complete lines only. After kTooLong the number is still that of the line before, so
    // the message for it adds one.
    ++number_;
    line = std::string_view(line_).substr(0, line_.size() - 1);
    return Status::kLine;
  }
  // FNV-1a 64 of every byte before the current line.
  uint64_t hash_before_line() const { return hash_; }
  long number() const { return number_; }

 private:
  bool refill() {
    at_ = 0;
    filled_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    return filled_ > 0;
  }
  FILE* file_;
  size_t max_line_;
  std::string line_;  // the current line with its '\n'
  uint64_t hash_;
  long number_ = 1;  // the magic line is line 1
  std::vector<char> buffer_ = std::vector<char>(size_t{1} << 16);
  size_t at_ = 0;
  size_t filled_ = 0;
};

// Parses "key value" pairs at fields[at], fields[at + 2], ... after checking
// their keys; used by the header lines.
bool expect_key(const std::vector<std::string_view>& fields, size_t at, const char* key) {
  // The bound is tested first, so a line that is too short counts as a wrong key and is not read
  // past its end.
  return at < fields.size() && fields[at] == key;
}

// Builds a record from the fields of an "ma" line, in the order put_records writes them; the two
// must change together. The caller has checked f[0]. On success it owns the new record, and on
// failure `out` is left as it was.
bool parse_ma(const std::vector<std::string_view>& f, MA*& out) {
  // The key, 4 coordinates, the score, 2 floats, 15 counts and chunk numbers, the strand and the
  // tuple count: 1 + 4 + 1 + 2 + 15 + 1 + 1 = 25. Tuples follow from there, one field each.
  constexpr size_t kFixed = 25;
  if (f.size() < kFixed) return false;
  MA m;
  int32_t* const ints1[] = {&m.query_start, &m.subject_start, &m.query_end, &m.subject_end};
  size_t i = 1;
  for (int32_t* p : ints1) {
    if (!parse_number(f[i++], *p)) return false;
  }
  if (!parse_number(f[i++], m.score)) return false;
  uint32_t entropy = 0;
  uint32_t information = 0;
  // These two are bit patterns in base 16, not decimal numbers.
  if (!parse_number(f[i++], entropy, 16) || !parse_number(f[i++], information, 16)) return false;
  m.entropy = bits_float(entropy);
  m.mutual_information = bits_float(information);
  int32_t* const ints2[] = {&m.mutations1[0], &m.mutations1[1], &m.mutations1[2], &m.ts,         &m.tv,
                            &m.gap_columns,   &m.gaps1,         &m.gaps2,         &m.gap_opens1, &m.gap_opens2,
                            &m.mutations2[0], &m.mutations2[1], &m.mutations2[2], &m.query_chunk, &m.subject_chunk};
  for (int32_t* p : ints2) {
    if (!parse_number(f[i++], *p)) return false;
  }
  int32_t reverse = 0;
  int64_t tuples = 0;
  if (!parse_number(f[i++], reverse) || (reverse != 0 && reverse != 1)) return false;
  // The stated count must equal the fields left over: 3 tuples need exactly 28 fields. The sign is
  // tested before the cast, which would turn a negative count into a huge one.
  if (!parse_number(f[i++], tuples) || tuples < 0 || static_cast<size_t>(tuples) != f.size() - kFixed) return false;
  m.reverse = static_cast<uint8_t>(reverse);

  // The fixed fields were parsed into a local record, so the returns above had nothing to free.
  // From here on a failure must free ma.
  MA* ma = NewMA();
  *ma = m;
  // The assignment copied the links of m as well. Both are cleared so that the tuple list is built
  // from an empty one.
  ma->next = nullptr;
  ma->tuples = nullptr;
  tuple* last = nullptr;
  for (size_t k = kFixed; k < f.size(); ++k) {
    const std::string_view t = f[k];
    const size_t c1 = t.find(',');
    // With no first comma, c2 is npos too, so one test below covers both. A third comma ends up in
    // the size text, where parse_number refuses it.
    const size_t c2 = c1 == std::string_view::npos ? c1 : t.find(',', c1 + 1);
    int32_t end = 0;
    int32_t diagonal = 0;
    int32_t size = 0;
    if (c2 == std::string_view::npos || !parse_number(t.substr(0, c1), end) ||
        !parse_number(t.substr(c1 + 1, c2 - c1 - 1), diagonal) || !parse_number(t.substr(c2 + 1), size)) {
      FreeMA(ma);
      return false;
    }
    tuple* x = CreateTuple(end, diagonal, size);
    if (last == nullptr) {
      ma->tuples = x;
    } else {
      last->next = x;
    }
    last = x;
  }
  out = ma;
  return true;
}

// The value of row c on a strand or piece line, in its kind's list
// (`Strand` is PartialStrand or const PartialStrand).
template <class Strand>
auto& column_value(Strand& s, const FooterCounter& c) {
  // Every transfer between a feature and a PartialStrand finds its slot here, so the file's column
  // order is set by the `column` values of the table and not by the order of its rows.
  return c.kind == CounterKind::kWork ? s.counters[c.column] : s.times[c.column];
}

// The row whose value stands in `column` of the `kind` list.
const FooterCounter& column_row(CounterKind kind, int column) {
  for (const FooterCounter& c : kFooterCounters) {
    if (c.kind == kind && c.column == column) return c;
  }
  __builtin_unreachable();  // the table has every column once (core/counters.h)
}

// Reads one value of the strand line; "" or what is wrong with it.
std::string strand_value(std::string_view text, const std::string& what, int64_t& v) {
  // The text is parsed as a signed number, so a negative value is reported as out of range and not
  // as something that is no number.
  if (!parse_number(text, v)) return what + " is not a number";
  if (v < 0 || v > kMaxPartialValue) {
    return what + " (" + std::string(text) + ") is outside 0 to " + std::to_string(kMaxPartialValue);
  }
  return "";
}

// The histogram, counters and times of a strand line (from field `at`, two
// fields after the strand letter) or a piece line (six fields later); ""
// or what is wrong with them: `key` when the line has not their shape,
// else the value out of range, named after `what`.
std::string parse_totals(const std::vector<std::string_view>& f, size_t at, const char* key, const std::string& what,
                         PartialStrand& s) {
  // Counted from `at`: the word "histogram", 32 classes, the word "counters", its values, the word
  // "times" and its values. The length is tested before the words, since the words are looked up
  // at fixed places such as at + 33.
  const size_t fields = at + 1 + 32 + 1 + kPartialCounters + 1 + kPartialTimes;
  if (f.size() != fields || f[at] != "histogram" || f[at + 33] != "counters" ||
      f[at + 34 + kPartialCounters] != "times") {
    return key;
  }
  const std::string prefix = what + " : ";
  std::string bad;
  // The loops stop as soon as `bad` is set, so the message names the first wrong value on the
  // line.
  for (int c = 0; c < 32 && bad.empty(); ++c) {
    bad = strand_value(f[at + 1 + c], prefix + "histogram class " + std::to_string(c), s.histogram[c]);
  }
  // In column order: the first value out of range is the one named.
  for (int column = 0; column < kPartialCounters && bad.empty(); ++column) {
    const FooterCounter& c = column_row(CounterKind::kWork, column);
    bad = strand_value(f[at + 34 + column], prefix + "counter \"" + c.label + "\"", s.counters[column]);
  }
  for (int column = 0; column < kPartialTimes && bad.empty(); ++column) {
    const FooterCounter& c = column_row(CounterKind::kCpuTime, column);
    bad = strand_value(f[at + 35 + kPartialCounters + column], prefix + "cpu-time \"" + c.label + "\"",
                       s.times[column]);
  }
  return bad;
}

// The strand line; "" or what is wrong with it.
std::string parse_strand(const std::vector<std::string_view>& f, PartialStrand& s) {
  // Needed before f[1] is read for the message; parse_totals checks the exact length. The
  // histogram starts at field 2, after the key and the strand letter.
  if (f.size() < 2) return "strand";
  return parse_totals(f, 2, "strand", "strand " + std::string(f[1]), s);
}

}  // namespace

// Copies the 32 histogram classes and, through the member pointers of kFooterCounters, every
// counter and time. A row added to that table is picked up here and in add_strand_totals without a
// change to either.
void strand_totals(const feature& f, PartialStrand& out) {
  for (int c = 0; c < 32; ++c) out.histogram[c] = f.MAcount[c];
  for (const FooterCounter& c : kFooterCounters) column_value(out, c) = f.*c.member;
}

// Adds two counts of 0 or more and stops at kMaxPartialValue instead of wrapping. The sum
// therefore stays within the range that strand_value accepts when a file is read.
int64_t add_partial_counts(int64_t a, int64_t b) {
  int64_t sum = 0;
  // On overflow `sum` holds the wrapped value, so the overflow result has to be tested before the
  // sum is compared.
  if (__builtin_add_overflow(a, b, &sum) || sum > kMaxPartialValue) return kMaxPartialValue;
  return sum;
}

// Adds the counters and times to f, each held to kMaxPartialValue. The histogram of `in` takes no
// part.
void add_strand_totals(const PartialStrand& in, feature& f) {
  for (const FooterCounter& c : kFooterCounters) f.*c.member = add_partial_counts(f.*c.member, column_value(in, c));
}

// Hashes the number of chunks, then each name and chunk size in order. `names` needs an entry for
// every chunk of d.
uint64_t names_checksum(const Data& d, const std::vector<std::string>& names) {
  uint64_t h = fnv1a_int(kFnvOffset, d.nbchunks);
  for (int32_t c = 0; c < d.nbchunks; ++c) {
    const std::string& name = names[static_cast<size_t>(c)];
    // The length goes in before the letters, so that the names "ab", "c" and "a", "bc" do not feed
    // the same bytes.
    h = fnv1a_int(h, static_cast<int64_t>(name.size()));
    h = fnv1a(h, name.data(), name.size());
    h = fnv1a_int(h, d.chunksize[static_cast<size_t>(c)]);
  }
  return h;
}

// Carries on from the state names_checksum returned and adds the d.size bytes of sequence data.
// The result depends on names, sizes and letters together.
uint64_t sequence_checksum(uint64_t names_stage, const Data& d) {
  return fnv1a(names_stage, d.data, static_cast<size_t>(d.size));
}

uint64_t sequence_checksum(const Data& d) { return sequence_checksum(names_checksum(d, d.chunkname), d); }

// Looks at the magic line only. A file that cannot be opened or is shorter than that line gives
// false, with no error reported.
bool is_partial_file(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char head[32] = {};
  const size_t n = std::fread(head, 1, std::strlen(kMagic), f);
  std::fclose(f);
  return n == std::strlen(kMagic) && (std::memcmp(head, kMagic, n) == 0 || std::memcmp(head, kMagicGrid, n) == 0);
}

// --- writer -------------------------------------------------------------------

PartialWriter::~PartialWriter() { abandon(); }

// Formats, hashes and writes one piece of text. A failure is only noted in failed_, so callers
// need not test each call; commit reports it at the end.
void PartialWriter::put(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so a copy is taken beforehand for a second pass into the
  // larger buffer.
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string large;
  const char* text = small;
  // n leaves out the terminating zero: 511 characters fit in the 512 bytes, while 512 need the
  // second pass. Record lines are put tuple by tuple, so most text stays small.
  if (n >= static_cast<int>(sizeof small)) {
    large.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(large.data(), large.size(), format, copy);
    text = large.data();
  }
  va_end(copy);
  if (n < 0) {
    failed_ = true;
    return;
  }
  // Exactly the bytes written are hashed, without the terminating zero, because the reader hashes
  // what it finds in the file.
  hash_ = fnv1a(hash_, text, static_cast<size_t>(n));
  if (std::fwrite(text, 1, static_cast<size_t>(n), file_) != static_cast<size_t>(n)) failed_ = true;
}

// Sets `target` to the file that the final rename replaces. Symbolic links are followed first, so
// a link stays in place and the file it leads to is renewed. On false, `error` is the rest of a
// sentence that the caller begins.
bool partial_destination(const std::string& path, std::string& target, std::string& error) {
  if (path == "-") {
    error = "\"-\" : the partial-results file is renamed into place, which needs a file name, not standard "
            "output";
    return false;
  }
  std::string link_error;
  if (!follow_symbolic_links(path, target, link_error)) {
    error = "\"" + path + "\", a symbolic link that cannot be followed (" + link_error + ")";
    return false;
  }
  const std::string kind = unreplaceable_kind(target);
  if (!kind.empty()) {
    error = "\"" + path + "\", " + (target == path ? "" : "a link to \"" + target + "\", ") + kind +
            " : the partial-results file is written beside it and renamed over it, which needs a regular "
            "file or a new name";
    return false;
  }
  return true;
}

// Creates the temporary file and writes the header lines in the order the reader demands. True
// means the file was created; a header line that could not be written shows up in commit.
bool PartialWriter::open(const std::string& path, const PartialFileInfo& info) {
  abandon();  // a writer may be opened again (one process running many command lines)
  records_ = 0;
  failed_ = false;
  error_.clear();
  std::string refusal;
  if (!partial_destination(path, path_, refusal)) {
    error_ = "cannot write the partial-results file " + refusal;
    return false;
  }
  // The temporary file is in the target's own directory, as rename cannot move a file to another
  // file system. Process 1234 writing "a.part" uses "a.part.tmp1234".
  temp_path_ = path_ + ".tmp" + std::to_string(static_cast<long>(getpid()));
  // Created anew (never through a link planted under the temporary name);
  // a stale one left by an earlier process of the same number goes first.
  const auto create = [&] { return ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); };
  int fd = create();
  // Tried once more and only when the name was taken and could be removed; any other failure keeps
  // its errno for the message.
  if (fd < 0 && errno == EEXIST && ::unlink(temp_path_.c_str()) == 0) fd = create();
  file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (file_ == nullptr) {
    // The text is built before the close below, which could change errno.
    error_ = "cannot create \"" + temp_path_ + "\" : " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    temp_path_.clear();
    return false;
  }
  arm_signal_cleanup(temp_path_);
  // The hash starts before the magic line is put, so that line is covered too. The reader matches
  // this by handing the same bytes to LineReader.
  hash_ = kFnvOffset;
  put("%s", info.grid_columns > 0 ? kMagicGrid : kMagic);
  put("version\t%s\n", field_safe(info.version).c_str());
  put("options\t%s\n", field_safe(info.options).c_str());
  put("files\t%d\n", static_cast<int>(info.nb_files));
  for (int k = 0; k < info.nb_files; ++k) {
    const PartialFileInfo::Sequences& s = info.files[k];
    // The checksum is padded to 16 digits because the reader refuses any other width. File numbers
    // start at 1.
    put("file\t%d\tchunks\t%lld\tletters\t%lld\tchecksum\t%016llx\tname\t%s\n", k + 1,
        static_cast<long long>(s.chunks), static_cast<long long>(s.letters),
        static_cast<unsigned long long>(s.checksum), field_safe(s.name).c_str());
  }
  put("statistics\t%s\n", field_safe(info.statistics).c_str());
  put("part\t%lld\t%lld\tchunks\t%lld\t%lld\n", static_cast<long long>(info.part_index),
      static_cast<long long>(info.part_count), static_cast<long long>(info.first_chunk),
      static_cast<long long>(info.end_chunk));
  // Written under the same condition that chose kMagicGrid, since the reader expects this line
  // after that magic line and refuses it after the other.
  if (info.grid_columns > 0) {
    put("grid\t%lld\t%lld\ttargets\t%lld\t%lld\n", static_cast<long long>(info.grid_rows),
        static_cast<long long>(info.grid_columns), static_cast<long long>(info.first_target),
        static_cast<long long>(info.end_target));
  }
  return true;
}

// Writes the record count ahead of the records, which tells the reader how many lines belong to
// the chunk. Chunks must be added in rising order and each at most once, and must lie in the range
// given to open, or the file will be refused.
void PartialWriter::add_chunk(int32_t chunk, const MA* head) {
  int64_t n = 0;
  for (const MA* m = head; m != nullptr; m = m->next) ++n;
  put("chunk\t%ld\trecords\t%lld\n", static_cast<long>(chunk), static_cast<long long>(n));
  put_records(head);
}

// The grid form of add_chunk: one list per query chunk and strand, together with its own totals.
// Pieces must come by rising chunk, and the forward one before the reverse one of the same chunk.
void PartialWriter::add_piece(const PartialPiece& piece) {
  int64_t n = 0;
  for (const MA* m = piece.head; m != nullptr; m = m->next) ++n;
  put("piece\t%ld\t%c\trecords\t%lld\tspoiled\t%d\thistogram", static_cast<long>(piece.chunk),
      piece.reverse ? 'r' : 'f', static_cast<long long>(n), piece.spoiled ? 1 : 0);
  for (const int64_t v : piece.own.histogram) put("\t%lld", static_cast<long long>(v));
  put("\tcounters");
  for (const int64_t v : piece.own.counters) put("\t%lld", static_cast<long long>(v));
  put("\ttimes");
  for (const int64_t v : piece.own.times) put("\t%lld", static_cast<long long>(v));
  put("\n");
  put_records(piece.head);
}

// Writes one line per record: the 25 fixed fields that parse_ma expects, then one field per tuple.
// The tuples are counted first because their number comes before them on the line.
void PartialWriter::put_records(const MA* head) {
  int64_t n = 0;
  for (const MA* m = head; m != nullptr; m = m->next) {
    ++n;
    int64_t tuples = 0;
    for (const tuple* t = m->tuples; t != nullptr; t = t->next) ++tuples;
    put("ma\t%d\t%d\t%d\t%d\t%lld\t%08x\t%08x\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%lld",
        m->query_start, m->subject_start, m->query_end, m->subject_end, static_cast<long long>(m->score),
        static_cast<unsigned>(float_bits(m->entropy)), static_cast<unsigned>(float_bits(m->mutual_information)),
        m->mutations1[0], m->mutations1[1], m->mutations1[2], m->ts, m->tv, m->gap_columns, m->gaps1, m->gaps2,
        m->gap_opens1, m->gap_opens2, m->mutations2[0], m->mutations2[1], m->mutations2[2], m->query_chunk,
        m->subject_chunk, static_cast<int>(m->reverse), static_cast<long long>(tuples));
    for (const tuple* t = m->tuples; t != nullptr; t = t->next) put("\t%d,%d,%d", t->end, t->diagonal, t->size);
    put("\n");
  }
  // The running total goes into the end line, where the reader compares it with the records it has
  // read.
  records_ += n;
}

// Adds the two strand lines, forward first, and the end line, then closes the file and renames it
// over the target. Until the rename succeeds an existing target is untouched, and each failure
// path removes the temporary file through abandon().
bool PartialWriter::commit(const feature& forward, const feature& reverse) {
  const feature* strands[2] = {&forward, &reverse};
  for (int s = 0; s < 2; ++s) {
    PartialStrand t;
    strand_totals(*strands[s], t);
    put("strand\t%c\thistogram", s == 0 ? 'f' : 'r');
    for (const int64_t v : t.histogram) put("\t%lld", static_cast<long long>(v));
    put("\tcounters");
    for (const int64_t v : t.counters) put("\t%lld", static_cast<long long>(v));
    put("\ttimes");
    for (const int64_t v : t.times) put("\t%lld", static_cast<long long>(v));
    put("\n");
  }
  // Taken before the end line is put, so the checksum covers every byte in front of that line, the
  // same span as hash_before_line() in the reader.
  const uint64_t body = hash_;
  put("end\trecords\t%lld\tchecksum\t%016llx\n", static_cast<long long>(records_),
      static_cast<unsigned long long>(body));
  // errno is saved here because the fclose below may overwrite it.
  const int err_write = failed_ || std::fflush(file_) != 0 || std::ferror(file_) ? errno : 0;
  const bool write_failed = failed_ || std::ferror(file_) != 0;
  // Closing is checked as well, since some write errors are reported only then.
  const bool close_failed = std::fclose(file_) != 0;
  // The stream is gone whether or not fclose succeeded, and abandon() must not close it a second
  // time.
  file_ = nullptr;
  if (write_failed || close_failed) {
    error_ = "cannot write \"" + temp_path_ + "\" : " + std::strerror(err_write != 0 ? err_write : errno);
    abandon();
    return false;
  }
  disarm_signal_cleanup();
  // What was checked at the start may have been replaced since.
  const std::string kind = unreplaceable_kind(path_);
  if (!kind.empty()) {
    error_ = "cannot rename \"" + temp_path_ + "\" to \"" + path_ + "\" : it is now " + kind;
    abandon();
    return false;
  }
  // On POSIX the rename replaces the target in one step, so another process finds either the old
  // file or the complete new one.
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    error_ = "cannot rename \"" + temp_path_ + "\" to \"" + path_ + "\" : " + std::strerror(errno);
    abandon();
    return false;
  }
  // With no temporary path left, the abandon() in the destructor has nothing to remove.
  temp_path_.clear();
  return true;
}

// Closes and removes whatever is unfinished. It leaves file_ null and the path empty, so calling
// it again does nothing; open, the failure paths and the destructor all rely on that.
void PartialWriter::abandon() {
  disarm_signal_cleanup();
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_path_.empty()) {
    std::remove(temp_path_.c_str());
    temp_path_.clear();
  }
}

// --- reader -------------------------------------------------------------------

namespace {

// The reader proper; on false `out` may hold records (the caller frees them).
bool read_partial_contents(FILE* file, const PartialReadLimits& limits, PartialContents& out, std::string& error) {
  // The magic line first: anything else (a FASTA file, a device such as
  // /dev/zero) is refused before a byte more is read.
  const size_t magic_size = std::strlen(kMagic);
  std::string head(magic_size, '\0');
  const size_t got = std::fread(head.data(), 1, magic_size, file);
  const bool grid = got == magic_size && head == kMagicGrid;
  if (got != magic_size || (head != kMagic && !grid)) {
    error = std::ferror(file) != 0 ? "cannot be read : " + std::string(std::strerror(errno))
                                   : std::string("is not a partial-results file");
    return false;
  }
  // Takes over right behind the magic line, whose bytes are passed in so that the checksum starts
  // at the first byte of the file.
  LineReader lines(file, limits.max_line_bytes, head);
  std::string_view line;
  std::vector<std::string_view> f;

  // Returns false in every case, so a check can both set the message and fail in one expression.
  const auto bad_line = [&](const std::string& what) {
    error = "is corrupted : line " + std::to_string(lines.number()) + " (" + what + ")";
    return false;
  };
  // The next line split at tabs; false (with the error set) at the end of
  // the file, on a line too long or on a read error.
  const auto next_line = [&]() {
    switch (lines.next(line)) {
      case LineReader::Status::kLine:
        f = split_tabs(line);
        return true;
      case LineReader::Status::kEnd:
      case LineReader::Status::kCut:
        error = "is truncated (it does not end with its end line)";
        return false;
      case LineReader::Status::kTooLong:
        error = "is corrupted : line " + std::to_string(lines.number() + 1) + " is longer than " +
                std::to_string(limits.max_line_bytes) + " bytes";
        return false;
      case LineReader::Status::kReadError:
        break;
    }
    error = "cannot be read : " + std::string(std::strerror(errno));
    return false;
  };
  // False either when no line could be read or when its key is another one; the error is set in
  // both cases.
  const auto next_fields = [&](const char* key) { return next_line() && (f[0] == key || bad_line(key)); };
  // A 0-based chunk index or count of a 32-bit chunk table.
  const auto chunk_number = [](std::string_view text, int64_t& v) {
    // The upper bound lets these values be cast to int32_t further down without loss.
    return parse_number(text, v) && v >= 0 && v <= INT32_MAX;
  };

  PartialFileInfo& info = out.info;
  if (!next_fields("version")) return false;
  if (f.size() != 2) return bad_line("version");
  info.version = std::string(f[1]);
  if (!next_fields("options")) return false;
  if (f.size() != 2) return bad_line("options");
  info.options = std::string(f[1]);
  if (!next_fields("files")) return false;
  if (f.size() != 2 || !parse_number(f[1], info.nb_files) || (info.nb_files != 1 && info.nb_files != 2)) {
    return bad_line("files");
  }
  for (int k = 0; k < info.nb_files; ++k) {
    PartialFileInfo::Sequences& s = info.files[k];
    int file_number = 0;
    if (!next_fields("file")) return false;
    // The field count is tested first, which makes the fixed indexes after it valid. A name is
    // always one field, as the writer replaced its tabs.
    if (f.size() != 10 || !parse_number(f[1], file_number) || file_number != k + 1 || !expect_key(f, 2, "chunks") ||
        !chunk_number(f[3], s.chunks) || !expect_key(f, 4, "letters") || !parse_number(f[5], s.letters) ||
        s.letters < 0 || !expect_key(f, 6, "checksum") || f[7].size() != 16 || !parse_number(f[7], s.checksum, 16) ||
        !expect_key(f, 8, "name")) {
      return bad_line("file");
    }
    s.name = std::string(f[9]);
  }
  if (!next_fields("statistics")) return false;
  if (f.size() != 2) return bad_line("statistics");
  info.statistics = std::string(f[1]);
  if (!next_fields("part")) return false;
  // Parts are numbered 1 to part_count. The chunk range leaves out its end, and an empty range,
  // such as 5 to 5, is accepted.
  if (f.size() != 6 || !parse_number(f[1], info.part_index) || !parse_number(f[2], info.part_count) ||
      !expect_key(f, 3, "chunks") || !chunk_number(f[4], info.first_chunk) || !chunk_number(f[5], info.end_chunk) ||
      info.part_count < 1 || info.part_count > INT32_MAX || info.part_index < 1 ||
      info.part_index > info.part_count || info.end_chunk < info.first_chunk) {
    return bad_line("part");
  }
  if (grid) {
    if (!next_fields("grid")) return false;
    if (f.size() != 6 || !parse_number(f[1], info.grid_rows) || !parse_number(f[2], info.grid_columns) ||
        !expect_key(f, 3, "targets") || !chunk_number(f[4], info.first_target) ||
        !chunk_number(f[5], info.end_target) || info.grid_rows < 1 || info.grid_rows > INT32_MAX ||
        info.grid_columns < 2 || info.grid_columns > INT32_MAX || info.end_target < info.first_target) {
      return bad_line("grid");
    }
  }
  // The header decides whether the records are worth reading.
  if (limits.check_header) {
    // The caller's check returns an empty text to go on. Any other text becomes the error and ends
    // the reading before a record is allocated.
    error = limits.check_header(info);
    if (!error.empty()) return false;
  }
  // The records of a chunk or piece line: `records` lines of query chunk
  // `chunk` (and, in a piece, of its strand and target chunks).
  const auto read_records = [&](int64_t records, int32_t chunk, int reverse, MA*& head, MA*& tail) {
    for (int64_t r = 0; r < records; ++r) {
      if (!next_line()) return false;
      MA* ma = nullptr;
      if (f[0] != "ma" || !parse_ma(f, ma)) return bad_line("record");
      if (head == nullptr) {
        head = ma;
      } else {
        tail->next = ma;
      }
      tail = ma;
      ++out.records;
      // Checked after the record has joined the list, so that on failure it is freed with the
      // others.
      if (ma->query_chunk != chunk) return bad_line("record of another chunk");
      // `reverse` is -1 for a chunk line, which has no strand or target range to check; a piece
      // line gives 0 or 1.
      if (reverse >= 0 && (ma->reverse != reverse || ma->subject_chunk < info.first_target ||
                           ma->subject_chunk >= info.end_target)) {
        return bad_line("record of another strand or target chunk");
      }
    }
    return true;
  };

  // Chunks and their records, then the two strand lines.
  int strands_read = 0;
  // Each turn handles one chunk, piece, strand or end line; read_records takes the record lines in
  // between. Grid files allow pieces only and the others chunks only, so the wrong kind is
  // reported as an unknown line.
  while (true) {
    if (!next_line()) return false;
    if (grid && f[0] == "piece") {
      if (strands_read != 0) return bad_line("piece after the strand lines");
      int64_t chunk = 0;
      int64_t records = 0;
      int spoiled = 0;
      PartialPiece piece;
      if (f.size() < 7 || !chunk_number(f[1], chunk) || (f[2] != "f" && f[2] != "r") ||
          !expect_key(f, 3, "records") || !parse_number(f[4], records) || records < 0 ||
          !expect_key(f, 5, "spoiled") || !parse_number(f[6], spoiled) || (spoiled != 0 && spoiled != 1) ||
          chunk < info.first_chunk || chunk >= info.end_chunk) {
        return bad_line("piece");
      }
      // The totals start at field 7, after the key, chunk, strand, record count and spoiled flag
      // with their words. parse_totals also checks the full length of the line.
      const std::string bad =
          parse_totals(f, 7, "piece", "piece " + std::string(f[1]) + " " + std::string(f[2]), piece.own);
      if (!bad.empty()) return bad_line(bad);
      piece.chunk = static_cast<int32_t>(chunk);
      piece.reverse = f[2] == "r";
      piece.spoiled = spoiled != 0;
      // Pairs of chunk and strand must rise strictly, with forward before reverse: 3 f, 3 r, 4 f
      // is accepted, a second 3 r is not. This also rules out duplicates.
      if (!out.pieces.empty() && (piece.chunk < out.pieces.back().chunk ||
                                  (piece.chunk == out.pieces.back().chunk && piece.reverse <= out.pieces.back().reverse))) {
        return bad_line("piece out of order");
      }
      // Stored before its records are read, so that a list cut short by an error already hangs in
      // `out`, where the caller frees it. No piece is added while `pp` is in use.
      out.pieces.push_back(piece);
      PartialPiece& pp = out.pieces.back();
      if (!read_records(records, pp.chunk, pp.reverse, pp.head, pp.tail)) return false;
    } else if (!grid && f[0] == "chunk") {
      if (strands_read != 0) return bad_line("chunk after the strand lines");
      int64_t chunk = 0;
      int64_t records = 0;
      if (f.size() != 4 || !chunk_number(f[1], chunk) || !expect_key(f, 2, "records") ||
          !parse_number(f[3], records) || records < 0 || chunk < info.first_chunk || chunk >= info.end_chunk ||
          (!out.chunks.empty() && chunk <= out.chunks.back().chunk)) {
        return bad_line("chunk");
      }
      PartialChunk c;
      c.chunk = static_cast<int32_t>(chunk);
      // Stored first for the same reason as a piece: the records read so far must be reachable
      // from `out` if a later one is bad.
      out.chunks.push_back(c);
      PartialChunk& pc = out.chunks.back();
      if (!read_records(records, pc.chunk, -1, pc.head, pc.tail)) return false;
    } else if (f[0] == "strand") {
      // Exactly two strand lines, f and then r. The count also refuses chunks or pieces that come
      // after them.
      const char* expected = strands_read == 0 ? "f" : "r";
      if (strands_read >= 2 || f.size() < 2 || f[1] != expected) return bad_line("strand");
      const std::string bad = parse_strand(f, out.strands[strands_read]);
      if (!bad.empty()) return bad_line(bad);
      ++strands_read;
    } else if (f[0] == "end") {
      if (strands_read != 2) return bad_line("end before the strand lines");
      break;
    } else {
      return bad_line("unknown line");
    }
  }
  // Must be taken before the next read, which would add the end line itself to the hash.
  const uint64_t body = lines.hash_before_line();
  int64_t records = 0;
  uint64_t checksum = 0;
  if (f.size() != 5 || !expect_key(f, 1, "records") || !parse_number(f[2], records) || !expect_key(f, 3, "checksum") ||
      f[4].size() != 16 || !parse_number(f[4], checksum, 16)) {
    return bad_line("end");
  }
  std::string_view rest;
  // Nothing may follow the end line, not even an empty line. The fields in f lose their text with
  // this call, so the count and checksum were parsed before it.
  const LineReader::Status after = lines.next(rest);
  if (after == LineReader::Status::kReadError) return next_line();
  if (after != LineReader::Status::kEnd) return bad_line("text after the end line");
  if (checksum != body || records != out.records) {
    error = "is corrupted (its checksum does not match its contents)";
    return false;
  }
  return true;
}

}  // namespace

// Reads a whole file into `out`. On true the caller owns the records and releases them with
// free_partial_records; on false they are already freed, and `error` is a phrase meant to follow
// the file's name.
bool read_partial_file(const std::string& path, PartialContents& out, std::string& error,
                       const PartialReadLimits& limits) {
  out = PartialContents{};
  out.path = path;
  FILE* const file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot be opened : " + std::string(std::strerror(errno));
    return false;
  }
  const bool ok = read_partial_contents(file, limits, out, error);
  std::fclose(file);
  if (!ok) free_partial_records(out);
  return ok;
}

// Checks every record against the sequences of this run. The reader verified only the form of the
// coordinates, so this has to pass before they are used to index the sequence data.
bool records_fit(const PartialContents& contents, const Data& query, const Data& target, std::string& error) {
  // The records of query chunk `chunk`, from the list head.
  const auto list_fits = [&](int32_t chunk, const MA* head) {
    // The reader has already ruled out negative chunks. Messages count chunks from 1.
    if (chunk >= query.nbchunks) {
      error = "names query chunk " + std::to_string(chunk + 1) + " of a file with " + std::to_string(query.nbchunks);
      return false;
    }
    const int64_t qsize = query.chunksize[static_cast<size_t>(chunk)];
    for (const MA* m = head; m != nullptr; m = m->next) {
      bool ok = m->subject_chunk >= 0 && m->subject_chunk < target.nbchunks;
      // A bad subject chunk must not index chunksize; its size counts as 0 and `ok` is already
      // false.
      const int64_t ssize = ok ? target.chunksize[static_cast<size_t>(m->subject_chunk)] : 0;
      ok = ok && 0 <= m->query_start && m->query_start <= m->query_end && m->query_end <= qsize &&
           0 <= m->subject_start && m->subject_start <= m->subject_end && m->subject_end <= ssize;
      for (const tuple* t = m->tuples; ok && t != nullptr; t = t->next) {
        // A tuple's end lies on the subject, and its query end is end - diagonal. With end 120,
        // diagonal 20 and size 11 it covers 109..120 on the subject and 89..100 on the query. The
        // 64-bit sum cannot overflow on extreme file values.
        const int64_t qe = static_cast<int64_t>(t->end) - t->diagonal;
        ok = t->size >= 0 && t->end - static_cast<int64_t>(t->size) >= 0 && t->end <= ssize &&
             qe - t->size >= 0 && qe <= qsize;
      }
      if (!ok) {
        error = "has a record outside its sequences (query chunk " + std::to_string(chunk + 1) + ")";
        return false;
      }
    }
    return true;
  };
  // A file fills either the chunks or the pieces, so one of the two loops has nothing to do.
  for (const PartialChunk& c : contents.chunks) {
    if (!list_fits(c.chunk, c.head)) return false;
  }
  for (const PartialPiece& p : contents.pieces) {
    if (!list_fits(p.chunk, p.head)) return false;
  }
  return true;
}

void free_partial_records(PartialContents& contents) {
  const auto free_list = [](MA*& head, MA*& tail) {
    FreeMAList(head);
    // The tail pointed into the list just freed. The chunks and pieces themselves stay in
    // `contents`.
    tail = nullptr;
  };
  for (PartialChunk& c : contents.chunks) free_list(c.head, c.tail);
  for (PartialPiece& p : contents.pieces) free_list(p.head, p.tail);
}

}  // namespace vorn
