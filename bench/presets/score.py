#!/usr/bin/env python3
"""Scores a BLAST-like table (12 columns: qseqid sseqid pident length
mismatch gapopen qstart qend sstart send evalue bitscore; '#' lines skipped)
against the truth of simulate.py.

An alignment is true when one of its sequences is a planted segment, the
other the target, its strand is the copy's strand, and for at least one
segment letter inside it the target position read off the alignment (linear
between its ends) lies within TOL letters of where that letter evolved to;
the letters of the segment it covers with that property count as found.
Every other alignment is false (decoys, wrong strand, wrong place).

Prints one line per divergence bin: sensitivity (found letters / letters of
the bin's segments), segments with any found letter, then false alignments
per Mb of target. With --json, one JSON object instead.

    score.py TRUTH TABLE [--target-length N] [--tol N] [--json]
"""
import argparse
import json


def read_truth(path):
    truth = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            name, d, strand, s, e, pos = line.rstrip("\n").split("\t")
            truth[name] = (int(d), strand, [int(x) for x in pos.split(",")])
    return truth


def alignments(path):
    with open(path) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            c = line.rstrip("\n").split("\t")
            yield c[0], c[1], int(c[6]), int(c[7]), int(c[8]), int(c[9])


def score(truth, table, target_length, tol):
    covered = {name: set() for name in truth}
    false = 0
    total = 0
    for q, s, qs, qe, ss, se in alignments(table):
        total += 1
        # Put the segment side first: (segment, a1, a2, b1, b2) with a on the
        # segment ascending and b the matching target ends.
        if q in truth:
            seg, a1, a2, b1, b2 = q, qs, qe, ss, se
        elif s in truth:
            seg, a1, a2, b1, b2 = s, ss, se, qs, qe
        else:
            false += 1
            continue
        if a1 > a2:
            a1, a2, b1, b2 = a2, a1, b2, b1
        strand = "+" if (b2 - b1) * (1 if a2 >= a1 else -1) >= 0 else "-"
        d, true_strand, where = truth[seg]
        hit = False
        if strand == true_strand or a1 == a2:
            slope = (b2 - b1) / (a2 - a1) if a2 != a1 else 0.0
            for a in range(a1, a2 + 1):
                t_true = where[a - 1] if a - 1 < len(where) else -1
                if t_true < 0:
                    continue
                t_est = b1 + (a - a1) * slope - 1  # 0-based target position
                if abs(t_est - t_true) <= tol:
                    covered[seg].add(a)
                    hit = True
        if not hit:
            false += 1
    bins = {}
    for name, (d, _, where) in truth.items():
        b = bins.setdefault(d, [0, 0, 0, 0])
        b[0] += len(covered[name])
        b[1] += len(where)
        b[2] += 1 if covered[name] else 0
        b[3] += 1
    return {
        "bins": {d: {"sensitivity": v[0] / v[1], "found": v[2], "segments": v[3]} for d, v in sorted(bins.items())},
        "alignments": total,
        "false": false,
        "false_per_mb": false / (target_length / 1e6),
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("truth")
    ap.add_argument("table")
    ap.add_argument("--target-length", type=int, default=1_000_000)
    ap.add_argument("--tol", type=int, default=50)
    ap.add_argument("--json", action="store_true")
    a = ap.parse_args()
    r = score(read_truth(a.truth), a.table, a.target_length, a.tol)
    if a.json:
        print(json.dumps(r))
        return
    for d, v in r["bins"].items():
        print(f"d{d}\t{v['sensitivity']:.3f}\t{v['found']}/{v['segments']}")
    print(f"false/Mb\t{r['false_per_mb']:.1f}\t({r['false']} of {r['alignments']})")


if __name__ == "__main__":
    main()
