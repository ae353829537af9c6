/*
 * Runs a program as a child process and collects what it did, next to small helpers that make
 * fixtures and take text apart. start_binary gives each child a fresh folder whose files receive
 * standard output and error, and returns at once with the process id and the two paths.
 * finish_vorn then waits for that child and reads the files, so each started process needs one
 * call of it. The folders lie under one root per process, which is removed at exit.
 */
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/config.h"
#include "core/progress.h"
#include "seed/motif.h"
#include "stats/karlin.h"
#include "stats/scoring.h"
#include "stats/window.h"
#include "sequence/letters.h"
#include "core/common.h"

extern char** environ;

namespace vorn_test {

// The callback has no captures, so it reaches the work through a static pointer. The pointer stays
// valid because std::exit ends the process before `work` goes out of scope.
void exit_as_top(const std::function<void()>& work) {
  static const std::function<void()>* body = nullptr;
  body = &work;
  std::exit(vorn::run_to_exit_status(
      [](int, char**) {
        (*body)();
        return 0;
      },
      0, nullptr));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

// The per-process temporary folder, removed when the process that made it
// ends (not by the children that death tests fork).
class TempRoot {
 public:
  TempRoot() : owner_(getpid()) {
    char tmpl[] = "/tmp/vorn-test-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (d == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = d;
  }
  ~TempRoot() {
    if (getpid() != owner_) return;
    // With an error code the removal reports failure without throwing, which would end the process
    // from inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  pid_t owner_;
  std::string path_;
};

std::string base_temp_dir() {
  static TempRoot root;
  return root.path();
}
}  // namespace

std::string make_temp_dir() {
  static int counter = 0;
  std::string dir = base_temp_dir() + "/d" + std::to_string(++counter);
  mkdir(dir.c_str(), 0700);
  return dir;
}

VornProcess start_binary(const std::string& binary, const std::vector<std::string>& args, const std::string& input,
                         bool piped, const std::vector<std::string>& extra_env) {
  VornProcess p;
  const std::string dir = make_temp_dir();
  p.out_path = dir + "/stdout";
  p.err_path = dir + "/stderr";

  std::vector<std::string> argv_store;
  argv_store.push_back(binary);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  // These pointers lead into the strings of argv_store, so that vector is complete before the
  // first one is taken and must not grow afterwards.
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store(extra_env);
  std::vector<char*> env;
  // The extra variables go ahead of the inherited ones: where a name occurs twice, a getenv that
  // takes the first match finds the test's value.
  for (auto& e : env_store) env.push_back(e.data());
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input: nothing, the bytes of `input` through a pipe, or the
  // same bytes as a regular file.
  int pipe_fds[2] = {-1, -1};
  if (piped) {
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    // The child must not keep a copy of the write end, or it would hold its own input open and
    // never read end of file.
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  } else if (!input.empty()) {
    const std::string in_path = dir + "/stdin";
    // The stream is a temporary, closed at the end of this statement, so the file is fully written
    // before the child starts.
    std::ofstream(in_path, std::ios::binary) << input;
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, p.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, p.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&p.pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    throw std::runtime_error("cannot start vorn");
  }
  posix_spawn_file_actions_destroy(&actions);
  if (piped) {
    // Once the parent gives up its read end, a write fails as soon as the child's are gone;
    // otherwise it could block on a full pipe for ever.
    close(pipe_fds[0]);
    // The child reads all of its input before it writes anything, so
    // writing everything first cannot deadlock; a child that stops early
    // closes the pipe, which ends the writing (SIGPIPE is ignored here).
    signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(pipe_fds[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Closing the last write end is what gives the child its end of input, also when `input` is
    // empty.
    close(pipe_fds[1]);
  }
  return p;
}

// The files are read only after the wait, when the child has written everything. A child ended by
// a signal gets 128 plus the signal number, as in a shell: SIGABRT (6) gives 134.
RunResult finish_vorn(const VornProcess& p) {
  RunResult r;
  int st = 0;
  waitpid(p.pid, &st, 0);
  if (WIFEXITED(st)) {
    r.status = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    r.status = 128 + WTERMSIG(st);
  }
  r.out = read_file(p.out_path);
  r.err = read_file(p.err_path);
  return r;
}

VornProcess start_vorn(const std::vector<std::string>& args, const std::string& input, bool piped) {
  return start_binary(VORN_BINARY, args, input, piped, {});
}

RunResult run_vorn(const std::vector<std::string>& args) { return finish_vorn(start_vorn(args)); }

RunResult run_binary(const std::string& binary, const std::vector<std::string>& args,
                     const std::vector<std::string>& extra_env) {
  return finish_vorn(start_binary(binary, args, std::string(), false, extra_env));
}

RunResult run_vorn_with_stdin(const std::vector<std::string>& args, const std::string& input, bool piped) {
  return finish_vorn(start_vorn(args, input, piped));
}

std::string chunk_letters(const vorn::Data& d, int32_t chunk) {
  std::string s;
  for (int32_t k = 0; k < d.chunksize[chunk]; ++k) s += vorn::kLetterTable[d.data[d.chunkstart[chunk] + k]];
  return s;
}

vorn::ScoreTables score_tables_from_costs(const vorn::Settings& opt) {
  vorn::ScoreTables t;
  vorn::build_score_matrix(opt, t);
  return t;
}

// For a test that writes cells into the matrix itself: the stored bound does not follow such
// changes until it is computed again here.
void note_cells(vorn::ScoreTables& t) { t.max_abs_cell = vorn::largest_abs_cell(t.matrix); }

void restore_default_settings() { vorn::set_progress_mode(vorn::ProgressMode::kDots); }

std::string example(const std::string& name) { return std::string(VORN_EXAMPLES) + "/" + name; }

// Each call has a folder of its own, so the same name can be used repeatedly without overwriting
// an earlier file.
std::string write_temp_file(const std::string& name, const std::string& content) {
  const std::string path = make_temp_dir() + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out << content;
  return path;
}

std::vector<uint8_t> encode(const std::string& letters) {
  std::vector<uint8_t> codes;
  codes.reserve(letters.size());
  // Reading through unsigned char keeps bytes above 127 from becoming negative arguments.
  for (unsigned char c : letters) {
    const int32_t code = vorn::letter_code_of(c);
    if (code < 0) throw std::invalid_argument("not a sequence letter in test fixture");
    codes.push_back(static_cast<uint8_t>(code));
  }
  return codes;
}

// The text is formatted twice, first only to learn its length, then into a string of that size.
// The first pass uses up its argument list, hence the copy. For "%d" with 42 the length is 2, and
// the size of 3 passed to the second pass leaves room for the terminating zero.
std::string fmt(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, ap);
  va_end(ap);
  return out;
}

// The same seed gives the same letters on every platform, since the 32-bit arithmetic wraps. Bits
// 16 and 17 pick the letter because the lowest bits of such a generator repeat after a few steps.
// Seed 0 becomes 12345, which is below 65536, so the first letter is A.
std::string random_letters(size_t n, uint32_t seed) {
  std::string s(n, 'A');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = "ACGT"[(seed >> 16) & 3];
  }
  return s;
}

vorn::MotifTable motif_table(const std::vector<std::string>& patterns) {
  vorn::MotifTable raw;
  for (const auto& p : patterns) raw.pattern[raw.count++] = p;
  return vorn::normalised_motifs(raw);
}

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// There is one field more than there are tabs, so an empty line gives one empty field and a
// trailing tab an empty last one.
std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (const char c : line) {
    if (c == '\t') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Times differ from run to run, so their lines are dropped to let two outputs be compared. Every
// kept line ends in a newline, even if the last one had none.
std::string without_times(const std::string& err) {
  std::string kept;
  for (const std::string& line : split_lines(err)) {
    if (line.find("cpu-time") != std::string::npos || line.find("real-time") != std::string::npos) continue;
    kept += line + "\n";
  }
  return kept;
}

}  // namespace vorn_test
