// Join kernel benchmark: captures the joins of a real run and replays them
// through each join kernel, checking every result and timing each kernel.
//
//   vorn_join_bench capture [--every N] OUT.joins VORN_ARGS...
//       runs vorn with VORN_ARGS (its output as usual) and writes the
//       settings and every join (letters, gaps, threshold, result) to OUT;
//       with --every N only every N-th join (for the whole genome pair).
//   vorn_join_bench text IN.joins OUT.txt EVERY
//       writes every EVERY-th join of a capture as text (the form of the
//       captured-joins fixture of tests/extend/join_kernel_test.cpp): a line
//       "delta open ext", 32 lines of the score matrix, then one line per
//       join "m n xdrop result qpos spos Q S", where Q and S are "." and the
//       letter codes of the query and second buffers in base 32 (0-9a-v),
//       and one buffer ("=" for S) stands for a self comparison.
//   vorn_join_bench replay IN.joins [ROUNDS [KERNEL]]
//       replays every join ROUNDS times (default 3) through the 32-bit and
//       64-bit scalar kernels, the 32-bit vector kernel, the 16-bit narrow
//       and wide kernels, the join lanes run on one join at a time (the
//       joins in their range) and the run-time choice, the kernels in turn
//       within each round; then `ahead`, the joins as a run computes them:
//       batches of 4096 joins computed ahead in the lanes
//       (compute_joins_ahead), then every join asked for (a kept result, or
//       the run-time choice for a join outside the lanes). Prints the time
//       and Gcells/s of the best round of each, and exits 1 if any result
//       differs from the captured one. With KERNEL (scalar, scalar64,
//       wide32, narrow16, wide16, lanes16, auto, ahead) only that one runs,
//       for a profiler or a cycle counter around the process.
//
// Cells of a join: its rows (the smaller gap) times its band width
// (|m - n| + 2 delta + 3), the cells of the band over the rectangle before
// any x-drop pruning.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/feature.h"
#include "core/config.h"
#include "driver/run.h"
#include "extend/xdrop.h"
#include "stats/scoring.h"

namespace {

using namespace vorn;

constexpr char kMagic[4] = {'V', 'J', 'C', '1'};

FILE* g_out = nullptr;

void put32(int32_t v) { std::fwrite(&v, sizeof v, 1, g_out); }
void put64(int64_t v) { std::fwrite(&v, sizeof v, 1, g_out); }

// A join whose two letter ranges come from one buffer close enough for the
// self diagonal to matter is stored as one span; otherwise as two pieces.
void capture_join(const ExtendCosts& c, const JoinArgs& a, int64_t result) {
  const int32_t m = std::max(a.query_gap, 0);
  const int32_t n = std::max(a.second_gap, 0);
  put32(m);
  put32(n);
  put64(a.xdrop);
  put64(result);
  const int64_t d = static_cast<int64_t>(a.second_pos) - a.query_pos;
  const bool one_span = a.query == a.second && std::llabs(d) <= int64_t{m} + n + 2 * c.delta + 8;
  if (one_span) {
    const int32_t lo = std::min(a.query_pos, a.second_pos);
    const int32_t hi = std::max(a.query_pos + m, a.second_pos + n);
    put32(1);
    put32(hi - lo);
    put32(a.query_pos - lo);
    put32(a.second_pos - lo);
    std::fwrite(a.query + lo, 1, static_cast<size_t>(hi - lo), g_out);
  } else {
    put32(0);
    std::fwrite(a.query + a.query_pos, 1, static_cast<size_t>(m), g_out);
    std::fwrite(a.second + a.second_pos, 1, static_cast<size_t>(n), g_out);
  }
}

bool settings_written = false;
long g_every = 1;
long g_seen = 0;

void capture_first(const ExtendCosts& c, const JoinArgs& a, int64_t result) {
  if (g_seen++ % g_every != 0) return;
  if (!settings_written) {
    std::fwrite(kMagic, 1, 4, g_out);
    put32(c.delta);
    put32(c.gap_open);
    put32(c.gap_extend);
    std::fwrite(c.matrix, sizeof(int32_t[32][32]), 1, g_out);
    settings_written = true;
  }
  capture_join(c, a, result);
}

void close_capture() {
  if (g_out != nullptr) std::fclose(g_out);
  g_out = nullptr;
}

int capture(const char* path, int argc, char** argv) {
  g_out = std::fopen(path, "wb");
  if (g_out == nullptr) {
    std::fprintf(stderr, "join bench: cannot write %s\n", path);
    return 1;
  }
  static char buffer[1 << 20];
  std::setvbuf(g_out, buffer, _IOFBF, sizeof buffer);
  std::atexit(close_capture);
  set_join_observer(capture_first);
  return run_vorn(argc, argv);
}

struct Replay {
  std::vector<uint8_t> letters;
  struct Join {
    size_t q, s;  // offsets into letters of each buffer
    int32_t qpos, spos, m, n;
    int64_t xdrop, result;
    double cells;
  };
  std::vector<Join> joins;
  double cells = 0;
};

bool read32(FILE* in, int32_t& v) { return std::fread(&v, sizeof v, 1, in) == 1; }
bool read64(FILE* in, int64_t& v) { return std::fread(&v, sizeof v, 1, in) == 1; }

// Reads a capture: the run's costs into `cfg`, the joins into `r`.
bool load(const char* path, RunConfig& cfg, Replay& r) {
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr) return false;
  char magic[4];
  bool ok = std::fread(magic, 1, 4, in) == 4 && std::memcmp(magic, kMagic, 4) == 0 && read32(in, cfg.tab.window.delta) &&
            read32(in, cfg.opt.gap_open) && read32(in, cfg.opt.gap_extend) &&
            std::fread(cfg.tab.score.matrix, sizeof cfg.tab.score.matrix, 1, in) == 1;
  cfg.tab.score.max_abs_cell = largest_abs_cell(cfg.tab.score.matrix);
  const int32_t delta = std::max(cfg.tab.window.delta, 0);
  int32_t m = 0;
  while (ok && read32(in, m)) {
    Replay::Join j{};
    int32_t kind = 0;
    ok = read32(in, j.n) && read64(in, j.xdrop) && read64(in, j.result) && read32(in, kind);
    if (!ok) break;
    j.m = m;
    const size_t at = r.letters.size();
    if (kind == 1) {
      int32_t span = 0;
      ok = read32(in, span) && read32(in, j.qpos) && read32(in, j.spos);
      r.letters.resize(at + static_cast<size_t>(span));
      ok = ok && std::fread(r.letters.data() + at, 1, static_cast<size_t>(span), in) == static_cast<size_t>(span);
      j.q = j.s = at;
    } else {
      // The two pieces apart, as in two buffers: no letter of one is
      // ever at the address of a letter of the other within a band.
      constexpr size_t kApart = 128;
      r.letters.resize(at + static_cast<size_t>(j.m) + kApart + static_cast<size_t>(j.n));
      ok = std::fread(r.letters.data() + at, 1, static_cast<size_t>(j.m), in) == static_cast<size_t>(j.m) &&
           std::fread(r.letters.data() + at + static_cast<size_t>(j.m) + kApart, 1, static_cast<size_t>(j.n), in) ==
               static_cast<size_t>(j.n);
      j.q = at;
      j.s = at + static_cast<size_t>(j.m) + kApart;
    }
    j.cells = static_cast<double>(std::min(j.m, j.n)) * (std::abs(j.m - j.n) + 2 * delta + 3);
    r.cells += j.cells;
    r.joins.push_back(j);
  }
  std::fclose(in);
  return ok;
}

