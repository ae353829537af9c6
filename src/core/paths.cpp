/*
 * Answers questions about paths through the stat family of calls: which file a name reaches, where
 * a chain of links ends, what kind of thing stands at a name. The identity functions follow links,
 * while the link walk and the kind check use lstat to see the link itself. Filling closed standard
 * descriptors is a separate job, which must come before other files are opened.
 */
#include "core/paths.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vorn {

namespace {

FileIdentity identity_of(const struct stat& st) { return FileIdentity{st.st_dev, st.st_ino, S_ISCHR(st.st_mode)}; }

// The folder part of `path` with its final slash ("" for a bare name).
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// As many links as the kernel follows in one path (Linux's limit).
constexpr int kMaxLinks = 40;

}  // namespace

std::optional<FileIdentity> input_identity(const std::string& name) {
  struct stat st {};
  if (name == "-") {
    if (fstat(STDIN_FILENO, &st) != 0) return std::nullopt;
    return identity_of(st);
  }
  return path_identity(name);
}

std::optional<FileIdentity> path_identity(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

bool follow_symbolic_links(const std::string& path, std::string& target, std::string& error) {
  target = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    // Any lstat failure, not only a missing name, ends the walk as a success with the last name
    // reached.
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    // Forty links may be replaced; a forty-first gives ELOOP, which also ends a loop.
    if (hops == kMaxLinks) {
      error = std::strerror(ELOOP);
      return false;
    }
    // One byte beyond the reported size: a result that fills the buffer may be cut short, so it is
    // rejected below.
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) {
      error = n < 0 ? std::strerror(errno) : "the link changed while it was read";
      return false;
    }
    const std::string next(link.data(), static_cast<size_t>(n));
    // From "a/b" a link text "../c" gives "a/../c", while "/c" replaces the whole name.
    target = !next.empty() && next[0] == '/' ? next : folder_of(target) + next;
  }
}

std::string unreplaceable_kind(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::string();
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  return "not a regular file";
}

void reserve_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free number, which is `fd` since the
    // streams below it are open by now.
    const int got = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    // A lower number comes back when reopening an earlier stream failed; the descriptor is then
    // moved up to fd.
    if (got >= 0 && got != fd) {
      dup2(got, fd);
      close(got);
    }
  }
}

}  // namespace vorn
