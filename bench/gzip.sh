#!/usr/bin/env bash
# gzip input: the decoder speed behind the choice of zlib (zlib streaming
# against libdeflate on the 5.75 MB Klebsiella genome, gzip and bgzip), and
# whole runs of vorn on the plain pair, the gzip pair and the gzip query
# through standard input, with minimap2 on the same plain and gzip pair
# beside it (wall time and peak memory from /usr/bin/time -v).
#
#   bench/gzip.sh [--build DIR]
#
# Needs the bench pair in bench/data/ (bench/run.sh fetches it), g++, the
# zlib and libdeflate dev packages, gzip and bgzip (tabix).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$root/build"
[[ "${1:-}" == "--build" ]] && build="$2"
vorn="$build/vorn"
[[ -x "$vorn" ]] || { echo "gzip: no vorn in $build (build it first)" >&2; exit 1; }
q="$here/data/Klebs_HS11286.fna"
t="$here/data/Klebs_Kp1084.fna"
[[ -s "$q" && -s "$t" ]] || { echo "gzip: bench pair missing in bench/data/ (run bench/run.sh once)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
gzip -6c "$q" >"$work/q.fa.gz"
gzip -6c "$t" >"$work/t.fa.gz"
bgzip -c "$q" >"$work/q.fa.bgz"

g++ -O2 "$here/inflate_speed.cpp" -o "$work/inflate_speed" -lz -ldeflate
echo "== decoders"
"$work/inflate_speed" "$work/q.fa.gz"
"$work/inflate_speed" "$work/q.fa.bgz"

run() {
  local label="$1"
  shift
  /usr/bin/time -v "$@" >"$work/out" 2>"$work/time" || { echo "$label: failed"; tail -3 "$work/time"; return 1; }
  printf '%-28s wall %8s   peak RSS %7.1f MB\n' "$label" \
    "$(grep 'Elapsed (wall clock)' "$work/time" | awk '{print $NF}')" \
    "$(echo "$(grep 'Maximum resident set size' "$work/time" | awk '{print $NF}') / 1024" | bc -l)"
  cp "$work/out" "$work/out.$label"
}
echo "== whole runs (-d 0)"
run vorn-plain "$vorn" "$q" "$t" -d 0
run vorn-gzip "$vorn" "$work/q.fa.gz" "$work/t.fa.gz" -d 0
run vorn-stdin-gzip bash -c "cat '$work/q.fa.gz' | '$vorn' - '$work/t.fa.gz' -d 0"
cmp -s "$work/out.vorn-plain" "$work/out.vorn-gzip" && cmp -s "$work/out.vorn-plain" "$work/out.vorn-stdin-gzip" &&
  echo "vorn: the three runs print the same bytes"
if command -v minimap2 >/dev/null; then
  run minimap2-plain minimap2 -c "$t" "$q"
  run minimap2-gzip minimap2 -c "$work/t.fa.gz" "$work/q.fa.gz"
fi
