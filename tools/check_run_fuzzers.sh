#!/usr/bin/env bash
# Checks the CI fuzz runner itself with stand-in targets: a clean run passes,
# and a target that reports a sanitizer error and leaves a reproducer fails
# the runner, with the reproducer's bytes in its log.
#
#   tools/check_run_fuzzers.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

make_targets() {  # $1: folder, $2: "clean" or "crash"
  mkdir -p "$1/fuzz"
  for t in reader options run partial; do
    {
      echo '#!/bin/sh'
      echo 'for a in "$@"; do case "$a" in -artifact_prefix=*) p="${a#-artifact_prefix=}";; esac; done'
      if [[ "$2" == crash ]]; then
        echo 'printf "REPRO-BYTES" > "${p}crash-0001"'
        echo 'echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow"; exit 1'
      else
        echo 'echo "#10 DONE cov: 5"; exit 0'
      fi
    } >"$1/fuzz/fuzz_$t"
    chmod +x "$1/fuzz/fuzz_$t"
  done
}

make_targets "$dir/clean" clean
"$root/tools/run_fuzzers.sh" "$dir/clean" 1 >"$dir/clean.log" 2>&1 || {
  echo "the runner fails on clean targets:"; cat "$dir/clean.log"; exit 1; }

make_targets "$dir/crash" crash
if "$root/tools/run_fuzzers.sh" "$dir/crash" 1 >"$dir/crash.log" 2>&1; then
  echo "the runner passes although every target crashed:"; cat "$dir/crash.log"; exit 1
fi
grep -q "fuzz_reader FAILED" "$dir/crash.log" || { echo "no failure line:"; cat "$dir/crash.log"; exit 1; }
grep -q "AddressSanitizer" "$dir/crash.log" || { echo "the target's report is not in the log"; exit 1; }
grep -q "$(printf REPRO-BYTES | base64)" "$dir/crash.log" || { echo "the reproducer is not in the log"; exit 1; }
echo "fuzz runner: passes clean targets, fails on a finding and prints its reproducer"
