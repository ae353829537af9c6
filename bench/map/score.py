#!/usr/bin/env python3
"""Share of simulated reads found at their origin.

    score.py truth.tsv paf|blast6|maf RESULTS [RESULTS ...]

A read counts as found when its best alignment (most matching letters in
PAF, highest bit score in BLAST tabular, highest score in MAF with the
genome as the first sequence of each block, as lastal writes it; the first
of equals) lies on the record and strand it was sampled from and overlaps
the region it was sampled from. Prints "found N / M (P%)" for each results
file.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from alignments import READERS, read  # noqa: E402


def read_truth(path):
    truth = {}
    with open(path) as f:
        for line in f:
            name, rec, start, end, strand, _div = line.rstrip("\n").split("\t")
            truth[name] = (rec, int(start), int(end), strand)
    return truth


def best_alignments(path, form):
    """Each query's best alignment: the highest score, the first of equals."""
    best = {}
    for a in read(path, form):
        if a.query not in best or a.score > best[a.query].score:
            best[a.query] = a
    return best


def found(truth, best):
    n = 0
    for name, (rec, start, end, strand) in truth.items():
        b = best.get(name)
        if b and b.target == rec and b.strand == strand and b.tstart < end and start < b.tend:
            n += 1
    return n


def main():
    if len(sys.argv) < 4 or sys.argv[2] not in READERS:
        sys.exit(__doc__)
    truth = read_truth(sys.argv[1])
    for path in sys.argv[3:]:
        n = found(truth, best_alignments(path, sys.argv[2]))
        print(f"{path}: found {n} / {len(truth)} ({100.0 * n / len(truth):.2f}%)")


if __name__ == "__main__":
    main()
