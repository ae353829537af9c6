#!/usr/bin/env bash
# What N threads can reach on this machine, beside what vorn -j N reaches,
# on the many-queries input of bench/threads.sh (the 500 mutated segments of
# bench/peers.sh against the first 1 Mb of the second genome).
#
#   bench/scaling_bound.sh [--build DIR] [--threads N] [--rounds K]
#
# Each round measures, one after the other (the machine may be shared, so
# the figures are medians over the rounds of ratios taken in one round):
#   - memory_probe (bench/memory_probe.cpp): random reads over a block of
#     0.5, 2, 4 and 16 MB, and arithmetic alone (0 MB); N copies at once
#     against one alone. Work that no thread shares with another still
#     slows down when the copies' blocks outgrow the caches they share.
#   - the units of vorn -j N as separate one-thread processes: the queries
#     cut into N/2 runs (rounded up) of about equal letters (a record goes to the run
#     that holds its middle), each strand of a run searched by its own
#     process (-r 0, -r 1). One after the other against vorn -j 1: the cost
#     of cutting the work; all N at once: the bound of that cut on this
#     machine, with nothing shared and no thread of vorn's own.
#   - vorn -j N against vorn -j 1 (and the output checked to be the same).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$root/build"
threads=8
rounds=5
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    *) echo "scaling_bound.sh: unknown argument $1" >&2; exit 1 ;;
  esac
done
vorn="$build/vorn"
[[ -x "$vorn" ]] || { echo "scaling_bound.sh: no vorn in $build" >&2; exit 1; }
(( threads >= 2 )) || { echo "scaling_bound.sh: --threads must be 2 or more" >&2; exit 1; }
q="$here/data/Klebs_HS11286.fna"
cut_t="$here/data/Klebs_Kp1084.1000000.fa"
if [[ ! -s "$q" || ! -s "$cut_t" ]]; then "$here/run.sh" --prefix 1000000 --build "$build" >/dev/null; fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -O2 "$here/memory_probe.cpp" -o "$work/memory_probe"
python3 "$here/make_queries.py" "$q" "$work/queries.fa" --count 500 --seed 12

# The runs: as many as vorn -j N cuts this input into (N/2, rounded up), of
# about equal letters.
runs=$(((threads + 1) / 2))
python3 - "$work/queries.fa" "$work/run" "$runs" <<'EOF'
import sys
path, prefix, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
records, name, seq = [], None, []
for line in open(path):
    if line.startswith(">"):
        if name is not None:
            records.append((name, "".join(seq)))
        name, seq = line, []
    else:
        seq.append(line.strip())
if name is not None:
    records.append((name, "".join(seq)))
total = sum(len(s) for _, s in records)
outs = [open(f"{prefix}{r}.fa", "w") for r in range(runs)]
before = 0
for name, s in records:
    r = min(runs - 1, (before + len(s) // 2) * runs // total)
    outs[r].write(name + s + "\n")
    before += len(s)
EOF

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Milliseconds until the last of N copies of a command ends (their output
# dropped).
time_copies() {
  local n="$1" t0 i
  shift
  t0=$(now_ms)
  for ((i = 0; i < n; i++)); do "$@" >/dev/null 2>&1 & done
  wait
  echo $(( $(now_ms) - t0 ))
}
# Milliseconds of the units (one process per run and strand), one after the
# other (turn) or all at once (once).
time_units() {
  local how="$1" t0 r s
  t0=$(now_ms)
  for ((r = 0; r < runs; r++)); do
    for s in 0 1; do
      if [[ "$how" == once ]]; then
        "$vorn" -d 0 -r "$s" "$work/run$r.fa" "$cut_t" >/dev/null 2>&1 &
      else
        "$vorn" -d 0 -r "$s" "$work/run$r.fa" "$cut_t" >/dev/null 2>&1
      fi
    done
  done
  wait
  echo $(( $(now_ms) - t0 ))
}

probe_sizes="0 524288 2097152 4194304 16777216"
probe_steps=50000000
declare -A ratios
status=0
for ((k = 1; k <= rounds; k++)); do
  for b in $probe_sizes; do
    alone=$(time_copies 1 "$work/memory_probe" "$probe_steps" "$b")
    many=$(time_copies "$threads" "$work/memory_probe" "$probe_steps" "$b")
    ratios[probe$b]+="$(awk -v a="$alone" -v m="$many" 'BEGIN { printf("%.3f", m / a) }') "
  done
  t0=$(now_ms)
  "$vorn" -d 0 -j 1 "$work/queries.fa" "$cut_t" >"$work/one.out" 2>/dev/null
  one=$(( $(now_ms) - t0 ))
  t0=$(now_ms)
  "$vorn" -d 0 -j "$threads" "$work/queries.fa" "$cut_t" >"$work/n.out" 2>/dev/null
  n=$(( $(now_ms) - t0 ))
  if ! cmp -s "$work/one.out" "$work/n.out"; then
    echo "scaling_bound.sh: vorn -j $threads output differs from -j 1" >&2
    status=1
  fi
  turn=$(time_units turn)
  once=$(time_units once)
  ratios[turn]+="$(awk -v a="$one" -v m="$turn" 'BEGIN { printf("%.3f", m / a) }') "
  ratios[once]+="$(awk -v a="$one" -v m="$once" 'BEGIN { printf("%.3f", m / a) }') "
  ratios[vorn]+="$(awk -v a="$one" -v m="$n" 'BEGIN { printf("%.3f", m / a) }') "
  ratios[onewall]+="$one "
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { printf("%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
range() { tr ' ' '\n' | grep . | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf("%.2f-%.2f", lo, hi) }'; }
echo "| measurement ($threads threads, $rounds rounds) | median | range |"
echo "|---|---|---|"
for b in $probe_sizes; do
  if [[ "$b" == 0 ]]; then what="arithmetic"; else what="random reads over $(awk -v b="$b" 'BEGIN { printf("%g", b / 1048576) }') MB"; fi
  echo "| memory_probe, $what: $threads copies at once / one alone | $(median <<<"${ratios[probe$b]}") | $(range <<<"${ratios[probe$b]}") |"
done
echo "| the $((2 * runs)) units one after the other / vorn -j 1 | $(median <<<"${ratios[turn]}") | $(range <<<"${ratios[turn]}") |"
echo "| the $((2 * runs)) units at once / vorn -j 1 | $(median <<<"${ratios[once]}") | $(range <<<"${ratios[once]}") |"
echo "| vorn -j $threads / vorn -j 1 | $(median <<<"${ratios[vorn]}") | $(range <<<"${ratios[vorn]}") |"
echo "| vorn -j 1, ms | $(median <<<"${ratios[onewall]}") | $(range <<<"${ratios[onewall]}") |"
exit $status
