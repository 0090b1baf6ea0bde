#!/usr/bin/env python3
"""The annotated genes another gene finder finds and zelkan-annotate misses, and
what of zelkan-annotate's lies over them.

usage: missed_genes.py ANNOTATION.cds.tsv OURS.gff3 OTHER.gff

A gene is found when a predicted gene ends at its stop on its strand (as
gff_accuracy.py counts it; only genes flagged ok). Prints one line per gene
that OTHER finds and OURS does not: name, start, end, strand, length, and the
predicted genes of OURS that overlap it (start-end, "fs N" for a gene of N
pieces joined across frameshifts); then the counts: missed, found the other
way round, missed under a joined gene, missed with nothing over them.
"""
import collections
import re
import sys


def read_truth(path):
    genes = {}
    for line in open(path):
        if line.startswith('#'):
            continue
        f = line.rstrip('\n').split('\t')
        if len(f) < 5 or f[3] != 'ok':
            continue
        start, end, strand = int(f[0]), int(f[1]), f[2]
        genes[(end if strand == '+' else start, strand)] = (start, end, f[4])
    return genes


def read_gff(path):
    pieces = collections.defaultdict(list)
    for line in open(path):
        if line.startswith('#') or not line.strip():
            continue
        f = line.rstrip('\n').split('\t')
        if len(f) < 9 or f[2] != 'CDS':
            continue
        m = re.search(r'(?:Parent|ID)=([^;]+)', f[8])
        pieces[(f[0], m.group(1) if m else line)].append((int(f[3]), int(f[4]), f[6]))
    genes = {}
    for fr in pieces.values():
        lo, hi, strand = min(a for a, _, _ in fr), max(b for _, b, _ in fr), fr[0][2]
        genes[(hi if strand == '+' else lo, strand)] = (lo, hi, len(fr))
    return genes


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    truth, ours, other = read_truth(sys.argv[1]), read_gff(sys.argv[2]), read_gff(sys.argv[3])
    missed = sorted(k for k in truth if k in other and k not in ours)
    ours_list = sorted(ours.values())
    joined = bare = 0
    for key in missed:
        start, end, name = truth[key]
        over = [g for g in ours_list if g[0] <= end and g[1] >= start]
        joined += any(g[2] > 1 for g in over)
        bare += not over
        print('%s\t%d\t%d\t%s\t%d\t%s' % (name, start, end, key[1], end - start + 1, '; '.join(
            '%d-%d%s' % (g[0], g[1], ' fs %d' % g[2] if g[2] > 1 else '') for g in over) or '-'))
    print('# missed %d, found the other way round %d, under a joined gene %d, nothing over them %d' % (
        len(missed), sum(1 for k in truth if k in ours and k not in other), joined, bare))


if __name__ == '__main__':
    main()
