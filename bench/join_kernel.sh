#!/usr/bin/env bash
# Join kernel benchmark: captures every join of a run of the bench pair and
# replays them through each join kernel (bench/join_kernel_bench.cpp).
#
#   bench/join_kernel.sh [--prefix N] [--every K] [--build DIR] [--rounds R]
#
#   --prefix N   cut both genomes to their first N bases (default 1000000;
#                0 for the whole genomes)
#   --every K    keep every K-th join only (default 1; 8 keeps the capture
#                of the whole genomes near 350 MB)
#   --build DIR  build directory (default build/); vorn_join_bench is built there
#   --rounds R   replay rounds, the kernels in turn in each (default 5)
#
# Prints, per kernel, the best round's time and Gcells/s (cells: rows x band
# width of every join, before pruning) and how many results differ from the
# captured ones (must be 0); the row `ahead` is what a run does: the joins
# computed ahead in batches in the join lanes, the others one at a time. The
# capture is written to bench/data/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$root/build"
prefix=1000000
rounds=5
every=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --every) every="$2"; shift 2 ;;
    *) echo "join_kernel: unknown argument $1" >&2; exit 1 ;;
  esac
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target vorn vorn_join_bench >/dev/null

# The pair as bench/run.sh writes it (it fetches and cuts the genomes).
tag="$prefix"
[[ "$prefix" == 0 ]] && tag=full
q="$here/data/Klebs_HS11286.$tag.fa"
t="$here/data/Klebs_Kp1084.$tag.fa"
if [[ ! -s "$q" || ! -s "$t" ]]; then
  if [[ "$prefix" == 0 ]]; then
    echo "join_kernel: run bench/run.sh once to fetch the whole genomes" >&2
    exit 1
  fi
  "$here/run.sh" --prefix "$prefix" --build "$build" >/dev/null
fi
capture="$here/data/joins.$tag.bin"
"$build/vorn_join_bench" capture --every "$every" "$capture" -d 0 "$q" "$t" >/dev/null 2>&1
"$build/vorn_join_bench" replay "$capture" "$rounds"
