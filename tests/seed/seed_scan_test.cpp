// Seed codes from the packed window (by fields, and by one bit extract where
// the processor does it fast) against the per-letter code and seed_code():
// every window of random letters (with lowercase and excluded letters), for
// seeds of every shape up to the 32-letter span of the packed window and
// past it, weights at the sign bit included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "seed/motif.h"
#include "seed/seed_scan.h"
#include "seed_test_config.h"
#include "test_support.h"

namespace {

TEST(PackedSeedCodes, EqualTheLetterByLetterCodes) {
  std::string text = vorn_test::random_letters(3000, 77);
  for (size_t i = 100; i < 3000; i += 97) text[i] = static_cast<char>(text[i] - 'A' + 'a');
  for (size_t i = 50; i < 3000; i += 211) text[i] = 'N';
  const auto letters = vorn_test::encode(text);
  const int32_t length = static_cast<int32_t>(letters.size());
  const std::vector<std::string> seeds = {
      "#", "@", "###-#@-##@##", "###--#-#--#-###", "@@@@-@@", "#-#-#-#-#-#-#-#",
      "###############",                    // 30 bits
      "################",                   // 32 bits: codes with the sign bit are none
      "#@#@#@#@#@#@#@#@#@#@#@#@#@#@#@#@",   // span 32
      "#-------------------------------##",  // span 34: past the packed window
  };
  for (const std::string& s : seeds) {
    SCOPED_TRACE(s);
    const vorn::RunConfig cfg = vorn_test::seed_config({s});
    const vorn::SeedPattern pattern(cfg.tab.motif, 0);
    EXPECT_EQ(pattern.fields.empty(), s.size() > 32);
    vorn::PackedWindow packed(letters.data(), length);
    vorn::ExclusionTracker exclusion(letters.data(), length, cfg.tab.seed_excluded);
    int compared = 0;
    for (int32_t q = 0; q + pattern.span <= length; ++q) {
      const uint64_t window = packed.at(q);
      if (exclusion.next(q) < q + pattern.span) continue;
      const int32_t want = vorn::seed_code(cfg.tab, 0, letters.data() + q);
      ASSERT_EQ(pattern.code(letters.data() + q), want) << q;
      if (!pattern.fields.empty()) {
        ASSERT_EQ(pattern.code_packed(window), want) << q;
        if (vorn::fast_bit_extract()) {
          ASSERT_EQ(pattern.code_extracted(window), want) << q;
        }
        ++compared;
      }
    }
    if (!pattern.fields.empty()) {
      EXPECT_GT(compared, 1000);
    }
  }
  // Restarting at an earlier or a farther window gives its letters again.
  const vorn::RunConfig cfg = vorn_test::seed_config({"###-#@-##@##"});
  const vorn::SeedPattern pattern(cfg.tab.motif, 0);
  vorn::PackedWindow packed(letters.data(), length);
  for (int32_t q : {5, 6, 400, 7, 2990}) {
    if (q + pattern.span <= length && vorn::seed_code(cfg.tab, 0, letters.data() + q) >= 0) {
      EXPECT_EQ(pattern.code_packed(packed.at(q)), vorn::seed_code(cfg.tab, 0, letters.data() + q)) << q;
    }
  }
}

}  // namespace
