// Runs under an address-space limit: memory exhaustion is the allocation
// error with status 1 (never an abort), and the grouping windows of
// -w 1.000000001 -W 0,2147483647 (2^31 window sizes) need no memory at all.
// AddressSanitizer reserves terabytes of address space, so these runs are
// for the plain builds only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using vorn_test::example;

struct Limited {
  int status;
  std::string out, err;
};

// Runs vorn with `args` (already quoted for the shell) under `ulimit -v kb`.
Limited run_limited(long kb, const std::string& args) {
  const std::string dir = vorn_test::make_temp_dir();
  const std::string cmd = "ulimit -v " + std::to_string(kb) + "; exec '" + VORN_BINARY + "' " + args + " > '" +
                          dir + "/out' 2> '" + dir + "/err'";
  const int st = std::system(("sh -c \"" + cmd + "\"").c_str());
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), slurp(dir + "/out"), slurp(dir + "/err")};
}

#if defined(__SANITIZE_ADDRESS__)
#define VORN_SKIP_UNDER_ASAN() GTEST_SKIP() << "AddressSanitizer needs more address space than any limit here"
#else
#define VORN_SKIP_UNDER_ASAN() (void)0
#endif

TEST(MemoryLimit, GroupingWindowsJustAboveOneNeedNoMemory) {
  VORN_SKIP_UNDER_ASAN();
  const std::string files = "'" + example("dwv.fa") + "' '" + example("vdv1.fa") + "'";
  const Limited all = run_limited(1000000, files + " -d 4 -w 1.000000001 -W 0,2147483647");
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.err.find("terminate"), std::string::npos);
  // Every window from 20000 on covers both genomes: the larger range adds
  // only passes that link nothing, so the results are the same.
  const vorn_test::RunResult some = vorn_test::run_vorn(
      {example("dwv.fa"), example("vdv1.fa"), "-d", "4", "-w", "1.000000001", "-W", "0,20000"});
  EXPECT_EQ(all.out, some.out);
}

TEST(MemoryLimit, ExhaustionIsTheAllocationError) {
  VORN_SKIP_UNDER_ASAN();
  // 8 Mb of letters cannot be read, indexed and searched in 40 MB.
  const std::string big = vorn_test::write_temp_file("big.fa", ">big\n" + vorn_test::random_letters(8000000, 5) + "\n");
  for (const std::string& args : {"'" + big + "' '" + example("dwv.fa") + "'", "'" + example("dwv.fa") + "' '" + big + "'"}) {
    const Limited r = run_limited(40000, args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("* Allocation Error :\""), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
  }
}

TEST(MemoryLimit, ExhaustionLeavesNoUnfinishedPartialFile) {
  VORN_SKIP_UNDER_ASAN();
  // 6.2 Mb of query letters against the lambda genome in 100 or 200 MB: one
  // thread fails in the key list, several in a search unit while other
  // units still run. Either way the part's temporary file must go with the
  // run. (3.1 Mb fitted in 200 MB at -j 2 when its units happened not to
  // overlap, so the run could end normally.)
  const std::string query =
      vorn_test::write_temp_file("part_query.fa", ">q\n" + vorn_test::random_letters(6200000, 5) + "\n");
  struct Case {
    const char* threads;
    long kb;
  };
  for (const Case& c : {Case{"1", 100000}, Case{"2", 200000}, Case{"4", 200000}}) {
    SCOPED_TRACE(std::string("-j ") + c.threads + " in " + std::to_string(c.kb) + " kB");
    const std::string dir = vorn_test::make_temp_dir();
    const Limited r = run_limited(c.kb, "-q -j " + std::string(c.threads) + " --part 1/1 --partial '" + dir +
                                            "/out.part' '" + query + "' '" + example("lambda_virus.fa") + "'");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("* Allocation Error :\""), std::string::npos) << r.err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{}) << "an unfinished partial file is left behind";
  }
}

}  // namespace
