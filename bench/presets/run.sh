#!/usr/bin/env bash
# Preset benchmark: vorn's default and presets beside blastn, lastz, LAST and
# minimap2, all measured in one run on the same files.
#
#   bench/presets/run.sh [--build DIR] [--out DIR] [--no-genomes]
#
# 1. Sensitivity: simulate.py plants 900 evolved 500 bp segments (5-45%
#    divergence, both strands) and 200 unrelated decoys in a 1 Mb random
#    target (seed 17); every tool's alignments are scored by score.py
#    (sensitivity per divergence bin, segments found, false alignments per
#    Mb of target).
# 2. Close genomes: the two Klebsiella chromosomes of bench/data (see
#    bench/run.sh), aligned query bases (aligned_bases.py) of each tool.
#
# Time (wall) and peak memory come from /usr/bin/time; the machine may be
# shared, so compare tools by their ratio to vorn's default of the same run.
# The peers are installed from Debian here when missing (never by the build).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build"
out="$root/bench/results/presets"
genomes=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --no-genomes) genomes=0; shift ;;
    *) echo "usage: $0 [--build DIR] [--out DIR] [--no-genomes]" >&2; exit 1 ;;
  esac
done
vorn="$build/vorn"
[[ -x "$vorn" ]] || { echo "bench: no vorn in $build (build it first)" >&2; exit 1; }

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
need=()
for pair in blastn:ncbi-blast+ lastz:lastz lastal:last-align minimap2:minimap2 /usr/bin/time:time python3:python3; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || need+=("${pair#*:}")
done
if (( ${#need[@]} )); then
  "${sudo_cmd[@]}" apt-get install -y "${need[@]}" >/dev/null
fi

mkdir -p "$out"
sim="$out/sim"
python3 "$here/simulate.py" "$sim"
rows="$out/rows.tsv"
: >"$rows"

# measure NAME KIND TABLE CMD...: runs CMD with /usr/bin/time; KIND is sim or
# genomes; TABLE is the 12-column table the command leaves.
measure() {
  local name="$1" kind="$2" table="$3"
  shift 3
  echo "bench: $name" >&2
  /usr/bin/time -f "%e\t%M" -o "$out/time.txt" "$@" 2>"$out/last.err" || {
    echo "bench: $name failed" >&2; tail -n 5 "$out/last.err" >&2; exit 1; }
  printf '%s\t%s\t%s\t%s\n' "$name" "$kind" "$(tail -n 1 "$out/time.txt")" "$table" >>"$rows"
}

lastz_format=--format=general-:name2,name1,strand2,start2+,end2+,start1,end1

# ---- 1. sensitivity ----------------------------------------------------------
# vorn indexes the first file one sequence at a time and scans the second for
# each, so the 1 Mb target goes first and the segments second (one scan);
# the default is also timed the other way round.
t="$sim/target.fa"
s="$sim/segments.fa"
measure "vorn default" sim "$sim/vorn_default.tab" sh -c '"$0" -d 2 "$1" "$2" >"$3"' "$vorn" "$t" "$s" "$sim/vorn_default.tab"
measure "vorn default, segments first" sim "$sim/vorn_default_sf.tab" \
  sh -c '"$0" -d 2 "$1" "$2" >"$3"' "$vorn" "$s" "$t" "$sim/vorn_default_sf.tab"
for p in sensitive very-sensitive fast; do
  measure "vorn --preset $p" sim "$sim/vorn_$p.tab" \
    sh -c '"$0" -d 2 --preset "$4" "$1" "$2" >"$3"' "$vorn" "$t" "$s" "$sim/vorn_$p.tab" "$p"
done
makeblastdb -in "$t" -dbtype nucl -out "$sim/blastdb" >/dev/null
for task in megablast dc-megablast blastn; do
  measure "blastn -task $task" sim "$sim/blastn_$task.tab" \
    blastn -task "$task" -query "$s" -db "$sim/blastdb" -outfmt 6 -out "$sim/blastn_$task.tab"
done
measure "lastz" sim "$sim/lastz.tab" sh -c 'lastz "$1" "$2[multiple]" "$4" | "$0" >"$3"' \
  "$here/lastz_table.sh" "$t" "$s" "$sim/lastz.tab" "$lastz_format"
measure "lastz sensitive" sim "$sim/lastz_sensitive.tab" \
  sh -c 'lastz "$1" "$2[multiple]" --hspthresh=2000 --gappedthresh=2500 --ydrop=3400 "$4" | "$0" >"$3"' \
  "$here/lastz_table.sh" "$t" "$s" "$sim/lastz_sensitive.tab" "$lastz_format"
lastdb -P1 "$sim/lastdb" "$t"
measure "LAST (lastal)" sim "$sim/last.tab" sh -c 'lastal -P1 "$1" "$2" | maf-convert blasttab - >"$3"' \
  lastal "$sim/lastdb" "$s" "$sim/last.tab"

# ---- 2. two close genomes ----------------------------------------------------
if (( genomes )); then
  q="$root/bench/data/Klebs_HS11286.fna"
  g="$root/bench/data/Klebs_Kp1084.fna"
  if [[ ! -s "$q" || ! -s "$g" ]]; then
    echo "bench: bench/data/Klebs_*.fna missing (bench/run.sh fetches them)" >&2; exit 1
  fi
  gen="$out/genomes"
  mkdir -p "$gen"
  measure "vorn default" genomes "$gen/vorn_default.tab" sh -c '"$0" -d 2 "$1" "$2" >"$3"' "$vorn" "$q" "$g" "$gen/vorn_default.tab"
  measure "vorn --preset fast" genomes "$gen/vorn_fast.tab" \
    sh -c '"$0" -d 2 --preset fast "$1" "$2" >"$3"' "$vorn" "$q" "$g" "$gen/vorn_fast.tab"
  measure "minimap2 -x asm5" genomes "$gen/minimap2.tab" sh -c 'minimap2 -t 1 -x asm5 "$1" "$2" | "$0" >"$3"' \
    "$here/paf_table.sh" "$g" "$q" "$gen/minimap2.tab"
  makeblastdb -in "$g" -dbtype nucl -out "$gen/blastdb" >/dev/null
  measure "blastn -task dc-megablast" genomes "$gen/dc-megablast.tab" \
    blastn -task dc-megablast -query "$q" -db "$gen/blastdb" -outfmt 6 -out "$gen/dc-megablast.tab"
  measure "lastz" genomes "$gen/lastz.tab" sh -c 'lastz "$1" "$2[multiple]" "$4" | "$0" >"$3"' \
    "$here/lastz_table.sh" "$g" "$q" "$gen/lastz.tab" "$lastz_format"
fi

python3 "$here/table.py" "$sim/truth.tsv" "$rows"
