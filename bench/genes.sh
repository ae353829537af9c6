#!/usr/bin/env bash
# shellcheck disable=SC2016  # the `sh -c` scripts expand their own arguments
# The many-alignments job: 300 related genes of 1.5 kb (bench/make_genes.py)
# all against all, vorn beside a reference vorn build, LAST and megablast,
# in alternating rounds on one core (the machine is shared: compare the
# medians of one run, never figures of different runs).
#
#   bench/genes.sh [--build DIR] [--ref REF_VORN] [--rounds N] [--no-peers]
#
# Each round runs, one after the other: the reference and the new vorn with
# -d 0 and with the default output (the aligned text, written to a file),
# then `lastdb` + `lastal` (defaults; the database build is counted) and
# `makeblastdb` + `blastn -task megablast -outfmt 6` (likewise). After the
# rounds: the median user CPU seconds of each job and the new/reference
# ratio. The two vorn builds must print the same bytes; the script stops
# if they do not.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$root/build"
ref=""
rounds=3
peers=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --ref) ref="$(realpath "$2")"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --no-peers) peers=0; shift ;;
    *) echo "usage: bench/genes.sh [--build DIR] [--ref REF_VORN] [--rounds N] [--no-peers]" >&2; exit 1 ;;
  esac
done
vorn="$build/vorn"
[[ -x "$vorn" ]] || { echo "genes: no vorn in $build (build it first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
genes="$work/genes.fa"
python3 "$here/make_genes.py" "$genes"

# Runs a command, appends "job user_seconds" to the figures.
measure() {
  local job="$1"
  shift
  /usr/bin/time -f '%U' -o "$work/time" "$@" 2>"$work/err" || {
    echo "genes: $job failed" >&2
    tail -n 5 "$work/err" >&2
    exit 1
  }
  echo "$job $(tail -n 1 "$work/time")" >>"$work/figures"
}

# vorn's jobs, the output kept for the identity check.
vorn_job() {
  local name="$1" binary="$2" form="$3"
  local -a options=()
  [[ "$form" == "-d 0" ]] && options=(-d 0)
  measure "$name [${form}]" bash -c 'out="$1"; shift; "$@" >"$out"' _ "$work/out.$name.${form// /}" "$binary" \
    "${options[@]}" "$genes" "$genes"
}

: >"$work/figures"
for ((round = 1; round <= rounds; ++round)); do
  for form in "-d 0" "default"; do
    [[ -n "$ref" ]] && vorn_job ref "$ref" "$form"
    vorn_job new "$vorn" "$form"
    if [[ -n "$ref" ]] && ! cmp -s "$work/out.ref.${form// /}" "$work/out.new.${form// /}"; then
      echo "genes: the two vorn builds print different bytes ($form)" >&2
      exit 1
    fi
  done
  if ((peers)); then
    if command -v lastal >/dev/null; then
      measure "LAST (lastdb + lastal)" sh -c 'lastdb "$0/last" "$1" && lastal "$0/last" "$1" >"$0/out.maf"' \
        "$work" "$genes"
    fi
    if command -v blastn >/dev/null; then
      measure "blastn -task megablast" sh -c 'makeblastdb -in "$1" -dbtype nucl -out "$0/blast" >/dev/null &&
        blastn -task megablast -query "$1" -db "$0/blast" -outfmt 6 >"$0/out.blast"' "$work" "$genes"
    fi
  fi
done

# Medians per job, then the ratios of the new build to the reference.
awk '
  { job = $0; sub(/ [^ ]+$/, "", job); v[job] = v[job] " " $NF; order[job] = order[job] ? order[job] : ++n; names[n] = job }
  END {
    for (k = 1; k <= n; ++k) {
      job = names[k]; m = split(substr(v[job], 2), t, " ")
      for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (t[j] < t[i]) { x = t[i]; t[i] = t[j]; t[j] = x }
      med[job] = m % 2 ? t[(m + 1) / 2] : (t[m / 2] + t[m / 2 + 1]) / 2
      printf "%-28s median %7.2f s user  (%s )\n", job, med[job], v[job]
    }
    for (form in med) if (form ~ /^new /) {
      other = form; sub(/^new /, "ref ", other)
      if (other in med) printf "ratio %-22s %.2f\n", substr(form, 5), med[form] / med[other]
    }
  }' "$work/figures"
