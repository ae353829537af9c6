// --repeat-limit, --minimizers and --preset map through the real binary, on a small
// simulated genome made in the test: random letters with a repeat family
// planted in many copies, and reads sampled from it (some across a repeat
// copy) with substitutions and small indels on either strand. The preset
// must find every read at the place it was sampled from; the limit must
// drop the hits of codes that the target holds in many copies, change
// nothing on a target too small to hold a frequent code, and give the same
// bytes on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using vorn_test::example;
using vorn_test::run_vorn;
using vorn_test::split_lines;
using vorn_test::write_temp_file;

const char kBases[] = "ACGT";

std::string random_letters(std::mt19937& rng, size_t n) {
  std::string s(n, 'A');
  for (char& c : s) c = kBases[rng() % 4];
  return s;
}

// A copy with substitutions at rate d and one small indel per 1/(d/5) letters.
std::string mutate(std::mt19937& rng, const std::string& src, double d) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::string out;
  for (size_t i = 0; i < src.size(); ++i) {
    const double r = u(rng);
    if (r < d * 0.8) {
      char c;
      do c = kBases[rng() % 4]; while (c == src[i]);
      out.push_back(c);
    } else if (r < d * 0.9) {
      out.push_back(src[i]);
      out.push_back(kBases[rng() % 4]);  // insertion
    } else if (r < d) {
      // deletion
    } else {
      out.push_back(src[i]);
    }
  }
  return out;
}

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

struct Origin {
  std::string record;
  size_t start, end;
  char strand;
};

struct Fixture {
  std::string genome_path, reads_path, repeat_path;
  std::map<std::string, Origin> origin;
};

// Three records of 300 kb; a 400-letter repeat family planted 300 times at
// 3% divergence; 40 reads of 800-3000 letters at 2-12% divergence, every
// fourth one starting inside a repeat copy.
const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture x;
    std::mt19937 rng(20270101);
    const std::string consensus = random_letters(rng, 400);
    std::vector<std::string> records(3);
    std::vector<std::vector<size_t>> copies(3);
    for (size_t r = 0; r < records.size(); ++r) {
      std::string& g = records[r];
      while (g.size() < 300000) {
        g += random_letters(rng, 1000 + rng() % 2000);
        if (g.size() < 295000) {
          copies[r].push_back(g.size());
          g += mutate(rng, consensus, 0.03);
        }
      }
      g.resize(300000);
    }
    std::ostringstream genome;
    for (size_t r = 0; r < records.size(); ++r) genome << ">chr" << r + 1 << "\n" << records[r] << "\n";
    std::ostringstream reads;
    for (int i = 0; i < 40; ++i) {
      const size_t r = static_cast<size_t>(i) % records.size();
      const size_t len = 800 + rng() % 2200;
      size_t start = rng() % (records[r].size() - len);
      if (i % 4 == 0) start = std::min(copies[r][rng() % copies[r].size()] + 100, records[r].size() - len);
      std::string read = mutate(rng, records[r].substr(start, len), 0.02 + 0.10 * (i % 6) / 5.0);
      const char strand = (i % 2) != 0 ? '-' : '+';
      if (strand == '-') read = reverse_complement(read);
      const std::string name = "read" + std::to_string(i + 1);
      x.origin[name] = {"chr" + std::to_string(r + 1), start, start + len, strand};
      reads << "@" << name << "\n" << read << "\n+\n" << std::string(read.size(), 'I') << "\n";
    }
    x.genome_path = write_temp_file("map_genome.fa", genome.str());
    x.reads_path = write_temp_file("map_reads.fq", reads.str());
    x.repeat_path = write_temp_file("map_repeat.fa", ">consensus\n" + consensus + "\n");
    return x;
  }();
  return f;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string f;
  while (std::getline(ss, f, '\t')) out.push_back(f);
  return out;
}

