#!/usr/bin/env python3
"""Checks of the mapping and genome-pair benchmarks' simulator and scorers
on small files: one alignment reads the same from PAF, BLAST tabular and
MAF (either strand); a read is found only at its record, strand and
interval, by its best alignment; a descendant's letters count as aligned
only where the alignment puts them at their true place, overlaps once;
and the simulator's second genome is what its truth file says.

    test_bench.py [C++ compiler]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from alignments import Alignment, read  # noqa: E402
from pair_score import covered, read_blocks  # noqa: E402
from score import best_alignments, found, read_truth  # noqa: E402

COMPILER = sys.argv.pop(1) if len(sys.argv) > 1 else (shutil.which("c++") or shutil.which("g++"))
_scratch = tempfile.TemporaryDirectory()  # removed when the run ends


def write(name, text):
    path = os.path.join(_scratch.name, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def paf(q, qlen, qs, qe, strand, t, tlen, ts, te, matches):
    return f"{q}\t{qlen}\t{qs}\t{qe}\t{strand}\t{t}\t{tlen}\t{ts}\t{te}\t{matches}\t{qe - qs}\t60\n"


class Readers(unittest.TestCase):
    def test_one_alignment_in_three_forms(self):
        # read1[20, 50) on the minus strand against chr2[100, 130) of a
        # 1000-letter record; the read is 60 letters long.
        want = Alignment("read1", 20, 50, "chr2", 100, 130, "-", None)
        forms = {
            "paf": paf("read1", 60, 20, 50, "-", "chr2", 1000, 100, 130, 30),
            # BLAST: 1-based, the subject's ends swapped on the minus strand.
            "blast6": "# comment\nread1\tchr2\t100.0\t30\t0\t0\t21\t50\t130\t101\t1e-10\t55.4\n",
            # MAF: the query's start counted on its reverse strand (60-50).
            "maf": "a score=30\ns chr2 100 30 + 1000 ACGTACGTACGTACGTACGTACGTACGTAC\n"
                   "s read1 10 30 - 60 ACGTACGTACGTACGTACGTACGTACGTAC\n\n",
        }
        for form, text in forms.items():
            with self.subTest(form=form):
                got = list(read(write("one." + form, text), form))
                self.assertEqual(len(got), 1)
                self.assertEqual(got[0]._replace(score=None), want)

    def test_maf_plus_strand_and_several_blocks(self):
        text = ("a score=12 mismap=1e-5\ns chr1 5 4 + 100 ACGT\ns r 0 4 + 4 ACGT\n\n"
                "a score=7\ns chr1 50 3 + 100 ACG\nq r 999\ns r 1 3 + 4 ACG\n")
        got = list(read(write("two.maf", text), "maf"))
        self.assertEqual([(a.qstart, a.qend, a.tstart, a.tend, a.strand, a.score) for a in got],
                         [(0, 4, 5, 9, "+", 12.0), (1, 4, 50, 53, "+", 7.0)])


class ReadsFound(unittest.TestCase):
    truth_text = "r1\tchr1\t1000\t2000\t+\t5.0\nr2\tchr2\t500\t900\t-\t9.0\nr3\tchr1\t0\t300\t+\t1.0\n"

    def score(self, rows):
        truth = read_truth(write("truth.tsv", self.truth_text))
        return found(truth, best_alignments(write("r.paf", "".join(rows)), "paf"))

    def test_cases(self):
        cases = [
            # (what it shows, alignments, reads found)
            ("every read at its place", [paf("r1", 1000, 0, 1000, "+", "chr1", 10**6, 1000, 2000, 900),
                                         paf("r2", 400, 0, 400, "-", "chr2", 10**6, 500, 900, 350),
                                         paf("r3", 300, 0, 300, "+", "chr1", 10**6, 10, 200, 250)], 3),
            ("a partial overlap of the interval counts", [paf("r1", 1000, 0, 500, "+", "chr1", 10**6, 1900, 2400, 400)], 1),
            ("the wrong strand", [paf("r1", 1000, 0, 1000, "-", "chr1", 10**6, 1000, 2000, 900)], 0),
            ("the wrong record", [paf("r2", 400, 0, 400, "-", "chr1", 10**6, 500, 900, 350)], 0),
            ("next to the interval, not on it", [paf("r1", 1000, 0, 1000, "+", "chr1", 10**6, 2000, 3000, 900)], 0),
            ("the best alignment decides: a better copy elsewhere hides the true one",
             [paf("r1", 1000, 0, 1000, "+", "chr1", 10**6, 1000, 2000, 800),
              paf("r1", 1000, 0, 1000, "+", "chr1", 10**6, 50000, 51000, 950)], 0),
            ("a weaker copy elsewhere does not", [paf("r1", 1000, 0, 1000, "+", "chr1", 10**6, 50000, 51000, 700),
                                                  paf("r1", 1000, 0, 1000, "+", "chr1", 10**6, 1000, 2000, 800)], 1),
        ]
        for what, rows, want in cases:
            with self.subTest(what):
                self.assertEqual(self.score(rows), want)


class PairCovered(unittest.TestCase):
    # Two blocks of b1: [0, 1000) from chr1[5000, 6000) forward and
    # [3000, 5000) from chr2[0, 2000) inverted; [1000, 3000) is new.
    truth_text = "b1\t0\t1000\tchr1\t5000\t6000\t+\nb1\t3000\t5000\tchr2\t0\t2000\t-\n"

    def score(self, rows):
        blocks = read_blocks(write("pair_truth.tsv", self.truth_text))
        return covered(blocks, read(write("p.paf", "".join(rows)), "paf"))[0]

    def test_cases(self):
        cases = [
            ("both blocks whole", [paf("b1", 5000, 0, 1000, "+", "chr1", 10**5, 5000, 6000, 990),
                                   paf("b1", 5000, 3000, 5000, "-", "chr2", 10**5, 0, 2000, 1980)], 3000),
            ("the new letters between the blocks never count",
             [paf("b1", 5000, 0, 5000, "+", "chr1", 10**5, 5000, 10000, 990)], 1000),
            ("a repeat copy elsewhere on the right record and strand",
             [paf("b1", 5000, 0, 1000, "+", "chr1", 10**5, 60000, 61000, 990)], 0),
            ("the inverted block aligned forward", [paf("b1", 5000, 3000, 5000, "+", "chr2", 10**5, 0, 2000, 1980)], 0),
            # b1[3000, 3500) of the inverted block came from chr2[1500, 2000).
            ("part of the inverted block at its true place",
             [paf("b1", 5000, 3000, 3500, "-", "chr2", 10**5, 1500, 2000, 495)], 500),
            ("the same part placed at the other end of the source",
             [paf("b1", 5000, 3000, 3500, "-", "chr2", 10**5, 0, 500, 495)], 0),
            ("overlapping alignments count their letters once",
             [paf("b1", 5000, 0, 800, "+", "chr1", 10**5, 5000, 5800, 790),
              paf("b1", 5000, 200, 1000, "+", "chr1", 10**5, 5200, 6000, 790)], 1000),
        ]
        for what, rows, want in cases:
            with self.subTest(what):
                self.assertEqual(self.score(rows), want)


def read_fasta(path):
    seqs, name = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                name = line[1:]
                seqs[name] = []
            else:
                seqs[name].append(line)
    return {k: "".join(v) for k, v in seqs.items()}


def reverse_complement(s):
    return s[::-1].translate(str.maketrans("ACGTacgt", "TGCAtgca"))


@unittest.skipUnless(COMPILER, "no C++ compiler")
class Simulator(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe = os.path.join(_scratch.name, "simulate")
        subprocess.run([COMPILER, "-O2", "-std=c++17", os.path.join(here, "simulate.cpp"), "-o", cls.exe], check=True)

    def run_simulate(self, *args):
        d = tempfile.mkdtemp(dir=_scratch.name)
        subprocess.run([self.exe, d, "--genome", "3000000", "--records", "3", "--reads", "20", *args], check=True)
        return d

    def test_second_genome_is_what_its_truth_says(self):
        plain, pair = self.run_simulate(), self.run_simulate("--pair", "0")
        for name in ("genome.fa", "reads.fq", "truth.tsv"):
            with self.subTest("the first genome and the reads do not depend on --pair", file=name):
                with open(os.path.join(plain, name)) as a, open(os.path.join(pair, name)) as b:
                    self.assertEqual(a.read(), b.read())
        first, second = read_fasta(os.path.join(pair, "genome.fa")), read_fasta(os.path.join(pair, "genome2.fa"))
        with open(os.path.join(pair, "pair_truth.tsv")) as f:
            blocks = [line.split("\t") for line in f.read().splitlines()]
        strands, moved = set(), 0
        for rec, bs, be, arec, as_, ae, strand in blocks:
            source = first[arec][int(as_):int(ae)]
            want = source if strand == "+" else reverse_complement(source)
            # At 0% divergence a block is its source letter for letter, case included.
            self.assertEqual(second[rec][int(bs):int(be)], want, (rec, bs, arec, as_, strand))
            strands.add(strand)
            moved += rec[2:] != arec
        self.assertEqual(strands, {"+", "-"})
        self.assertGreater(moved, 0)
        inherited = sum(int(be) - int(bs) for _, bs, be, *_ in blocks)
        self.assertLess(inherited, sum(map(len, second.values())), "no new sequence between blocks")

    def test_divergence_changes_the_blocks_but_keeps_their_case(self):
        d = self.run_simulate("--pair", "10")
        first, second = read_fasta(os.path.join(d, "genome.fa")), read_fasta(os.path.join(d, "genome2.fa"))
        with open(os.path.join(d, "pair_truth.tsv")) as f:
            rec, bs, be, arec, as_, ae, strand = f.readline().rstrip("\n").split("\t")
        source, copy = first[arec][int(as_):int(ae)], second[rec][int(bs):int(be)]
        if strand == "-":
            copy = reverse_complement(copy)
        self.assertNotEqual(source.upper(), copy.upper())
        self.assertLess(abs(len(copy) - len(source)), 0.05 * len(source))
        # At 10% divergence about 0.9^12 of the source's 12-mers survive.
        kmers = lambda s, step: {s[i:i + 12] for i in range(0, len(s) - 12, step)}  # noqa: E731
        sampled = kmers(source.upper(), 7)
        kept = len(sampled & kmers(copy.upper(), 1)) / len(sampled)
        self.assertGreater(kept, 0.15)
        self.assertLess(kept, 0.5)
        lower = lambda s: sum(c.islower() for c in s) / len(s)  # noqa: E731
        self.assertAlmostEqual(lower(copy), lower(source), delta=0.02)


if __name__ == "__main__":
    unittest.main()
