#!/usr/bin/env bash
# Cost of a split search: the single run against the same search in N parts
# and their merge.
#
#   bench/parts.sh [--parts N] [--contigs K] [--prefix BASES] [--build DIR] [vorn options ...]
#   bench/parts.sh --grid [--grid-parts "4 16"] [--genome LETTERS] [--records R]
#                  [--divergence PCT] [--build DIR] [vorn options ...]
#
# The first form: a contig set cut from one Klebsiella genome against the
# other (the genomes of bench/run.sh, in bench/data/).
#   --parts N       number of parts (default 4)
#   --contigs K     the query genome's first BASES cut into K contigs (default 20)
#   --prefix BASES  letters of each genome used (default 1000000)
#
# The second form (--grid): a pair of multi-chromosome genomes, the
# simulated genome of bench/map/simulate.cpp (R records, repeats
# soft-masked) against a copy of it with PCT% of its letters substituted,
# split into a grid of N parts for every N of --grid-parts. Reports each
# part's wall time and the longest part against the single run, beside the
# target of 2/N + 10% of the single run.
#   --grid-parts    part counts (default "4 16")
#   --genome        letters of the simulated genome (default 5000000)
#   --records       its records (default 10)
#   --divergence    substitutions of the second genome in % (default 4)
#
# Both forms:
#   --build DIR     build directory holding the Release vorn (default build/)
#   other args      passed to every run (default: -d 0)
#
# The parts run one after the other here; on a cluster they run at once, so
# the wall time of a split search is the slowest part plus the merge. Reports
# wall time, CPU time and peak memory (/usr/bin/time -v) of every run, the
# partial files' sizes, and checks that the merge prints the single run's
# bytes.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=bench/time_v.sh
source "$here/time_v.sh"
root="$(cd "$here/.." && pwd)"
build="$root/build"
parts=4
contigs=20
prefix=1000000
grid=0
grid_parts="4 16"
genome_letters=5000000
records=10
divergence=4
vorn_args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --grid) grid=1; shift ;;
    --grid-parts) grid_parts="$2"; shift 2 ;;
    --genome) genome_letters="$2"; shift 2 ;;
    --records) records="$2"; shift 2 ;;
    --divergence) divergence="$2"; shift 2 ;;
    --parts) parts="$2"; shift 2 ;;
    --contigs) contigs="$2"; shift 2 ;;
    --prefix) prefix="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) vorn_args+=("$1"); shift ;;
  esac
