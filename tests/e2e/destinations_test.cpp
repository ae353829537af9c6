// Where the results go, checked before anything is written: no output path
// (-o, --dotplot, --partial) may name an input in any spelling, a
// partial-results file replaces only a regular file (a symbolic link is
// followed to its target), and a closed standard stream never lends its
// number to a file opened later. The runs go through /bin/sh so that the
// spellings are the users' own ("< in.fa", "2>&-", a pipe).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace vorn_test {
namespace {

namespace fs = std::filesystem;

// Runs `script` with /bin/sh; in it "$VORN" is the binary and "$D" the
// test's folder.
RunResult sh(const std::string& script, const std::string& dir) {
  return run_binary("/bin/sh", {"-c", script}, {std::string("VORN=") + VORN_BINARY, "D=" + dir});
}

// A folder holding the query and the target (the bundled genomes, which
// align, so every output has contents), a symbolic and a hard link to the
// query, and a partial-results file of the pair.
std::string fixture_folder() {
  const std::string dir = make_temp_dir();
  fs::copy_file(example("dwv.fa"), dir + "/in.fa");
  fs::copy_file(example("vdv1.fa"), dir + "/t.fa");
  fs::create_symlink("in.fa", dir + "/link.fa");
  fs::create_hard_link(dir + "/in.fa", dir + "/hard.fa");
  const RunResult part = sh("\"$VORN\" -q \"$D/in.fa\" \"$D/t.fa\" --partial \"$D/part.vp\"", dir);
  EXPECT_EQ(part.status, 0) << part.err;
  return dir;
}

// The entries of a folder, links not followed.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(Destinations, OutputNamingAnInputIsRefusedInEverySpelling) {
  const std::string dir = fixture_folder();
  const std::string in = dir + "/in.fa";
  const std::string query = read_file(in);
  const std::string part = read_file(dir + "/part.vp");
  ASSERT_FALSE(part.empty());
  const std::string stdin_file = "it is also a sequence file (standard input, \"-\")";
  struct Case {
    const char* what;
    std::string script;
    std::string message;
  };
  const std::vector<Case> cases = {
      // The query read through standard input, its file named by -o, --dotplot or --partial.
      {"-o names the file on standard input", "\"$VORN\" - \"$D/t.fa\" -o \"$D/in.fa\" < \"$D/in.fa\"",
       "Can't create file \"" + in + "\" : " + stdin_file},
      {"--dotplot names the file on standard input", "\"$VORN\" - \"$D/t.fa\" --dotplot \"$D/in.fa\" < \"$D/in.fa\"",
       "Can't create file \"" + in + "\" : " + stdin_file},
      {"--partial names the file on standard input", "\"$VORN\" - \"$D/t.fa\" --partial \"$D/in.fa\" < \"$D/in.fa\"",
       "\"--partial\" names the sequence file \"-\" (standard input)"},
      {"-o /dev/stdin", "\"$VORN\" - \"$D/t.fa\" -o /dev/stdin < \"$D/in.fa\"",
       "Can't create file \"/dev/stdin\" : " + stdin_file},
      {"-o /proc/self/fd/0", "\"$VORN\" - \"$D/t.fa\" -o /proc/self/fd/0 < \"$D/in.fa\"",
       "Can't create file \"/proc/self/fd/0\" : " + stdin_file},
      {"/dev/stdin naming a file also given by name", "\"$VORN\" \"$D/in.fa\" \"$D/t.fa\" -o /dev/stdin < \"$D/in.fa\"",
       "Can't create file \"/dev/stdin\" : it is also a sequence file (\"" + in + "\")"},
      // Links, either way round.
      {"-o a symbolic link to the query", "\"$VORN\" \"$D/in.fa\" \"$D/t.fa\" -o \"$D/link.fa\"",
       "Can't create file \"" + dir + "/link.fa\" : it is also a sequence file (\"" + in + "\")"},
      {"--dotplot a hard link to the query", "\"$VORN\" \"$D/in.fa\" \"$D/t.fa\" --dotplot \"$D/hard.fa\"",
       "Can't create file \"" + dir + "/hard.fa\" : it is also a sequence file (\"" + in + "\")"},
      {"--partial a hard link to the query", "\"$VORN\" \"$D/in.fa\" \"$D/t.fa\" --partial \"$D/hard.fa\"",
       "\"--partial\" names the sequence file \"" + in + "\""},
      {"-o the file a query link points to", "\"$VORN\" \"$D/link.fa\" \"$D/t.fa\" -o \"$D/in.fa\"",
       "Can't create file \"" + in + "\" : it is also a sequence file (\"" + dir + "/link.fa\")"},
      // A merge reads its parts too.
      {"-o names a part of the merge", "\"$VORN\" merge \"$D/in.fa\" \"$D/t.fa\" \"$D/part.vp\" -o \"$D/part.vp\"",
       "Can't create file \"" + dir + "/part.vp\" : it is also a partial-results file to merge"},
      {"--dotplot names a part of the merge",
       "\"$VORN\" merge \"$D/in.fa\" \"$D/t.fa\" \"$D/part.vp\" --dotplot \"$D/part.vp\"",
       "Can't create file \"" + dir + "/part.vp\" : it is also a partial-results file to merge"},
      // The write end of the pipe being read: the reading would never end.
      {"-o /dev/stdin on a pipe", "cat \"$D/in.fa\" | timeout 60 \"$VORN\" - \"$D/t.fa\" -o /dev/stdin",
       "Can't create file \"/dev/stdin\" : " + stdin_file},
      // The refusal comes before any output is created.
      {"an earlier -o is not created", "\"$VORN\" - \"$D/t.fa\" -o \"$D/fresh.txt\" --partial \"$D/in.fa\" < \"$D/in.fa\"",
       "\"--partial\" names the sequence file \"-\" (standard input)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = sh(c.script, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("** ERROR:\n  " + c.message + "\n", 0), 0u) << r.err.substr(0, 300);
    EXPECT_EQ(read_file(in), query);
    EXPECT_EQ(read_file(dir + "/part.vp"), part);
    EXPECT_TRUE(fs::is_symlink(dir + "/link.fa"));
    EXPECT_EQ(entries(dir), (std::set<std::string>{"in.fa", "t.fa", "link.fa", "hard.fa", "part.vp"}));
  }
}

TEST(Destinations, OutputsBesideTheInputsAreAccepted) {
  const std::string dir = fixture_folder();
  const RunResult single = sh("\"$VORN\" -q \"$D/in.fa\" \"$D/t.fa\" -d 3", dir);
  ASSERT_EQ(single.status, 0) << single.err;
  ASSERT_FALSE(single.out.empty());
  struct Case {
    const char* what;
    std::string script;
    std::string results;  // the file the results are in ("" for standard output)
  };
  const std::vector<Case> cases = {
      {"-o - with the query on standard input", "\"$VORN\" -q - \"$D/t.fa\" -d 3 -o - < \"$D/in.fa\"", ""},
      {"a new -o file beside the inputs", "\"$VORN\" -q - \"$D/t.fa\" -d 3 -o \"$D/out.txt\" < \"$D/in.fa\"",
       dir + "/out.txt"},
      {"/dev/stdout while the query is a file", "\"$VORN\" -q \"$D/in.fa\" \"$D/t.fa\" -d 3 -o /dev/stdout < /dev/null",
       ""},
      // Only a partial file must be renamed into place: -o may be a FIFO.
      {"-o a FIFO read by another process",
       "mkfifo \"$D/fifo\" && { cat \"$D/fifo\" > \"$D/piped.txt\" & } && "
       "\"$VORN\" -q - \"$D/t.fa\" -d 3 -o \"$D/fifo\" < \"$D/in.fa\" && wait",
       dir + "/piped.txt"},
      {"a merge's output beside its parts",
       "\"$VORN\" merge -q \"$D/in.fa\" \"$D/t.fa\" \"$D/part.vp\" -d 3 -o \"$D/merged.txt\"", dir + "/merged.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = sh(c.script, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(c.results.empty() ? r.out : read_file(c.results), single.out);
  }
  // A character device read and written (the terminal, here /dev/null)
  // loses nothing: not refused, the run goes on to read it (and finds it
  // empty).
  const RunResult device = sh("\"$VORN\" - \"$D/t.fa\" -o /dev/stdin < /dev/null", dir);
  EXPECT_EQ(device.status, 1);
  EXPECT_EQ(device.err, "* Error : empty file \"-\"\n");
}

// A socket at `path` (what a daemon might leave where a part is written).
void make_socket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  close(fd);
}

TEST(Destinations, PartialFileReplacesOnlyARegularFile) {
  // Short names: a socket path has a small limit.
  const std::string dir = make_temp_dir();
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  fs::create_directory(dir + "/folder");
  make_socket(dir + "/sock");
  fs::create_symlink("fifo", dir + "/to_fifo");
  fs::create_symlink("/dev/full", dir + "/to_device");
  fs::create_symlink("loop_b", dir + "/loop_a");
  fs::create_symlink("loop_a", dir + "/loop_b");
  const std::set<std::string> before = entries(dir);
  const auto kind = [](const std::string& path) { return fs::symlink_status(path).type(); };
  struct Case {
    const char* what;
    std::string path;
    std::string message;  // after "\"--partial\" names "
  };
  const std::string tail =
      " : the partial-results file is written beside it and renamed over it, which needs a regular file or a new "
      "name";
  const std::vector<Case> cases = {
      {"a FIFO", dir + "/fifo", "\"" + dir + "/fifo\", a FIFO" + tail},
      {"a directory", dir + "/folder", "\"" + dir + "/folder\", a directory" + tail},
      {"a socket", dir + "/sock", "\"" + dir + "/sock\", a socket" + tail},
      {"a link to a FIFO", dir + "/to_fifo", "\"" + dir + "/to_fifo\", a link to \"" + dir + "/fifo\", a FIFO" + tail},
      {"a link to a device", dir + "/to_device",
       "\"" + dir + "/to_device\", a link to \"/dev/full\", a character device" + tail},
      {"a loop of links", dir + "/loop_a",
       "\"" + dir + "/loop_a\", a symbolic link that cannot be followed (Too many levels of symbolic links)"},
      {"standard output", "-",
       "\"-\" : the partial-results file is renamed into place, which needs a file name, not standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::file_type was = kind(c.path);
    const RunResult r = run_vorn({example("dwv.fa"), example("vdv1.fa"), "--partial", c.path});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("** ERROR:\n  \"--partial\" names " + c.message + "\n", 0), 0u) << r.err.substr(0, 300);
    EXPECT_EQ(kind(c.path), was);
    EXPECT_EQ(entries(dir), before);
  }
  EXPECT_EQ(kind("/dev/full"), fs::file_type::character);
}

TEST(Destinations, PartialFileThroughASymbolicLinkReplacesItsTarget) {
  const std::string dir = make_temp_dir();
  fs::create_directory(dir + "/store");
  // A relative link into another folder, its target not there yet.
  fs::create_symlink("store/p.vp", dir + "/p.vp");
  const std::vector<std::string> inputs = {example("dwv.fa"), example("vdv1.fa")};
  const RunResult single = run_vorn({inputs[0], inputs[1], "-d", "3"});
  ASSERT_EQ(single.status, 0) << single.err;
  for (const char* round : {"the target is created", "the target is replaced"}) {
    SCOPED_TRACE(round);
    const RunResult part = run_vorn({inputs[0], inputs[1], "-q", "--partial", dir + "/p.vp"});
    ASSERT_EQ(part.status, 0) << part.err;
    EXPECT_TRUE(fs::is_symlink(dir + "/p.vp"));
    EXPECT_EQ(fs::read_symlink(dir + "/p.vp"), "store/p.vp");
    EXPECT_TRUE(fs::is_regular_file(dir + "/store/p.vp"));
    // The temporary file was beside the target and is gone.
    EXPECT_EQ(entries(dir), std::set<std::string>({"p.vp", "store"}));
    EXPECT_EQ(entries(dir + "/store"), std::set<std::string>({"p.vp"}));
    const RunResult merged = run_vorn({"merge", inputs[0], inputs[1], dir + "/p.vp", "-d", "3"});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, single.out);
  }
}

