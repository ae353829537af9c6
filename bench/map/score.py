#!/usr/bin/env python3
"""Share of simulated reads found at their origin.

    score.py truth.tsv paf|blast6 RESULTS [RESULTS ...]

A read counts as found when its best alignment (most matching letters in
PAF, highest bit score in BLAST tabular; the first of equals) lies on the
record and strand it was sampled from and overlaps the region it was
sampled from. Prints "found N / M (P%)" for each results file.
"""
import sys


def read_truth(path):
    truth = {}
    with open(path) as f:
        for line in f:
            name, rec, start, end, strand, _div = line.rstrip("\n").split("\t")
            truth[name] = (rec, int(start), int(end), strand)
    return truth


def best_paf(path):
    best = {}
    with open(path) as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            if len(c) < 12:
                continue
            q, strand, t, ts, te, matches = c[0], c[4], c[5], int(c[7]), int(c[8]), int(c[9])
            if q not in best or matches > best[q][0]:
                best[q] = (matches, t, ts, te, strand)
    return best


def best_blast6(path):
    best = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            c = line.rstrip("\n").split("\t")
            if len(c) < 12:
                continue
            q, t, ss, se, bits = c[0], c[1], int(c[8]), int(c[9]), float(c[11])
            strand = "+" if ss <= se else "-"
            ts, te = min(ss, se) - 1, max(ss, se)
            if q not in best or bits > best[q][0]:
                best[q] = (bits, t, ts, te, strand)
    return best


def main():
    if len(sys.argv) < 4 or sys.argv[2] not in ("paf", "blast6"):
        sys.exit(__doc__)
    truth = read_truth(sys.argv[1])
    reader = best_paf if sys.argv[2] == "paf" else best_blast6
    for path in sys.argv[3:]:
        best = reader(path)
        found = 0
        for name, (rec, start, end, strand) in truth.items():
            b = best.get(name)
            if b and b[1] == rec and b[4] == strand and b[2] < end and start < b[3]:
                found += 1
        print(f"{path}: found {found} / {len(truth)} ({100.0 * found / len(truth):.2f}%)")


if __name__ == "__main__":
    main()
