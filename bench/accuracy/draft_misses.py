#!/usr/bin/env python3
"""What became of each in-gene error of a simulated draft, after a run of
frameshift_bench.py: found, called too far away, or missed, and how the
genes around a missed one were predicted.

  draft_misses.py --work DIR --names a,b [--genomes DIR] [--seed 1] [--mode draft]

reads WORK/NAME.MODE.zelkan/{genes.gff3,frameshifts.tsv} as the bench left
them (plant the same seed) and sorts every error that lies in an annotated
gene into one class, by the predicted genes on that gene's strand:

  found          a call within 10 nt of the error (its homopolymer run);
  called 11-100  the nearest call 11 to 100 nt away;
  no gene        no predicted gene overlaps the annotated one;
  5' part reads past, 3' part follows
                 a predicted gene holds the error and ends less than 100 nt
                 after it (at a stop of the wrong frame), and another
                 predicted gene lies in the annotated one: the gene is split,
                 its 3' part starting at an internal start codon;
  5' part reads past, alone
                 the same without a 3' part;
  3' part starts before it
                 a predicted gene holds the error and starts less than 100 nt
                 before it;
  read over      a predicted gene runs 100 nt or more on both sides of it;
  split in the gap
                 no predicted gene holds the error, two or more parts lie in
                 the annotated gene;
  one part       no predicted gene holds it, one part lies in the gene.

A class is marked "(end)" when the error lies within 100 nt of an end of its
annotated gene.
"""
import argparse
import bisect
import collections
import os
import sys

import accuracy
import frameshift_bench
import planting

NEAR, REACH = 10, 100


def classify(t, calls, positions, genes):
    gs, ge, strand, _ = t.genes[0]
    k = bisect.bisect_left(positions, t.lo - REACH)
    best = None
    while k < len(calls) and calls[k][0] <= t.hi + REACH:
        d = t.distance(calls[k][0])
        best = d if best is None else min(best, d)
        k += 1
    if best is not None and best <= NEAR:
        return 'found'
    if best is not None:
        return 'called 11-100'
    own = [g for g in genes if g[2] == strand and g[0] <= ge and g[1] >= gs]
    holding = [g for g in own if g[0] <= t.pos <= g[1]]
    if not own:
        name = 'no gene'
    elif holding:
        g = holding[0]
        before = t.pos - g[0] if strand == '+' else g[1] - t.pos
        after = g[1] - t.pos if strand == '+' else t.pos - g[0]
        if after < REACH <= before:
            name = "5' part reads past, 3' part follows" if len(own) > 1 else "5' part reads past, alone"
        elif before < REACH <= after:
            name = "3' part starts before it"
        elif before >= REACH and after >= REACH:
            name = 'read over'
        else:
            name = 'short gene on it'
    else:
        name = 'split in the gap' if len(own) > 1 else 'one part'
    if min(t.pos - gs, ge - t.pos) < REACH:
        name += ' (end)'
    return name


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--work', required=True, help='the scratch directory of frameshift_bench.py')
    ap.add_argument('--names', required=True, help='comma-separated genome names')
    ap.add_argument('--genomes', default=os.path.join('..', 'shared', 'data', 'genomes'))
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--mode', default='draft', choices=sorted(planting.MODES))
    args = ap.parse_args()
    for name in [n for n in args.names.split(',') if n]:
        out = os.path.join(args.work, '%s.%s.zelkan' % (name, args.mode))
        if not os.path.isdir(out):
            sys.exit('no run of %s in %s' % (name, args.work))
        _, clean = accuracy.read_fasta(os.path.join(args.genomes, name + '.fna.gz'))
        annotated = frameshift_bench.read_annotation(os.path.join(args.genomes, name + '.cds.tsv'))
        _, _, truth = planting.MODES[args.mode](clean, annotated, args.seed)
        genes = frameshift_bench.read_gff_genes(os.path.join(out, 'genes.gff3'))
        calls = frameshift_bench.read_calls(os.path.join(out, 'frameshifts.tsv'), genes)
        positions = [c[0] for c in calls]
        plain = sorted(genes.values())
        counts = collections.Counter(classify(t, calls, positions, plain) for t in truth if t.genes)
        total = sum(counts.values())
        print('%s: %d in-gene errors' % (name, total))
        for c, v in counts.most_common():
            print('  %-45s %5d  %5.1f %%' % (c, v, 100.0 * v / max(1, total)))


if __name__ == '__main__':
    main()
