// Files as the system knows them, for the checks made before anything is
// written: a file is identified by its device and inode (what stat()
// reaches), so every spelling of it compares equal: a relative or absolute
// path, a symbolic or hard link, "-", /dev/stdin or /proc/self/fd/0 for
// standard input. Nothing here creates, truncates or writes a file.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vorn {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool character_device = false;  // a terminal, /dev/null: writing it destroys nothing
  bool operator==(const FileIdentity&) const = default;
};

// The file an input name reads: "-" is standard input (fstat of 0), any
// other name the file stat() follows it to; nothing when it does not exist
// or cannot be examined.
std::optional<FileIdentity> input_identity(const std::string& name);

// The file `path` names now (stat, links followed); nothing when it does
// not exist.
std::optional<FileIdentity> path_identity(const std::string& path);

// Where a chain of symbolic links starting at `path` ends: each link is
// replaced by its target (a relative target is taken from the link's
// folder) until a name that is no link, or does not exist, is reached.
// `path` itself when it is no link. False, with `error` set, on a loop or
// a link that cannot be read.
bool follow_symbolic_links(const std::string& path, std::string& target, std::string& error);

// What lies at `path` (not followed if it is a link) when a new regular
// file may not be renamed over it: "a directory", "a FIFO", "a character
// device", "a block device", "a socket", "a symbolic link"; empty when it
// is a regular file or does not exist.
std::string unreplaceable_kind(const std::string& path);

// Reopens on /dev/null each of the standard streams 0, 1 and 2 that is
// closed, so that no file opened later takes its number (a file given the
// number 2 would receive every warning). Standard input is reopened for
// writing only and the two outputs for reading only: using the stream
// still fails as using a closed one does (results sent to a closed
// standard output are a write error, not lost in silence).
void reserve_standard_streams();

}  // namespace vorn
