#!/usr/bin/env bash
# Mapping benchmark: simulated reads against a simulated large genome
# (bench/map/simulate.cpp: repeats soft-masked, segmental duplications),
# vorn's default and --preset map beside minimap2 -x map-ont and blastn
# (megablast and dc-megablast, the database build included), one thread
# each, in one run. Prints a markdown table: wall seconds, peak memory and
# the reads found at their origin (bench/map/score.py).
#
#   bench/map/run.sh [--build DIR] [--out DIR] [--genome LETTERS] [--records N]
#                    [--reads N] [--min-len L] [--max-len L] [--min-div PCT]
#                    [--max-div PCT] [--tools "vorn-map minimap2 ..."]
#                    [--default-reads N]
#
# Tools: vorn-map, vorn-map-l (--preset map -l: the soft-masked repeats
# unseeded), vorn-default, minimap2, megablast, dc-megablast. vorn's
# default runs on the first --default-reads reads only (default 200: it is
# two orders of magnitude slower), and its row says so. Peers missing from
# the machine are skipped.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build"
out=""
genome=100000000
records=10
reads=2000
min_len=1000
max_len=5000
min_div=1
max_div=15
default_reads=200
tools="vorn-map vorn-map-l vorn-default minimap2 megablast dc-megablast"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --genome) genome="$2"; shift 2 ;;
    --records) records="$2"; shift 2 ;;
    --reads) reads="$2"; shift 2 ;;
    --min-len) min_len="$2"; shift 2 ;;
    --max-len) max_len="$2"; shift 2 ;;
    --min-div) min_div="$2"; shift 2 ;;
    --max-div) max_div="$2"; shift 2 ;;
    --tools) tools="$2"; shift 2 ;;
    --default-reads) default_reads="$2"; shift 2 ;;
    *) echo "map bench: unknown argument $1" >&2; exit 1 ;;
  esac
done
vorn="$build/vorn"
[[ -x "$vorn" ]] || { echo "map bench: no $vorn (build first)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "map bench: needs GNU time (Debian package time)" >&2; exit 1; }
if [[ -z "$out" ]]; then
  out="$(mktemp -d)"
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"

g++ -O2 -std=c++17 "$here/simulate.cpp" -o "$out/simulate"
"$out/simulate" "$out" --genome "$genome" --records "$records" --reads "$reads" --min-len "$min_len" \
  --max-len "$max_len" --min-div "$min_div" --max-div "$max_div"
head -n $((4 * default_reads)) "$out/reads.fq" >"$out/reads_default.fq"
head -n "$default_reads" "$out/truth.tsv" >"$out/truth_default.tsv"
awk 'NR % 4 == 1 {print ">" substr($0, 2)} NR % 4 == 2 {print}' "$out/reads.fq" >"$out/reads.fa"

# time_run NAME CMD...: runs CMD with GNU time, its output into $out/NAME.out.
time_run() {
  local name="$1"
  shift
  /usr/bin/time -f "%e %M" -o "$out/$name.time" "$@" >"$out/$name.out" 2>"$out/$name.err"
}

echo "| tool | reads | wall (s) | peak memory (MB) | found at their origin |"
echo "|---|---:|---:|---:|---:|"
row() {
  local name="$1" form="$2" truth="$3" n="$4"
  read -r wall kb <"$out/$name.time"
  local found
  found=$(python3 "$here/score.py" "$truth" "$form" "$out/$name.out" | sed 's/.*found //')
  echo "| $name | $n | $wall | $((kb / 1024)) | $found |"
}
for t in $tools; do
  case "$t" in
    vorn-map)
      time_run "$t" "$vorn" -q --preset map -f paf "$out/reads.fq" "$out/genome.fa"
      row "$t" paf "$out/truth.tsv" "$reads" ;;
    vorn-map-l)
      time_run "$t" "$vorn" -q --preset map -l -f paf "$out/reads.fq" "$out/genome.fa"
      row "$t" paf "$out/truth.tsv" "$reads" ;;
    vorn-default)
      time_run "$t" "$vorn" -q -f paf "$out/reads_default.fq" "$out/genome.fa"
      row "$t" paf "$out/truth_default.tsv" "$default_reads" ;;
    minimap2)
      command -v minimap2 >/dev/null || continue
      time_run "$t" minimap2 -t 1 -x map-ont "$out/genome.fa" "$out/reads.fq"
      row "$t" paf "$out/truth.tsv" "$reads" ;;
    megablast | dc-megablast)
      command -v blastn >/dev/null || continue
      # The database build is part of the job, as minimap2's index is.
      time_run "$t" sh -c "makeblastdb -in '$out/genome.fa' -dbtype nucl -out '$out/db_$t' >/dev/null &&
        exec blastn -task $t -db '$out/db_$t' -query '$out/reads.fa' -outfmt 6 -num_threads 1 -evalue 1e-10"
      row "$t" blast6 "$out/truth.tsv" "$reads" ;;
    *) echo "map bench: unknown tool $t" >&2; exit 1 ;;
  esac
done
