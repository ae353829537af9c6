// Scoring and x-drop extension kernels of the assembly step.
//
// Positions are 0-based letter indices within a chunk; scores read
// c.matrix[query letter][second letter] (the run score alone reads it
// [second][query]) and charge gaps with c.gap_open / c.gap_extend, where
// `c` is the ExtendCosts of the run, hoisted once per assembly. The
// kernels compute scores and far positions only, never an alignment path.
// Extensions report inclusive starts (left) and exclusive ends (right); the
// caller sets `best` to 0 and the positions to the anchor before a call, so an
// extension that finds nothing changes nothing. In a self comparison (both
// letter pointers into one buffer) a letter is never paired with itself.
// The dynamic-programming kernels keep their band rows in the Scratch
// (core/scratch.h) lent to them: buffer01, or join_scratch for a join too
// wide for it, wide_scratch for 64-bit cells, join_profile and join_letters
// for the narrow join kernel; these grow on demand and are kept, so a call
// allocates nothing once they fit. Scores are 64-bit at the interface; see
// xdrop.cpp for the range bounds under which narrower cells are used.
#pragma once

#include <cstdint>
#include <vector>

#include "core/config.h"
#include "core/scratch.h"

namespace vorn {

// What every kernel reads of the run configuration, as plain values
// (made by extend_costs, which also points `derived` at the scratch's tables).
struct ExtendCosts {
  const int32_t (*matrix)[32] = nullptr;  // score[query letter][second letter]
  int64_t max_abs_cell = 0;               // largest |cell| of the matrix
  int32_t gap_open = 0;                   // gap costs, added to scores (negative)
  int32_t gap_extend = 0;
  int32_t delta = 0;                      // diagonals of the band on each side of the anchor's
  const DerivedScores* derived = nullptr;  // tables derived from `matrix`
};

// The costs of a run: matrix and max_abs_cell from cfg.tab.score, the gaps
// from cfg.opt, delta from cfg.tab.window, and the derived tables of
// `scratch`, built from cfg.tab.score when the scratch meets it first (see
// core/scratch.h: the matrix must not change while the scratch lives, or
// the caller clears scratch.scores.source after changing it).
ExtendCosts extend_costs(const RunConfig& cfg, Scratch& scratch);

// One extension from an anchor pair into the rooms beyond it. For a left
// extension the anchor is the start of the first aligned pair and the rooms
// count letters before it; for a right extension the anchor is the end
// (exclusive) of the last aligned pair and the rooms count letters after it.
struct ExtensionArgs {
  const uint8_t* query = nullptr;
  int32_t query_anchor = 0;
  int32_t query_room = 0;
  const uint8_t* second = nullptr;
  int32_t second_anchor = 0;
  int32_t second_room = 0;
  int32_t xdrop = 0;
  // Letters of the second chunk; the hop kernels never pair a letter outside
  // [0, second_length) when they shift diagonals towards the anchor.
  int32_t second_length = 0;
};

// In/out of an extension: the best score so far and where it was reached
// (starts for a left extension, exclusive ends for a right one).
struct ExtensionBest {
  int64_t best = 0;
  int32_t query_pos = 0;
  int32_t second_pos = 0;
};

// The gap between the end (query_pos, second_pos) of one tuple and the start
// (query_pos + query_gap, second_pos + second_gap) of the next.
struct JoinArgs {
  const uint8_t* query = nullptr;
  int32_t query_pos = 0;
  int32_t query_gap = 0;
  const uint8_t* second = nullptr;
  int32_t second_pos = 0;
  int32_t second_gap = 0;
  int64_t xdrop = 0;  // X plus the run score of the next tuple
};

// Sum of score[second][query] over n pairs from (qs, ss); 0 when n <= 0.
int64_t run_score(const ExtendCosts& c, const uint8_t* query, int32_t qs, const uint8_t* second, int32_t ss, int32_t n);

// Ungapped runs that may hop to diagonal offsets 0, 1, -1, 2, -2 ... up to
// delta; a hop restarts from the best score plus open + |o - ob| x ext.
// Nothing happens when min(rooms) <= delta. Both return 1.
int left_hop(const ExtendCosts& c, const ExtensionArgs& a, ExtensionBest& out);
int right_hop(const ExtendCosts& c, const ExtensionArgs& a, ExtensionBest& out);

// Banded affine-gap x-drop extensions over 2 delta + 3 diagonals around the
// anchor; the first strictly greatest pair score wins.
void left_dp(const ExtendCosts& c, const ExtensionArgs& a, ExtensionBest& out, Scratch& s);
void right_dp(const ExtendCosts& c, const ExtensionArgs& a, ExtensionBest& out, Scratch& s);

// Best score of a path from the end of one tuple to the start of the next
// over |m - n| + 2 delta + 3 diagonals, or -xdrop when the band dies out
// before the far corner. Every kernel below gives the same value for every
// input; join_score picks the fastest one whose range bound holds.
int64_t join_score(const ExtendCosts& c, const JoinArgs& a, Scratch& s);

// The join kernels, for the differential tests and bench/join_kernel_bench.
//   kScalar   one cell at a time in 32-bit cells; exact while every path
//             score of the join stays within +-2^28 (else the 64-bit one
//             runs in its place).
//   kScalar64 one cell at a time in 64-bit cells; exact for every input
//             the options allow (the reference of the others).
//   kWide32   AVX2, eight 32-bit diagonals per vector, any band width;
//             needs non-positive gap costs and the 32-bit range.
//   kNarrow16 AVX2, the whole band in one or two vectors of sixteen 16-bit
//             lanes with a per-join score profile; for bands of at most
//             32 diagonals above and 16 below the anchor whose path scores
//             provably stay within +-2^13 (checked per join).
//   kWide16   AVX2, sixteen 16-bit diagonals per vector, any band width up
//             to +-2^14 diagonals; needs non-positive gap costs, a matrix
//             whose cells fit a byte and score upper and lower case alike,
//             and the 16-bit range bound of kNarrow16 (checked per join).
//   kLanes16  AVX2, sixteen joins at once, one per 16-bit lane, lanes
//             taking the next join as soon as theirs ends (see
//             compute_joins_ahead); for bands of at most 48 diagonals on
//             either side of the anchor, letters A, C, G, T only (either
//             case when the matrix scores both alike), the ACGT block of
//             the matrix in bytes and the range bound of kNarrow16. Run
//             here on one join at a time, for the differential tests.
//   kAuto     what join_score runs: kNarrow16, else kWide16, else kWide32,
//             else the scalar kernels.
enum class JoinKernel { kAuto, kScalar, kScalar64, kWide32, kNarrow16, kWide16, kLanes16 };
const char* join_kernel_name(JoinKernel k);
// Whether the processor and the gap costs of `c` allow the kernel at all.
bool join_kernel_available(const ExtendCosts& c, JoinKernel k);
// Runs kernel k on `a`; false (v untouched) when `a` is outside its range.
bool join_score_with(const ExtendCosts& c, JoinKernel k, const JoinArgs& a, Scratch& s, int64_t& v);

// Joins computed ahead of the assembly of a batch of lists. Computes every
// join of `args` that kLanes16 accepts, sixteen at a time, and keeps the
// results in s.joins_ahead (replacing what it held); until
// forget_joins_ahead, join_score returns a kept result for a request whose
// inputs (letter pointers, positions, gaps and threshold) all equal a kept
// join's, so that every result equals what join_score computes alone. The
// letters behind the kept pointers must not change in between.
void compute_joins_ahead(const ExtendCosts& c, const std::vector<JoinArgs>& args, Scratch& s);
void forget_joins_ahead(Scratch& s);
// Whether compute_joins_ahead computes anything (default true); a test seam
// that shows the one-at-a-time path.
void set_joins_ahead(bool on);

// Called with the costs, the arguments and the result of every join_score
// call when set (the join capture of bench/join_kernel_bench); nullptr by
// default.
using JoinObserver = void (*)(const ExtendCosts& c, const JoinArgs& a, int64_t result);
void set_join_observer(JoinObserver observer);

}  // namespace vorn
