// Reverse-complement letters (each chunk reversed in its own range) and the
// progress-dot allowance per chunk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sequence/derived.h"
#include "sequence/letters.h"
#include "test_support.h"

namespace {

using vorn_test::encode;

// Each code indexes kLetterTable, and lower case letters have entries of their own, so case
// survives the round trip. The lower case rows below depend on that.
std::string decode(const std::vector<uint8_t>& codes) {
  std::string s;
  for (uint8_t c : codes) s += vorn::kLetterTable[c];
  return s;
}

TEST(CreateDataReverseComplement, ReversesEachChunkInPlace) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::string expected;  // the whole reverse buffer
  };
  const std::vector<Case> cases = {
      {"N is kept, the last letter comes first", {"ACGTN"}, "NACGT"},
      {"lower case stays lower case", {"acg"}, "cgt"},
      {"U goes to A, K to M", {"AUK"}, "MAT"},
      {"two chunks are reversed separately", {"AAC", "GT"}, "GTTAC"},
      {"every ambiguity pair", {"RYKMSWBVDHN"}, "NDHBVWSKMRY"},
      {"the lower-case ambiguity pairs", {"rykmswbvdhnu"}, "andhbvwskmry"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    std::vector<uint8_t> data;
    std::vector<int32_t> sizes;
    std::vector<int64_t> starts;
    for (const auto& c : tc.chunks) {
      // The start is taken before the chunk is appended, so it is the offset of its first letter:
      // "AAC" and "GT" give starts 0 and 3 with sizes 3 and 2.
      starts.push_back(static_cast<int64_t>(data.size()));
      sizes.push_back(static_cast<int32_t>(c.size()));
      const auto codes = encode(c);
      data.insert(data.end(), codes.begin(), codes.end());
    }
    // The buffer goes in whole and the size and start tables mark the chunk borders. Reversing
    // across the border would turn AACGT into ACGTT, not the expected GTTAC.
    const auto rev = vorn::CreateDataReverseComplement(data.data(), static_cast<int32_t>(data.size()),
                                                       static_cast<int32_t>(sizes.size()), sizes.data(),
                                                       starts.data());
    EXPECT_EQ(decode(rev), tc.expected);
  }
}

TEST(ComputeDotsTable, SpreadsDotsInProportionToChunkSizes) {
  struct Case {
    const char* what;
    int32_t strand_mode;
    std::vector<int32_t> sizes;
    std::vector<int32_t> expected;
  };
  // A chunk gets the running total of letters scaled to the dot count and rounded up, less the
  // dots already given. For sizes 1 and 2 with 40 dots, 40 x 1 / 3 rounds up to 14, and 40 x 3 / 3
  // = 40 leaves 26. The dots therefore add up to the full allowance, and a tiny chunk can end with
  // 0.
  const std::vector<Case> cases = {
      {"both strands share 40 dots", 2, {10, 30, 60}, {4, 12, 24}},
      {"one strand gets 80 dots", 0, {1, 999}, {1, 79}},
      {"reverse strand only also gets 80", 1, {5, 5}, {40, 40}},
      {"a tiny chunk after a large one may get none", 2, {1000, 1, 1}, {40, 0, 0}},
      {"rounding up after each chunk", 2, {1, 2}, {14, 26}},
      // 40 x 2e9 overflows 32 bits: the products must be 64-bit.
      {"sizes near the 32-bit limit", 2, {2000000000, 100000000}, {39, 1}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    const auto dots = vorn::ComputeDotsTable(static_cast<int32_t>(tc.sizes.size()), tc.sizes.data(), tc.strand_mode);
    EXPECT_EQ(dots, tc.expected);
  }
}

}  // namespace
