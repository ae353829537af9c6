// Test seam of the hit search. Production code never sets the hook: then
// every finished tuple list goes straight to the assembly. A unit test can
// set it to see each finished list as the scan built it; when the hook
// returns true the list is kept from the assembly and its tuples are freed
// with the list node.
#pragma once

#include <cstdint>

#include "core/config.h"
#include "core/feature.h"
#include "core/tuple.h"

namespace vorn {

using FinishedListHook = bool (*)(tuple_list& tl, feature& f);

// Installs `hook` (nullptr restores the production path).
void set_finished_list_hook(FinishedListHook hook);

// With `on`, every search uses the full diagonal tables (full_table_entries)
// instead of the compact two-sequence tables of the two-hit criterion, so
// that a test can compare the two.
void set_full_diagonal_tables(bool on);

// The slots a live-diagonal store starts with (a power of two; 0 restores
// the default): every two-sequence search with the two-hit criterion whose
// compact tables would hold more entries keeps a live store, so that a
// test can make small stores whose slots are shared by many diagonals.
void set_live_diagonal_slots(uint32_t slots);

// With `on`, a two-sequence search with the two-hit criterion chains only
// the hits that have a partner (seed/hit_partners.h) and counts the
// others; off (the default: on one thread the marking costs more than it
// saves, doc/design-scan.md), it chains every hit. A test compares the two.
void set_hit_partners(bool on);

// The tuples that the chains of one query chunk may hold at once (0
// restores chain_tuple_budget's bound), so that a small search meets it.
void set_chain_tuple_budget(int64_t budget);

// Whether a two-sequence search of a query chunk of this length keeps its
// diagonal entries in a live-diagonal store under the settings of `cfg`.
bool uses_live_diagonals(const RunConfig& cfg, int32_t query_size);

}  // namespace vorn
