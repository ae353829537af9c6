#!/usr/bin/env bash
# Mapping benchmark: simulated reads against a simulated large genome
# (bench/map/simulate.cpp: repeats soft-masked, segmental duplications),
# vorn's rows beside minimap2 -x map-ont, blastn (megablast and
# dc-megablast, the database build included), LAST and lastz, at each
# thread count, in one run. Prints a markdown table: wall and CPU seconds,
# peak memory and the reads found at their origin (bench/map/score.py).
#
#   bench/map/run.sh [--build DIR] [--out DIR] [--genome LETTERS] [--records N]
#                    [--reads N] [--min-len L] [--max-len L] [--min-div PCT]
#                    [--max-div PCT] [--tools "vorn-map minimap2 ..."]
#                    [--threads "1 8"] [--default-reads N] [--lastz-reads N]
#                    [--vorn-row NAME=OPTIONS ...]
#
# Tools (rows): vorn-map (--preset map), vorn-map-l (--preset map -l: the
# soft-masked repeats unseeded), vorn-default, every --vorn-row, minimap2
# (-x map-ont), megablast, dc-megablast, last, lastz, lastz-unmask. Each runs at every
# count of --threads (default 1) with its own thread option (vorn -j,
# minimap2 -t, blastn -num_threads, lastdb/last-train/lastal -P); lastz has
# none and runs once, on one thread. Peers missing from the machine are
# skipped.
#
# vorn's default runs on the first --default-reads reads only (default 200:
# it is two orders of magnitude slower), lastz on the first --lastz-reads
# (default: all), and their rows say so.
#
# LAST follows its cookbook's recipe for long reads with errors: lastdb
# -uRY4, last-train -Q0 on the reads, lastal --split with the trained
# scores; the three steps are timed together (peak memory: the largest).
# lastz runs with its defaults, the genome as one target (`[multiple]`),
# PAF out: lastz seeds no lowercase letters by default, like vorn -l;
# lastz-unmask (`[multiple,unmask]`) seeds them too, like vorn's default.
#
# --vorn-row NAME=OPTIONS adds a vorn row (for example
# --vorn-row "vorn-fast=--preset fast"); it runs on all the reads unless
# OPTIONS ends with " @default-reads". The row's name goes into --tools by
# itself.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source=bench/time_v.sh
source "$here/../time_v.sh"
# shellcheck source=bench/map/steps.sh
source "$here/steps.sh"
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
lastz_reads=""
threads="1"
tools="vorn-map vorn-map-l vorn-default minimap2 megablast dc-megablast last lastz lastz-unmask"
tools_given=""
# vorn's rows: name -> options; a trailing "@default-reads" runs the row
# on the first --default-reads reads only. A new vorn row is one line here
# (or one --vorn-row).
declare -A vorn_rows=(
  [vorn-map]="--preset map"
  [vorn-map-l]="--preset map -l"
  [vorn-default]="@default-reads"
)
extra_rows=()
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
    --tools) tools_given="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --default-reads) default_reads="$2"; shift 2 ;;
    --lastz-reads) lastz_reads="$2"; shift 2 ;;
    --vorn-row)
      [[ "$2" == *=* ]] || { echo "map bench: --vorn-row wants NAME=OPTIONS, not $2" >&2; exit 1; }
      vorn_rows["${2%%=*}"]="${2#*=}"
      extra_rows+=("${2%%=*}")
      shift 2 ;;
    *) echo "map bench: unknown argument $1" >&2; exit 1 ;;
  esac
done
if [[ -n "$tools_given" ]]; then
  tools="$tools_given"
