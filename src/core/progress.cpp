#include "core/progress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/diagnostics.h"

namespace vorn {

namespace {

ProgressMode g_mode = ProgressMode::kDots;

// The status line's state for the current run. Chunks may be searched by
// several threads at once: each chunk's own share done is written by the
// thread searching it (atomically); drawing takes the mutex, and a thread
// that finds it taken simply skips its redraw.
struct StatusLine {
  std::atomic<bool> active{false};
  bool terminal = false;
  int32_t first = 0;
  int32_t end = 0;
  std::vector<double> work;                     // share of the whole work, per chunk
  std::unique_ptr<std::atomic<float>[]> done;  // fraction of each chunk done
  double start = 0;
  double last_print = -1e30;
  size_t last_width = 0;
  std::mutex draw;
};
StatusLine g_line;

// Seconds since an arbitrary fixed point.
double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

std::string clock_text(double seconds) {
  const long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

// Redraws the terminal line at most ten times a second; on a file or pipe
// prints a line every five seconds. `fraction` < 0: summed from the chunks.
// The caller holds g_line.draw.
void show(int32_t chunk, double fraction, bool force) {
  const double t = now_seconds();
  const double interval = g_line.terminal ? 0.1 : 5.0;
  if (!force && t - g_line.last_print < interval) return;
  g_line.last_print = t;
  if (fraction < 0) {
    fraction = 0;
    for (size_t k = 0; k < g_line.work.size(); ++k) {
      fraction += g_line.work[k] * g_line.done[k].load(std::memory_order_relaxed);
    }
  }
  const std::string text = progress_line_text(chunk, g_line.first, g_line.end, fraction, t - g_line.start);
  if (g_line.terminal) {
    // Blanks wipe what is left of a longer previous line.
    const size_t pad = g_line.last_width > text.size() ? g_line.last_width - text.size() : 0;
    std::fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    g_line.last_width = text.size();
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  std::fflush(stderr);
}

}  // namespace

std::string progress_line_text(int32_t chunk, int32_t first, int32_t end, double fraction, double elapsed_s) {
  if (!(fraction >= 0)) fraction = 0;
  if (fraction > 1) fraction = 1;
  char buf[160];
  const std::string left = fraction > 0 ? clock_text(elapsed_s * (1 - fraction) / fraction) : std::string("?");
  std::snprintf(buf, sizeof buf, "query chunk %ld of %ld, %5.1f%% done, elapsed %s, left %s",
                static_cast<long>(chunk - first + 1), static_cast<long>(end - first),
                std::floor(fraction * 1000) / 10, clock_text(elapsed_s).c_str(), left.c_str());
  return buf;
}

void progress_begin(int32_t first, int32_t end, const int32_t* sizes, int64_t target_size) {
  if (g_mode != ProgressMode::kLine || end <= first) return;
  std::lock_guard<std::mutex> lock(g_line.draw);
  g_line.terminal = isatty(fileno(stderr)) != 0;
  g_line.first = first;
  g_line.end = end;
  const size_t n = static_cast<size_t>(end - first);
  g_line.work.assign(n, 0.0);
  g_line.done = std::make_unique<std::atomic<float>[]>(n);
  double total = 0;
  for (size_t k = 0; k < n; ++k) {
    g_line.work[k] = static_cast<double>(sizes[first + k]) + static_cast<double>(target_size);
    total += g_line.work[k];
    g_line.done[k].store(0.0f, std::memory_order_relaxed);
  }
  for (double& w : g_line.work) w = total > 0 ? w / total : 0;
  g_line.start = now_seconds();
  g_line.last_print = -1e30;
  g_line.last_width = 0;
  g_line.active = true;
  show(first, 0.0, true);
}

void set_progress_mode(ProgressMode mode) { g_mode = mode; }

ProgressMode progress_mode() { return g_mode; }

void progress_break_line() {
  switch (g_mode) {
    case ProgressMode::kDots:
      std::fputs("\n", diagnostics_stream());
      break;
    case ProgressMode::kQuiet:
      break;
    case ProgressMode::kLine: {
      std::lock_guard<std::mutex> lock(g_line.draw);
      if (g_line.active && g_line.terminal && g_line.last_width > 0) {
        std::fputs("\n", stderr);
        g_line.last_width = 0;  // the next redraw starts on a fresh line
      }
      break;
    }
  }
}

void progress_end() {
  std::lock_guard<std::mutex> lock(g_line.draw);
  if (!g_line.active) return;
  show(g_line.end - 1, 1.0, true);
  if (g_line.terminal) std::fputc('\n', stderr);
  std::fflush(stderr);
  g_line.active = false;
}

void progress_dots(const Settings& opt, const RunData& data, double p, double L, feature& f) {
  if (g_mode == ProgressMode::kQuiet) return;
  if (g_mode == ProgressMode::kLine) {
    const int32_t m = f.query_chunk;
    if (!g_line.active || m < g_line.first || m >= g_line.end) return;
    // Both strands share the chunk's work: the reverse strand is the second
    // half when both are searched.
    const int32_t strands = strand_count(opt);
    const int32_t strand = opt.strand_mode == 2 && f.reverse ? 1 : 0;
    const double within = L > 0 ? std::min(1.0, p / L) : 1.0;
    g_line.done[m - g_line.first].store(static_cast<float>((strand + within) / strands), std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(g_line.draw, std::try_to_lock);
    if (lock.owns_lock() && g_line.active) show(m, -1.0, false);
    return;
  }
  int32_t allowance;
  if (opt.selected_chunk == 0) {
    allowance = f.query_chunk < static_cast<int32_t>(data.dots.size()) ? data.dots[f.query_chunk] : 0;
  } else {
    allowance = opt.strand_mode == 2 ? 40 : 80;
  }
  while (p * allowance > L * f.dots && f.dots < allowance) {
    std::fputc('.', diagnostics_stream());
    flush_diagnostics();
    ++f.dots;
  }
}

}  // namespace vorn
