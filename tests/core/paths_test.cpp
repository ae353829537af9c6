// File identities and link chains, the ground of the destination checks.
#include "core/paths.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

TEST(Paths, FollowsEveryLinkOfAChainFromItsOwnFolder) {
  const std::string dir = vorn_test::make_temp_dir();
  fs::create_directories(dir + "/a/b");
  // Links are created without their targets existing, so the test depends on link text alone.
  fs::create_symlink("../up", dir + "/a/b/rel");            // relative to a/b, not to the caller
  fs::create_symlink("b/rel", dir + "/a/two");              // a chain of two, through another folder
  fs::create_symlink(dir + "/abs_target", dir + "/abs");    // absolute
  fs::create_symlink("missing/x", dir + "/dangling");       // a target that does not exist
  // This chain has no end: following it leads back to the same path, so the walk has to give up
  // with an error.
  fs::create_symlink("self", dir + "/self");
  struct Case {
    const char* what;
    std::string path;
    std::string target;  // "" when the chain cannot be followed
  };
  // The expected targets are joined text, not normalised paths. For a/two, the link text "b/rel"
  // is taken from folder a and gives a/b/rel; its text "../up" is then taken from a/b and gives
  // a/b/../up, with the ".." left in place.
  const std::vector<Case> cases = {
      {"no link", dir + "/plain", dir + "/plain"},
      {"a relative link", dir + "/a/b/rel", dir + "/a/b/../up"},
      {"a chain of two", dir + "/a/two", dir + "/a/b/../up"},
      {"an absolute link", dir + "/abs", dir + "/abs_target"},
      {"a dangling link ends at its target", dir + "/dangling", dir + "/missing/x"},
      {"a bare name", "plain-name-that-is-no-link", "plain-name-that-is-no-link"},
      {"a link to itself", dir + "/self", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string target;
    std::string error;
    const bool followed = follow_symbolic_links(c.path, target, error);
    // An empty expected target stands for failure, so one table serves both outcomes; the error
    // text is printed if the outcome is the wrong one.
    EXPECT_EQ(followed, !c.target.empty()) << error;
    if (followed) {
      EXPECT_EQ(target, c.target);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(Paths, NamesWhatARenameMayNotReplace) {
  const std::string dir = vorn_test::make_temp_dir();
  const std::string file = vorn_test::write_temp_file("regular.txt", "x");
  // A failed mkfifo ends the test here, because the FIFO row would otherwise see an absent path
  // and get "".
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  fs::create_symlink(file, dir + "/link");
  struct Case {
    std::string path;
    std::string kind;
  };
  // An empty kind means a rename may take the path; otherwise the kind is a noun phrase with its
  // article.
  const std::vector<Case> cases = {
      {file, ""},                          // a regular file may be replaced
      {dir + "/absent", ""},               // so may a new name
      {dir, "a directory"},
      {dir + "/fifo", "a FIFO"},
      {"/dev/null", "a character device"},
      {dir + "/link", "a symbolic link"},  // not followed: the caller follows links first
  };
  for (const Case& c : cases) EXPECT_EQ(unreplaceable_kind(c.path), c.kind) << c.path;
}

TEST(Paths, StandardInputIsKnownByWhatIsOpenOnIt) {
  const std::string file = vorn_test::write_temp_file("on_stdin.fa", ">a\nACGT\n");
  // Descriptor 0 belongs to the whole test process, so a duplicate is kept to put it back
  // afterwards.
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  const int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
  // The file stays open through descriptor 0 after dup2, so the extra descriptor can go.
  close(fd);
  // All three identities are taken while the file is on standard input, and checked only after it
  // is restored: a failing ASSERT returns from the test at once and would leave the redirection in
  // place for later tests.
  const auto by_dash = input_identity("-");
  const auto by_name = path_identity(file);
  const auto by_proc = path_identity("/proc/self/fd/0");
  dup2(saved, STDIN_FILENO);
  close(saved);
  // Both must hold a value before they are dereferenced below.
  ASSERT_TRUE(by_dash && by_name);
  EXPECT_EQ(*by_dash, *by_name);
  // A system without /proc/self/fd gives no identity here, and the comparison is then skipped.
  if (by_proc) {
    EXPECT_EQ(*by_proc, *by_name);
  }
  // A path that does not exist has no identity, which differs from an identity that matches
  // nothing.
  EXPECT_FALSE(path_identity(file + ".absent"));
  EXPECT_FALSE(by_name->character_device);
}

}  // namespace
}  // namespace vorn
