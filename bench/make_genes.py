#!/usr/bin/env python3
"""A family of related genes for an all-against-all benchmark.

Draws a random ancestor of LENGTH letters whose sites alternate between
conserved and variable stretches (as in a ribosomal RNA gene: about a third
of the sites evolve ten times slower), then grows a random binary tree of
COUNT leaves by splitting a random leaf: each split copies the leaf and
mutates both children with their own rate in [LOW, HIGH] per site (the
slow sites at a tenth of it). A mutation event is a substitution or, one in
ten, an insertion or deletion of 1-3 letters. The leaves are written in a
shuffled order, 80 letters a line. The same seed gives the same file.

  bench/make_genes.py OUT.fa [--count 300] [--length 1500] [--low 0.005]
      [--high 0.03] [--seed 16]
"""
import argparse
import random


def ancestor(rng, length):
    """Letters and per-site speed (1.0 or 0.1) in stretches of 20-80 sites."""
    seq, speed = [], []
    slow = False
    while len(seq) < length:
        run = rng.randint(20, 80)
        for _ in range(run):
            seq.append(rng.choice("ACGT"))
            speed.append(0.1 if slow else 1.0)
        slow = not slow
    return seq[:length], speed[:length]


def mutate(rng, gene, rate):
    """gene: list of (letter, speed); returns a mutated copy."""
    out = []
    i = 0
    while i < len(gene):
        letter, speed = gene[i]
        if rng.random() >= rate * speed:
            out.append(gene[i])
            i += 1
            continue
        kind = rng.random()
        if kind < 0.9:
            out.append((rng.choice([b for b in "ACGT" if b != letter]), speed))
            i += 1
        elif kind < 0.95:
            for _ in range(rng.randint(1, 3)):
                out.append((rng.choice("ACGT"), speed))
            out.append(gene[i])
            i += 1
        else:
            i += rng.randint(1, 3)
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("out")
    p.add_argument("--count", type=int, default=300)
    p.add_argument("--length", type=int, default=1500)
    p.add_argument("--low", type=float, default=0.005)
    p.add_argument("--high", type=float, default=0.03)
    p.add_argument("--seed", type=int, default=16)
    a = p.parse_args()
    rng = random.Random(a.seed)
    seq, speed = ancestor(rng, a.length)
    leaves = [list(zip(seq, speed))]
    while len(leaves) < a.count:
        k = rng.randrange(len(leaves))
        parent = leaves[k]
        leaves[k] = mutate(rng, parent, rng.uniform(a.low, a.high))
        leaves.append(mutate(rng, parent, rng.uniform(a.low, a.high)))
    rng.shuffle(leaves)
    with open(a.out, "w") as f:
        for n, leaf in enumerate(leaves):
            s = "".join(letter for letter, _ in leaf)
            f.write(">gene%03d len=%d\n" % (n + 1, len(s)))
            for i in range(0, len(s), 80):
                f.write(s[i:i + 80] + "\n")


if __name__ == "__main__":
    main()
