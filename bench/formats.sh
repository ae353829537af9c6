#!/usr/bin/env bash
# Cost of the output forms: one vorn search of the bench pair cut to 1 Mb,
# printed in each -d form and each -f format (and with --dotplot), beside
# peers writing the same kind of file on the same pair (minimap2 PAF with
# CIGAR, blastn outfmt 6, lastal MAF). Wall time, peak memory and output
# size per run (/usr/bin/time -v), and each vorn run's wall time as a ratio
# to -d 0, which prints positions only (no column walk). The machine may
# be shared: compare ratios, not seconds.
#
#   bench/formats.sh [--build DIR]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=bench/time_v.sh
source "$here/time_v.sh"
root="$(cd "$here/.." && pwd)"
build="$root/build"
[[ "${1:-}" == "--build" ]] && build="$2"
vorn="$build/vorn"
q="$here/data/Klebs_HS11286.1000000.fa"
t="$here/data/Klebs_Kp1084.1000000.fa"
if [[ ! -s "$q" || ! -s "$t" ]]; then
  "$here/run.sh" --prefix 1000000 --build "$build" >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# run NAME COMMAND...: prints NAME, wall seconds, peak MB, output MB.
base=""
run() {
  local name="$1"
  shift
  /usr/bin/time -v -o "$work/time" "$@" >"$work/out" 2>/dev/null
  local wall cpu peak_kb rss bytes
  read -r wall cpu peak_kb < <(time_v_figures "$work/time")
  rss="$(awk -v m="$peak_kb" 'BEGIN {printf "%.1f", m / 1024}')"
  bytes="$(stat -c %s "$work/out")"
  [[ "$name" == "vorn -d 0" ]] && base="$wall"
  local ratio="-"
  [[ -n "$base" && "$name" == vorn* ]] && ratio="$(awk -v a="$wall" -v b="$base" 'BEGIN {printf "%.2f", a / b}')"
  printf "%-28s %8.2f s %8s MB %8.0f kB out  %s\n" "$name" "$wall" "$rss" "$(awk -v b="$bytes" 'BEGIN {print b / 1024}')" "$ratio"
}

echo "bench pair: $(basename "$q") against $(basename "$t")"
printf "%-28s %10s %11s %15s  %s\n" "run" "wall" "peak" "output" "wall / -d 0"
run "vorn -d 0" "$vorn" "$q" "$t" -d 0
for d in 1 2 5; do run "vorn -d $d" "$vorn" "$q" "$t" -d "$d"; done
for f in paf maf sam bed blast6 blast7; do run "vorn -f $f" "$vorn" "$q" "$t" -f "$f"; done
run "vorn -d 0 --dotplot" "$vorn" "$q" "$t" -d 0 --dotplot "$work/plot.svg"
command -v minimap2 >/dev/null && run "minimap2 -c -x asm20 (PAF)" minimap2 -c -x asm20 "$t" "$q"
command -v blastn >/dev/null && run "blastn -outfmt 6" blastn -query "$q" -subject "$t" -outfmt 6
if command -v lastdb >/dev/null && command -v lastal >/dev/null; then
  lastdb "$work/db" "$t"
  run "lastal (MAF)" lastal "$work/db" "$q"
fi
