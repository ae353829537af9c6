/*
 * Each table is derived from settings, seeds and the two sequences in turn, because later steps
 * read what earlier ones wrote into the same configuration.
 */
#include "test_config.h"

#include "core/config.h"
#include "seed/motif.h"
#include "sequence/letters.h"
#include "stats/karlin.h"
#include "stats/scoring.h"
#include "stats/window.h"
#include "test_support.h"

namespace vorn_test {

vorn::MotifTable seed_table(const std::vector<std::string>& patterns) {
  return patterns.empty() ? vorn::default_motifs() : motif_table(patterns);
}

vorn::RunConfig test_config(const vorn::Settings& opt, const vorn::MotifTable& motif, const vorn::Data& query,
                            const vorn::Data& target) {
  vorn::RunConfig cfg;
  cfg.opt = opt;
  cfg.tab.motif = motif;
  vorn::build_seed_exclusion(cfg.opt, cfg.tab.seed_excluded);
  vorn::set_rates(cfg.opt, cfg.tab.score);
  // The window reads the rates that set_rates has just stored in the score tables, so it is built
  // before the next line replaces that whole value.
  cfg.tab.window = vorn::build_chain_window(cfg.tab.score, cfg.tab.motif);
  cfg.tab.score = vorn::build_score_tables(cfg.opt, query, target);
  vorn::set_karlin_parameters(cfg.opt, cfg.tab.score);
  return cfg;
}

vorn::RunConfig test_config(const vorn::Settings& opt) {
  const vorn::Data none;
  return test_config(opt, seed_table(), none, none);
}

}  // namespace vorn_test