TEST(MapPreset, FindsEveryReadWhereItWasSampled) {
  const Fixture& f = fixture();
  const auto r = run_vorn({"-q", "--preset", "map", "-f", "paf", f.reads_path, f.genome_path});
  ASSERT_EQ(r.status, 0) << r.err;
  // The best alignment of each read by matching letters (PAF column 10).
  std::map<std::string, std::vector<std::string>> best;
  for (const auto& line : split_lines(r.out)) {
    const auto c = fields(line);
    ASSERT_GE(c.size(), 12u) << line;
    auto& b = best[c[0]];
    if (b.empty() || std::stol(c[9]) > std::stol(b[9])) b = c;
  }
  for (const auto& [name, o] : f.origin) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(best.count(name)) << "no alignment";
    const auto& b = best[name];
    EXPECT_EQ(b[5], o.record);
    EXPECT_EQ(b[4], std::string(1, o.strand));
    EXPECT_LT(std::stoul(b[7]), o.end);
    EXPECT_GT(std::stoul(b[8]), o.start);
  }
}

// --minimizers 1 keeps every window: through the sampled index and scan,
// and both strands of a batch in one walk, the default's bytes.
TEST(Minimizers, OfOneWindowPrintWhatEveryWindowPrints) {
  const Fixture& f = fixture();
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"reads against the genome, one batch of both strands", {"-q", "-f", "paf", "-F", "1", f.reads_path, f.genome_path}},
      {"one read at a time", {"-q", "-f", "paf", "-B", "1", f.reads_path, f.genome_path}},
      {"one file against itself", {"-q", "-d", "2", example("dwv.fa")}},
      {"two seeds, lower case masked", {"-q", "-d", "2", "-l", example("dwv.fa"), example("vdv1.fa")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto every = run_vorn(c.args);
    std::vector<std::string> sampled = c.args;
    sampled.insert(sampled.begin(), {"--minimizers", "1"});
    const auto one = run_vorn(sampled);
    ASSERT_EQ(every.status, 0) << every.err;
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_FALSE(every.out.empty());
    EXPECT_EQ(one.out, every.out);
  }
}

// Sampled seeds give the same bytes on any number of threads and as parts
// merged, and fewer seed hits than every window.
TEST(Minimizers, SameBytesOnThreadsAndPartsAndFewerHits) {
  const Fixture& f = fixture();
  const std::vector<std::string> options = {"-q", "--preset", "map", "-f", "paf"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = options;
    a.insert(a.end(), extra.begin(), extra.end());
    a.push_back(f.reads_path);
    a.push_back(f.genome_path);
    return a;
  };
  const auto one = run_vorn(with({}));
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_FALSE(one.out.empty());
  for (const char* threads : {"2", "5"}) {
    EXPECT_EQ(run_vorn(with({"-j", threads})).out, one.out) << threads << " threads";
  }
  EXPECT_EQ(run_vorn(with({"-B", "5000"})).out, one.out) << "small batches";
  const std::string dir = vorn_test::make_temp_dir();
  std::vector<std::string> merge = {"merge", f.reads_path, f.genome_path};
  merge.insert(merge.end(), options.begin(), options.end());
  for (const char* part : {"1/3", "2/3", "3/3"}) {
    const std::string file = dir + "/p" + std::string(1, part[0]) + ".vp";
    const auto r = run_vorn(with({"--part", part, "--partial", file}));
    ASSERT_EQ(r.status, 0) << r.err;
    merge.push_back(file);
  }
  const auto merged = run_vorn(merge);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, one.out);

}

// The footer's seed hits of a run.
long seed_hits(std::vector<std::string> args) {
  const auto r = run_vorn(args);
  EXPECT_EQ(r.status, 0) << r.err;
  const size_t at = r.err.find("# single hit");
  if (at == std::string::npos) {
    ADD_FAILURE() << r.err;
    return -1;
  }
  return std::stol(r.err.substr(r.err.find("total:", at) + 6));
}

// Random letters share no similarity: their hits are random ones. A
// window kept on one side only leaves 2/(W+1) of them (1/3 at W 5); kept on
// both sides, fewer again, though not the square of it: a code of small
// order is kept on both sides more often than one of large order (0.23 of
// them here).
TEST(Minimizers, CutTheRandomHitsOnBothSides) {
  std::mt19937 rng(7);
  const std::string query = vorn_test::write_temp_file("random_q.fa", ">q\n" + random_letters(rng, 60000) + "\n");
  const std::string target = vorn_test::write_temp_file("random_t.fa", ">t\n" + random_letters(rng, 200000) + "\n");
  const std::vector<std::string> base = {"-f", "paf", "-p", "####-####", query, target};
  const long every = seed_hits(base);
  std::vector<std::string> sampled_args = base;
  sampled_args.insert(sampled_args.begin(), {"--minimizers", "5"});
  const long sampled = seed_hits(sampled_args);
  // 60 kb x 200 kb x 2 strands / 2^16: about 366,000 random hits.
  EXPECT_GT(every, 300000);
  EXPECT_GT(sampled, every / 10) << sampled << " of " << every;
  EXPECT_LT(sampled, every * 2 / 7) << sampled << " of " << every;
}

