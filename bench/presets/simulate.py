#!/usr/bin/env python3
"""Simulated homologs for the sensitivity benchmark.

Writes, into OUTDIR:
  segments.fa  the query file: SEGMENT-long pieces of a random source genome
               (seg<k>_d<div>) and unrelated random decoys (decoy<k>)
  target.fa    a random target of TARGET letters in which an evolved copy of
               every seg<k> is planted, on either strand
  truth.tsv    per planted segment: name, divergence, strand, the target
               interval of its copy, and for every segment letter the target
               position it evolved into (-1 when deleted)

Evolution at divergence d (per source letter): a substitution with
probability 0.9 d (transitions twice as likely as both transversions
together), an indel with probability 0.1 d (insertion or deletion, equally
likely, of geometric length with mean 2). The same seed gives the same files.

    simulate.py OUTDIR [--seed N] [--target N] [--segment N] [--per-bin N]
                       [--bins 5,10,...] [--decoys N]
"""
import argparse
import os
import random

TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}
TRANSVERSIONS = {"A": "CT", "G": "CT", "C": "AG", "T": "AG"}
COMPLEMENT = str.maketrans("ACGT", "TGCA")


def random_dna(rng, n):
    return "".join(rng.choices("ACGT", k=n))


def indel_length(rng):
    n = 1
    while rng.random() < 0.5:
        n += 1
    return n


def evolve(rng, source, d):
    """Evolved copy of `source` and, per source letter, its index in the copy
    (-1 when deleted)."""
    out = []
    where = [-1] * len(source)
    i = 0
    while i < len(source):
        r = rng.random()
        if r < 0.9 * d:
            c = source[i]
            where[i] = len(out)
            if rng.random() < 2.0 / 3.0:
                out.append(TRANSITION[c])
            else:
                out.append(rng.choice(TRANSVERSIONS[c]))
            i += 1
        elif r < d:
            n = indel_length(rng)
            if rng.random() < 0.5:  # insertion after this letter
                where[i] = len(out)
                out.append(source[i])
                out.extend(random_dna(rng, n))
                i += 1
            else:  # deletion of n letters from here
                i += n
        else:
            where[i] = len(out)
            out.append(source[i])
            i += 1
    return "".join(out), where


def write_fasta(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(f">{name}\n")
            for k in range(0, len(seq), 80):
                f.write(seq[k:k + 80] + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--target", type=int, default=1_000_000)
    ap.add_argument("--segment", type=int, default=500)
    ap.add_argument("--per-bin", type=int, default=100)
    ap.add_argument("--bins", default="5,10,15,20,25,30,35,40,45")
    ap.add_argument("--decoys", type=int, default=200)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    bins = [int(x) for x in a.bins.split(",")]

    queries = []
    planted = []
    for d in bins:
        for k in range(a.per_bin):
            name = f"seg{len(planted)}_d{d}"
            source = random_dna(rng, a.segment)
            copy, where = evolve(rng, source, d / 100.0)
            strand = "+" if rng.random() < 0.5 else "-"
            queries.append((name, source))
            planted.append((name, d, strand, copy, where))
    for k in range(a.decoys):
        queries.append((f"decoy{k}", random_dna(rng, a.segment)))

    # Copies are spread evenly over the target, each in its own slot.
    slot = a.target // len(planted)
    if slot < 2 * a.segment:
        raise SystemExit("simulate: target too small for that many segments")
    target = list(random_dna(rng, a.target))
    rows = []
    for k, (name, d, strand, copy, where) in enumerate(planted):
        start = k * slot + rng.randrange(slot - len(copy))
        n = len(copy)
        if strand == "-":
            copy = copy[::-1].translate(COMPLEMENT)
            where = [-1 if w < 0 else start + n - 1 - w for w in where]
        else:
            where = [-1 if w < 0 else start + w for w in where]
        target[start:start + n] = copy
        rows.append((name, d, strand, start, start + n, where))

    os.makedirs(a.outdir, exist_ok=True)
    write_fasta(os.path.join(a.outdir, "segments.fa"), queries)
    write_fasta(os.path.join(a.outdir, "target.fa"), [("target", "".join(target))])
    with open(os.path.join(a.outdir, "truth.tsv"), "w") as f:
        f.write("#name\tdivergence\tstrand\tstart0\tend0\tpositions\n")
        for name, d, strand, s, e, where in rows:
            f.write(f"{name}\t{d}\t{strand}\t{s}\t{e}\t{','.join(map(str, where))}\n")


if __name__ == "__main__":
    main()
