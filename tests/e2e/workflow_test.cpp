// The shipped Snakemake workflow (workflow/Snakefile), run by snakemake with
// two cores: its merged result must be the single run's output, byte for
// byte. Skipped when snakemake is not installed (.ci/run installs it).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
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
    bool grid = false;  // the parts cut the target (a grid line in each)
  };
  const std::vector<Case> cases = {
      {"two files", {three_genomes(), example("vdv1.fa")}, 3, "-s 40", "2"},
      {"one file", {three_genomes()}, 2, "-r 0 -s 75", "5"},
      {"one genome against three: a grid of one row", {example("vdv1.fa"), three_genomes()}, 3, "", "3", true},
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
      const std::string part = dir + fmt("/vorn_parts/part%d_of_%d.vp", i, c.parts);
      EXPECT_TRUE(std::ifstream(part).good()) << i;
      EXPECT_EQ(read_file(part).find("\ngrid\t") != std::string::npos, c.grid) << i;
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

// A fresh clone of the repository with vorn built only in its build
// folder (the test binary copied there) and no vorn on the PATH: the
// commands of workflow/README.md, run from the top of the clone. Skipped
// when the sources are not a git repository.
class FreshClone : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_snakemake()) GTEST_SKIP() << "snakemake is not installed";
    if (std::system(("git -C " + vorn_test::quoted(VORN_SOURCE_DIR) + " rev-parse --git-dir >/dev/null 2>&1").c_str()) != 0) {
      GTEST_SKIP() << "the sources are not a git repository";
    }
    clone_ = make_temp_dir() + "/vorn";
    ASSERT_EQ(std::system(("git clone -q " + vorn_test::quoted(VORN_SOURCE_DIR) + " " + vorn_test::quoted(clone_)).c_str()), 0);
    // A PATH with the tools snakemake runs but no vorn (a folder of links).
    const std::string bin = make_temp_dir();
    for (const char* tool : {"snakemake", "python3", "bash", "sh", "env", "cat", "mkdir", "rm", "ls"}) {
      const std::string link = "ln -s \"$(command -v " + std::string(tool) + ")\" " + vorn_test::quoted(bin + "/" + tool);
      ASSERT_EQ(std::system(link.c_str()), 0) << tool;
    }
    path_ = bin;
  }

  void build_vorn() {
    ASSERT_EQ(std::system(("mkdir -p " + vorn_test::quoted(clone_ + "/build") + " && cp " + vorn_test::quoted(VORN_BINARY) + " " +
                           vorn_test::quoted(clone_ + "/build/vorn"))
                              .c_str()),
              0);
  }

  struct Snakemake {
    int status;
    std::string log;  // stdout and stderr
  };

  // snakemake -s workflow/Snakefile --config <config>, from the clone's top.
  Snakemake run(const std::string& config) {
    const std::string log = clone_ + "/snakemake.log";
    const std::string command = "cd " + vorn_test::quoted(clone_) + " && PATH=" + vorn_test::quoted(path_) +
                                " snakemake --cores 2 -s workflow/Snakefile --config " + config + " >" + vorn_test::quoted(log) +
                                " 2>&1";
    const int st = std::system(command.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(log)};
  }

  bool exists(const std::string& name) const { return std::ifstream(clone_ + "/" + name).good(); }

  std::string clone_;
  std::string path_;
};

