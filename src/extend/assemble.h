// Assembly of one finished tuple list into MA records. The assembly reads
// of the run configuration the score matrix, gap costs and x-drop, the
// chaining window (rho, delta, span), -O and -e; its kernels work in the
// scratch lent to `f` (f.scratch).
#pragma once

#include <cstdint>
#include <vector>

#include "core/config.h"
#include "core/feature.h"
#include "core/scratch.h"

namespace vorn {

// Every tuple of `tl` (records of a search's arena) is released to
// f.tuple_returns, after a copy of it went into an MA or not; the node is
// left to the caller.
int AlignTupleList(const RunConfig& cfg, tuple_list* tl, const uint8_t* query, int32_t query_size, const uint8_t* second,
                   int32_t second_size, feature& f);

// The joins that the assembly of a batch of lists (their first tuples, in
// the order they are assembled) can be known to ask for, computed together
// ahead of it (extend/xdrop.h: compute_joins_ahead). These are the joins
// between each tuple and the next one of its list as the list stands: the
// assembly walks a list in order and first asks for the join from the
// group's last tuple to the next one; a tuple's end changes only when it
// overlaps the tuple after it and its start only when it overlaps the one
// before it, and overlapping tuples are never joined, so most such requests
// find their result kept. A request that differs in any input is computed
// as before: the results are those of the one-at-a-time assembly whatever
// is kept. The joins are computed for a window of lists at a time (some
// thousands of joins), so that what is kept stays small; the letters must
// not change while the object lives.
class JoinsOfBatch {
 public:
  JoinsOfBatch(const RunConfig& cfg, const std::vector<tuple*>& firsts, const uint8_t* query, const uint8_t* second,
               feature& f);
  ~JoinsOfBatch();
  JoinsOfBatch(const JoinsOfBatch&) = delete;
  JoinsOfBatch& operator=(const JoinsOfBatch&) = delete;

  // Called before list k is assembled (k = 0, 1, ...): computes the joins
  // of the next window when list k is past the lists computed so far.
  void before_list(size_t k);

 private:
  const RunConfig& cfg_;
  std::vector<const tuple*> firsts_;
  const uint8_t* query_;
  const uint8_t* second_;
  feature& f_;
  size_t computed_ = 0;  // lists before this one have had their joins computed
};

// Entropy in bits of the k-letter words of letters[start .. start+length-1].
double Entropy(const uint8_t* letters, int32_t start, int32_t length, int k);

}  // namespace vorn
