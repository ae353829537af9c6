"""Alignments of the mapping and genome-pair benchmarks, read from the
peers' and vorn's files into one shape.

    read(path, form) -> iterator of Alignment, form "paf", "blast6" or "maf"

Intervals are 0-based and half-open on the forward strand of each
sequence; `strand` is the query's strand relative to the target's; `score`
is what ranks a query's alignments: matching letters in PAF, the bit score
in BLAST tabular, the score in MAF. In MAF the first sequence of a block
is the target and the second the query, as lastal writes them.
"""
from collections import namedtuple

Alignment = namedtuple("Alignment", "query qstart qend target tstart tend strand score")


def read_paf(path):
    with open(path) as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            if len(c) < 12:
                continue
            yield Alignment(c[0], int(c[2]), int(c[3]), c[5], int(c[7]), int(c[8]), c[4], int(c[9]))


def read_blast6(path):
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            c = line.rstrip("\n").split("\t")
            if len(c) < 12:
                continue
            qs, qe, ss, se = int(c[6]), int(c[7]), int(c[8]), int(c[9])
            strand = "+" if (qs <= qe) == (ss <= se) else "-"
            yield Alignment(c[0], min(qs, qe) - 1, max(qs, qe), c[1], min(ss, se) - 1, max(ss, se), strand,
                            float(c[11]))


def _forward(start, size, strand, length):
    """A MAF row's interval on the forward strand of its sequence."""
    return (start, start + size) if strand == "+" else (length - start - size, length - start)


def read_maf(path):
    score, rows = None, []

    def finish():
        if score is not None and len(rows) >= 2:
            (tname, ts, te, tstrand), (qname, qs, qe, qstrand) = rows[0], rows[1]
            return Alignment(qname, qs, qe, tname, ts, te, "+" if tstrand == qstrand else "-", score)
        return None

    with open(path) as f:
        for line in f:
            if line.startswith("a"):
                done = finish()
                if done:
                    yield done
                score, rows = 0.0, []
                for field in line.split()[1:]:
                    if field.startswith("score="):
                        score = float(field[6:])
            elif line.startswith("s "):
                _, name, start, size, strand, length = line.split()[:6]
                rows.append((name, *_forward(int(start), int(size), strand, int(length)), strand))
    done = finish()
    if done:
        yield done


READERS = {"paf": read_paf, "blast6": read_blast6, "maf": read_maf}


def read(path, form):
    return READERS[form](path)
