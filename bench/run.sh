#!/usr/bin/env bash
# Benchmark of a whole vorn run on two ~5.3 Mb Klebsiella pneumoniae
# assemblies (Debian package kleborate-examples).
#
#   bench/run.sh [--prefix N] [--build DIR] [vorn options ...]
#
#   --prefix N   cut both genomes to their first N bases (quick runs)
#   --build DIR  build directory holding the Release vorn (default build/)
#   other args   passed to vorn (default: -d 0)
#
# The genomes are downloaded once into bench/data/ (git-ignored). Reports
# wall time, CPU time and peak memory (/usr/bin/time -v) and the per-stage
# CPU times of the run report footer.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
data="$here/data"
build="$root/build"
prefix=""
vorn_args=()

while [[ $# -gt 0 ]]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) vorn_args+=("$1"); shift ;;
  esac
done
[[ ${#vorn_args[@]} -eq 0 ]] && vorn_args=(-d 0)
if [[ -n "$prefix" && ! "$prefix" =~ ^[0-9]+$ ]]; then
  echo "bench: --prefix needs a number of bases" >&2
  exit 1
fi

vorn="$build/vorn"
if [[ ! -x "$vorn" ]]; then
  echo "bench: building Release vorn in $build" >&2
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target vorn >/dev/null
fi

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
if [[ ! -x /usr/bin/time ]]; then
  "${sudo_cmd[@]}" apt-get install -y time >/dev/null
fi

# --- genomes ------------------------------------------------------------------
mkdir -p "$data"
if ! ls "$data"/kleborate-examples_*.deb >/dev/null 2>&1; then
  (cd "$data" && { apt-get download kleborate-examples || { "${sudo_cmd[@]}" apt-get update >/dev/null && apt-get download kleborate-examples; }; })
fi
if [[ ! -d "$data/pkg" ]]; then
  dpkg -x "$(ls "$data"/kleborate-examples_*.deb | head -n 1)" "$data/pkg"
fi

# The assemblies, decompressed, in name order; pick the first two of about 5.3 Mb.
mapfile -t assemblies < <(find "$data/pkg" -type f \( -name '*.fasta*' -o -name '*.fa*' -o -name '*.fna*' \) | sort)
genomes=()
for f in "${assemblies[@]}"; do
  base="$(basename "$f")"
  plain="$data/${base%.[gx]z}"
  if [[ ! -s "$plain" ]]; then
    case "$f" in
      *.gz) gzip -dc "$f" >"$plain" ;;
      *.xz) xz -dc "$f" >"$plain" ;;
      *) cp "$f" "$plain" ;;
    esac
  fi
  bases=$(grep -v '^>' "$plain" | tr -d '\n\r ' | wc -c)
  if (( bases > 5000000 && bases < 5800000 )); then genomes+=("$plain"); fi
  (( ${#genomes[@]} == 2 )) && break
done
if (( ${#genomes[@]} < 2 )); then
  echo "bench: found fewer than two ~5.3 Mb assemblies in kleborate-examples" >&2
  exit 1
fi

# The first record of each assembly (the chromosome), optionally cut to N bases.
inputs=()
for g in "${genomes[@]}"; do
  name="$(basename "${g%.*}")"
  out="$data/${name}.${prefix:-full}.fa"
  if [[ ! -s "$out" ]]; then
    awk -v limit="${prefix:-0}" -v name="$name" '
      BEGIN { print ">" name; done = 0 }
      /^>/ { if (seen++) exit; next }
      {
        gsub(/[ \r]/, "")
        if (limit > 0 && done + length($0) > limit) $0 = substr($0, 1, limit - done)
        buf = buf $0
        done += length($0)
        while (length(buf) >= 80) { print substr(buf, 1, 80); buf = substr(buf, 81) }
        if (limit > 0 && done >= limit) exit
      }
      END { if (length(buf) > 0) print buf }' "$g" >"$out"
  fi
  inputs+=("$out")
done

echo "query : ${inputs[0]} ($(grep -v '^>' "${inputs[0]}" | tr -d '\n' | wc -c) bases)"
echo "target: ${inputs[1]} ($(grep -v '^>' "${inputs[1]}" | tr -d '\n' | wc -c) bases)"
echo "vorn  : $vorn ${vorn_args[*]}"

err="$(mktemp)"
timing="$(mktemp)"
trap 'rm -f "$err" "$timing"' EXIT
/usr/bin/time -v -o "$timing" "$vorn" "${vorn_args[@]}" "${inputs[0]}" "${inputs[1]}" >/dev/null 2>"$err" || {
  echo "bench: vorn failed" >&2
  tail -n 20 "$err" >&2
  exit 1
}

wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$timing")
user=$(sed -n 's/.*User time (seconds): //p' "$timing")
sys=$(sed -n 's/.*System time (seconds): //p' "$timing")
rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$timing")
echo "wall time : $wall"
echo "cpu time  : user ${user}s, system ${sys}s"
echo "peak RSS  : $((rss / 1024)) MiB"
echo "footer (first block):"
awk '/cpu-time/ {print "  " $0; n++} n == 4 {exit}' "$err"
awk '/# (single hit|chains built|align\. tested|align\. detected) / {print "  " $0; n++} n == 4 {exit}' "$err"
