# Sourced by the bench scripts: the figures of a /usr/bin/time -v report.
#
#   time_v_figures FILE   prints "wall_seconds cpu_seconds peak_kb"
#
# wall from "Elapsed (wall clock)" (h:mm:ss or m:ss), cpu as user + system.
time_v_figures() {
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, t, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + t[i] }
    /User time/ { u = $2 }
    /System time/ { s = $2 }
    /Maximum resident set size/ { m = $2 }
    END { printf("%.2f %.2f %d\n", w, u + s, m) }' "$1"
}