done
[[ ${#vorn_args[@]} -eq 0 ]] && vorn_args=(-d 0)
vorn="$build/vorn"
[[ -x "$vorn" ]] || { echo "bench: no vorn in $build (build it first)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "bench: /usr/bin/time is needed (package time)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs a command under /usr/bin/time -v; prints "wall cpu peakMiB".
measure() {
  local log="$work/time.log"
  /usr/bin/time -v "$@" 2>"$log" >/dev/null || { tail -5 "$log" >&2; exit 1; }
  local wall cpu peak_kb
  read -r wall cpu peak_kb < <(time_v_figures "$log")
  awk -v w="$wall" -v c="$cpu" -v m="$peak_kb" 'BEGIN {printf "%8.2f %8.2f %8.1f\n", w, c, m / 1024}'
}

if [[ $grid -eq 1 ]]; then
  g++ -O2 -std=c++17 "$here/map/simulate.cpp" -o "$work/simulate"
  mkdir -p "$work/sim"
  "$work/simulate" "$work/sim" --genome "$genome_letters" --records "$records" --reads 1 --seed 1 >/dev/null
  python3 - "$work/sim/genome.fa" "$work/second.fa" "$divergence" <<'PY'
import random, sys
src, dst, pct = sys.argv[1], sys.argv[2], float(sys.argv[3])
rng = random.Random(2)
names, seqs = [], []
for line in open(src):
    line = line.strip()
    if line.startswith(">"):
        names.append(line[1:].split()[0])
        seqs.append([])
    else:
        seqs[-1].append(line)
with open(dst, "w") as f:
    for name, parts in zip(names, seqs):
        s = bytearray("".join(parts).encode())
        for _ in range(int(len(s) * pct / 100)):
            i = rng.randrange(len(s))
            s[i] = ord(rng.choice("acgt" if s[i] >= 97 else "ACGT"))
        f.write(">%s_copy\n" % name)
        for k in range(0, len(s), 80):
            f.write(s[k:k + 80].decode() + "\n")
PY
  cd "$work"
  cp sim/genome.fa first.fa
  echo "grid: $records records of $genome_letters letters in all against a copy at $divergence% substitutions; options: ${vorn_args[*]}"
  read -r single_wall rest < <(measure "$vorn" first.fa second.fa "${vorn_args[@]}" -o single.out)
  printf '%-16s %8s %s\n' run wall-s "cpu-s peak-MiB"
  printf '%-16s %8.2f %s\n' single "$single_wall" "$rest"
  for n in $grid_parts; do
    part_files=()
    longest=0
    for i in $(seq 1 "$n"); do
      read -r wall rest < <(measure "$vorn" first.fa second.fa "${vorn_args[@]}" --part "$i/$n" --partial "g$i.vp")
      shape="$(awk -F'\t' '$1 == "grid" { print $2 "x" $3 }' "g$i.vp")"
      printf '%-16s %8.2f %s  %s\n' "part $i/$n" "$wall" "$rest" "${shape:-rows}"
      longest="$(awk -v a="$longest" -v b="$wall" 'BEGIN { print (b > a ? b : a) }')"
      part_files+=("g$i.vp")
    done
    read -r merge_wall rest < <(measure "$vorn" merge first.fa second.fa "${vorn_args[@]}" "${part_files[@]}" -o merged.out)
    printf '%-16s %8.2f %s\n' merge "$merge_wall" "$rest"
    awk -v n="$n" -v l="$longest" -v s="$single_wall" -v m="$merge_wall" 'BEGIN {
      printf "N = %d: longest part %.2f s = %.3f of the single run (target %.3f); merge %.2f s\n",
             n, l, l / s, 2 / n + 0.1, m }'
    if cmp -s single.out merged.out; then echo "merge output: identical to the single run"; else echo "merge output: DIFFERS"; exit 1; fi
    rm -f "${part_files[@]}" merged.out
  done
  exit 0
fi

query_genome="$here/data/Klebs_HS11286.fna"
target_genome="$here/data/Klebs_Kp1084.fna"
[[ -f "$query_genome" && -f "$target_genome" ]] || { echo "bench: run bench/run.sh once to fetch the genomes" >&2; exit 1; }
python3 - "$query_genome" "$target_genome" "$prefix" "$contigs" "$work" <<'PY'
import sys
qpath, tpath, prefix, contigs, work = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
def letters(p):
    return "".join(l.strip() for l in open(p) if not l.startswith(">"))[:prefix]
q = letters(qpath)
step = (len(q) + contigs - 1) // contigs
with open(work + "/query.fa", "w") as f:
    for k in range(0, len(q), step):
        f.write(">contig%d\n%s\n" % (k // step + 1, q[k:k + step]))
with open(work + "/target.fa", "w") as f:
    f.write(">target\n%s\n" % letters(tpath))
PY

cd "$work"
echo "query: $contigs contigs, $prefix letters; target: $prefix letters; $parts parts; options: ${vorn_args[*]}"
printf '%-14s %8s %8s %8s\n' run wall-s cpu-s peak-MiB
printf '%-14s %s\n' single "$(measure "$vorn" query.fa target.fa "${vorn_args[@]}" -o single.out)"
part_files=()
for i in $(seq 1 "$parts"); do
  printf '%-14s %s\n' "part $i/$parts" "$(measure "$vorn" query.fa target.fa "${vorn_args[@]}" --part "$i/$parts" --partial "p$i.vp")"
  part_files+=("p$i.vp")
done
printf '%-14s %s\n' merge "$(measure "$vorn" merge query.fa target.fa "${vorn_args[@]}" "${part_files[@]}" -o merged.out)"
echo "partial files: $(du -cb "${part_files[@]}" | tail -1 | cut -f1) bytes; results: $(wc -c <single.out) bytes"
if cmp -s single.out merged.out; then echo "merge output: identical to the single run"; else echo "merge output: DIFFERS"; exit 1; fi
