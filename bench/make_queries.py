#!/usr/bin/env python3
"""Many short queries for a genome search benchmark.

Takes N segments of MIN-MAX letters at random places of a genome (FASTA),
each from a random strand, and mutates each with its own rate drawn from
[LOW, HIGH]: every mutation event is a substitution, or (one in ten) an
insertion or deletion of 1-3 letters. The same seed gives the same file.

  bench/make_queries.py GENOME.fa OUT.fa [--count 500] [--min 500]
      [--max 2000] [--low 0.10] [--high 0.30] [--seed 12]
"""
import argparse
import random


def read_fasta(path):
    seq = []
    with open(path) as f:
        for line in f:
            if not line.startswith(">"):
                seq.append(line.strip().upper())
    return "".join(seq)


COMPLEMENT = str.maketrans("ACGTN", "TGCAN")


def mutate(rng, s, rate):
    out = []
    i = 0
    while i < len(s):
        if rng.random() >= rate:
            out.append(s[i])
            i += 1
            continue
        kind = rng.random()
        if kind < 0.9:
            out.append(rng.choice([b for b in "ACGT" if b != s[i]]))
            i += 1
        elif kind < 0.95:
            out.append(s[i])
            out.append("".join(rng.choice("ACGT") for _ in range(rng.randint(1, 3))))
            i += 1
        else:
            i += rng.randint(1, 3)
    return "".join(out)


def random_segment(rng, genome, min_length, max_length):
    """A segment of min_length..max_length letters at a random place of the
    genome, from a random strand: (1-based start, length, strand, letters)."""
    length = rng.randint(min_length, max_length)
    start = rng.randrange(0, len(genome) - length)
    seg = genome[start:start + length]
    strand = "+" if rng.random() < 0.5 else "-"
    if strand == "-":
        seg = seg.translate(COMPLEMENT)[::-1]
    return start + 1, length, strand, seg


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("genome")
    ap.add_argument("out")
    ap.add_argument("--count", type=int, default=500)
    ap.add_argument("--min", type=int, default=500)
    ap.add_argument("--max", type=int, default=2000)
    ap.add_argument("--low", type=float, default=0.10)
    ap.add_argument("--high", type=float, default=0.30)
    ap.add_argument("--seed", type=int, default=12)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    genome = read_fasta(a.genome)
    with open(a.out, "w") as out:
        for k in range(a.count):
            start, length, strand, seg = random_segment(rng, genome, a.min, a.max)
            rate = rng.uniform(a.low, a.high)
            seg = mutate(rng, seg, rate)
            out.write(f">q{k + 1} from={start} len={length} strand={strand} rate={rate:.3f}\n")
            for i in range(0, len(seg), 70):
                out.write(seg[i:i + 70] + "\n")


if __name__ == "__main__":
    main()
