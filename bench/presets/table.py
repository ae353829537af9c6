#!/usr/bin/env python3
"""Markdown tables of a bench/presets/run.sh run.

    table.py TRUTH ROWS

ROWS lines: name, kind (sim or genomes), wall seconds, peak KB, table path.
Times and memory are also given as ratios to the first vorn default row of
the same kind. "found" counts the planted segments with any found letter,
"records" all alignments printed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from aligned_bases import aligned_bases  # noqa: E402
from score import read_truth, score  # noqa: E402


def main():
    truth = read_truth(sys.argv[1])
    rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[2]) if line.strip()]
    sim = [r for r in rows if r[1] == "sim"]
    gen = [r for r in rows if r[1] == "genomes"]
    if sim:
        base = float(sim[0][2])
        results = [(r, score(truth, r[4], 1_000_000, 50)) for r in sim]
        bins = list(results[0][1]["bins"])
        print("| tool | " + " | ".join(f"{d}%" for d in bins) + " | found | records | false/Mb | time (s) | x default | peak MB |")
        print("|---|" + "---:|" * (len(bins) + 6))
        for r, s in results:
            found = sum(v["found"] for v in s["bins"].values())
            total = sum(v["segments"] for v in s["bins"].values())
            cells = " | ".join(f"{v['sensitivity']:.3f}" for v in s["bins"].values())
            print(f"| {r[0]} | {cells} | {found}/{total} | {s['alignments']} | {s['false_per_mb']:.0f} | {float(r[2]):.2f} | "
                  f"{float(r[2]) / base:.2f} | {int(r[3]) / 1024:.0f} |")
    if gen:
        print()
        base = float(gen[0][2])
        base_bases = aligned_bases(gen[0][4])
        print("| tool | aligned query bases | x default | time (s) | x default | peak MB |")
        print("|---|---:|---:|---:|---:|---:|")
        for r in gen:
            b = aligned_bases(r[4])
            print(f"| {r[0]} | {b} | {b / base_bases:.4f} | {float(r[2]):.1f} | {float(r[2]) / base:.3f} | "
                  f"{int(r[3]) / 1024:.0f} |")


if __name__ == "__main__":
    main()
