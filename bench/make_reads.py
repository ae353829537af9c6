#!/usr/bin/env python3
"""Simulated sequencing reads of a genome, as FASTQ.

Takes N reads of MIN-MAX letters at random places of a genome (FASTA, its
records end to end), each from a random strand, with sequencing errors at
RATE per letter (nine in ten a substitution, the rest a one-letter insertion
or deletion). Qualities are Phred+33: 30-40 on correct letters, 5-15 on
substituted and inserted ones. A read's name gives its origin:
`read<k>_<start>_<end>_<strand>`, 1-based, forward-strand coordinates. The
same seed gives the same file.

  bench/make_reads.py GENOME.fa OUT.fq [--count 40] [--min 200] [--max 800]
      [--rate 0.02] [--seed 7]
"""
import argparse
import random

from make_queries import random_segment, read_fasta


def sequence_read(rng, s, rate):
    letters, quals = [], []
    for base in s:
        if rng.random() >= rate:
            letters.append(base)
            quals.append(rng.randint(30, 40))
            continue
        kind = rng.random()
        if kind < 0.9:
            letters.append(rng.choice([b for b in "ACGT" if b != base]))
            quals.append(rng.randint(5, 15))
        elif kind < 0.95:
            letters += [base, rng.choice("ACGT")]
            quals += [rng.randint(30, 40), rng.randint(5, 15)]
        # else: the letter is deleted
    return "".join(letters), "".join(chr(33 + q) for q in quals)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("genome")
    p.add_argument("out")
    p.add_argument("--count", type=int, default=40)
    p.add_argument("--min", type=int, default=200)
    p.add_argument("--max", type=int, default=800)
    p.add_argument("--rate", type=float, default=0.02)
    p.add_argument("--seed", type=int, default=7)
    a = p.parse_args()
    rng = random.Random(a.seed)
    genome = read_fasta(a.genome)
    with open(a.out, "w") as out:
        for k in range(1, a.count + 1):
            start, length, strand, piece = random_segment(rng, genome, a.min, a.max)
            letters, quals = sequence_read(rng, piece, a.rate)
            out.write(f"@read{k}_{start}_{start + length - 1}_{strand}\n{letters}\n+\n{quals}\n")

if __name__ == "__main__":
    main()
