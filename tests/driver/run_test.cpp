// Several runs in one process (a library caller, a fuzz target): each run
// of run_vorn must print what the same run prints alone in a fresh
// process, whatever the run before it counted or set. The fixture makes
// --repeat-limit matter: each target holds a repeat element planted in
// many copies, and the query holds one copy of each element, so a run
// that used another run's frequent codes would keep or drop the wrong
// element's hits. The parts of a split and their merge, run in one
// process, must leave nothing (the part's settings, the merge mode, its
// parts) to the runs after them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common.h"
#include "driver/run.h"
#include "test_support.h"

namespace {

using vorn_test::random_letters;
using vorn_test::read_file;
using vorn_test::write_temp_file;

struct Files {
  std::string query, target_a, target_b;
};

// A target of unique letters with `element` planted 40 times between them.
std::string planted(const std::string& element, uint32_t seed) {
  std::string t;
  for (int i = 0; i < 40; ++i) t += random_letters(400, seed + static_cast<uint32_t>(i)) + element;
  return t;
}

const Files& files() {
  static const Files f = [] {
    const std::string a = random_letters(300, 11);
    const std::string b = random_letters(300, 29);
    Files x;
    x.query = write_temp_file("runs_query.fa", ">q\n" + random_letters(500, 3) + a + random_letters(500, 5) + b +
                                                   random_letters(500, 7) + "\n");
    x.target_a = write_temp_file("runs_a.fa", ">a\n" + planted(a, 100) + b + random_letters(300, 41) + "\n");
    x.target_b = write_temp_file("runs_b.fa", ">b\n" + planted(b, 200) + a + random_letters(300, 43) + "\n");
    return x;
  }();
  return f;
}

struct HereResult {
  int status = 0;
  std::string error;  // the text of a failed run
};

// Runs vorn in this process with `args` and the results written to `out`.
HereResult run_here(std::vector<std::string> args, const std::string& out) {
  // After the subcommand, which must stay first.
  const bool merge = !args.empty() && args[0] == "merge";
  args.insert(args.begin() + (merge ? 1 : 0), {"-o", out});
  args.insert(args.begin(), "vorn");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  try {
    return {vorn::run_vorn(static_cast<int>(args.size()), argv.data()), ""};
  } catch (const vorn::RunError& e) {
    return {e.status, e.text};
  }
}

TEST(RunsInOneProcess, EachPrintsWhatItPrintsAlone) {
  const Files& f = files();
  struct Case {
    const char* what;
    std::vector<std::string> first, second;
  };
  const std::vector<std::string> common = {"-q", "-d", "1"};
  auto with = [&](std::vector<std::string> extra) {
    extra.insert(extra.begin(), common.begin(), common.end());
    return extra;
  };
  const std::vector<Case> cases = {
      {"-F, then the same files without it", with({"-F", "1", f.query, f.target_a}), with({f.query, f.target_a})},
      {"-F on one target, then on another", with({"-F", "1", f.query, f.target_a}),
       with({"-F", "1", f.query, f.target_b})},
      {"without -F, then with it", with({f.query, f.target_b}), with({"-F", "1", f.query, f.target_b})},
  };
  const std::string dir = vorn_test::make_temp_dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto first_alone = vorn_test::run_vorn(c.first);
    const auto second_alone = vorn_test::run_vorn(c.second);
    ASSERT_EQ(first_alone.status, 0) << first_alone.err;
    ASSERT_EQ(second_alone.status, 0) << second_alone.err;
    // The limit must change what is printed, or the case shows nothing.
    ASSERT_NE(first_alone.out, second_alone.out);
    ASSERT_EQ(run_here(c.first, dir + "/first.txt").status, 0);
    ASSERT_EQ(run_here(c.second, dir + "/second.txt").status, 0);
    EXPECT_EQ(read_file(dir + "/first.txt"), first_alone.out);
    EXPECT_EQ(read_file(dir + "/second.txt"), second_alone.out);
  }
}

TEST(RunsInOneProcess, PartsAndMergeLeaveNothingToTheNextRun) {
  const Files& f = files();
  const std::string dir = vorn_test::make_temp_dir();
  const std::vector<std::string> search = {"-q", "-d", "1", f.query, f.target_a};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = extra;
    a.insert(a.end(), search.begin(), search.end());
    return a;
  };
  const auto alone = vorn_test::run_vorn(with({}));
  ASSERT_EQ(alone.status, 0) << alone.err;
  ASSERT_FALSE(alone.out.empty());

  const std::string p1 = dir + "/p1.vp";
  const std::string p2 = dir + "/p2.vp";
  ASSERT_EQ(run_here(with({"--part", "1/2", "--partial", p1}), dir + "/unused1.txt").status, 0);
  ASSERT_EQ(run_here(with({"--part", "2/2", "--partial", p2}), dir + "/unused2.txt").status, 0);
  // A merge that fails (a part missing) before the one that succeeds.
  std::vector<std::string> missing = {"merge", "-q", "-d", "1", f.query, f.target_a, p1};
  const HereResult failed = run_here(missing, dir + "/failed.txt");
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.error.find("part 2/2 is missing"), std::string::npos) << failed.error;
  std::vector<std::string> merge = missing;
  merge.push_back(p2);
  const HereResult merged = run_here(merge, dir + "/merged.txt");
  ASSERT_EQ(merged.status, 0) << merged.error;
  EXPECT_EQ(read_file(dir + "/merged.txt"), alone.out);
  // A plain run after the parts and the merges: neither a part nor a merge.
  const HereResult after = run_here(with({}), dir + "/after.txt");
  ASSERT_EQ(after.status, 0) << after.error;
  EXPECT_EQ(read_file(dir + "/after.txt"), alone.out);
}

}  // namespace
