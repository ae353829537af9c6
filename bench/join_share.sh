#!/usr/bin/env bash
# The join code's share of a whole run, by sampling: runs BINARY with ARGS
# under `perf record -F 3000` and prints the samples of the run, those in the
# join code (the join kernels and their score profiles, the join lanes, the
# collection of the joins computed ahead and the lookup of kept results) and
# those in run_score.
#
#   bench/join_share.sh BINARY ARGS...
#
# The join time of the run is its join samples over 3000 per second; with
# the cells of the run's joins (bench/join_kernel.sh prints them) that gives
# the joins' Gcells/s in what a run does. Alternate two binaries in the same
# minutes and take medians: the machine is shared.
set -euo pipefail
binary="$1"
shift
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
perf record -q -o "$tmp/perf.data" -F 3000 "$binary" "$@" >/dev/null 2>"$tmp/err"
perf report -i "$tmp/perf.data" --no-children -n --sort symbol 2>/dev/null | grep -v '^#' | grep '%' >"$tmp/rows"
join='join_band|join_score|build_profiles|fill_profile|codes_of|run_band<[^>]*true>|join_lanes|lanes_accept'
join="$join|copy_letters_without|compute_joins_ahead|run_lanes|before_list|point_at_copies|vec_band|find_ahead"
join="$join|JoinsOfBatch|narrow_join|lay_out_rows|scalar_join"
total=$(awk '{s += $2} END {print s + 0}' "$tmp/rows")
joins=$(grep -E "$join" "$tmp/rows" | awk '{s += $2} END {print s + 0}')
runs=$(grep -E 'run_score' "$tmp/rows" | awk '{s += $2} END {print s + 0}')
echo "$(basename "$binary") samples $total joins $joins run_score $runs"
