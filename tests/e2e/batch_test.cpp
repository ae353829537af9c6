// The batch search against the chunk-by-chunk search (-B 1): many query
// chunks searched in one walk over the target must print the same results,
// warnings, progress dots and counters, including when the -O limit is
// reached by chunks of one batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using vorn_test::run_vorn;
using vorn_test::write_temp_file;

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

// One letter in ten changed, at places that depend on k.
std::string mutated(std::string s, int k) {
  for (size_t i = 0; i < s.size(); ++i) {
    if ((i * 7 + static_cast<size_t>(k)) % 10 == 0) s[i] = s[i] == 'A' ? 'C' : 'A';
  }
  return s;
}

struct Files {
  std::string queries;  // 15 records: copies of target pieces, noise, one too short
  std::string target;   // 3 records
};

const Files& files() {
  static const Files f = [] {
    std::vector<std::string> target;
    std::string target_text;
    for (uint32_t t = 0; t < 3; ++t) {
      target.push_back(vorn_test::random_letters(12000, 100 + t));
      target_text += ">t" + std::to_string(t) + "\n" + target.back() + "\n";
    }
    std::string queries;
    for (int q = 0; q < 14; ++q) {
      if (q == 11) queries += ">too short\nACGTA\n";
      std::string s;
      if (q % 7 == 6) {
        s = vorn_test::random_letters(700, 500 + static_cast<uint32_t>(q));  // matches nothing
      } else {
        const std::string& from = target[static_cast<size_t>(q % 3)];
        const size_t len = 300 + static_cast<size_t>(q) * 17;
        s = mutated(from.substr(static_cast<size_t>(q) * 613 % (from.size() - len), len), q);
        // A repeat of the piece further on: several alignments per chunk.
        s += vorn_test::random_letters(200, 900 + static_cast<uint32_t>(q)) + s.substr(0, len / 2);
        if (q % 2 == 1) s = reverse_complement(s);
        if (q % 5 == 0) {
          for (size_t i = 50; i < 150 && i < s.size(); ++i) s[i] = static_cast<char>(s[i] - 'A' + 'a');
        }
      }
      queries += ">q" + std::to_string(q) + " piece\n" + s + "\n";
    }
    return Files{write_temp_file("batch_queries.fa", queries), write_temp_file("batch_target.fa", target_text)};
  }();
  return f;
}

// stderr without the CPU-time and real-time lines, which may differ.
std::string stable_err(const std::string& err) {
  std::string kept;
  for (const auto& line : vorn_test::split_lines(err)) {
    if (line.find("cpu-time") != std::string::npos || line.find("real-time") != std::string::npos) continue;
    kept += line + "\n";
  }
  return kept;
}

struct BatchCase {
  std::vector<std::string> options;
  bool two_files;
  bool limit_reached;  // the -O warning must appear
};

TEST(Batch, PrintsWhatTheChunkByChunkSearchPrints) {
  const std::string seeds = "##@#-##-#@##,###-#@-###@##,##-#@-##@#-###";
  const std::vector<BatchCase> cases = {
      {{"-d", "1"}, true, false},
      {{"-d", "5"}, true, false},
      {{"-d", "1", "-O", "1"}, true, true},
      {{"-d", "3", "-O", "4"}, true, true},
      {{"-d", "1", "-c", "1"}, true, false},
      {{"-d", "1", "-c", "1", "-O", "2"}, true, true},
      {{"-d", "1", "-r", "1"}, true, false},
      {{"-d", "1", "-S", "4"}, true, false},
      {{"-d", "1", "-l"}, true, false},
      {{"-d", "1", "-p", seeds}, true, false},
      {{"-d", "1", "-B", "2500"}, true, false},       // several batches
      {{"-d", "1", "-B", "2500", "-O", "3"}, true, true},
      {{"-d", "1", "--batch-memory", "1M"}, true, false},   // batches by their memory
      {{"-d", "3", "--batch-memory", "1M", "-B", "2500", "-O", "3"}, true, true},
      {{"-d", "1", "--batch-memory=1G"}, false, false},
      {{"-d", "1"}, false, false},                     // one file: every chunk against all
      {{"-d", "1", "-O", "2"}, false, true},
      {{"-d", "4", "-c", "1", "-l"}, false, false},
  };
  for (const BatchCase& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(files().queries);
    if (c.two_files) args.push_back(files().target);
    std::string trace;
    for (const auto& a : args) trace += a + " ";
    SCOPED_TRACE(trace);

    std::vector<std::string> sequential = {"-B", "1"};
    sequential.insert(sequential.end(), args.begin(), args.end());
    const auto batch = run_vorn(args);
    const auto alone = run_vorn(sequential);
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(batch.status, 0);
    EXPECT_GT(alone.out.size(), 200u);
    EXPECT_EQ(batch.out, alone.out);
    EXPECT_EQ(stable_err(batch.err), stable_err(alone.err));
    EXPECT_EQ(alone.err.find("-O limit reached") != std::string::npos, c.limit_reached);
    if (std::find(c.options.begin(), c.options.end(), "-S") == c.options.end()) {
      EXPECT_NE(alone.err.find("\"too_short\\\" is shorter than the smallest seed span"), std::string::npos);
    }
  }
}

TEST(Batch, MemorySizesOutsideTheRangeAreRefused) {
  const std::string message = "instead of a memory size from 1M to 1T (bytes, or a number with K, M, G or T)";
  // Below 1 MiB, above 1 TiB, no number, two suffixes, an unknown suffix, a fraction.
  for (const char* size : {"0", "1K", "1048575", "2T", "G", "1GG", "3X", "1.5G", "-1G"}) {
    SCOPED_TRACE(size);
    const auto r = run_vorn({"--batch-memory", size, files().queries, files().target});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  for (const char* size : {"1M", "1048576", "1t", "512m", "3G"}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(run_vorn({"-q", "-d", "0", "--batch-memory", size, files().queries, files().target}).status, 0);
  }
}

}  // namespace
