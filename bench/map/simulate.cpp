// Simulated large genome and reads sampled from it, for the mapping
// benchmark (bench/map/run.sh).
//
//   simulate OUTDIR [--genome LETTERS] [--records N] [--reads N]
//            [--min-len L] [--max-len L] [--min-div PCT] [--max-div PCT]
//            [--seed S] [--pair PCT]
//
// Writes OUTDIR/genome.fa (N records, repeats in lower case: soft-masked as
// a repeat annotation would leave them), OUTDIR/reads.fq and
// OUTDIR/truth.tsv (read name, record, 0-based start, end, strand,
// divergence in %).
//
// --pair PCT also writes a second genome descended from the first, for
// genome-against-genome runs: OUTDIR/genome2.fa (records b_chr1..) and
// OUTDIR/pair_truth.tsv, one line per block of the second genome that
// descends from the first (second record, 0-based start, end, first
// record, start, end, strand). Each record of the first genome is cut into
// blocks of 0.5-4 Mb (shorter records: quarters); a quarter of the blocks
// is inverted, a tenth moved into another record (translocations), one in
// thirty lost; every kept block diverges by PCT% (substitutions and small
// indels as for reads, the case of each letter kept, so that its repeats
// stay soft-masked); between blocks the second genome gains new sequence of
// 1-20 kb (background and new repeat copies, half of the gaps). The first
// genome, the reads and the truth are the same with or without --pair.
//
// The genome is built to look like a eukaryotic one rather than like
// uniform random letters, since random seed hits (what the benchmark is
// about) come from its repeats and its composition:
//   - background: a first-order Markov chain with 41% GC and CpG at a
//     fifth of its expected frequency;
//   - interspersed repeats: 40 families (consensus 300 bp to 6 kb), copies
//     of whole consensus or of a 3' fragment, each diverged 2-30% from its
//     consensus, about half of the genome (mammalian genomes are 45-50%
//     repeats);
//   - microsatellites: tandem copies of 1-6 bp units, about 2%;
//   - segmental duplications: 10-60 kb copies of earlier letters at 1-5%
//     divergence, about 3%.
// Reads: uniform start, uniform length in [min-len, max-len], either
// strand, substitutions and indels (1 in 5 differences an indel, geometric
// length of mean 1.5) at a divergence uniform in [min-div, max-div]; FASTQ
// qualities drawn around Q20. The same seed gives the same files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Rng = std::mt19937_64;

double uniform(Rng& rng) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }
uint64_t below(Rng& rng, uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng); }

const char kBases[] = "ACGT";

char transition(char c) {
  switch (c) {
    case 'A': return 'G';
    case 'G': return 'A';
    case 'C': return 'T';
    default: return 'C';
  }
}

char complement(char c) {
  switch (c) {
    case 'A': return 'T';
    case 'C': return 'G';
    case 'G': return 'C';
    case 'T': return 'A';
    case 'a': return 't';
    case 'c': return 'g';
    case 'g': return 'c';
    case 't': return 'a';
    default: return c;
  }
}

// Background letters: P(next | previous) with 41% GC and CpG depleted.
struct Background {
  double p[4][4];
  Background() {
    const double base[4] = {0.295, 0.205, 0.205, 0.295};
    for (int a = 0; a < 4; ++a) {
      double sum = 0;
      for (int b = 0; b < 4; ++b) {
        p[a][b] = base[b] * ((a == 1 && b == 2) ? 0.2 : 1.0);
        sum += p[a][b];
      }
      for (int b = 0; b < 4; ++b) p[a][b] /= sum;
    }
  }
  void append(Rng& rng, std::string& out, uint64_t n) const {
    int prev = out.empty() ? 0 : static_cast<int>(std::strchr(kBases, std::toupper(out.back())) - kBases);
    if (prev < 0 || prev > 3) prev = 0;
    for (uint64_t i = 0; i < n; ++i) {
      double r = uniform(rng);
      int b = 0;
      while (b < 3 && r >= p[prev][b]) r -= p[prev][b++];
      out.push_back(kBases[b]);
      prev = b;
    }
  }
};

// How mutate() sets the case of its letters.
enum class Case { upper, lower, keep };

// A copy of `src` with substitutions (two thirds transitions) and small
// indels at divergence d; its letters upper case, lower case, or (keep) in
// the case of the source letter they descend from (inserted letters take
// the case of the letter before them).
std::string mutate(Rng& rng, const std::string& src, double d, Case letter_case) {
  std::string out;
  out.reserve(src.size() + src.size() / 8);
  for (size_t i = 0; i < src.size(); ++i) {
    const size_t before = out.size();
    const bool source_lower = std::islower(static_cast<unsigned char>(src[i])) != 0;
    char c = static_cast<char>(std::toupper(src[i]));
    double r = uniform(rng);
    if (r < 0.8 * d) {
      if (uniform(rng) < 2.0 / 3.0) {
        c = transition(c);
      } else {
        char t;
        do t = kBases[below(rng, 4)]; while (t == c || t == transition(c));
        c = t;
      }
      out.push_back(c);
    } else if (r < d) {
      int len = 1;
      while (uniform(rng) < 1.0 / 3.0) ++len;
      if (uniform(rng) < 0.5) {
        out.push_back(c);
        for (int k = 0; k < len; ++k) out.push_back(kBases[below(rng, 4)]);
      } else {
        i += len - 1;  // deletes this letter and the next len-1
      }
    } else {
      out.push_back(c);
    }
    if (letter_case == Case::keep && source_lower) {
      for (size_t k = before; k < out.size(); ++k) out[k] = static_cast<char>(std::tolower(out[k]));
    }
  }
  if (letter_case == Case::lower) {
    for (char& c : out) c = static_cast<char>(std::tolower(c));
  }
  return out;
}

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = complement(c);
  return r;
}

