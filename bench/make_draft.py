#!/usr/bin/env python3
"""A draft assembly made from a finished genome, for benchmarks.

Cuts every record of a genome (FASTA) into consecutive contigs of MIN-MAX
letters (lengths drawn uniformly, the last piece of a record kept whatever
its length), named contig_1, contig_2, ... with their source record and
offset in the header. The same seed gives the same file.

  bench/make_draft.py GENOME.fa OUT.fa [--min 5000] [--max 100000] [--seed 7]
"""
import argparse
import random


def read_records(path):
    name, seq = None, []
    with open(path) as f:
        for line in f:
            if line.startswith(">"):
                if name is not None:
                    yield name, "".join(seq)
                name, seq = line[1:].split()[0], []
            else:
                seq.append(line.strip())
    if name is not None:
        yield name, "".join(seq)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("genome")
    ap.add_argument("out")
    ap.add_argument("--min", type=int, default=5000)
    ap.add_argument("--max", type=int, default=100000)
    ap.add_argument("--seed", type=int, default=7)
    a = ap.parse_args()
    if not 0 < a.min <= a.max:
        ap.error("need 0 < --min <= --max")
    rng = random.Random(a.seed)
    n = 0
    with open(a.out, "w") as out:
        for name, seq in read_records(a.genome):
            at = 0
            while at < len(seq):
                size = rng.randint(a.min, a.max)
                piece = seq[at:at + size]
                n += 1
                out.write(f">contig_{n} {name}:{at + 1}-{at + len(piece)}\n")
                for i in range(0, len(piece), 80):
                    out.write(piece[i:i + 80] + "\n")
                at += size


if __name__ == "__main__":
    main()
