#!/usr/bin/env bash
# How a search's time grows with the reads: vorn (default options, or the
# given ones) on the first 1, 4 and 16 Mb of simulated reads against a
# simulated genome (bench/map/simulate.cpp). Once the reads exceed one
# query batch (-B, default 4 Mb) the genome is scanned once per batch, so
# the time per Mb of reads should stay flat from there on. Prints a
# markdown table: letters of reads, reads, wall and CPU seconds, seconds
# per Mb of reads (wall and CPU), peak memory, reads found at their origin
# (bench/map/score.py).
#
#   bench/map/growth.sh [--build DIR] [--out DIR] [--genome LETTERS] [--records N]
#                       [--mb "1 4 16"] [--threads N] [vorn options ...]
#
#   --genome   letters of the simulated genome (default 20000000)
#   --records  its records (default 10)
#   --mb       Mb of reads of each run (default "1 4 16"): the first reads
#              whose letters reach that many million
#   --threads  vorn -j (default 8)
# Reads: 1-5 kb at 1-15% divergence, as in bench/map/run.sh. Every other
# argument goes to vorn (none: its defaults).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source=bench/time_v.sh
source "$here/../time_v.sh"
# shellcheck source=bench/map/steps.sh
source "$here/steps.sh"
build="$root/build"
out=""
genome=20000000
records=10
mb="1 4 16"
threads=8
vorn_args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --genome) genome="$2"; shift 2 ;;
    --records) records="$2"; shift 2 ;;
    --mb) mb="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    *) vorn_args+=("$1"); shift ;;
  esac
done
vorn="$build/vorn"
bench_ready "growth bench" "$vorn"
bench_out

# shellcheck disable=SC2086 # $mb is a list of numbers
largest=$(printf '%s\n' $mb | sort -g | tail -1)
# Reads average 3 kb: simulate a tenth more than the largest set needs.
reads=$(awk -v m="$largest" 'BEGIN { printf "%d", m * 1e6 / 3000 * 1.1 + 10 }')
g++ -O2 -std=c++17 "$here/simulate.cpp" -o "$out/simulate"
"$out/simulate" "$out" --genome "$genome" --records "$records" --reads "$reads"

echo "vorn ${vorn_args[*]:-(defaults)} -j $threads; genome: $genome letters in $records records; reads: 1-5 kb at 1-15% divergence"
echo
echo "| reads (Mb) | reads | wall (s) | CPU (s) | wall s per Mb | CPU s per Mb | peak memory (MB) | found at their origin |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
for m in $mb; do
  # The first reads whose letters reach m million.
  n=$(awk -v want="$m" 'NR % 4 == 2 { total += length($0); if (total >= want * 1e6) { print NR / 4 + 0.5; exit } }' \
    "$out/reads.fq" | cut -d. -f1)
  [[ -n "$n" ]] || { echo "growth bench: too few reads for $m Mb" >&2; exit 1; }
  head -n $((4 * n)) "$out/reads.fq" >"$out/reads_$m.fq"
  head -n "$n" "$out/truth.tsv" >"$out/truth_$m.tsv"
  letters=$(awk 'NR % 4 == 2 { t += length($0) } END { print t }' "$out/reads_$m.fq")
  /usr/bin/time -v -o "$out/time_$m" "$vorn" -q "${vorn_args[@]}" -j "$threads" -f paf \
    "$out/reads_$m.fq" "$out/genome.fa" >"$out/out_$m.paf" 2>"$out/err_$m" ||
    { tail -5 "$out/err_$m" >&2; exit 1; }
  read -r wall cpu kb < <(time_v_figures "$out/time_$m")
  found=$(python3 "$here/score.py" "$out/truth_$m.tsv" paf "$out/out_$m.paf" | sed 's/.*found //')
  awk -v l="$letters" -v n="$n" -v w="$wall" -v c="$cpu" -v k="$kb" -v f="$found" 'BEGIN {
    printf "| %.2f | %d | %.2f | %.2f | %.2f | %.2f | %d | %s |\n", l / 1e6, n, w, c, w / (l / 1e6), c / (l / 1e6), k / 1024, f }'
done