TEST_F(FreshClone, TheReadmeCommandsFindTheBuildAndGiveTheFormAsked) {
  build_vorn();
  const std::string pair = "query=examples/dwv_isolate5.fa target=examples/vdv1.fa parts=2";
  const std::vector<std::string> files = {example("dwv_isolate5.fa"), example("vdv1.fa")};
  struct Case {
    const char* what;
    std::string config;
    std::string output;
    std::vector<std::string> single;  // the single run's options
  };
  const std::vector<Case> cases = {
      {"a -d form", pair + " form=2 output=hits.tsv", "hits.tsv", {"-d", "2"}},
      {"PAF", pair + " format=paf output=hits.paf", "hits.paf", {"-f", "paf"}},
      {"BED with shared options", pair + " format=bed options='-s 40 -n word' output=hits.bed", "hits.bed",
       {"-f", "bed", "-s", "40", "-n", "word"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Snakemake r = run(c.config + " partdir=parts_" + c.output);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("vorn workflow: using " + clone_ + "/build/vorn (the repository's build)"),
              std::string::npos)
        << r.log;
    std::vector<std::string> args = files;
    args.insert(args.end(), c.single.begin(), c.single.end());
    const auto single = run_vorn(args);
    ASSERT_EQ(single.status, 0);
    ASSERT_FALSE(single.out.empty());
    EXPECT_EQ(read_file(clone_ + "/" + c.output), single.out);
  }
  // PAF is PAF: twelve tab-separated columns, strand in the fifth.
  const std::string paf = read_file(clone_ + "/hits.paf");
  ASSERT_FALSE(paf.empty());
  const std::string first = paf.substr(0, paf.find('\n'));
  EXPECT_GE(std::count(first.begin(), first.end(), '\t'), 11) << first;
  EXPECT_NE(first.find("\t+\t"), std::string::npos) << first;
}

TEST_F(FreshClone, WithoutVornTheErrorSaysWhatToSet) {
  const Snakemake r = run("query=examples/dwv_isolate5.fa target=examples/vdv1.fa output=hits.tsv");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.log.find("vorn was not found in the repository's build (" + clone_ + "/build/vorn) nor on the PATH"),
            std::string::npos)
      << r.log;
  EXPECT_NE(r.log.find("--config vorn=/path/to/vorn"), std::string::npos) << r.log;
  EXPECT_FALSE(exists("hits.tsv"));
  // The vorn key names the program.
  const Snakemake given = run("query=examples/dwv_isolate5.fa target=examples/vdv1.fa parts=1 form=3 output=hits.tsv "
                              "vorn=" + vorn_test::quoted(VORN_BINARY));
  ASSERT_EQ(given.status, 0) << given.log;
  EXPECT_NE(given.log.find(std::string("vorn workflow: using ") + VORN_BINARY + " (the vorn key)"), std::string::npos)
      << given.log;
  EXPECT_EQ(read_file(clone_ + "/hits.tsv"), run_vorn({example("dwv_isolate5.fa"), example("vdv1.fa"), "-d", "3"}).out);
}

// Configurations that would write other bytes than they ask for end before
// any job with the reason, and write no result.
TEST_F(FreshClone, ConfigurationsThatWouldWriteOtherBytesAreRefused) {
  build_vorn();
  const std::string pair = "query=examples/dwv_isolate5.fa target=examples/vdv1.fa parts=2 output=hits.out ";
  struct Case {
    std::string config;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"options='-f paf'", "options may not hold '-f': it is set by the format key"},
      {"options='-s 40 --format=sam'", "options may not hold '--format=sam': it is set by the format key"},
      {"format=paf options='-d 2'", "options may not hold '-d': it is set by the form key"},
      {"options='--display=3'", "options may not hold '--display=3'"},
      {"options='-o other.txt'", "options may not hold '-o': it is set by the output key"},
      {"options='--dotplot plot.svg'", "options may not hold '--dotplot'"},
      {"options='--part 1/2'", "options may not hold '--part'"},
      {"options='-h'", "options may not hold '-h'"},
      {"options='-s 40 examples/dwv.fa'", "options may not hold the file name 'examples/dwv.fa'"},
      {"options='-- -s'", "options may not hold '--'"},
      {"form=2 format=paf", "give form (the -d value) or format (the -f value), not both"},
      {"format=psl", "format 'psl' is not one of paf, maf, sam, bed, blast6, blast7"},
      {"form=6", "form '6' is not a -d value (0 to 5)"},
      {"form=paf", "form 'paf' is not a -d value (0 to 5); for paf, sam and the other formats use format"},
      {"parts=0", "parts must be at least 1"},
      {"merge_threads=0", "merge_threads must be at least 1"},
      {"merge_threads=all", "merge_threads must be a whole number, not 'all'"},
      {"vorn=/no/such/vorn", "the vorn key '/no/such/vorn' is not an executable program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    const Snakemake r = run(pair + c.config);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.log.find("vorn workflow: " + c.says), std::string::npos) << r.log;
    EXPECT_FALSE(exists("hits.out"));
    EXPECT_FALSE(exists("vorn_parts")) << "no job ran";
  }
  // Values that start with '-' are values, not refused options.
  const Snakemake ok = run(pair + "form=3 options='-G -10,-2 -C -5 -q'");
  ASSERT_EQ(ok.status, 0) << ok.log;
  EXPECT_EQ(read_file(clone_ + "/hits.out"),
            run_vorn({example("dwv_isolate5.fa"), example("vdv1.fa"), "-G", "-10,-2", "-C", "-5", "-q", "-d", "3"}).out);
}

}  // namespace
}  // namespace vorn_test
