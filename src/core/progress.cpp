#include "core/progress.h"

#include <cstdio>

#include "core/diagnostics.h"
#include "core/run_state.h"
#include "core/settings.h"

namespace vorn {

void progress_dots(double p, double L, feature& f) {
  int32_t allowance;
  if (gv_selected_chunk == 0) {
    allowance = f.query_chunk < static_cast<int32_t>(gv_dots.size()) ? gv_dots[f.query_chunk] : 0;
  } else {
    allowance = gv_strand_mode == 2 ? 40 : 80;
  }
  while (p * allowance > L * f.dots && f.dots < allowance) {
    std::fputc('.', diagnostics_stream());
    flush_diagnostics();
    ++f.dots;
  }
}

}  // namespace vorn
