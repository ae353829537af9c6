// Progress on stderr while a search runs: by default the dots (a fixed
// number per strand, spread over the chunks by their lengths); with -q
// nothing; with --progress one status line (query chunk i of n, per cent of
// the work done, elapsed time and time left), rewritten in place on a
// terminal and printed as a plain line every few seconds otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "core/config.h"
#include "core/feature.h"
#include "core/run_state.h"

namespace vorn {

// The progress writer is the one process-wide state of core besides the
// diagnostics stream: like a mapper's verbosity it concerns stderr only,
// and the driver sets its mode once at start-up (-q, --progress).
enum class ProgressMode : int32_t { kDots = 0, kQuiet = 1, kLine = 2 };
void set_progress_mode(ProgressMode mode);
ProgressMode progress_mode();

// -q: no dots, no progress texts, no run report.
inline bool progress_quiet() { return progress_mode() == ProgressMode::kQuiet; }

// Prints the dots due at position p of a scanned sequence of length L
// (f.dots counts the dots already printed for this chunk and strand; the
// chunk's allowance is data.dots, or 40/80 with -S), or updates the status
// line (the strands of -r share a chunk's work).
void progress_dots(const Settings& opt, const RunData& data, double p, double L, feature& f);

// Starts the status line for the query chunks [first, end) of `sizes`
// against a target of `target_size` letters; a chunk's share of the work
// is taken as its length plus the target's length. No-op unless --progress.
void progress_begin(int32_t first, int32_t end, const int32_t* sizes, int64_t target_size);

// Called before a message that interrupts the search (the -O warning):
// ends the line of dots, or the status line on a terminal, so that the
// message starts a line of its own; prints nothing with -q or when no line
// is open.
void progress_break_line();

// Ends the status line (100 per cent and a line break). No-op unless
// --progress.
void progress_end();

// The status line's text for chunk `chunk` (0-based) of [first, end),
// `fraction` of the whole work done after `elapsed_s` seconds.
std::string progress_line_text(int32_t chunk, int32_t first, int32_t end, double fraction, double elapsed_s);

}  // namespace vorn
