#!/usr/bin/env bash
# Long fuzzing runs: each libFuzzer target of a fuzz build for a long time
# (30 minutes by default) on a copy of its seed corpus, one after the other,
# then a table of executions, coverage, peak memory and findings per target.
# Everything a target writes (corpus growth, findings, its own scratch
# folders under $TMPDIR) stays inside the results folder or is removed by
# the target; the seed corpora in tests/fuzz/corpus are only read.
#
#   bench/fuzz_long.sh [--seconds N] [--targets "reader options run partial"]
#                      [--build DIR] [--results DIR] [--jobs J]
#
# --build   a fuzz build (default build-fuzz; configured and built with
#           clang when missing)
# --results where logs, grown corpora and findings are kept (default a new
#           folder under bench/results/)
# --jobs    libFuzzer fork jobs per target (default 1: one process)
# Exit status 1 when any target has a finding (a crash, sanitizer report,
# leak, out-of-memory or per-input timeout); its reproducers are listed.
# Inputs slower than libFuzzer's report threshold (10 s) are kept and
# counted apart (slow-unit-*): worth a look, not failures.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds=1800
targets="reader options run partial"
build="$root/build-fuzz"
results=""
jobs=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --targets) targets="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --results) results="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    *) echo "fuzz_long: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -n "$results" ]] || results="$root/bench/results/fuzz-$(date -u +%Y%m%dT%H%M%SZ)"
mkdir -p "$results"
results="$(cd "$results" && pwd)"

if [[ ! -x "$build/fuzz/fuzz_reader" ]]; then
  echo "== building the fuzz targets in $build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DVORN_FUZZ=ON \
    -DBUILD_TESTING=OFF >"$results/build.log" 2>&1 &&
    cmake --build "$build" -j"${VORN_BUILD_JOBS:-6}" >>"$results/build.log" 2>&1 ||
    { echo "fuzz_long: the fuzz build failed, see $results/build.log" >&2; exit 1; }
fi

status=0
summary="$results/summary.tsv"
printf 'target\tseconds\texecutions\texec_per_s\tcoverage\tpeak_rss_mb\tfindings\tslow_units\n' >"$summary"
for target in $targets; do
  bin="$build/fuzz/fuzz_$target"
  [[ -x "$bin" ]] || { echo "fuzz_long: $bin is missing" >&2; exit 1; }
  work="$results/$target"
  mkdir -p "$work/corpus" "$work/findings" "$work/tmp"
  cp -r "$root/tests/fuzz/corpus/$target/." "$work/corpus/" 2>/dev/null || true
  echo "== fuzz_$target for ${seconds}s ($(date -u +%H:%M:%S) UTC)"
  fork=()
  [[ "$jobs" -gt 1 ]] && fork=(-fork="$jobs" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
  # The target's scratch folders go to $work/tmp; the working folder is
  # $work, so a stray relative path would land there too, never in the tree.
  (cd "$work" && TMPDIR="$work/tmp" "$bin" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 \
    -print_final_stats=1 "${fork[@]}" -artifact_prefix="$work/findings/" corpus >"$work/log" 2>&1)
  rc=$?
  shopt -s nullglob
  findings=()
  slow=()
  for f in "$work/findings/"*; do
    case "$(basename "$f")" in
      slow-unit-*) slow+=("$f") ;;
      *) findings+=("$f") ;;
    esac
  done
  shopt -u nullglob
  executions=$(grep -E '^stat::number_of_executed_units' "$work/log" | tail -n 1 | awk '{print $2}')
  if [[ -z "$executions" ]]; then  # fork mode reports per job: the last status line
    executions=$(grep -oE '^#[0-9]+' "$work/log" | tail -n 1 | tr -d '#')
  fi
  executions=${executions:-0}
  rss=$(grep -E '^stat::peak_rss_mb' "$work/log" | tail -n 1 | awk '{print $2}')
  cov=$(grep -oE 'cov: [0-9]+' "$work/log" | tail -n 1 | awk '{print $2}')
  rate=$(( seconds > 0 ? executions / seconds : 0 ))
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$target" "$seconds" "$executions" "$rate" "${cov:-?}" "${rss:-?}" \
    "${#findings[@]}" "${#slow[@]}" >>"$summary"
  leftovers=$(find "$work/tmp" -mindepth 1 | wc -l)
  if [[ $rc -ne 0 || ${#findings[@]} -gt 0 ]]; then
    status=1
    echo "fuzz_$target: exit status $rc, ${#findings[@]} finding(s); end of its log:"
    tail -n 40 "$work/log"
    for f in "${findings[@]}"; do echo "  reproducer: $f (replay: $bin $f)"; done
  fi
  for f in "${slow[@]}"; do echo "  slow input: $f (replay: $bin $f)"; done
  [[ "$leftovers" -eq 0 ]] || echo "fuzz_$target left $leftovers file(s) in its scratch area $work/tmp"
done

echo "== summary ($summary)"
column -t -s $'\t' "$summary" 2>/dev/null || cat "$summary"
exit $status
