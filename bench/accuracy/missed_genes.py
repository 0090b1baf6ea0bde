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
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gff_accuracy import read_gff, read_truth  # noqa: E402


def genes_by_stop(path):
    """(stop, strand) -> (left, right, pieces) of each predicted gene."""
    return {(end if strand == '+' else start, strand): (start, end, pieces)
            for start, end, strand, _, pieces in read_gff(path)}


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    truth, ours, other = read_truth(sys.argv[1]), genes_by_stop(sys.argv[2]), genes_by_stop(sys.argv[3])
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
