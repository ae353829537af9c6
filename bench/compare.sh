#!/usr/bin/env bash
# Output identity check between two vorn binaries (a reference and a
# candidate): runs both on a fixed set of inputs and options and compares
# the result stream byte for byte and the error stream (warnings, progress,
# parameters, counters) with its CPU-time and real-time lines removed.
#
#   bench/compare.sh REF_VORN NEW_VORN [-j JOBS] [--threads "2 3 8"]
#
# With --threads, NEW_VORN is also run with -j N for every N listed, and
# each of those runs must match the reference run too (same bytes whatever
# the thread count).
#
# The bench pair cut to 1 Mb is taken from bench/data/ (made by
# bench/run.sh --prefix 1000000 if missing). Exits 1 on the first
# difference set, listing every run that differs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
jobs="$(nproc)"

if [[ $# -lt 2 ]]; then
  echo "usage: bench/compare.sh REF_VORN NEW_VORN [-j JOBS] [--threads \"N ...\"]" >&2
  exit 1
fi
ref="$(realpath "$1")"
new="$(realpath "$2")"
shift 2
thread_counts=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    -j) jobs="$2"; shift 2 ;;
    --threads) thread_counts="$2"; shift 2 ;;
    *) echo "compare: unknown argument $1" >&2; exit 1 ;;
  esac
done
for b in "$ref" "$new"; do
  [[ -x "$b" ]] || { echo "compare: $b is not an executable" >&2; exit 1; }
done

ex="$root/examples"
big_q="$here/data/Klebs_HS11286.1000000.fa"
big_t="$here/data/Klebs_Kp1084.1000000.fa"
if [[ ! -s "$big_q" || ! -s "$big_t" ]]; then
  "$here/run.sh" --prefix 1000000 --build "$(dirname "$ref")" >/dev/null
fi

mid_q="$here/data/Klebs_HS11286.200000.fa"
mid_t="$here/data/Klebs_Kp1084.200000.fa"
if [[ ! -s "$mid_q" || ! -s "$mid_t" ]]; then
  "$here/run.sh" --prefix 200000 --build "$(dirname "$ref")" >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Multi-record files: the bundled genomes with a record shorter than every
# seed between them, and the plasmids of the first bench genome.
multi_q="$work/multi_query.fa"
multi_t="$work/multi_target.fa"
{ cat "$ex/dwv.fa"; printf '\n>tiny\nACGTAC\n'; cat "$ex/vdv1.fa"; echo; cat "$ex/dwv_isolate5.fa"; echo; } >"$multi_q"
{ cat "$ex/lambda_virus.fa"; echo; cat "$ex/dwv_isolate9.fa"; echo; } >"$multi_t"
plasmids="$work/plasmids.fa"
awk '/^>/ { n++ } n > 1' "$here/data/Klebs_HS11286.fna" >"$plasmids"

custom_seeds='##@#-##-#@##,###-#@-###@##,##-#@-##@#-###'

# Multi-chunk inputs for the batch search: short mutated queries from one
# genome, long little-mutated segments of the other as a multi-chunk
# target, and a one-file set with a record too short to be searched.
genome_q="$here/data/Klebs_HS11286.fna"
genome_t="$here/data/Klebs_Kp1084.fna"
mq="$work/queries60.fa"
mt="$work/targets20.fa"
many="$work/queries150.fa"
one="$work/onefile.fa"
python3 "$here/make_queries.py" "$genome_q" "$mq" --count 60 --seed 3
python3 "$here/make_queries.py" "$genome_t" "$mt" --count 20 --min 5000 --max 20000 --low 0 --high 0.05 --seed 4
python3 "$here/make_queries.py" "$genome_q" "$many" --count 150 --seed 5
{ head -n 200 "$mq"; printf '>tiny record\nACGTACG\n'; tail -n +201 "$mq"; head -n 60 "$mt"; } >"$one"
# A draft assembly of the second genome's first megabase (contigs of 5-50
# kb, with a record shorter than every seed): with several threads its
# contigs are searched in ranges, each a unit of its own.
draft="$work/draft.fa"
python3 "$here/make_draft.py" "$big_t" "$draft" --min 5000 --max 50000 --seed 8
printf '>short contig\nACGTA\n' >>"$draft"