void write_fasta_record(FILE* f, const std::string& name, const std::string& seq) {
  std::fprintf(f, ">%s\n", name.c_str());
  for (size_t i = 0; i < seq.size(); i += 80) {
    std::fwrite(seq.data() + i, 1, std::min<size_t>(80, seq.size() - i), f);
    std::fputc('\n', f);
  }
}

struct Options {
  std::string outdir;
  uint64_t genome = 100000000;
  int records = 10;
  int reads = 2000;
  int min_len = 1000, max_len = 5000;
  double min_div = 1, max_div = 15;
  uint64_t seed = 7;
  double pair = -1;  // divergence of the second genome in %; below 0: none
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) { std::fprintf(stderr, "simulate: %s needs a value\n", a.c_str()); std::exit(2); }
      return argv[++i];
    };
    if (a == "--genome") o.genome = std::strtoull(next(), nullptr, 10);
    else if (a == "--records") o.records = std::atoi(next());
    else if (a == "--reads") o.reads = std::atoi(next());
    else if (a == "--min-len") o.min_len = std::atoi(next());
    else if (a == "--max-len") o.max_len = std::atoi(next());
    else if (a == "--min-div") o.min_div = std::atof(next());
    else if (a == "--max-div") o.max_div = std::atof(next());
    else if (a == "--seed") o.seed = std::strtoull(next(), nullptr, 10);
    else if (a == "--pair") o.pair = std::atof(next());
    else if (o.outdir.empty() && a[0] != '-') o.outdir = a;
    else { std::fprintf(stderr, "simulate: unknown argument %s\n", a.c_str()); std::exit(2); }
  }
  if (o.outdir.empty() || o.records < 1 || o.genome < 100000u * o.records || o.min_len < 50 ||
      o.max_len < o.min_len) {
    std::fprintf(stderr, "usage: simulate OUTDIR [--genome N] [--records N] [--reads N] [--min-len L] "
                         "[--max-len L] [--min-div PCT] [--max-div PCT] [--seed S] [--pair PCT]\n");
    std::exit(2);
  }
  return o;
}

// Appends genome letters to g until it holds `length`: background, copies
// of the repeat families (soft-masked), microsatellites, and segmental
// duplications of g's own earlier letters once g exceeds 200 kb.
void grow(Rng& rng, const Background& bg, const std::vector<std::string>& families, std::string& g,
          uint64_t length) {
  while (g.size() < length) {
    const double kind = uniform(rng);
    if (kind < 0.40) {
      bg.append(rng, g, 200 + below(rng, 2000));
    } else if (kind < 0.90) {
      const std::string& cons = families[below(rng, families.size())];
      const size_t from = uniform(rng) < 0.5 ? 0 : below(rng, cons.size() - 100);
      std::string copy = mutate(rng, cons.substr(from), 0.02 + 0.28 * uniform(rng), Case::lower);
      if (uniform(rng) < 0.5) copy = reverse_complement(copy);
      g += copy;
    } else if (kind < 0.985) {
      const int unit_len = 1 + static_cast<int>(below(rng, 6));
      std::string unit;
      for (int k = 0; k < unit_len; ++k) unit.push_back(kBases[below(rng, 4)]);
      std::string run;
      const uint64_t total = 20 + below(rng, 200);
      while (run.size() < total) run += unit;
      g += mutate(rng, run, 0.05, Case::lower);
    } else if (g.size() > 200000) {
      const uint64_t len = 10000 + below(rng, 50000);
      const uint64_t from = below(rng, g.size() - len);
      std::string copy = mutate(rng, g.substr(from, len), 0.01 + 0.04 * uniform(rng), Case::upper);
      // Keep the case of the source: mutate() upper-cased the letters, and
      // the repeats inside a duplication are repeats still.
      for (size_t k = 0; k < copy.size() && k < len; ++k) {
        if (std::islower(static_cast<unsigned char>(g[from + k]))) copy[k] = static_cast<char>(std::tolower(copy[k]));
      }
      g += copy;
    }
  }
}

// One block of the second genome: letters [start, end) of a record of the
// first, on a strand.
struct Block {
  int record;
  uint64_t start, end;
  bool minus;
};

