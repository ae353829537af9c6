#include "sequence/letters.h"

#include <array>

namespace vorn {

const char kLetterTable[33] = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";

const int32_t kNucleotideValue[32] = {
    0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
};

namespace {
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

// Complementing twice does not restore U: 7 gives 0, and 0 gives 3 (T).
const uint8_t kComplement[32] = {
    3,  2,  1,  0,  5,  4,  6,  0,  11, 9,  10, 8,  15, 14, 13, 12,
    19, 18, 17, 16, 21, 20, 22, 16, 27, 25, 26, 24, 31, 30, 29, 28,
};

int32_t letter_code_of(unsigned char c) { return kCodeOfByte[c]; }

void build_seed_exclusion(const Settings& s, int32_t (&excluded)[32]) {
  for (int32_t c = 0; c < 32; ++c) {
    const int32_t base = c & 15;
    const bool ambiguous = base == kN || base >= kK;  // N and K W S M V H D B
    excluded[c] = ambiguous || (s.mask_lowercase && c >= kLowercase) ? 1 : 0;
  }
}


}  // namespace vorn
