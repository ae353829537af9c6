#!/usr/bin/env bash
# Cost of a split search: the single run against the same search in N parts
# and their merge, on a contig set cut from one Klebsiella genome against
# the other (the genomes of bench/run.sh, in bench/data/).
#
#   bench/parts.sh [--parts N] [--contigs K] [--prefix BASES] [--build DIR] [vorn options ...]
#
#   --parts N       number of parts (default 4)
#   --contigs K     the query genome's first BASES cut into K contigs (default 20)
#   --prefix BASES  letters of each genome used (default 1000000)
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
vorn_args=()
while [[ $# -gt 0 ]]; do
  case "$1" in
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
query_genome="$here/data/Klebs_HS11286.fna"
target_genome="$here/data/Klebs_Kp1084.fna"
[[ -f "$query_genome" && -f "$target_genome" ]] || { echo "bench: run bench/run.sh once to fetch the genomes" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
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

# Runs a command under /usr/bin/time -v; prints "wall cpu peakMiB".
measure() {
  local log="$work/time.log"
  /usr/bin/time -v "$@" 2>"$log" >/dev/null || { tail -5 "$log" >&2; exit 1; }
  local wall cpu peak_kb
  read -r wall cpu peak_kb < <(time_v_figures "$log")
  awk -v w="$wall" -v c="$cpu" -v m="$peak_kb" 'BEGIN {printf "%8.2f %8.2f %8.1f\n", w, c, m / 1024}'
}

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
