# shellcheck shell=bash
# Sourced by the bench/map scripts: timing a tool's steps.
#
#   time_step DIR NAME CMD...  runs CMD under /usr/bin/time -v, its standard
#                              output into DIR/NAME.out, its standard error
#                              into DIR/NAME.err; appends "wall cpu peak_kb"
#                              to DIR/NAME.time, one line per step (a
#                              tool of several steps gives them all the
#                              same NAME). Exits with the step's message
#                              when it fails.
#   step_figures DIR NAME      prints "wall cpu peak_kb" of NAME's steps:
#                              walls and CPU times summed, the largest peak.
time_step() {
  local dir="$1" name="$2"
  shift 2
  /usr/bin/time -v -o "$dir/$name.tv" "$@" >"$dir/$name.out" 2>"$dir/$name.err" ||
    { echo "bench: $name failed ($*):" >&2; tail -5 "$dir/$name.err" >&2; exit 1; }
  time_v_figures "$dir/$name.tv" >>"$dir/$name.time"
}

step_figures() {
  awk '{ w += $1; c += $2; if ($3 > m) m = $3 } END { printf "%.2f %.2f %d\n", w, c, m }' "$1/$2.time"
}

#   bench_ready TAG VORN       exits with a message naming TAG unless VORN is
#                              a program and GNU time is installed.
#   bench_out                  makes the folder $out, a fresh one removed at
#                              exit when $out is empty, and makes it absolute.
bench_ready() {
  [[ -x "$2" ]] || { echo "$1: no $2 (build first)" >&2; exit 1; }
  [[ -x /usr/bin/time ]] || { echo "$1: needs GNU time (Debian package time)" >&2; exit 1; }
}

bench_out() {
  if [[ -z "$out" ]]; then
    out="$(mktemp -d)"
    trap 'rm -rf "$out"' EXIT
  fi
  mkdir -p "$out"
  out="$(cd "$out" && pwd)"
}

#   same_bytes DIR TOOL NAME   vorn prints the same bytes at every thread
#                              count: compares run NAME of TOOL with TOOL's
#                              first run in DIR (remembered on the first
#                              call); prints nothing when they agree, else
#                              " (OUTPUT DIFFERS from the first thread
#                              count)" and a warning on standard error.
same_bytes() {
  local dir="$1" tool="$2" name="$3"
  if [[ ! -f "$dir/$tool.first" ]]; then
    echo "$name" >"$dir/$tool.first"
    return
  fi
  local first
  first="$(cat "$dir/$tool.first")"
  if ! cmp -s "$dir/$first.out" "$dir/$name.out"; then
    echo "bench: $name printed other bytes than $first" >&2
    echo " (OUTPUT DIFFERS from the first thread count)"
  fi
}
