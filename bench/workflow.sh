#!/usr/bin/env bash
# The grid workflow (workflow/Snakefile) on local cores beside one vorn
# process: a simulated multi-record genome (bench/map/simulate.cpp, repeats
# soft-masked) against its descendant (--pair: rearranged, diverged),
# searched by one process on one thread, by one process on --cores
# threads, and by `snakemake --cores N` running the parts of each count of
# --parts (one thread each) and their merge. Checks that every run prints
# the same bytes and prints a markdown table: wall and CPU seconds, the
# largest peak memory of one process, the speed-up over the one-thread
# process.
#
#   bench/workflow.sh [--build DIR] [--out DIR] [--genome LETTERS] [--records N]
#                     [--divergence PCT] [--cores N] [--parts "8 16"] [vorn options ...]
#
#   --genome      letters of the first genome (default 12500000)
#   --records     records of each genome (default 10)
#   --divergence  the descendant's divergence in % (default 5)
#   --cores       snakemake --cores and the threaded process's -j (default 8)
#   --parts       the workflow's part counts (default "8 16")
#   other args    vorn options of every run (default none: vorn's defaults)
# Output: PAF. Needs snakemake (Debian package snakemake).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
# shellcheck source=bench/time_v.sh
source "$here/time_v.sh"
# shellcheck source=bench/map/steps.sh
source "$here/map/steps.sh"
build="$root/build"
out=""
genome=12500000
records=10
divergence=5
cores=8
parts="8 16"
vorn_args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --genome) genome="$2"; shift 2 ;;
    --records) records="$2"; shift 2 ;;
    --divergence) divergence="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --parts) parts="$2"; shift 2 ;;
    *) vorn_args+=("$1"); shift ;;
  esac
done
vorn="$(cd "$build" && pwd)/vorn"
bench_ready "workflow bench" "$vorn"
command -v snakemake >/dev/null || { echo "workflow bench: needs snakemake (Debian package snakemake)" >&2; exit 1; }
bench_out

g++ -O2 -std=c++17 "$here/map/simulate.cpp" -o "$out/simulate"
"$out/simulate" "$out" --genome "$genome" --records "$records" --reads 1 --pair "$divergence"
query="$out/genome2.fa"
target="$out/genome.fa"

echo "$records records of $((genome / 1000)) kb in all against their descendant at $divergence% divergence;" \
  "vorn options: ${vorn_args[*]:-(defaults)}, PAF out"
echo
echo "| run | wall (s) | CPU (s) | peak memory of one process (MB) | speed-up over one thread | output |"
echo "|---|---:|---:|---:|---:|---|"
single_wall=""
# report NAME LABEL: the row of a finished run, its output against the
# one-thread process's.
report() {
  local name="$1" label="$2" wall cpu kb same
  read -r wall cpu kb < <(step_figures "$out" "$name")
  [[ -z "$single_wall" ]] && single_wall="$wall"
  if cmp -s "$out/single_j1.paf" "$out/$name.paf"; then same="the same bytes"; else same="DIFFERS"; fi
  awk -v l="$label" -v w="$wall" -v c="$cpu" -v k="$kb" -v s="$single_wall" -v o="$same" 'BEGIN {
    printf "| %s | %.2f | %.2f | %d | %.2f | %s |\n", l, w, c, k / 1024, s / w, o }'
  [[ "$same" != DIFFERS ]] || { echo "workflow bench: $label printed other bytes than the single run" >&2; exit 1; }
}

for j in $(printf '%s\n' 1 "$cores" | sort -nu); do
  rm -f "$out/single_j$j.time"
  time_step "$out" "single_j$j" "$vorn" -q "${vorn_args[@]}" -j "$j" -f paf -o "$out/single_j$j.paf" "$query" "$target"
  report "single_j$j" "one process, -j $j"
done
for n in $parts; do
  name="workflow_$n"
  rm -rf "$out/parts_$n" "$out/$name.time" "$out/$name.paf"
  options="${vorn_args[*]:-}"
  time_step "$out" "$name" snakemake --cores "$cores" -s "$root/workflow/Snakefile" --directory "$out" \
    --config query="$query" target="$target" parts="$n" format=paf output="$out/$name.paf" \
    partdir="$out/parts_$n" vorn="$vorn" ${options:+options="$options"}
  shape="$(awk -F'\t' '$1 == "grid" { print $2 " x " $3; exit }' "$out/parts_$n/part1_of_$n.vp" 2>/dev/null || true)"
  report "$name" "snakemake --cores $cores, $n parts${shape:+ (grid $shape)}"
done
