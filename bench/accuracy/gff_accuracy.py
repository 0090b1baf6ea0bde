#!/usr/bin/env python3
"""3'-end sensitivity and precision of a GFF3 gene set against an annotation.

usage: gff_accuracy.py ANNOTATION.cds.tsv PREDICTION.gff [PREDICTION.gff ...]

The annotation is a gene table (start, end, strand, flag, ...; only flag "ok"
counts). Predictions are the CDS lines of a GFF3 file (zelkan-annotate's, or
any other gene finder's); CDS lines sharing an ID are one gene. A prediction
is correct when its stop end and strand match an annotated gene; its start is
exact when its other end matches too. Contig names are mapped back to the
whole genome when they read NAME_piece_OFFSET (see split_contigs.py).
"""
import re
import sys


def read_truth(path):
    genes = {}
    for line in open(path):
        if line.startswith('#'):
            continue
        f = line.rstrip('\n').split('\t')
        if len(f) < 4 or f[3] != 'ok':
            continue
        start, end, strand = int(f[0]), int(f[1]), f[2]
        stop = end if strand == '+' else start
        genes[(stop, strand)] = (start, end, f[4] if len(f) > 4 else '')
    return genes


def offset_of(seqid):
    m = re.search(r'_piece_(\d+)$', seqid)
    return int(m.group(1)) if m else 0


def read_gff(path):
    genes = {}
    for line in open(path):
        if line.startswith('#') or not line.strip():
            continue
        f = line.rstrip('\n').split('\t')
        if len(f) < 9 or f[2] != 'CDS':
            continue
        off = offset_of(f[0])
        m = re.search(r'ID=([^;]+)', f[8])
        key = (f[0], m.group(1) if m else line)
        start, end = int(f[3]) + off, int(f[4]) + off
        partial = 'partial=true' in f[8] or 'partial=1' in f[8] or 'partial=01' in f[8] or 'partial=10' in f[8] or 'partial=11' in f[8]
        g = genes.setdefault(key, [start, end, f[6], partial, 0])
        g[0], g[1] = min(g[0], start), max(g[1], end)
        g[4] += 1
    return genes.values()


def main():
    truth = read_truth(sys.argv[1])
    print('file\tgenes\tsensitivity\tprecision\texact_starts')
    for path in sys.argv[2:]:
        found, correct, exact = set(), 0, 0
        pred = list(read_gff(path))
        for start, end, strand, partial, _ in pred:
            stop = end if strand == '+' else start
            if (stop, strand) in truth:
                correct += 1
                found.add((stop, strand))
                t = truth[(stop, strand)]
                if (t[0] == start and t[1] == end):
                    exact += 1
        print('%s\t%d\t%.4f\t%.4f\t%.4f' % (path, len(pred), len(found) / len(truth), correct / max(1, len(pred)),
                                              exact / max(1, correct)))


if __name__ == '__main__':
    main()
