/*
 * Hooks that do nothing and answers that change nothing: no start or print is refused, and a chain
 * budget of 0 overrides nothing.
 */
#include "core/test_seams.h"

namespace vorn {

void unit_completion_delay(size_t) {}

void strand_searched(int32_t, int32_t) {}

void list_assembly_starts(int32_t, int32_t, int32_t) {}

void search_planned(size_t, size_t, size_t) {}

void unit_searched_again_without_pipeline() {}

void record_printed(size_t) {}

bool thread_start_refused() { return false; }

bool print_memory_refused(size_t) { return false; }

int64_t chain_tuple_budget_override() { return 0; }

}  // namespace vorn
