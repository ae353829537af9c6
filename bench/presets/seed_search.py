#!/usr/bin/env python3
"""Search for spaced seeds ('#' match, '@' match or transition, '-' any) with
the best hit probability on simulated homologous regions at chosen
divergences, at a fixed cost (seed bits: 2 per '#', 1 per '@', so the same
expected number of random hits per position).

The regions are gapless column strings of LENGTH columns evolved like
simulate.py does: per column a substitution with probability 0.9 d
(transition with probability 2/3) and an indel with probability 0.1 d, which
here breaks the column (no seed may cover it). A region counts as found when
the seed set has at least HITS hits in it (2 models vorn's default chain
start, -c 2; 1 models -c 1). Every candidate is measured on the same regions
(fixed --seed), so the ranking is deterministic and differences between
candidates are not sampling noise between them.

    seed_search.py --divergences 30,35,40,45 --shape 8,2 --shape 9,0 \
                   [--span 16] [--length 120] [--hits 2] [--trials 3000]
                   [--rounds 400] [--seed 1] [--start SEEDS]

Each --shape N#,N@ adds one seed to the set. Prints the best set found
(hill climbing from --start when its seeds have the requested shapes, from
random seeds otherwise; one position moved at a time) with its
probability per divergence, and the probability of --start (for example
vorn's default seeds) on the same regions for comparison.
"""
import argparse
import random


def make_regions(rng, divergences, length, trials):
    regions = []
    for d in divergences:
        sub = 0.9 * d / 100.0
        brk = 0.1 * d / 100.0
        rows = []
        for _ in range(trials):
            m = t = 0
            for i in range(length):
                r = rng.random()
                if r < sub:
                    if rng.random() < 2.0 / 3.0:
                        t |= 1 << i
                elif r >= sub + brk:
                    m |= 1 << i
                    t |= 1 << i
            rows.append((m, t))
        regions.append(rows)
    return regions


def offsets(seed):
    return ([i for i, c in enumerate(seed) if c == "#"], [i for i, c in enumerate(seed) if c == "@"])


def hits_in(region, seed, length):
    m, t = region
    exact, tr = offsets(seed)
    h = (1 << (length - len(seed) + 1)) - 1
    for p in exact:
        h &= m >> p
    for q in tr:
        h &= t >> q
    return h.bit_count()


def probability(regions, seeds, length, need):
    out = []
    for rows in regions:
        found = 0
        for region in rows:
            n = 0
            for s in seeds:
                n += hits_in(region, s, length)
                if n >= need:
                    break
            found += n >= need
        out.append(found / len(rows))
    return out


def random_seed(rng, n_exact, n_tr, span):
    """A seed of n_exact '#' and n_tr '@' within `span` columns, starting and
    ending with '#'."""
    inner = ["#"] * (n_exact - 2) + ["@"] * n_tr
    inner += ["-"] * (span - 2 - len(inner))
    rng.shuffle(inner)
    return ("#" + "".join(inner) + "#").rstrip("-")


def mutate(rng, seed):
    """Moves one care position of the seed to a joker position."""
    s = list(seed)
    care = [i for i in range(1, len(s) - 1) if s[i] != "-"]
    free = [i for i in range(1, len(s) - 1) if s[i] == "-"]
    if not care or not free:
        return seed
    a, b = rng.choice(care), rng.choice(free)
    s[a], s[b] = s[b], s[a]
    return "".join(s)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--divergences", default="30,35,40,45")
    ap.add_argument("--shape", action="append", required=True, help="N#,N@ of one seed")
    ap.add_argument("--span", type=int, default=16)
    ap.add_argument("--length", type=int, default=120)
    ap.add_argument("--hits", type=int, default=2)
    ap.add_argument("--trials", type=int, default=3000)
    ap.add_argument("--rounds", type=int, default=400)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--start", default="###-#@-##@##,###--#-#--#-###")
    a = ap.parse_args()
    divergences = [int(x) for x in a.divergences.split(",")]
    shapes = [tuple(int(x) for x in s.split(",")) for s in a.shape]
    rng = random.Random(a.seed)
    regions = make_regions(rng, divergences, a.length, a.trials)

    def value(seeds):
        p = probability(regions, seeds, a.length, a.hits)
        return sum(p) / len(p), p

    # Climb from the --start set where it has the requested shapes (so the
    # result is never worse than it), otherwise from random seeds.
    start = a.start.split(",")
    same_shapes = len(start) == len(shapes) and all(
        (s.count("#"), s.count("@")) == shape for s, shape in zip(start, shapes))
    best = start if same_shapes else [random_seed(rng, e, t, a.span) for e, t in shapes]
    best_v, best_p = value(best)
    for _ in range(a.rounds):
        k = rng.randrange(len(best))
        cand = list(best)
        cand[k] = mutate(rng, cand[k]) if rng.random() < 0.8 else random_seed(rng, *shapes[k], a.span)
        v, p = value(cand)
        if v > best_v:
            best, best_v, best_p = cand, v, p
    bits = [2 * e + t for e, t in shapes]
    print(f"divergences {divergences}, {a.length}-column regions, at least {a.hits} hit(s), seed bits {bits}")
    print("best  " + ",".join(best) + "  " + " ".join(f"{x:.3f}" for x in best_p) + f"  mean {best_v:.3f}")
    sv, sp = value(start)
    print("start " + a.start + "  " + " ".join(f"{x:.3f}" for x in sp) + f"  mean {sv:.3f}")


if __name__ == "__main__":
    main()
