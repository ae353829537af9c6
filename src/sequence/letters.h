// Letter codes and the fixed tables indexed by them.
//
// One byte per letter: 0..15 for A C G T R Y N U K W S M V H D B, and the
// same letters in lower case as 16..31 (upper-case code + 16).
#pragma once

#include <cstdint>

namespace vorn {

enum LetterCode : uint8_t {
  kA = 0, kC = 1, kG = 2, kT = 3, kR = 4, kY = 5, kN = 6, kU = 7,
  kK = 8, kW = 9, kS = 10, kM = 11, kV = 12, kH = 13, kD = 14, kB = 15,
  kLowercase = 16,
};

// Character of each code: "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb".
extern const char kLetterTable[33];

// Two-bit base value of each code (A 0, C 1, G 2, T 3, R 0, Y 1, U 3, others 0).
extern const int32_t kNucleotideValue[32];

// 1 when the letter may not be part of a seed hit. Upper-case N and the
// ambiguity letters K W S M V H D B are excluded; -l also excludes every
// lower-case code (set by the run driver before any file is read).
extern int32_t gv_seed_exclusion[32];

// Complement of each code (A-T, C-G, R-Y, K-M, B-V, D-H, U->A, N W S kept),
// within the same case.
extern const uint8_t kComplement[32];

// The base a letter stands for when letters are compared: case dropped,
// U taken as T. Two letters are identical when these are equal; they differ
// by a transition when these differ in bit 1 only.
inline int32_t same_base(int32_t code) {
  const int32_t c = code & 15;
  return c == kU ? kT : c;
}

// Code of an input byte, or -1 when the byte is not a sequence letter.
int32_t letter_code_of(unsigned char c);

// Restores the seed exclusion table to its state without -l.
void reset_seed_exclusion();

// Fills a run's seed exclusion table (RunTables::seed_excluded): the letters
// excluded above, and with -l (mask_lowercase) every lower-case code.
void fill_seed_exclusion(int32_t mask_lowercase, int32_t (&excluded)[32]);

}  // namespace vorn
