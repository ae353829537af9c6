// Grouping: merges MA records of one strand that belong to one longer
// similarity, in window sweeps of growing size per run of equal subject chunk.
// A sweep walks the run in list order; every MA enters the window queue Q and
// the tree T (keyed by its end diagonal, query end - subject end), registers
// its best producers, and when its subject end falls below the window limit
// it is merged with its best customer if each is the other's best partner and
// their tuple chains can be spliced. Absorbed MAs are freed by the sweep.
#pragma once

#include <cstdint>
#include <vector>

#include "core/config.h"
#include "core/feature.h"
#include "post/grouping_tree.h"

namespace vorn {

// `second_total_size` is the letter count of the whole second file; the
// window sizes (-W, -w) and the costs of a link come from `cfg`.
void group_MA_list(const RunConfig& cfg, feature& f, int32_t second_total_size);

// Window sizes of the passes: min, then trunc(W * coef) + 1 while W <= max;
// none when coef <= 1 or min > max.
std::vector<int32_t> grouping_window_sizes(int32_t window_min, int32_t window_max, double coef);
// The size after `w`: trunc(w * coef) + 1, in double precision.
double next_grouping_window(double w, double coef);
// How many of the sizes w, next(w), next(next(w)), ... are at most
// `window_max` (the passes still due from w on), counted without stepping
// through each of them: fast even for 2^31 sizes.
int64_t count_grouping_windows(double w, int32_t window_max, double coef);

// What a link between two MAs costs: the gap costs (negative), the largest
// substitution score (the unaligned stretch between them is charged at it)
// and the chaining window's delta (the band of the pair bound).
struct GroupingCosts {
  int64_t gap_open = 0;
  int64_t gap_extend = 0;
  int64_t max_abs_score = 0;
  int32_t delta = 0;
};

// The costs of a run's configuration.
inline GroupingCosts grouping_costs(const RunConfig& cfg) {
  return GroupingCosts{cfg.opt.gap_open, cfg.opt.gap_extend, cfg.tab.score.max_abs_score, cfg.tab.window.delta};
}

// The working state of the passes over one strand's list: the window queue
// Q, the tree T and the owner of their elements.
struct GroupingState {
  GroupingState(const GroupingCosts& link_costs, feature& strand, int32_t second_size)
      : costs(link_costs), f(strand), second_total_size(second_size) {}
  GroupingCosts costs;
  feature& f;
  int32_t second_total_size;
  GroupingArena arena;
  GroupTree tree;
  MAQueue queue;
};

// One pass with window size f.window_W over the run that starts at `first`
// (`prev` is the MA before it, nullptr when it heads the list). On return
// `first` is the run's first remaining MA; returns the first MA of the next
// run, or nullptr.
MA* main_regroup(MA* prev, MA*& first, GroupingState& g);
// Registers the producers of the MA of `x` (an element in T).
void grouping_test(list_MA* x, GroupingState& g);
// Lets every MA whose subject end is below `limit` leave the window,
// merging it with its best customer where possible.
void window_deleter(int32_t limit, GroupingState& g);
// Empties T and Q.
void clear_tree(GroupingState& g);

}  // namespace vorn
