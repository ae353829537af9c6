#!/usr/bin/env python3
"""Aligned query bases of a BLAST-like table (vorn -d 2, blastn -outfmt 6,
lastz/LAST converted to it): the number of query letters covered by at least
one alignment, each query position counted once whatever the strand.

    aligned_bases.py TABLE [TABLE ...]
"""
import sys


def aligned_bases(path):
    intervals = {}
    with open(path) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            col = line.rstrip("\n").split("\t")
            q, qs, qe = col[0], int(col[6]), int(col[7])
            if qs > qe:
                qs, qe = qe, qs
            intervals.setdefault(q, []).append((qs, qe))
    total = 0
    for spans in intervals.values():
        spans.sort()
        end = 0
        for s, e in spans:
            if e <= end:
                continue
            total += e - max(s, end + 1) + 1
            end = e
    return total


if __name__ == "__main__":
    for p in sys.argv[1:]:
        print(f"{aligned_bases(p)}\t{p}")
