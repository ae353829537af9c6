#!/usr/bin/env python3
"""Share of a descended genome aligned at its true place.

    pair_score.py pair_truth.tsv paf|blast6|maf RESULTS [RESULTS ...]

pair_truth.tsv (bench/map/simulate.cpp --pair) lists the blocks of the
second genome that descend from the first: second record, start, end,
first record, start, end, strand (0-based, half-open). The results hold
alignments of the second genome (query) against the first (target). A
letter of a block counts as aligned at its true place when an alignment on
the block's first record and strand covers it and its place in the first
genome, projected along the block (linearly: the block's small indels move
it by less than SLACK letters), lies within the alignment's target
interval widened by SLACK. Prints, for each results file, the letters so
covered out of all the blocks' letters, and the number of alignments.
"""
import bisect
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from alignments import READERS, read  # noqa: E402

SLACK = 200


def read_blocks(path):
    """Blocks per second-genome record, sorted by start."""
    blocks = {}
    with open(path) as f:
        for line in f:
            rec, bs, be, arec, as_, ae, strand = line.rstrip("\n").split("\t")
            blocks.setdefault(rec, []).append((int(bs), int(be), arec, int(as_), int(ae), strand))
    for row in blocks.values():
        row.sort()
    return blocks


def true_part(block, a):
    """The letters [x, y) of the block that alignment a covers at their true
    place, or None."""
    bs, be, arec, as_, ae, strand = block
    if a.target != arec or a.strand != strand:
        return None
    x, y = max(bs, a.qstart), min(be, a.qend)
    if x >= y:
        return None
    scale = (ae - as_) / (be - bs)
    lo, hi = a.tstart - SLACK, a.tend + SLACK
    # Letters of the block whose projection lies in [lo, hi).
    if strand == "+":
        px, py = bs + (lo - as_) / scale, bs + (hi - as_) / scale
    else:
        px, py = bs + (ae - hi) / scale, bs + (ae - lo) / scale
    x, y = max(x, int(px)), min(y, int(py) + 1)
    return (x, y) if x < y else None


def covered(blocks, alignments):
    parts = {rec: [] for rec in blocks}
    count = 0
    for a in alignments:
        count += 1
        row = blocks.get(a.query)
        if not row:
            continue
        i = max(0, bisect.bisect_right(row, (a.qstart,)) - 1)
        while i < len(row) and row[i][0] < a.qend:
            part = true_part(row[i], a)
            if part:
                parts[a.query].append(part)
            i += 1
    total = 0
    for intervals in parts.values():
        intervals.sort()
        end = -1
        for x, y in intervals:
            if y > end:
                total += y - max(x, end)
                end = y
    return total, count


def main():
    if len(sys.argv) < 4 or sys.argv[2] not in READERS:
        sys.exit(__doc__)
    blocks = read_blocks(sys.argv[1])
    letters = sum(be - bs for row in blocks.values() for bs, be, *_ in row)
    for path in sys.argv[3:]:
        n, count = covered(blocks, read(path, sys.argv[2]))
        print(f"{path}: aligned {n} / {letters} ({100.0 * n / letters:.2f}%) in {count} alignments")


if __name__ == "__main__":
    main()