// Writes the second genome of --pair and its truth (see the top of this
// file). Uses its own random stream, so that the first genome and the
// reads do not depend on it.
bool write_pair(const Options& o, const Background& bg, const std::vector<std::string>& families,
                const std::vector<std::string>& genome) {
  Rng rng(o.seed * 1000003 + 17);
  const int n = static_cast<int>(genome.size());
  std::vector<std::vector<Block>> layout(n);
  for (int r = 0; r < n; ++r) {
    const uint64_t size = genome[r].size();
    const uint64_t lo = std::min<uint64_t>(500000, size / 4), hi = std::min<uint64_t>(4000000, size / 4);
    for (uint64_t at = 0; at < size;) {
      uint64_t len = lo + below(rng, hi - lo + 1);
      if (size - at < len + lo) len = size - at;  // no sliver at the end
      const Block b{r, at, at + len, uniform(rng) < 0.25};
      at += len;
      const double fate = uniform(rng);
      if (fate < 1.0 / 30) continue;  // lost
      int into = r;
      if (n > 1 && fate < 0.1 + 1.0 / 30) {
        into = static_cast<int>(below(rng, n - 1));
        if (into >= r) ++into;
      }
      auto& row = layout[into];
      if (into == r) {
        row.push_back(b);
      } else {
        row.insert(row.begin() + static_cast<long>(below(rng, row.size() + 1)), b);
      }
    }
  }
  FILE* gf = std::fopen((o.outdir + "/genome2.fa").c_str(), "w");
  FILE* tf = std::fopen((o.outdir + "/pair_truth.tsv").c_str(), "w");
  if (!gf || !tf) return false;
  const double d = o.pair / 100.0;
  for (int r = 0; r < n; ++r) {
    std::string g;
    for (const Block& b : layout[r]) {
      if (uniform(rng) < 0.5) {
        std::string gain;
        grow(rng, bg, families, gain, 1000 + below(rng, 19001));
        g += gain;
      }
      std::string copy = mutate(rng, genome[b.record].substr(b.start, b.end - b.start), d, Case::keep);
      if (b.minus) copy = reverse_complement(copy);
      std::fprintf(tf, "b_chr%d\t%llu\t%llu\tchr%d\t%llu\t%llu\t%c\n", r + 1,
                   static_cast<unsigned long long>(g.size()), static_cast<unsigned long long>(g.size() + copy.size()),
                   b.record + 1, static_cast<unsigned long long>(b.start), static_cast<unsigned long long>(b.end),
                   b.minus ? '-' : '+');
      g += copy;
    }
    if (!g.empty()) write_fasta_record(gf, "b_chr" + std::to_string(r + 1), g);
  }
  return std::fclose(gf) == 0 && std::fclose(tf) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  Rng rng(o.seed);
  Background bg;

  std::vector<std::string> families;
  for (int f = 0; f < 40; ++f) {
    std::string cons;
    const uint64_t len = f < 20 ? 300 + below(rng, 200) : 1000 + below(rng, 5000);
    bg.append(rng, cons, len);
    families.push_back(cons);
  }

  std::vector<std::string> genome(o.records);
  const uint64_t per_record = o.genome / o.records;
  for (int r = 0; r < o.records; ++r) {
    std::string& g = genome[r];
    g.reserve(per_record + 70000);
    grow(rng, bg, families, g, per_record);
    g.resize(per_record);
  }

  const std::string dir = o.outdir;
  FILE* gf = std::fopen((dir + "/genome.fa").c_str(), "w");
  FILE* rf = std::fopen((dir + "/reads.fq").c_str(), "w");
  FILE* tf = std::fopen((dir + "/truth.tsv").c_str(), "w");
  if (!gf || !rf || !tf) {
    std::perror("simulate: cannot write into OUTDIR");
    return 1;
  }
  for (int r = 0; r < o.records; ++r) write_fasta_record(gf, "chr" + std::to_string(r + 1), genome[r]);

  for (int i = 0; i < o.reads; ++i) {
    const int r = static_cast<int>(below(rng, o.records));
    const uint64_t len = o.min_len + below(rng, o.max_len - o.min_len + 1);
    const uint64_t start = below(rng, genome[r].size() - len);
    const double div = (o.min_div + (o.max_div - o.min_div) * uniform(rng)) / 100.0;
    std::string read = mutate(rng, genome[r].substr(start, len), div, Case::upper);
    const bool minus = uniform(rng) < 0.5;
    if (minus) read = reverse_complement(read);
    const std::string name = "read" + std::to_string(i + 1);
    std::string qual(read.size(), 'I');
    for (char& q : qual) q = static_cast<char>('!' + 10 + below(rng, 21));
    std::fprintf(rf, "@%s\n%s\n+\n%s\n", name.c_str(), read.c_str(), qual.c_str());
    std::fprintf(tf, "%s\tchr%d\t%llu\t%llu\t%c\t%.1f\n", name.c_str(), r + 1,
                 static_cast<unsigned long long>(start), static_cast<unsigned long long>(start + len),
                 minus ? '-' : '+', div * 100.0);
  }
  std::fclose(gf);
  std::fclose(rf);
  std::fclose(tf);
  if (o.pair >= 0 && !write_pair(o, bg, families, genome)) {
    std::perror("simulate: cannot write the second genome");
    return 1;
  }
  return 0;
}
