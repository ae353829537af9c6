#!/usr/bin/env bash
# Runs each libFuzzer target of a fuzz build for a bounded time on its seed
# corpus (tests/fuzz/corpus/<target>/, only read). Any crash, sanitizer
# report, out-of-memory or per-input timeout fails the script, and the
# reproducer is printed in the log (as a character dump and in base64).
#
#   tools/run_fuzzers.sh FUZZ_BUILD_DIR [SECONDS_PER_TARGET]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
seconds="${2:-60}"
work="$(mktemp -d)"
status=0

for target in reader options run partial; do
  bin="$build/fuzz/fuzz_$target"
  if [[ ! -x "$bin" ]]; then
    echo "fuzz: $bin is missing (configure with -DCMAKE_CXX_COMPILER=clang++ -DVORN_FUZZ=ON)"
    exit 1
  fi
  mkdir -p "$work/$target/corpus" "$work/$target/findings"
  echo "== fuzz_$target for ${seconds}s"
  (cd "$work/$target" &&
    "$bin" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -print_final_stats=1 \
      -artifact_prefix="$work/$target/findings/" corpus "$root/tests/fuzz/corpus/$target" \
      >"$work/$target/log" 2>&1)
  rc=$?
  grep -E '^(#[0-9]+: *DONE|stat::number_of_executed_units|stat::peak_rss_mb)|cov:' "$work/$target/log" | tail -n 3
  shopt -s nullglob
  findings=("$work/$target/findings/"*)
  shopt -u nullglob
  if [[ $rc -ne 0 || ${#findings[@]} -gt 0 ]]; then
    status=1
    echo "fuzz_$target FAILED (exit status $rc); its log:"
    tail -n 80 "$work/$target/log"
    for f in "${findings[@]}"; do
      echo "-- reproducer $f (replay: $bin FILE):"
      od -A d -c "$f" | head -n 40
      echo "-- the same bytes in base64 (base64 -d > FILE to replay):"
      base64 "$f" | head -n 40
    done
  fi
done
rm -rf "$work"
exit $status
