#!/usr/bin/env bash
# Thread scaling of vorn beside blastn -num_threads N and minimap2 -t N, all
# measured in the same run: wall time and peak memory (/usr/bin/time -v) of
# each tool at each thread count, and their ratios to the same tool's
# one-thread run. vorn's output at every thread count is also checked to be
# the one-thread output byte for byte.
#
#   bench/threads.sh [--build DIR] [--threads "1 2 4 8"] [--reads N]
#                    [--only pair|reads|draft-reads|draft-genome|many]
#                    [--tools "vorn vorn-c1 blastn minimap2"]
#
# Inputs: the bench genome pair (bench/data/, made by bench/run.sh), also
# with vorn -c 1; a query file of N records (default 48) of 2000 letters cut
# from the first genome at fixed offsets, searched against the second
# genome; and a draft assembly of the second genome (bench/make_draft.py:
# contigs of 5-100 kb, seed 7) searched with N mutated 2 kb segments of the
# first genome (bench/make_queries.py --count N --min 2000 --max 2000) and
# with the whole first genome; and the 500 mutated segments of 0.5-2 kb of
# bench/peers.sh (seed 12) against the first 1 Mb of the second genome
# (many). --tools keeps only the tools named.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=bench/time_v.sh
source "$here/time_v.sh"
root="$(cd "$here/.." && pwd)"
build="$root/build"
thread_counts="1 2 4 8"
reads=48
only=""
only_tools=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --threads) thread_counts="$2"; shift 2 ;;
    --reads) reads="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --tools) only_tools="$2"; shift 2 ;;
    *) echo "threads.sh: unknown argument $1" >&2; exit 1 ;;
  esac
done
vorn="$build/vorn"
[[ -x "$vorn" ]] || { echo "threads.sh: no vorn in $build" >&2; exit 1; }
q="$here/data/Klebs_HS11286.fna"
t="$here/data/Klebs_Kp1084.fna"
cut_t="$here/data/Klebs_Kp1084.1000000.fa"
if [[ ! -s "$q" || ! -s "$t" || ! -s "$cut_t" ]]; then "$here/run.sh" --prefix 1000000 --build "$build" >/dev/null; fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The many-record query: record i starts at 12345 + i * 100000 of the first
# genome's first record.
awk '/^>/ { k++; next } k == 1' "$q" | tr -d '\n' >"$work/first_record.txt"
awk -v n="$reads" '{
    for (i = 0; i < n; i++) {
      p = 12345 + i * 100000
      if (p + 2000 > length($0)) p = (p * 7) % (length($0) - 2000)
      printf(">read%d_%d\n%s\n", i, p, substr($0, p + 1, 2000))
    }
  }' "$work/first_record.txt" >"$work/reads.fa"

# The draft assembly and the mutated segments searched against it.
draft="$work/draft.fa"
python3 "$here/make_draft.py" "$t" "$draft" --min 5000 --max 100000 --seed 7
python3 "$here/make_queries.py" "$q" "$work/segments.fa" --count "$reads" --min 2000 --max 2000 --seed 12
python3 "$here/make_queries.py" "$q" "$work/queries500.fa" --count 500 --seed 12

makeblastdb -in "$t" -dbtype nucl -out "$work/target_db" >/dev/null
makeblastdb -in "$draft" -dbtype nucl -out "$work/draft_db" >/dev/null
makeblastdb -in "$cut_t" -dbtype nucl -out "$work/cut_db" >/dev/null

# Runs a command under /usr/bin/time -v; prints "wall_seconds max_rss_kb".
measure() {
  local out="$1"
  shift
  /usr/bin/time -v "$@" >"$out" 2>"$work/time.err" || { tail -5 "$work/time.err" >&2; return 1; }
  local wall cpu peak_kb
  read -r wall cpu peak_kb < <(time_v_figures "$work/time.err")
  echo "$wall $peak_kb"
}

row() {  # tool input threads wall rss base_wall base_rss
  awk -v tool="$1" -v input="$2" -v n="$3" -v w="$4" -v m="$5" -v bw="$6" -v bm="$7" 'BEGIN {
    printf("| %s | %s | %d | %.1f | %.2f | %.0f | %.2f |\n", tool, input, n, w, w / bw, m / 1024, m / bm) }'
}

echo "| tool | input | threads | wall s | wall / 1 thread | peak MB | peak / 1 thread |"
echo "|---|---|---|---|---|---|---|"
status=0
for input in pair reads draft-reads draft-genome many; do
  [[ -n "$only" && "$only" != "$input" ]] && continue
  case "$input" in
    pair) query="$q"; target="$t"; db="$work/target_db"; tools="vorn vorn-c1 blastn minimap2" ;;
    reads) query="$work/reads.fa"; target="$t"; db="$work/target_db"; tools="vorn blastn minimap2" ;;
    draft-reads) query="$work/segments.fa"; target="$draft"; db="$work/draft_db"; tools="vorn blastn minimap2" ;;
    draft-genome) query="$q"; target="$draft"; db="$work/draft_db"; tools="vorn blastn minimap2" ;;
    many) query="$work/queries500.fa"; target="$cut_t"; db="$work/cut_db"; tools="vorn blastn minimap2" ;;
  esac
  for tool in $tools; do
    [[ -n "$only_tools" && " $only_tools " != *" $tool "* ]] && continue
    base_w=""; base_m=""
    for n in $thread_counts; do
      case "$tool" in
        vorn) cmd=("$vorn" -d 0 -j "$n" "$query" "$target") ;;
        vorn-c1) cmd=("$vorn" -d 0 -c 1 -j "$n" "$query" "$target") ;;
        blastn) cmd=(blastn -query "$query" -db "$db" -outfmt 6 -evalue 10 -num_threads "$n") ;;
        minimap2) cmd=(minimap2 -t "$n" -c -x asm20 "$target" "$query") ;;
      esac
      read -r w m < <(measure "$work/$tool.$input.$n.out" "${cmd[@]}")
      if [[ -z "$base_w" ]]; then base_w="$w"; base_m="$m"; base_n="$n"; fi
      row "${tool/vorn-c1/vorn -c 1}" "$input" "$n" "$w" "$m" "$base_w" "$base_m"
      if [[ "$tool" == vorn* && "$n" != "$base_n" ]] && ! cmp -s "$work/$tool.$input.$base_n.out" "$work/$tool.$input.$n.out"; then
        echo "threads.sh: $tool -j $n output differs from -j $base_n on $input" >&2
        status=1
      fi
    done
  done
done
exit $status
