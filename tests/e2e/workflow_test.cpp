// The shipped Snakemake workflow (workflow/Snakefile), run by snakemake with
// two cores: its merged result must be the single run's output, byte for
// byte. Skipped when snakemake is not installed (.ci/run installs it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace vorn_test {
namespace {

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool have_snakemake() { return std::system("snakemake --version >/dev/null 2>&1") == 0; }

std::string snakefile() { return std::string(VORN_EXAMPLES) + "/../workflow/Snakefile"; }

// The bundled genomes as one query file of three chunks (the files end
// without a line break).
std::string three_genomes() {
  static const std::string path = write_temp_file(
      "three_genomes.fa",
      read_file(example("dwv.fa")) + "\n" + read_file(example("dwv_isolate5.fa")) + "\n" +
          read_file(example("dwv_isolate9.fa")));
  return path;
}

TEST(Workflow, SnakemakeRunOfThePartsGivesTheSingleRunBytes) {
  if (!have_snakemake()) GTEST_SKIP() << "snakemake is not installed";
  struct Case {
    const char* what;
    std::vector<std::string> files;
    int parts;
    std::string options;
    std::string form;
  };
  const std::vector<Case> cases = {
      {"two files", {three_genomes(), example("vdv1.fa")}, 3, "-s 40", "2"},
      {"one file", {three_genomes()}, 2, "-r 0 -s 75", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = make_temp_dir();
    std::string config = "query=" + quoted(c.files[0]);
    if (c.files.size() > 1) config += " target=" + quoted(c.files[1]);
    config += " parts=" + std::to_string(c.parts) + " options=" + quoted(c.options) + " form=" + c.form +
              " output=result.txt vorn=" + quoted(VORN_BINARY);
    const std::string command = "snakemake --cores 2 -q -s " + quoted(snakefile()) + " --directory " + quoted(dir) +
                                " --config " + config + " >" + quoted(dir + "/snakemake.log") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir + "/snakemake.log");

    std::vector<std::string> args = c.files;
    std::istringstream words(c.options + " -d " + c.form);
    for (std::string w; words >> w;) args.push_back(w);
    const auto single = run_vorn(args);
    ASSERT_EQ(single.status, 0);
    ASSERT_FALSE(single.out.empty());
    EXPECT_EQ(read_file(dir + "/result.txt"), single.out);
    // One partial file per part.
    for (int i = 1; i <= c.parts; ++i) {
      EXPECT_TRUE(std::ifstream(dir + fmt("/vorn_parts/part%d_of_%d.vp", i, c.parts)).good()) << i;
    }
  }
}

// The SLURM profile, submitting through a stand-in `sbatch` that runs each
// job script at once: checks the profile and the cluster path of the
// workflow (not the sbatch options, which only a real cluster reads).
TEST(Workflow, SlurmProfileSubmitsEveryJobAndGivesTheSingleRunBytes) {
  if (!have_snakemake()) GTEST_SKIP() << "snakemake is not installed";
  const std::string dir = make_temp_dir();
  const std::string bin = make_temp_dir();
  const std::string sbatch = bin + "/sbatch";
  {
    std::ofstream out(sbatch);
    out << "#!/bin/sh\nfor last; do :; done\nsh \"$last\" >/dev/null 2>&1 &\necho 4242\n";
  }
  ASSERT_EQ(std::system(("chmod +x " + quoted(sbatch)).c_str()), 0);
  const std::string profile = std::string(VORN_EXAMPLES) + "/../workflow/profiles/slurm";
  const std::string command = "PATH=" + quoted(bin) + ":\"$PATH\" snakemake -q --latency-wait 10 --profile " +
                              quoted(profile) + " -s " + quoted(snakefile()) + " --directory " + quoted(dir) +
                              " --config query=" + quoted(three_genomes()) + " target=" + quoted(example("vdv1.fa")) +
                              " parts=2 form=3 output=result.txt vorn=" + quoted(VORN_BINARY) + " >" +
                              quoted(dir + "/snakemake.log") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir + "/snakemake.log");
  const auto single = run_vorn({three_genomes(), example("vdv1.fa"), "-d", "3"});
  ASSERT_EQ(single.status, 0);
  EXPECT_EQ(read_file(dir + "/result.txt"), single.out);
}

}  // namespace
}  // namespace vorn_test
