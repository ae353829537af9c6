#include "sequence/letters.h"

#include <array>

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

// Byte -> letter code (-1 for a byte that is not a sequence letter).
constexpr std::array<int8_t, 256> make_code_table() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 32; ++i) {
    t[static_cast<unsigned char>("ACGTRYNUKWSMVHDBacgtrynukwsmvhdb"[i])] = static_cast<int8_t>(i);
  }
  return t;
}
constexpr std::array<int8_t, 256> kCodeOfByte = make_code_table();
}  // namespace

int32_t gv_seed_exclusion[32] = {
    0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
};

const uint8_t kComplement[32] = {
    3,  2,  1,  0,  5,  4,  6,  0,  11, 9,  10, 8,  15, 14, 13, 12,
    19, 18, 17, 16, 21, 20, 22, 16, 27, 25, 26, 24, 31, 30, 29, 28,
};

int32_t letter_code_of(unsigned char c) { return kCodeOfByte[c]; }

void reset_seed_exclusion() {
  for (int i = 0; i < 32; ++i) gv_seed_exclusion[i] = kDefaultExclusion[i];
}

void fill_seed_exclusion(int32_t mask_lowercase, int32_t (&excluded)[32]) {
  for (int i = 0; i < 32; ++i) excluded[i] = kDefaultExclusion[i] != 0 || (mask_lowercase && i >= kLowercase) ? 1 : 0;
}

}  // namespace vorn