# One run per line: the vorn arguments.
runs=()
for d in 0 1 2 3 4 5; do runs+=("-d $d $ex/dwv.fa $ex/vdv1.fa"); done
runs+=(
  "-d 1 $ex/dwv_isolate5.fa $ex/dwv_isolate9.fa"
  "-d 5 $ex/dwv_isolate5.fa $ex/dwv_isolate9.fa"
  "-d 1 $ex/lambda_virus.fa"
  "-d 1 -r 0 $ex/lambda_virus.fa"
  "-d 1 -r 1 $ex/lambda_virus.fa"
  "-d 1 -c 1 $ex/lambda_virus.fa"
  "-d 1 -T 0 $ex/lambda_virus.fa"
  "-d 1 -l $ex/lambda_virus.fa"
  "-d 1 -p $custom_seeds $ex/lambda_virus.fa"
  "-d 1 -m 10 -i 2 $ex/lambda_virus.fa"
  "-d 1 -G 30,-1 $ex/lambda_virus.fa"
  "-d 1 -X 50 $ex/lambda_virus.fa"
  "-d 1 -O 5 $ex/lambda_virus.fa"
  "-d 1 -c 1 $ex/dwv.fa $ex/vdv1.fa"
  "-d 1 -c 1 -r 0 $ex/dwv.fa $ex/vdv1.fa"
  "-d 1 -X 0 $ex/dwv.fa $ex/vdv1.fa"
  "-d 1 -X 100 -c 1 $ex/dwv.fa $ex/vdv1.fa"
  "-d 1 -G 0,0 $ex/dwv.fa $ex/vdv1.fa"
  "-d 1 -M 0 $ex/dwv_isolate5.fa $ex/dwv_isolate9.fa"
  "-d 1 -p $custom_seeds -c 1 $ex/dwv_isolate5.fa $ex/dwv_isolate9.fa"
  "-d 1 -O 1 $ex/dwv.fa $ex/vdv1.fa"
  "-d 0 $mid_q"
  "-d 0 -c 1 $mid_q $mid_t"
  "-d 0 $big_q $big_t"
  "-d 5 $big_q $big_t"
  "-d 0 $multi_q $multi_t"
  "-d 1 $multi_q"
  "-d 0 -O 1 $multi_q"
  "-d 0 -O 5 $multi_q $multi_t"
  "-d 0 -O 2 -r 0 $multi_q"
  "-d 0 -c 1 $multi_q $multi_t"
  "-d 2 -S 3 $multi_q $multi_t"
  "-d 0 -r 0 $multi_q $multi_t"
  "-d 0 -r 1 $multi_q $multi_t"
  "-d 0 $plasmids $mid_t"
  "-d 0 -O 3 $plasmids"
)
for d in 0 1 2 3 4 5; do runs+=("-d $d $mq $mt"); done
runs+=(
  "-d 1 -O 3 $mq $mt"
  "-d 1 -O 40 $mq $mt"
  "-d 1 -S 7 $mq $mt"
  "-d 1 -c 1 $mq $mt"
  "-d 1 -l $mq $mt"
  "-d 1 -r 0 $mq $mt"
  "-d 1 -r 1 -c 1 $mq $mt"
  "-d 1 -p $custom_seeds $mq $mt"
  "-d 1 -p ########### $mq $mt"
  "-d 1 -G 0,0 -X 0 $mq $mt"
  "-d 1 $one"
  "-d 4 $one"
  "-d 1 -O 3 $one"
  "-d 1 -c 1 -l $one"
  "-d 1 -S 3 $one"
  "-d 1 -p $custom_seeds $one"
  "-d 1 $many $big_t"
  "-d 1 -O 2 $many $big_t"
  "-d 0 $mq $draft"
  "-d 5 $mq $draft"
  "-d 1 -O 3 $mq $draft"
  "-d 1 -O 1 -r 0 $mq $draft"
  "-d 1 -c 1 $mq $draft"
  "-d 1 -S 5 $mq $draft"
  "-d 1 -p $custom_seeds $mq $draft"
  "-d 0 $mid_q $draft"
  "-d 0 -c 1 -O 5 $mid_q $draft"
  "-d 1 $plasmids $draft"
  "-d 1 -O 2 $draft"
  "-d 0 -c 1 $big_q $big_t"
  "-d 0 -c 1 -O 3 $mid_q $mid_t"
)

# Runs binary $1 with the arguments of run $2 into $work/$3.$2.{out,err}.
one() {
  local bin="$1" i="$2" tag="$3" args="$4"
  # shellcheck disable=SC2086
  "$bin" $args >"$work/$tag.$i.out" 2>"$work/$tag.$i.err.raw"
  echo $? >"$work/$tag.$i.rc"
  grep -v -e 'cpu-time' -e 'real-time' "$work/$tag.$i.err.raw" >"$work/$tag.$i.err" || true
}
export -f one
export work

{
  for i in "${!runs[@]}"; do
    printf '%s\0%s\0%s\0%s\0' "$ref" "$i" ref "${runs[$i]}"
    printf '%s\0%s\0%s\0%s\0' "$new" "$i" new "${runs[$i]}"
    for n in $thread_counts; do
      printf '%s\0%s\0%s\0%s\0' "$new" "$i" "new-j$n" "${runs[$i]} -j $n"
    done
  done
} | xargs -0 -n 4 -P "$jobs" bash -c 'one "$@"' _

status=0
for i in "${!runs[@]}"; do
  for tag in new $(for n in $thread_counts; do echo "new-j$n"; done); do
    what="${runs[$i]//$root\//}"
    what="${what//$work\//}"
    [[ "$tag" == new ]] || what="$what -j ${tag#new-j}"
    if ! cmp -s "$work/ref.$i.out" "$work/$tag.$i.out"; then
      echo "DIFF stdout : $what"; status=1
    elif ! cmp -s "$work/ref.$i.err" "$work/$tag.$i.err"; then
      echo "DIFF stderr : $what"; status=1
    elif ! cmp -s "$work/ref.$i.rc" "$work/$tag.$i.rc"; then
      echo "DIFF status : $what"; status=1
    else
      echo "same ($(wc -c <"$work/ref.$i.out") bytes) : $what"
    fi
  done
done
compared=$((${#runs[@]} * (1 + $(wc -w <<<"$thread_counts"))))
if [[ $status -eq 0 ]]; then echo "compare: all $compared runs identical"; else echo "compare: differences found"; fi
exit $status