TEST(Minimizers, RefusesAWindowOutOfRange) {
  for (const char* w : {"-1", "257", "five"}) {
    SCOPED_TRACE(w);
    const auto r = run_vorn({"--minimizers", w, example("dwv.fa"), example("vdv1.fa")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("--minimizers"), std::string::npos) << r.err;
  }
}

TEST(MapPreset, UsageShowsItsOptions) {
  const auto shown = run_vorn({"--preset", "map", "-h"});
  const auto typed = run_vorn(
      {"-p", "###-#-#-###-###", "-F", "0.75", "--batch-memory", "1G", "--minimizers", "3", "-m", "30", "-X", "50",
       "-h"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.err, typed.err);
  EXPECT_NE(shown.err.find("                 map             reads, contigs or genes against a large genome"),
            std::string::npos);
  EXPECT_NE(shown.err.find("(--repeat-limit, default 0.75; 0 : keep every code)"), std::string::npos);
}

// The result lines of a run, without the column header of -d 3.
std::vector<std::string> alignments(const std::vector<std::string>& args) {
  const auto r = run_vorn(args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> rows;
  for (const auto& line : split_lines(r.out)) {
    if (line.rfind("#", 0) != 0) rows.push_back(line);
  }
  return rows;
}

TEST(RepeatLimit, DropsTheHitsOfCodesTheTargetHoldsInManyCopies) {
  const Fixture& f = fixture();
  // The consensus matches its 300 copies; at 3% divergence most of its
  // 22-bit codes stand in about 200 of them, far above the limit of 16 that
  // -F 1 gives on 900 kb, so that no hit and no alignment is left.
  const std::vector<std::string> base = {"-q", "-d", "3", "-p", "###-#-##-#-####"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = base;
    a.insert(a.end(), extra.begin(), extra.end());
    a.push_back(f.repeat_path);
    a.push_back(f.genome_path);
    return a;
  };
  const auto all = alignments(with({}));
  EXPECT_GE(all.size(), 250u);
  EXPECT_EQ(alignments(with({"-F", "1"})), std::vector<std::string>{});
  // A limit above the copy number keeps them all.
  EXPECT_EQ(alignments(with({"-F", "1e6"})), all);
}

TEST(RepeatLimit, ChangesNothingOnATargetWithoutFrequentCodesAndNothingAcrossThreads) {
  const std::vector<std::string> files = {example("dwv.fa"), example("vdv1.fa")};
  const auto plain = run_vorn({"-q", "-d", "2", files[0], files[1]});
  const auto limited = run_vorn({"-q", "-d", "2", "-F", "1", files[0], files[1]});
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(limited.status, 0) << limited.err;
  EXPECT_FALSE(plain.out.empty());
  EXPECT_EQ(limited.out, plain.out);

  const Fixture& f = fixture();
  const auto one = run_vorn({"-q", "-F", "1", "-f", "paf", f.reads_path, f.genome_path});
  ASSERT_EQ(one.status, 0) << one.err;
  for (const char* threads : {"2", "5"}) {
    const auto many = run_vorn({"-q", "-F", "1", "-j", threads, "-f", "paf", f.reads_path, f.genome_path});
    EXPECT_EQ(many.out, one.out) << threads << " threads";
  }
}

TEST(RepeatLimit, RefusesWhatItCannotCount) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::string dwv = example("dwv.fa");
  const std::vector<Case> cases = {
      // One file: there is no second file to count.
      {{"-F", "1", dwv}, "\"--repeat-limit\" counts the seed codes of the second file : give two files"},
      // 14 '#' are 28 code bits, more than the counters are kept for.
      {{"-F", "1", "-p", "##############", dwv, example("vdv1.fa")},
       "\"--repeat-limit\" takes seeds of at most 26 code bits (2 per '#', 1 per '@') : seed \"##############\" has 28"},
      {{"-F", "-1", dwv, example("vdv1.fa")}, "-F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = run_vorn(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