TEST(Destinations, ClosedStandardStreamLendsItsNumberToNoFile) {
  const std::string dir = fixture_folder();
  struct Case {
    const char* what;
    std::string redirection;  // applied to vorn only
    std::string options;
    std::vector<std::string> outputs;  // files of $D compared with the run with every stream open
    int status;
    std::string error;  // a text standard error must hold ("" for none)
  };
  const std::vector<Case> cases = {
      // Standard error closed: the warnings and the report went into the first file opened.
      {"stderr closed, -o", "2>&-", "-o \"$D/out.txt\"", {"out.txt"}, 0, ""},
      {"stderr closed, --dotplot", "2>&-", "-d 3 -o \"$D/out.txt\" --dotplot \"$D/plot.svg\"",
       {"out.txt", "plot.svg"}, 0, ""},
      {"stderr closed, --partial", "2>&-", "--partial \"$D/p.vp\"", {"p.vp"}, 0, ""},
      // Standard output closed: a file given -o works; results sent there are a write error.
      {"stdout closed, -o", ">&-", "-d 3 -o \"$D/out.txt\"", {"out.txt"}, 0, ""},
      {"stdout closed, results to it", ">&-", "-d 3", {}, 1,
       "* Error : cannot write the results to standard output : Bad file descriptor"},
      // Standard input closed: a file given -o works.
      {"stdin closed, -o", "<&-", "-d 3 -o \"$D/out.txt\"", {"out.txt"}, 0, ""},
  };
  // What a file holds; a partial file by what its merge prints (its CPU
  // times differ from run to run).
  const auto contents = [&](const std::string& name) {
    if (!name.ends_with(".vp")) return read_file(dir + "/" + name);
    const RunResult merged = sh("\"$VORN\" merge -q \"$D/in.fa\" \"$D/t.fa\" \"$D/" + name + "\" -d 3", dir);
    EXPECT_EQ(merged.status, 0) << merged.err;
    return merged.out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string command = "\"$VORN\" \"$D/in.fa\" \"$D/t.fa\" " + c.options;
    const RunResult open = sh(command, dir);
    ASSERT_EQ(open.status, 0) << open.err;
    std::vector<std::string> expected;
    for (const std::string& o : c.outputs) {
      expected.push_back(contents(o));
      EXPECT_FALSE(expected.back().empty()) << o;
      fs::remove(dir + "/" + o);
    }
    const RunResult r = sh(command + " " + c.redirection, dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.error.empty()) {
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    for (size_t k = 0; k < c.outputs.size(); ++k) EXPECT_EQ(contents(c.outputs[k]), expected[k]) << c.outputs[k];
  }
  const RunResult from_stdin = sh("\"$VORN\" - \"$D/t.fa\" <&-", dir);
  EXPECT_EQ(from_stdin.status, 1);
  EXPECT_NE(from_stdin.err.find("* Error : unable to read \"-\""), std::string::npos) << from_stdin.err;
}

}  // namespace
}  // namespace vorn_test
