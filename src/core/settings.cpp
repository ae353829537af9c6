#include "core/settings.h"

#include "core/progress.h"

namespace vorn {

RunConfig g_process_config;

void reset_settings_to_defaults() {
  set_progress_mode(ProgressMode::kDots);
  const uint64_t version = g_process_config.tab.score.matrix_version;
  g_process_config = RunConfig{};
  // Caches keyed by the matrix version must see a new matrix.
  g_process_config.tab.score.matrix_version = version + 1;
}

void reset_seed_exclusion() {
  const RunTables defaults;
  for (int i = 0; i < 32; ++i) g_process_config.tab.seed_excluded[i] = defaults.seed_excluded[i];
}

}  // namespace vorn