elif [[ ${#extra_rows[@]} -gt 0 ]]; then
  tools="$tools ${extra_rows[*]}"
fi
[[ -z "$lastz_reads" ]] && lastz_reads="$reads"
vorn="$build/vorn"
bench_ready "map bench" "$vorn"
bench_out

g++ -O2 -std=c++17 "$here/simulate.cpp" -o "$out/simulate"
"$out/simulate" "$out" --genome "$genome" --records "$records" --reads "$reads" --min-len "$min_len" \
  --max-len "$max_len" --min-div "$min_div" --max-div "$max_div"
# subset N: the first N reads as FASTQ and FASTA, and their truth.
subset() {
  local n="$1"
  [[ -f "$out/reads_$n.fq" ]] && return
  head -n $((4 * n)) "$out/reads.fq" >"$out/reads_$n.fq"
  awk 'NR % 4 == 1 {print ">" substr($0, 2)} NR % 4 == 2 {print}' "$out/reads_$n.fq" >"$out/reads_$n.fa"
  head -n "$n" "$out/truth.tsv" >"$out/truth_$n.tsv"
}

# row NAME LABEL THREADS FORM N: the table row of a finished run on the
# first N reads.
row() {
  local name="$1" label="$2" t="$3" form="$4" n="$5"
  local wall cpu kb found
  read -r wall cpu kb < <(step_figures "$out" "$name")
  found=$(python3 "$here/score.py" "$out/truth_$n.tsv" "$form" "$out/$name.out" | sed 's/.*found //')
  echo "| $label | $t | $n | $wall | $cpu | $((kb / 1024)) | $found |"
}

# run_tool TOOL THREADS: runs one tool at one thread count and prints its
# row (nothing when the tool is missing or has no thread option).
run_tool() {
  local tool="$1" t="$2" name="$1_j$2"
  rm -f "$out/$name".time "$out/$name".*.time
  [[ "$t" == "${threads%% *}" ]] && rm -f "$out/$tool.first"
  if [[ -n "${vorn_rows[$tool]+set}" ]]; then
    local opts="${vorn_rows[$tool]}" n="$reads" label="$tool"
    if [[ "$opts" == *@default-reads ]]; then
      opts="${opts%@default-reads}"
      n="$default_reads"
    fi
    subset "$n"
    # shellcheck disable=SC2086
    time_step "$out" "$name" "$vorn" -q $opts -j "$t" -f paf "$out/reads_$n.fq" "$out/genome.fa"
    row "$name" "vorn ${opts:-default}$(same_bytes "$out" "$tool" "$name")" "$t" paf "$n"
    return
  fi
  subset "$reads"
  local fq="$out/reads_$reads.fq" fa="$out/reads_$reads.fa"
  case "$tool" in
    minimap2)
      command -v minimap2 >/dev/null || return 0
      time_step "$out" "$name" minimap2 -t "$t" -x map-ont "$out/genome.fa" "$fq"
      row "$name" "minimap2 -x map-ont" "$t" paf "$reads" ;;
    megablast | dc-megablast)
      command -v blastn >/dev/null || return 0
      # The database build is part of the job, as minimap2's index is.
      time_step "$out" "$name.db" makeblastdb -in "$out/genome.fa" -dbtype nucl -out "$out/db_$name"
      mv "$out/$name.db.time" "$out/$name.time"
      time_step "$out" "$name" blastn -task "$tool" -db "$out/db_$name" -query "$fa" -outfmt 6 -num_threads "$t" -evalue 1e-10
      row "$name" "blastn -task $tool" "$t" blast6 "$reads" ;;
    last)
      command -v lastal >/dev/null || return 0
      time_step "$out" "$name.db" lastdb -P "$t" -uRY4 "$out/lastdb_$name" "$out/genome.fa"
      time_step "$out" "$name.train" last-train -P "$t" -Q0 "$out/lastdb_$name" "$fq"
      cat "$out/$name.db.time" "$out/$name.train.time" >"$out/$name.time"
      time_step "$out" "$name" lastal -P "$t" -Q0 --split -p "$out/$name.train.out" "$out/lastdb_$name" "$fq"
      row "$name" "LAST -uRY4, last-train, lastal --split" "$t" maf "$reads" ;;
    lastz | lastz-unmask)
      command -v lastz >/dev/null || return 0
      [[ "$t" -eq 1 ]] || return 0
      subset "$lastz_reads"
      local actions="multiple"
      [[ "$tool" == lastz-unmask ]] && actions="multiple,unmask"
      time_step "$out" "$name" lastz "$out/genome.fa[$actions]" "$out/reads_$lastz_reads.fa" --format=paf
      row "$name" "lastz \`[$actions]\`" 1 paf "$lastz_reads" ;;
    *) echo "map bench: unknown tool $tool" >&2; exit 1 ;;
  esac
}

echo "$genome letters in $records records; $reads reads of $min_len-$max_len letters at $min_div-$max_div% divergence"
echo
echo "| tool | threads | reads | wall (s) | CPU (s) | peak memory (MB) | found at their origin |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for t in $threads; do
  for tool in $tools; do
    run_tool "$tool" "$t"
  done
done
