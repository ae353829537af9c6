#!/usr/bin/env bash
# Pathological inputs and option values, run one after the other, each under
# a time limit and an address-space limit; prints one line per case with the
# exit status, wall time and peak memory (/usr/bin/time -v). It asserts
# nothing: it is there so that a change that makes one of these cases
# explode (or that tames one) is seen.
#
#   bench/stress.sh [--build DIR] [--only NAME] [--timeout SECONDS] [--memory-mb MB]
#
#   --build DIR       build directory of the Release vorn (default build/)
#   --only NAME       run only the cases whose name contains NAME
#   --timeout S       wall-time limit per case (default 300 s); "timeout" is
#                     printed as the status of a case that reaches it
#   --memory-mb MB    address-space limit per case (default 8192 MB)
#
# Inputs are generated in a temporary folder, removed at the end. The
# genome case uses bench/data/Klebs_HS11286.1000000.fa when bench/run.sh has
# made it, and the bundled lambda genome otherwise.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$root/build"
only=""
limit_s=300
limit_mb=8192
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --timeout) limit_s="$2"; shift 2 ;;
    --memory-mb) limit_mb="$2"; shift 2 ;;
    *) echo "stress: unknown argument $1" >&2; exit 1 ;;
  esac
done
vorn="$build/vorn"
if [[ ! -x "$vorn" ]]; then
  echo "stress: building Release vorn in $build" >&2
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target vorn >/dev/null
fi
[[ -x /usr/bin/time ]] || { echo "stress: needs /usr/bin/time (Debian package time)" >&2; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
ex="$root/examples"

# One record of `n` copies of `unit`, 80 letters a line.
repeat_record() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
name, unit, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
s = unit * n
out = sys.stdout
out.write(">" + name + "\n")
for i in range(0, len(s), 80):
    out.write(s[i:i + 80] + "\n")
PY
}

echo "stress: generating inputs in $tmp" >&2
repeat_record polyA_10M A 10000000 >"$tmp/polyA_10M.fa"
repeat_record polyA_100k A 100000 >"$tmp/polyA_100k.fa"
repeat_record AC_2M AC 1000000 >"$tmp/AC_2M.fa"
genome="$here/data/Klebs_HS11286.1000000.fa"
[[ -s "$genome" ]] || genome="$ex/lambda_virus.fa"
python3 - "$genome" >"$tmp/genome_x3.fa" <<'PY'
import sys
seq = "".join(l.strip() for l in open(sys.argv[1]) if not l.startswith(">"))
s = seq * 3
sys.stdout.write(">genome_x3\n")
for i in range(0, len(s), 80):
    sys.stdout.write(s[i:i + 80] + "\n")
PY
python3 - >"$tmp/reads_1M.fa" <<'PY'
import random, sys
r = random.Random(1)
w = sys.stdout.write
for i in range(1000000):
    w(">r%d\n%s\n" % (i, "".join(r.choice("ACGT") for _ in range(20))))
PY
python3 - >"$tmp/small_4k.fa" <<'PY'
import random
r = random.Random(2)
s = "".join(r.choice("ACGT") for _ in range(4000))
print(">small_4k\n" + s)
PY

# One letter has no Karlin-Altschul statistics of its own: the poly-A runs
# take the default scores' lambda and K.
lk="-L 0.210416,0.188838"

# name | vorn arguments (word-split; file names have no blanks)
cases=(
  "polyA_10M_self|-d 0 $lk $tmp/polyA_10M.fa"
  "polyA_100k_seed5|-d 0 -p ##### $lk $tmp/polyA_100k.fa"
  "AC_2M_self|-d 0 $tmp/AC_2M.fa"
  "genome_x3_self|-d 0 $tmp/genome_x3.fa"
  "reads_1M_vs_dwv|-d 0 $tmp/reads_1M.fa $ex/dwv.fa"
  "extreme_costs|-d 0 -C 1000000,-1000000 -L 1e-9,1e-9 -c 1 -S 1 -l -i 0 $ex/dwv.fa $ex/vdv1.fa"
  "extreme_high|-d 0 -X 100 -E 1e10 -O 2147483647 -T 2147483647 -t 1e100 -a 99 -i 100 -e 0 $ex/dwv.fa $ex/vdv1.fa"
  "extreme_mutation_rate|-d 0 -m 99 $ex/dwv.fa $ex/vdv1.fa"
  "extreme_low|-d 0 -X 0 -E 1e-100 -O 1 -T 0 -t 0 -m 0 -a 1 -i 0 $ex/dwv.fa $ex/vdv1.fa"
  "grouping_w_1.000000001|-d 0 -w 1.000000001 -W 0,2147483647 $ex/dwv.fa $ex/vdv1.fa"
  "grouping_w_1e16|-d 0 -w 1e16 -W 0,2147483647 $ex/dwv.fa $ex/vdv1.fa"
  "seed_30_bits|-d 0 -p ############### $ex/dwv.fa $ex/vdv1.fa"
  "zero_gaps_seed_2|-d 0 -G 0,0 -p ## $tmp/small_4k.fa"
)

printf '%-26s %8s %10s %12s\n' case status wall_s peak_MB
for c in "${cases[@]}"; do
  name="${c%%|*}"
  args="${c#*|}"
  [[ -n "$only" && "$name" != *"$only"* ]] && continue
  log="$tmp/$name.time"
  set +e
  # shellcheck disable=SC2086
  (ulimit -v $((limit_mb * 1024)); exec /usr/bin/time -v -o "$log" timeout "$limit_s" "$vorn" $args) \
    >/dev/null 2>"$tmp/$name.err"
  rc=$?
  set -e
  status="$rc"
  [[ $rc -eq 124 ]] && status="timeout"
  wall="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log" |
    awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')"
  peak_kb="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")"
  printf '%-26s %8s %10.2f %12.1f\n' "$name" "$status" "${wall:-0}" "$(awk -v k="${peak_kb:-0}" 'BEGIN { print k / 1024 }')"
  if [[ $rc -ne 0 && $rc -ne 124 ]]; then
    grep -m 2 -E 'Error|ERROR|terminate|runtime error' "$tmp/$name.err" | sed 's/^/    /' || true
  fi
done
