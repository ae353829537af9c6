#!/usr/bin/env python3
"""Checks of the preset benchmark's simulator and scorers on small files:
a table of the true placements scores as found, the same alignments on the
wrong strand or place and decoy alignments score as false, either column
order reads the same, overlapping intervals are counted once, and the
simulator is reproducible from its seed."""
import os
import subprocess
import sys
import tempfile
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from aligned_bases import aligned_bases  # noqa: E402
from score import read_truth, score  # noqa: E402

BINS = [5, 45]
_scratch = tempfile.TemporaryDirectory()  # removed when the run ends


def fresh_dir():
    return tempfile.mkdtemp(dir=_scratch.name)


def simulate(outdir, seed=3):
    subprocess.run([sys.executable, os.path.join(here, "simulate.py"), outdir, "--seed", str(seed), "--target",
                    "60000", "--per-bin", "6", "--bins", ",".join(map(str, BINS)), "--decoys", "4"], check=True)


def true_rows(truth, flip_strand=False, shift=0, swap=False):
    """One alignment per planted segment, over its whole length, ends placed
    where its first and last surviving letters evolved to (1-based)."""
    rows = []
    for name, (_, strand, where) in truth.items():
        kept = [(i + 1, t + 1 + shift) for i, t in enumerate(where) if t >= 0]
        (q1, t1), (q2, t2) = kept[0], kept[-1]
        if flip_strand:
            t1, t2 = t2, t1
        cols = [name, "target", q1, q2, t1, t2]
        if swap:
            cols = ["target", name, t1, t2, q1, q2]
            if cols[2] > cols[3]:
                cols[2], cols[3], cols[4], cols[5] = cols[3], cols[2], cols[5], cols[4]
        rows.append(cols)
    return rows


def read(path):
    with open(path) as f:
        return f.read()


def write_table(path, rows):
    with open(path, "w") as f:
        f.write("# Fields: a comment line the readers skip\n")
        for n1, n2, a1, a2, b1, b2 in rows:
            f.write(f"{n1}\t{n2}\t90\t0\t0\t0\t{a1}\t{a2}\t{b1}\t{b2}\t1e-5\t50\n")


class Scorer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = fresh_dir()
        simulate(cls.dir)
        cls.truth = read_truth(os.path.join(cls.dir, "truth.tsv"))

    def run_score(self, rows):
        path = os.path.join(self.dir, "table.tsv")
        write_table(path, rows)
        return score(self.truth, path, 60000, 50)

    def test_true_placements_are_found_in_either_column_order(self):
        for swap in (False, True):
            with self.subTest(swap=swap):
                r = self.run_score(true_rows(self.truth, swap=swap))
                self.assertEqual(r["false"], 0)
                self.assertEqual(r["alignments"], len(self.truth))
                for d in BINS:
                    self.assertEqual(r["bins"][d]["found"], 6)
                    self.assertGreater(r["bins"][d]["sensitivity"], 0.9 if d == 45 else 0.98)

    def test_wrong_strand_place_or_sequence_is_false(self):
        cases = {
            "strand": true_rows(self.truth, flip_strand=True),
            "place": true_rows(self.truth, shift=400),
            "decoy": [["decoy0", "target", 1, 500, 1001, 1500]],
        }
        for what, rows in cases.items():
            with self.subTest(what):
                r = self.run_score(rows)
                self.assertEqual(r["false"], len(rows))
                self.assertTrue(all(v["found"] == 0 for v in r["bins"].values()))
        # A small shift stays within the tolerance.
        r = self.run_score(true_rows(self.truth, shift=20))
        self.assertEqual(r["false"], 0)

    def test_partial_alignment_counts_only_its_letters(self):
        # The first half of one segment (target ends descend on a reverse copy).
        name, (_, _, where) = next((n, v) for n, v in self.truth.items() if v[0] == 5)
        kept = [(i + 1, t + 1) for i, t in enumerate(where) if t >= 0 and i < 250]
        (q1, t1), (q2, t2) = kept[0], kept[-1]
        r = self.run_score([[name, "target", q1, q2, t1, t2]])
        letters = sum(len(w) for d, _, w in self.truth.values() if d == 5)
        self.assertEqual(r["bins"][5]["found"], 1)
        self.assertAlmostEqual(r["bins"][5]["sensitivity"] * letters, sum(1 for _ in kept), delta=5)


class AlignedBases(unittest.TestCase):
    def test_overlaps_and_strands_count_once(self):
        path = os.path.join(fresh_dir(), "t.tsv")
        # q1: [1,100], [20,30] inside it, [51,150] (given end first) and
        # [151,160]: 160 letters; q2: [10,10]: 1 letter.
        write_table(path, [["q1", "s", 1, 100, 5, 104], ["q1", "s", 20, 30, 5, 15], ["q1", "s", 150, 51, 300, 201],
                           ["q1", "s", 151, 160, 1, 10], ["q2", "s", 10, 10, 7, 7]])
        self.assertEqual(aligned_bases(path), 161)


class Simulator(unittest.TestCase):
    def test_same_seed_same_files_other_seed_other_files(self):
        a, b, c = fresh_dir(), fresh_dir(), fresh_dir()
        simulate(a, seed=5)
        simulate(b, seed=5)
        simulate(c, seed=6)
        for f in ("segments.fa", "target.fa", "truth.tsv"):
            with self.subTest(f):
                same = read(os.path.join(a, f))
                self.assertEqual(same, read(os.path.join(b, f)))
                self.assertNotEqual(same, read(os.path.join(c, f)))

    def test_planted_copy_matches_its_source_where_unchanged(self):
        d = fresh_dir()
        simulate(d)
        seqs, name = {}, None
        for line in read(os.path.join(d, "segments.fa")).splitlines():
            line = line.strip()
            if line.startswith(">"):
                name = line[1:]
                seqs[name] = []
            else:
                seqs[name].append(line)
        seqs = {k: "".join(v) for k, v in seqs.items()}
        target = "".join(l.strip() for l in read(os.path.join(d, "target.fa")).splitlines() if not l.startswith(">"))
        comp = str.maketrans("ACGT", "TGCA")
        for name, (div, strand, where) in read_truth(os.path.join(d, "truth.tsv")).items():
            src = seqs[name]
            same = sum(1 for i, t in enumerate(where)
                       if t >= 0 and (target[t] if strand == "+" else target[t].translate(comp)) == src[i])
            kept = sum(1 for t in where if t >= 0)
            # Substitutions only change letters that kept a place.
            self.assertGreater(same / kept, 1 - div / 100.0 - 0.12, name)
            if div == 5:
                self.assertGreater(same / kept, 0.9, name)


if __name__ == "__main__":
    unittest.main()
