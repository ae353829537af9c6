#!/usr/bin/env bash
# vorn beside its peers on the searches users run, one program at a time
# on one core, in the same run (ratios matter: the machine is shared).
#
#   bench/peers.sh [--build DIR] [--ref REF_VORN] [--case many|swapped|pair|all]
#
#   many     500 segments of 0.5-2 kb from Klebs_HS11286 with 10-30 %
#            mutations (bench/make_queries.py, seed 12) against the first
#            1 Mb of Klebs_Kp1084
#   swapped  the same comparison with the two files swapped
#   pair     the two Klebsiella genomes (~5.4 Mb each)
#
# Each line: case, program, wall seconds, CPU seconds, peak MiB
# (/usr/bin/time -v). --ref adds a second vorn binary (a build before a
# change) on the same inputs. blastn runs with -task blastn and with
# -task dc-megablast, lastz with its defaults, all on one thread.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=bench/time_v.sh
source "$here/time_v.sh"
root="$(cd "$here/.." && pwd)"
build="$root/build"
ref=""
which_case="all"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --ref) ref="$(realpath "$2")"; shift 2 ;;
    --case) which_case="$2"; shift 2 ;;
    *) echo "usage: bench/peers.sh [--build DIR] [--ref REF_VORN] [--case many|swapped|pair|all]" >&2; exit 1 ;;
  esac
done
vorn="$build/vorn"
[[ -x "$vorn" ]] || { echo "peers: no vorn in $build (build it first)" >&2; exit 1; }

data="$here/data"
genome_q="$data/Klebs_HS11286.fna"
genome_t="$data/Klebs_Kp1084.fna"
cut_t="$data/Klebs_Kp1084.1000000.fa"
if [[ ! -s "$genome_q" || ! -s "$cut_t" ]]; then
  "$here/run.sh" --prefix 1000000 --build "$build" >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
queries="$work/queries500.fa"
python3 "$here/make_queries.py" "$genome_q" "$queries" --count 500 --seed 12

# Times one command; prints "case program wall cpu peak".
measure() {
  local what="$1" program="$2"
  shift 2
  /usr/bin/time -v -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
    echo "peers: $program failed on $what" >&2
    tail -n 5 "$work/err" >&2
    return 1
  }
  local wall cpu peak_kb
  read -r wall cpu peak_kb < <(time_v_figures "$work/time")
  printf '%-8s %-22s %9.2f %9s %8s\n' "$what" "$program" "$wall" "$cpu" "$(awk -v m="$peak_kb" 'BEGIN {printf "%.0f", m / 1024}')"
}

# All programs on one query file and one target file.
compare_all() {
  local what="$1" q="$2" t="$3"
  measure "$what" "vorn" "$vorn" -d 0 "$q" "$t"
  [[ -n "$ref" ]] && measure "$what" "vorn (reference)" "$ref" -d 0 "$q" "$t"
  measure "$what" "blastn -task blastn" blastn -task blastn -query "$q" -subject "$t" -outfmt 6 -num_threads 1 -out "$work/blast.out"
  measure "$what" "blastn dc-megablast" blastn -task dc-megablast -query "$q" -subject "$t" -outfmt 6 -num_threads 1 -out "$work/blast.out"
  measure "$what" "lastz" lastz "$t[multiple]" "$q" --format=general --output="$work/lastz.out"
}

printf '%-8s %-22s %9s %9s %8s\n' case program wall_s cpu_s peak_MiB
case "$which_case" in
  many) compare_all many "$queries" "$cut_t" ;;
  swapped) compare_all swapped "$cut_t" "$queries" ;;
  pair) compare_all pair "$genome_q" "$genome_t" ;;
  all)
    compare_all many "$queries" "$cut_t"
    compare_all swapped "$cut_t" "$queries"
    compare_all pair "$genome_q" "$genome_t"
    ;;
  *) echo "peers: unknown case $which_case" >&2; exit 1 ;;
esac