int to_text(const char* in_path, const char* out_path, int every) {
  Replay r;
  RunConfig cfg;
  if (!load(in_path, cfg, r)) {
    std::fprintf(stderr, "join bench: cannot read %s\n", in_path);
    return 1;
  }
  FILE* out = std::fopen(out_path, "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%d %d %d\n", cfg.tab.window.delta, cfg.opt.gap_open, cfg.opt.gap_extend);
  for (const auto& row : cfg.tab.score.matrix) {
    for (int c = 0; c < 32; ++c) std::fprintf(out, c ? " %d" : "%d", row[c]);
    std::fputc('\n', out);
  }
  const char* digits = "0123456789abcdefghijklmnopqrstuv";
  auto letters = [&](size_t at, size_t n) {
    std::fputc('.', out);  // so that an empty buffer is still a word
    for (size_t i = 0; i < n; ++i) std::fputc(digits[r.letters[at + i] & 31], out);
  };
  for (size_t i = 0; i < r.joins.size(); i += static_cast<size_t>(every)) {
    const auto& j = r.joins[i];
    std::fprintf(out, "%d %d %lld %lld %d %d ", j.m, j.n, static_cast<long long>(j.xdrop),
                 static_cast<long long>(j.result), j.qpos, j.spos);
    if (j.q == j.s) {
      letters(j.q, static_cast<size_t>(std::max(j.qpos + j.m, j.spos + j.n)));
      std::fputs(" =\n", out);
    } else {
      letters(j.q, static_cast<size_t>(j.m));
      std::fputc(' ', out);
      letters(j.s, static_cast<size_t>(j.n));
      std::fputc('\n', out);
    }
  }
  std::fclose(out);
  return 0;
}

