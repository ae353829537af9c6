// The run configuration of a seed-floor test: the defaults of every
// setting, the seed table of the given patterns as the command-line reader
// builds it, and the run's seed exclusion (with -l when mask_lowercase).
#pragma once

#include <string>
#include <vector>

#include "core/config.h"
#include "sequence/letters.h"
#include "test_support.h"

namespace vorn_test {

inline vorn::RunConfig seed_config(const std::vector<std::string>& patterns, bool mask_lowercase = false) {
  vorn::RunConfig cfg;
  cfg.tab.motif = motif_table(patterns);
  cfg.opt.mask_lowercase = mask_lowercase ? 1 : 0;
  vorn::build_seed_exclusion(cfg.opt, cfg.tab.seed_excluded);
  return cfg;
}

}  // namespace vorn_test
