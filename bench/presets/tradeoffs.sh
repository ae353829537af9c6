#!/usr/bin/env bash
# One option changed at a time on the simulated homologs of run.sh: what each
# hand-chosen setting buys in sensitivity and costs in time and false
# alignments (the measurements the presets were chosen from).
#
#   bench/presets/tradeoffs.sh [--build DIR] [--out DIR]
#
# Reuses (or makes) OUT/sim from simulate.py with its fixed seed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build"
out="$root/bench/results/presets"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--out DIR]" >&2; exit 1 ;;
  esac
done
vorn="$build/vorn"
[[ -x "$vorn" ]] || { echo "bench: no vorn in $build (build it first)" >&2; exit 1; }
sim="$out/sim"
[[ -s "$sim/truth.tsv" ]] || python3 "$here/simulate.py" "$sim"
rows="$out/tradeoffs.tsv"
: >"$rows"

variants=(
  ""
  "-c 1"
  "-m 35"
  "-m 40"
  "-X 40"
  "-X 60"
  "-i 15"
  "-a 20"
  "-E 1"
  "-m 40 -X 60"
  "-m 40 -X 60 -E 1"
  "-m 40 -X 80"
  "-m 40 -X 80 -E 1"
  "-m 40 -X 80 -E 0.1"
  "-m 45 -X 80 -E 0.1"
  "-m 40 -X 80 -E 0.1 -c 1"
  "-m 40 -X 80 -E 0.1 -p ###-#@-##@##,###--#-#--#-###,##-#-#----##-###"
  "-m 40 -X 80 -E 0.1 -p ###-#@-##@##,###--#-#--#-###,##@#--#-@#-##"
)
k=0
for v in "${variants[@]}"; do
  table="$sim/tradeoff_$k.tab"
  read -r -a args <<<"$v"
  echo "bench: vorn ${v:-(default)}" >&2
  /usr/bin/time -f "%e\t%M" -o "$out/time.txt" "$vorn" -d 2 "${args[@]}" "$sim/target.fa" "$sim/segments.fa" \
    >"$table" 2>/dev/null
  printf 'vorn %s\tsim\t%s\t%s\n' "${v:-(default)}" "$(tail -n 1 "$out/time.txt")" "$table" >>"$rows"
  k=$((k + 1))
done
python3 "$here/table.py" "$sim/truth.tsv" "$rows"
