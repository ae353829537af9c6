// Run configurations for unit tests, built the way the driver builds one:
// a test fills a Settings value (and the seeds it wants), and the derived
// tables come from the same start-up functions the driver calls (seed
// exclusion, rates, chaining window, score tables with lambda and K). The
// code under test then receives the configuration, or the part of it that
// it reads, as a parameter.
#pragma once

#include <string>
#include <vector>

#include "core/config.h"
#include "core/data.h"

namespace vorn_test {

// The seed table of `patterns` (the default seeds when empty), normalised
// as the command-line reader leaves it.
vorn::MotifTable seed_table(const std::vector<std::string>& patterns = {});

// The configuration of a run of `opt` with `motif` over `query` and
// `target`: every table derived in start-up order. Statistics errors (an
// uncomputable lambda, rho beyond its cap) end the process as in a run.
vorn::RunConfig test_config(const vorn::Settings& opt, const vorn::MotifTable& motif, const vorn::Data& query,
                            const vorn::Data& target);
// The same over two empty records (uniform base frequencies) with the
// default seeds.
vorn::RunConfig test_config(const vorn::Settings& opt = vorn::Settings{});

}  // namespace vorn_test
