#include "sequence/letters.h"

namespace vorn {

const char kLetterTable[33] = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";

const int32_t kNucleotideValue[32] = {
    0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
};

namespace {
constexpr int32_t kDefaultExclusion[32] = {
    0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
};
}  // namespace

int32_t gv_seed_exclusion[32] = {
    0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
};

const uint8_t kComplement[32] = {
    3,  2,  1,  0,  5,  4,  6,  0,  11, 9,  10, 8,  15, 14, 13, 12,
    19, 18, 17, 16, 21, 20, 22, 16, 27, 25, 26, 24, 31, 30, 29, 28,
};

int32_t letter_code_of(unsigned char c) {
  for (int32_t i = 0; i < 32; ++i) {
    if (static_cast<unsigned char>(kLetterTable[i]) == c) return i;
  }
  return -1;
}

void reset_seed_exclusion() {
  for (int i = 0; i < 32; ++i) gv_seed_exclusion[i] = kDefaultExclusion[i];
}

}  // namespace vorn
