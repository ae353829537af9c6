#!/usr/bin/env bash
# Genome against genome: a simulated genome (bench/map/simulate.cpp,
# repeats soft-masked) against a descendant of it (--pair: blocks
# inverted, moved between records and lost, new sequence gained, every
# letter diverged), at each size of --sizes, vorn's rows beside minimap2
# -x asm20, blastn megablast, LAST and lastz, at each thread count. Prints
# a markdown table: wall and CPU seconds, peak memory, the share of the
# descendant's inherited letters aligned at their true place
# (bench/map/pair_score.py) and the number of alignments.
#
#   bench/map/pair.sh [--build DIR] [--out DIR] [--sizes "12500000 100000000"]
#                     [--records N] [--divergence PCT] [--threads "1 8"]
#                     [--tools "vorn-default vorn-l ..."] [--limit TOOL[@THREADS]=LETTERS ...]
#                     [--vorn-row NAME=OPTIONS ...]
#
#   --sizes       letters of the first genome of each pair (default
#                 "12500000 25000000 100000000"); the descendant is about
#                 as long
#   --records     records of each genome (default 10)
#   --divergence  the descendant's divergence in % (default 5)
#   --threads     thread counts (default "1 8"): vorn -j, minimap2 -t,
#                 blastn -num_threads, lastdb/last-train/lastal -P; lastz
#                 has none and runs on one thread only
#   --tools       rows (default: every vorn row, minimap2, megablast, last,
#                 lastz)
#   --limit       the largest first genome a tool runs on, for every thread
#                 count or for one (TOOL@THREADS, which wins over TOOL);
#                 larger pairs skip it and the table says "not run". The
#                 defaults keep the runs within a session:
#                 vorn-default@1=12500000, vorn-default=25000000,
#                 vorn-fast@1=12500000, vorn-fast=25000000,
#                 vorn-map@1=25000000, vorn-l@1=25000000,
#                 megablast=25000000, last=25000000, lastz=12500000 (LAST
#                 with -uNEAR and -P 8 held 12 GB at 25 Mb: a 100 Mb pair
#                 would pass this machine's 24 GB)
#   --vorn-row    adds a vorn row NAME with OPTIONS (and its name to --tools)
#
# vorn's rows: vorn-default (its defaults), vorn-l (-l: no seeds in the
# soft-masked repeats), vorn-fast (--preset fast), vorn-map (--preset map),
# each with the output limit lifted (-O 2147483647: a pair's repeats give
# more than the default million alignments).
# Its query is the descendant and its target the first genome; the peers
# get the first genome as their reference or database. LAST follows its
# cookbook's genome-genome recipe: lastdb -uNEAR, last-train --revsym
# -E0.05 -C2, lastal -E0.05 -C2 --split (the three steps timed together);
# blastn's database build is timed with it; lastz runs with its defaults
# (`[multiple]` target, lowercase unseeded as with vorn -l), PAF out.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source=bench/time_v.sh
source "$here/../time_v.sh"
# shellcheck source=bench/map/steps.sh
source "$here/steps.sh"
build="$root/build"
out=""
sizes="12500000 25000000 100000000"
records=10
divergence=5
threads="1 8"
tools_given=""
declare -A vorn_rows=(
  [vorn-default]=""
  [vorn-l]="-l"
  [vorn-fast]="--preset fast"
  [vorn-map]="--preset map"
)
vorn_order="vorn-default vorn-l vorn-fast vorn-map"
declare -A limit=(
  [vorn-default@1]=12500000 [vorn-default]=25000000
  [vorn-fast@1]=12500000 [vorn-fast]=25000000
  [vorn-map@1]=25000000 [vorn-l@1]=25000000
  [megablast]=25000000 [last]=25000000 [lastz]=12500000
)
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --sizes) sizes="$2"; shift 2 ;;
    --records) records="$2"; shift 2 ;;
    --divergence) divergence="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --tools) tools_given="$2"; shift 2 ;;
    --limit)
      [[ "$2" == *=* ]] || { echo "pair bench: --limit wants TOOL[@THREADS]=LETTERS, not $2" >&2; exit 1; }
      limit["${2%%=*}"]="${2#*=}"
      shift 2 ;;
    --vorn-row)
      [[ "$2" == *=* ]] || { echo "pair bench: --vorn-row wants NAME=OPTIONS, not $2" >&2; exit 1; }
      vorn_rows["${2%%=*}"]="${2#*=}"
      vorn_order="$vorn_order ${2%%=*}"
      shift 2 ;;
    *) echo "pair bench: unknown argument $1" >&2; exit 1 ;;
  esac
done
tools="${tools_given:-$vorn_order minimap2 megablast last lastz}"
vorn="$build/vorn"
bench_ready "pair bench" "$vorn"
bench_out
g++ -O2 -std=c++17 "$here/simulate.cpp" -o "$out/simulate"

# fits TOOL THREADS SIZE: whether the tool runs on this pair.
fits() {
  local cap="${limit[$1@$2]:-${limit[$1]:-}}"
  [[ -z "$cap" || "$3" -le "$cap" ]]
}