int replay(const char* path, int rounds, const char* only) {
  Replay r;
  RunConfig cfg;
  if (!load(path, cfg, r)) {
    std::fprintf(stderr, "join bench: cannot read %s\n", path);
    return 1;
  }
  std::unique_ptr<feature> f = InitFeature();
  const ExtendCosts costs = extend_costs(cfg, *f->scratch);
  std::vector<JoinArgs> args;
  args.reserve(r.joins.size());
  for (const auto& j : r.joins) {
    args.push_back(JoinArgs{r.letters.data() + j.q, j.qpos, j.m, r.letters.data() + j.s, j.spos, j.n, j.xdrop});
  }
  std::printf("joins %zu, cells %.4g (%.1f per join), delta %d, gaps %d/%d\n", r.joins.size(), r.cells,
              r.cells / std::max<size_t>(r.joins.size(), 1), cfg.tab.window.delta, cfg.opt.gap_open, cfg.opt.gap_extend);
  // Rounds visit every kernel in turn, so that a change of the machine's
  // speed during the call touches all of them alike; the best round counts.
  const JoinKernel kernels[] = {JoinKernel::kScalar, JoinKernel::kScalar64, JoinKernel::kWide32, JoinKernel::kNarrow16,
                                JoinKernel::kWide16, JoinKernel::kLanes16,  JoinKernel::kAuto};
  constexpr int kKernelCount = static_cast<int>(std::size(kernels));
  struct Tally {
    double best = 1e300, cells = 0;
    size_t wrong = 0, used = 0;
  } tally[kKernelCount];
  for (int round = 0; round < rounds; ++round) {
    for (int ki = 0; ki < kKernelCount; ++ki) {
      const JoinKernel k = kernels[ki];
      if (!join_kernel_available(costs, k)) continue;
      if (only != nullptr && std::strcmp(only, join_kernel_name(k)) != 0) continue;
      Tally t;
      const auto t0 = std::chrono::steady_clock::now();
      for (size_t i = 0; i < args.size(); ++i) {
        int64_t v = 0;
        // A join outside this kernel's range is skipped (its cells not counted).
        if (!join_score_with(costs, k, args[i], *f->scratch, v)) continue;
        ++t.used;
        t.cells += r.joins[i].cells;
        if (v != r.joins[i].result) ++t.wrong;
      }
      t.best = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (t.best < tally[ki].best) tally[ki] = t;
    }
  }
  // The joins as a run computes them: batches of `kBatch` joins computed
  // ahead in streaming lanes, then every join asked for (a kept result, or
  // the run-time choice for a join outside the lanes).
  Tally ahead;
  const bool want_ahead = only == nullptr || std::strcmp(only, "ahead") == 0;
  constexpr size_t kBatch = 4096;
  for (int round = 0; want_ahead && round < rounds; ++round) {
    Tally t;
    std::vector<JoinArgs> batch;
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t first = 0; first < args.size(); first += kBatch) {
      const size_t end = std::min(args.size(), first + kBatch);
      batch.assign(args.begin() + static_cast<std::ptrdiff_t>(first), args.begin() + static_cast<std::ptrdiff_t>(end));
      compute_joins_ahead(costs, batch, *f->scratch);
      for (size_t i = first; i < end; ++i) {
        const int64_t v = join_score(costs, args[i], *f->scratch);
        ++t.used;
        t.cells += r.joins[i].cells;
        if (v != r.joins[i].result) ++t.wrong;
      }
      forget_joins_ahead(*f->scratch);
    }
    t.best = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (t.best < ahead.best) ahead = t;
  }
  int status = 0;
  if (want_ahead) {
    std::printf("%-8s %9.3f s  %6.3f Gcells/s  joins run %zu  wrong %zu  (batches of %zu, lanes16 where it fits)\n",
                "ahead", ahead.best, ahead.cells / ahead.best / 1e9, ahead.used, ahead.wrong, kBatch);
    if (ahead.wrong != 0) status = 1;
  }
  for (int ki = 0; ki < kKernelCount; ++ki) {
    const JoinKernel k = kernels[ki];
    if (only != nullptr && std::strcmp(only, join_kernel_name(k)) != 0) continue;
    if (!join_kernel_available(costs, k)) {
      std::printf("%-8s not available here\n", join_kernel_name(k));
      continue;
    }
    const Tally& t = tally[ki];
    std::printf("%-8s %9.3f s  %6.3f Gcells/s  joins run %zu  wrong %zu\n", join_kernel_name(k), t.best,
                t.cells / t.best / 1e9, t.used, t.wrong);
    if (t.wrong != 0) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "capture") == 0) {
    int first = 2;
    if (argc >= 5 && std::strcmp(argv[2], "--every") == 0) {
      g_every = std::max(1, std::atoi(argv[3]));
      first = 4;
    }
    // vorn sees the capture file's name as its program name.
    return capture(argv[first], argc - first, argv + first);
  }
  if (argc >= 5 && std::strcmp(argv[1], "text") == 0) {
    return to_text(argv[2], argv[3], std::max(1, std::atoi(argv[4])));
  }
  if (argc >= 3 && std::strcmp(argv[1], "replay") == 0) {
    return replay(argv[2], argc >= 4 ? std::max(1, std::atoi(argv[3])) : 3, argc >= 5 ? argv[4] : nullptr);
  }
  std::fprintf(stderr,
               "usage: vorn_join_bench capture [--every N] OUT.joins VORN_ARGS...\n"
               "       vorn_join_bench text IN.joins OUT.txt EVERY\n"
               "       vorn_join_bench replay IN.joins [ROUNDS [KERNEL]]\n");
  return 1;
}
