// Scratch of the thread that runs a search unit: the DP rows of the
// extension kernels, the score tables they derive from the run's matrix and
// the triplet tables of the alignment measures. A Scratch belongs to one
// thread and is lent to the unit that runs there (feature::scratch); what
// the unit produces lives in its record, never here, so a scratch can be
// lent to unit after unit. No result depends on what a scratch held
// before: every kernel writes a cell before reading it.
//
// The derived score tables are built from one ScoreTables (its address is
// the key) the first time a kernel uses the scratch with it; the matrix of
// those tables must not change while the scratch lives (the run's tables
// are built before any scratch and never change afterwards).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "core/config.h"

namespace vorn {

constexpr int32_t kBuffer01Size = 4194304;

// A block of ints left uninitialised: its pages cost no memory until a
// kernel writes them, and every kernel writes a cell before reading it.
class ScratchInts {
 public:
  // Returns false when memory is exhausted.
  bool allocate(size_t n) {
    cells_.reset(new (std::nothrow) int32_t[n]);
    size_ = cells_ ? n : 0;
    return static_cast<bool>(cells_);
  }
  int32_t* data() { return cells_.get(); }
  const int32_t* data() const { return cells_.get(); }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<int32_t[]> cells_;
  size_t size_ = 0;
};

// Tables the vector kernels derive from a score matrix (built by
// src/extend/xdrop.cpp), valid for the ScoreTables at `source` only.
struct DerivedScores {
  const ScoreTables* source = nullptr;  // nullptr: not built yet
  // 16-bit rows for the per-join profiles: [0][x][y] is score[x][y],
  // [1][x][y] is score[y][x].
  int16_t join[2][32][32] = {};
  bool join_bytes[2][32] = {};  // every cell of the row fits a byte
  int32_t join_max = 0;         // largest |cell|; -1: a cell needs more than 16 bits
  // Byte shuffles of the wide kernels: bytes[0][x][y & 15] is score[x][y],
  // bytes[1][x][y & 15] is score[y][x]; usable when every cell fits a byte
  // and upper and lower case score alike.
  bool bytes_usable = false;
  int32_t top = 0;     // largest cell, or 0
  int32_t bottom = 0;  // smallest cell, or 0
  alignas(16) int8_t bytes[2][32][16] = {};
  // The A C G T block as bytes, [second][query] at 4 s + q, for the run
  // score; usable when every cell of the block fits a byte.
  bool run_usable = false;
  alignas(16) int8_t run[16] = {};
};

// Join results computed ahead of the assembly of one batch of tuple lists
// (extend/xdrop.h: compute_joins_ahead), keyed by every input of the join;
// empty outside a batch, since the letters behind the keys change between
// batches.
struct JoinsAhead {
  struct Entry {
    const uint8_t* query;
    const uint8_t* second;
    int32_t query_pos, query_gap, second_pos, second_gap;
    int64_t xdrop;
    int64_t result;
  };
  std::vector<Entry> entries;
  std::vector<uint32_t> slots;  // open addressing: 1 + index into entries, 0 empty; a power of two
  int64_t taken = 0;            // requests answered from `entries` since the scratch was made
};

struct Scratch {
  // DP rows of the extension kernels (kBuffer01Size + 1 ints).
  ScratchInts buffer01;
  // Band rows of a join too wide for buffer01; grown on demand, kept.
  std::vector<int32_t> join_scratch;
  // Band rows of the 64-bit kernels (scores beyond the 32-bit range).
  std::vector<int64_t> wide_scratch;
  // Per-join score profiles of the narrow join kernel and padded copies of
  // the join's letters; grown on demand, kept.
  std::vector<int16_t> join_profile;
  std::vector<uint8_t> join_letters;
  DerivedScores scores;
  JoinsAhead joins_ahead;

  // Triplet counts of the MA being measured (zeroed by filtering).
  int32_t triplet1[64] = {};
  int32_t triplet2[64] = {};
  int32_t triplet_conserved[64] = {};
  std::vector<int32_t> triplet_pair;  // 64 x 64, row = first-sequence triplet
  // Bit y of row x is set for every cell [x][y] of triplet_pair counted
  // since the last clearing: a superset of its non-zero cells, so that a
  // record's pairs are summed and cleared without a walk of all 4096 cells.
  uint64_t triplet_pair_rows[64] = {};
};

// A scratch with buffer01 and the triplet pair table allocated; no memory
// ends the run as an allocation error.
std::unique_ptr<Scratch> NewScratch();

}  // namespace vorn
