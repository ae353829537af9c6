// The seed exclusion table of a run, built from the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "core/config.h"
#include "sequence/letters.h"

namespace {

TEST(SeedExclusion, AmbiguityLettersAlwaysAndLowerCaseWithMasking) {
  // Letters whose base is known (A C G T, U as T, R and Y as the scored
  // purine/pyrimidine classes) may be part of a seed; N and the other
  // ambiguity letters never; with -l no lower-case letter may.
  const std::string seedable = "ACGTRYU";
  for (const int32_t mask : {0, 1}) {
    vorn::Settings s;
    s.mask_lowercase = mask;
    int32_t excluded[32];
    std::fill(excluded, excluded + 32, -1);  // every cell must be written
    vorn::build_seed_exclusion(s, excluded);
    for (int32_t c = 0; c < 32; ++c) {
      const char letter = vorn::kLetterTable[c];
      const bool upper_seedable = seedable.find(static_cast<char>(std::toupper(letter))) != std::string::npos;
      const bool lower = c >= vorn::kLowercase;
      const int32_t expected = upper_seedable && !(mask && lower) ? 0 : 1;
      EXPECT_EQ(excluded[c], expected) << "letter " << letter << " with -l " << mask;
    }
  }
}

TEST(SeedExclusion, TheDefaultTablesOfARunAgreeWithTheBuilder) {
  // The run tables start out as the table of the default settings, so a
  // configuration that never ran the builder still excludes N.
  const vorn::RunTables defaults;
  int32_t built[32];
  vorn::build_seed_exclusion(vorn::Settings{}, built);
  for (int32_t c = 0; c < 32; ++c) EXPECT_EQ(defaults.seed_excluded[c], built[c]) << vorn::kLetterTable[c];
}

}  // namespace
