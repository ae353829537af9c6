#!/usr/bin/env bash
# Seed hits per second of scan time and memory per query letter, for one
# or more vorn binaries side by side in the same run.
#
#   bench/scan_rate.sh [--rounds N] VORN [VORN ...]
#
# Hits per second: the footer's single-hit total over its chaining CPU time
# (the scan and its chaining, without the assembly) on the two bench
# genomes (bench/data/Klebs_HS11286.fna against bench/data/Klebs_Kp1084.fna),
# default options, one thread. Bytes per query letter: the peak resident
# memory of a search of one long query chunk (both genomes twice over in
# one record, about 22 Mb) against a short target (20 kb of the second
# genome), over the query letters. Each row is the median of N rounds
# (default 1), the binaries alternating within a round.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rounds=1
if [[ "${1:-}" == "--rounds" ]]; then
  rounds="$2"
  shift 2
fi
if [[ $# -lt 1 ]]; then
  echo "usage: bench/scan_rate.sh [--rounds N] VORN [VORN ...]" >&2
  exit 1
fi
q="$here/data/Klebs_HS11286.fna"
t="$here/data/Klebs_Kp1084.fna"
for f in "$q" "$t"; do
  [[ -s "$f" ]] || { echo "scan_rate: $f is missing (see bench/run.sh)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

long="$work/long_query.fa"
short="$work/short_target.fa"
{
  echo ">long query chunk"
  for _ in 1 2; do grep -hv '^>' "$q" "$t"; done
} >"$long"
{
  echo ">short target"
  grep -v '^>' "$t" | tr -d '\n' | cut -c 1000001-1020000
} >"$short"
long_letters="$(grep -v '^>' "$long" | tr -d '\n' | wc -c)"

# Prints "hits seconds" of a run's footer.
footer() {
  awk 'function total(line) { match(line, /total: *[0-9.]+/); line = substr(line, RSTART, RLENGTH); sub(/total: */, "", line); return line }
       /# single hit/ && h == "" { h = total($0) }
       /chain\. +cpu-time/ && c == "" { c = total($0) }
       END { print h, c }' "$1"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A rate bytes
for ((r = 0; r < rounds; ++r)); do
  for bin in "$@"; do
    "$bin" "$q" "$t" >/dev/null 2>"$work/pair.err"
    read -r hits secs < <(footer "$work/pair.err")
    rate[$bin]+="$(awk -v h="$hits" -v s="$secs" 'BEGIN { printf "%.0f", (s > 0 ? h / s : 0) }') "
    /usr/bin/time -f '%M' -o "$work/rss" "$bin" "$long" "$short" >/dev/null 2>/dev/null
    bytes[$bin]+="$(awk -v k="$(tail -n 1 "$work/rss")" -v n="$long_letters" 'BEGIN { printf "%.2f", k * 1024 / n }') "
  done
done

printf '| binary | seed hits / s of scan time (pair, -j 1) | bytes / query letter (%s letters vs 20 kb) |\n' "$long_letters"
printf '|---|---:|---:|\n'
for bin in "$@"; do
  h="$(tr ' ' '\n' <<<"${rate[$bin]}" | grep . | median)"
  b="$(tr ' ' '\n' <<<"${bytes[$bin]}" | grep . | median)"
  printf '| %s | %.1f M | %s |\n' "$bin" "$(awk -v h="$h" 'BEGIN { print h / 1e6 }')" "$b"
done
