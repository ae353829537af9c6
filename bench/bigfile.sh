#!/usr/bin/env bash
# Files above 2^31 - 1 letters: a generated target of 23 records of 100 Mb
# (2.3 Gb, each record well under the 2^31 - 1 letter limit of one chunk)
# searched with a 10 kb query planted in record 17. Prints wall time and
# peak memory (/usr/bin/time -v) and checks that the planted copy is found
# at its place.
#
#   bench/bigfile.sh [--build DIR] [--dir DIR] [--records N] [--gzip] [--stdin] [--peers]
#
#   --dir DIR    where the generated files go (default ${TMPDIR:-/tmp}/vorn-bigfile)
#   --records N  number of 100 Mb records (default 23; at least 22 passes 2^31)
#   --gzip       also run on the gzip-compressed target
#   --stdin      also run with the target read from a pipe ("-")
#   --peers      also time minimap2 on the same pair (indexes the target)
#
# The generated files (about 2.4 GB, 3.2 GB with --gzip) are made once and
# reused.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$root/build"
records=23
with_gzip=0
with_stdin=0
with_peers=0
dir="${TMPDIR:-/tmp}/vorn-bigfile"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --records) records="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --gzip) with_gzip=1; shift ;;
    --stdin) with_stdin=1; shift ;;
    --peers) with_peers=1; shift ;;
    *) echo "bigfile: unknown argument $1" >&2; exit 1 ;;
  esac
done
vorn="$build/vorn"
[[ -x "$vorn" ]] || { echo "bigfile: no vorn in $build (build it first)" >&2; exit 1; }

mkdir -p "$dir"
target="$dir/big_${records}x100M.fa"
query="$dir/query10k.fa"
record_len=100000000
planted_record=17
planted_at=50000000

# Random letters from /dev/urandom, each byte mapped to one of A C G T.
acgt() {
  local map=""
  for _ in $(seq 64); do map+="ACGT"; done
  head -c "$1" /dev/urandom | LC_ALL=C tr '\000-\377' "$map"
}

if [[ ! -s "$query" ]]; then
  { echo ">query planted in rec$planted_record at $planted_at"; acgt 10000 | fold -w 80; echo; } >"$query.tmp"
  mv "$query.tmp" "$query"
fi
if [[ ! -s "$target" ]]; then
  echo "bigfile: generating $target ($records x $record_len letters)" >&2
  planted="$(grep -v '>' "$query" | tr -d '\n')"
  {
    for r in $(seq 1 "$records"); do
      echo ">rec$r generated record $r"
      if [[ "$r" -eq "$planted_record" ]]; then
        { acgt "$planted_at"; printf '%s' "$planted"; acgt $((record_len - planted_at - 10000)); } | fold -w 80
      else
        acgt "$record_len" | fold -w 80
      fi
      echo  # fold ends a last full line without its line end
    done
  } >"$target.tmp"
  mv "$target.tmp" "$target"
fi
letters=$((records * record_len))
echo "target: $target, $(stat -c %s "$target") bytes, $letters letters (limit of one chunk: 2147483647)"

# One measured run: label, then the command; prints time, peak memory and
# the found record.
measure() {
  local label="$1"
  shift
  local log="$dir/$label.time" out="$dir/$label.out"
  /usr/bin/time -v "$@" >"$out" 2>"$log" || { echo "$label: failed"; tail -5 "$log"; return 1; }
  local wall rss
  wall="$(grep 'Elapsed (wall clock)' "$log" | awk '{print $NF}')"
  rss="$(grep 'Maximum resident set size' "$log" | awk '{print $NF}')"
  printf '%-22s wall %10s   peak RSS %8.1f MB   (%.2f bytes per target letter)\n' "$label" "$wall" \
    "$(echo "$rss / 1024" | bc -l)" "$(echo "$rss * 1024 / $letters" | bc -l)"
}

measure vorn "$vorn" "$query" "$target" -d 2 -r 0
grep -v '^#' "$dir/vorn.out" | awk -F'\t' '$3 == "100.00" && $4 == 10000 {print "  found:", $0; found=1} END {if (!found) {print "  planted copy NOT found"; exit 1}}'
if [[ "$with_gzip" -eq 1 ]]; then
  [[ -s "$target.gz" ]] || gzip -1c "$target" >"$target.gz"
  measure vorn-gzip "$vorn" "$query" "$target.gz" -d 2 -r 0
  cmp <(grep -v '^#' "$dir/vorn.out") <(grep -v '^#' "$dir/vorn-gzip.out") && echo "  same results as plain"
fi
if [[ "$with_stdin" -eq 1 ]]; then
  measure vorn-stdin bash -c "cat '$target' | '$vorn' '$query' - -d 2 -r 0"
  cmp "$dir/vorn.out" "$dir/vorn-stdin.out" && echo "  same results as plain"
fi
if [[ "$with_peers" -eq 1 ]] && command -v minimap2 >/dev/null; then
  measure minimap2 minimap2 -c "$target" "$query"
fi