# skipped SIZE LABEL THREADS: the row of a run left out by its limit.
skipped() {
  awk -v s="$1" -v l="$2" -v t="$3" 'BEGIN { printf "| %g | %s | %s | not run | | | | |\n", s / 1e6, l, t }'
}

# row DIR NAME SIZE LABEL THREADS FORM: the table row of a finished run.
row() {
  local dir="$1" name="$2" size="$3" label="$4" t="$5" form="$6"
  local wall cpu kb score
  read -r wall cpu kb < <(step_figures "$dir" "$name")
  score=$(python3 "$here/pair_score.py" "$dir/pair_truth.tsv" "$form" "$dir/$name.out" | sed 's/.*aligned //')
  awk -v s="$size" -v l="$label" -v t="$t" -v w="$wall" -v c="$cpu" -v k="$kb" -v a="$score" 'BEGIN {
    split(a, p, " in "); sub(/ alignments/, "", p[2])
    printf "| %g | %s | %s | %.2f | %.2f | %d | %s | %s |\n", s / 1e6, l, t, w, c, k / 1024, p[1], p[2] }'
}

# run_tool DIR SIZE TOOL THREADS: one tool on one pair; prints its row.
run_tool() {
  local dir="$1" size="$2" tool="$3" t="$4" name="$3_j$4"
  local a="$dir/genome.fa" b="$dir/genome2.fa"
  rm -f "$dir/$name".time "$dir/$name".*.time
  [[ "$t" == "${threads%% *}" ]] && rm -f "$dir/$tool.first"
  if [[ -n "${vorn_rows[$tool]+set}" ]]; then
    local label="vorn ${vorn_rows[$tool]:-default}"
    if ! fits "$tool" "$t" "$size"; then skipped "$size" "$label" "$t"; return; fi
    # shellcheck disable=SC2086
    # -O lifted: the repeats of a genome pair give more alignments than the
    # default limit of a million, and the table scores all of them.
    time_step "$dir" "$name" "$vorn" -q -O 2147483647 ${vorn_rows[$tool]} -j "$t" -f paf "$b" "$a"
    row "$dir" "$name" "$size" "$label$(same_bytes "$dir" "$tool" "$name")" "$t" paf
    return
  fi
  case "$tool" in
    minimap2)
      command -v minimap2 >/dev/null || return 0
      time_step "$dir" "$name" minimap2 -t "$t" -x asm20 "$a" "$b"
      row "$dir" "$name" "$size" "minimap2 -x asm20" "$t" paf ;;
    megablast)
      command -v blastn >/dev/null || return 0
      if ! fits "$tool" "$t" "$size"; then skipped "$size" "blastn megablast" "$t"; return; fi
      time_step "$dir" "$name.db" makeblastdb -in "$a" -dbtype nucl -out "$dir/db_$name"
      mv "$dir/$name.db.time" "$dir/$name.time"
      time_step "$dir" "$name" blastn -task megablast -db "$dir/db_$name" -query "$b" -outfmt 6 -num_threads "$t" \
        -evalue 1e-10
      row "$dir" "$name" "$size" "blastn megablast" "$t" blast6 ;;
    last)
      command -v lastal >/dev/null || return 0
      if ! fits "$tool" "$t" "$size"; then skipped "$size" "LAST" "$t"; return; fi
      time_step "$dir" "$name.db" lastdb -P "$t" -uNEAR "$dir/lastdb_$name" "$a"
      time_step "$dir" "$name.train" last-train -P "$t" --revsym -E0.05 -C2 "$dir/lastdb_$name" "$b"
      cat "$dir/$name.db.time" "$dir/$name.train.time" >"$dir/$name.time"
      time_step "$dir" "$name" lastal -P "$t" -E0.05 -C2 --split -p "$dir/$name.train.out" "$dir/lastdb_$name" "$b"
      row "$dir" "$name" "$size" "LAST -uNEAR, last-train, lastal --split" "$t" maf ;;
    lastz)
      command -v lastz >/dev/null || return 0
      [[ "$t" -eq 1 ]] || return 0
      if ! fits "$tool" "$t" "$size"; then skipped "$size" "lastz" 1; return; fi
      time_step "$dir" "$name" lastz "${a}[multiple]" "$b" --format=paf
      row "$dir" "$name" "$size" "lastz" 1 paf ;;
    *) echo "pair bench: unknown tool $tool" >&2; exit 1 ;;
  esac
}

echo "pairs of $records records each, the second descended at $divergence% divergence with rearrangements"
echo
echo "| first genome (Mb) | tool | threads | wall (s) | CPU (s) | peak memory (MB) | inherited letters aligned at their true place | alignments |"
echo "|---:|---|---:|---:|---:|---:|---:|---:|"
for size in $sizes; do
  dir="$out/pair_$size"
  mkdir -p "$dir"
  "$out/simulate" "$dir" --genome "$size" --records "$records" --reads 1 --pair "$divergence"
  for t in $threads; do
    for tool in $tools; do
      run_tool "$dir" "$size" "$tool" "$t"
    done
  done
  # The files of a pair take about 20 times its letters: keep only the table.
  rm -f "$dir"/*.out "$dir"/db_* "$dir"/lastdb_*
done
