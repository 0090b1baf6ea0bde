#!/usr/bin/env python3
"""Why errors that a homolog covers are missed, from a finished
frameshift_bench.py (or homologs.py) run with --proteins.

For each covered in-gene error (see homologs.py) without a call within 10 nt,
the alignments of evidence strength that cover it and the shifts they show
are read off the hit table homologs.py left in the work directory, and the
miss is put in one class:

  shown, not taken   an alignment shows a shift of the error's kind within
                     10 nt, yet no call lies within 10 nt
  placed off         the nearest aligned shift of the error's kind lies 11-30
                     nt away (the alignment, and the call if there is one,
                     sit beside the error)
  alignment end      no such shift within 30 nt, and the error lies within
                     45 nt of an end of a covering alignment: the alignment
                     stops at the error rather than crossing it
  not shown          no such shift within 30 nt, inside the alignment

  homolog_misses.py --work DIR --genomes DIR --proteins loo|genus|own|FILE
                    [--names a,b] [--modes draft] [--seed 1] [--list]
"""
import argparse
import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accuracy  # noqa: E402
import frameshift_bench as fb  # noqa: E402
import homologs  # noqa: E402
import planting  # noqa: E402

MAX_EVALUE = 1e-10     # evidence/ShiftEvidence.h, Evidence_Max_Evalue
EDGE = 45
NEAR, FAR = 10, 30


def aligned_shifts(qstart, qend, sstart, cigar):
    """(position, kind) of every frameshift the CIGAR crosses, by the walk of
    evidence/ProteinHits.cpp: an extra base at itself, a missing one at the
    base before it (1-based here, as the frameshift table writes them)."""
    step = -1 if qstart > qend else 1
    nxt, shifts = qstart, []
    for count, op in re.findall(r'(\d*)([MIDX=/\\])', cigar):
        count = int(count) if count else 1
        if op in 'M=X' or op == 'I':
            nxt += 3 * count * step
        elif op == '/':
            for _ in range(count):
                nxt -= step
                shifts.append(((nxt - 1) if step < 0 else (nxt - 2), 'D'))
        elif op == '\\':
            for _ in range(count):
                shifts.append((nxt - 1, 'I'))
                nxt += step
    return [(p + 1, k) for p, k in shifts]


def evidence_hits(path):
    """(left, right, identity, protein, shifts) of the hits taken as evidence."""
    hits = []
    with open(path) as f:
        for line in f:
            c = line.rstrip('\n').split('\t')
            if len(c) < 13 or float(c[2]) < homologs.MIN_IDENTITY or float(c[10]) > MAX_EVALUE:
                continue
            qs, qe, ss, se = (int(x) for x in c[6:10])
            if se - ss + 1 < homologs.MIN_RESIDUES:
                continue
            hits.append((min(qs, qe), max(qs, qe), float(c[2]), c[1], aligned_shifts(qs, qe, ss, c[12])))
    return hits


def classify(t, covering, calls):
    if any(t.distance(c[0]) <= NEAR for c in calls):
        return None
    near = [t.distance(p) for h in covering for p, k in h[4] if k == t.kind and t.distance(p) <= FAR]
    if near and min(near) <= NEAR:
        return 'shown, not taken'
    if near:
        return 'placed off'
    if any(min(t.pos - h[0], h[1] - t.pos) <= EDGE for h in covering):
        return 'alignment end'
    return 'not shown'


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--work', required=True)
    ap.add_argument('--genomes', default=os.path.join('..', 'shared', 'data', 'genomes'))
    ap.add_argument('--proteins', required=True)
    ap.add_argument('--names', default='')
    ap.add_argument('--modes', default='draft')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--list', action='store_true', help='print every miss with its alignments')
    args = ap.parse_args()
    names = [n for n in args.names.split(',') if n] or sorted(
        f[:-len('.fna.gz')] for f in os.listdir(args.genomes) if f.endswith('.fna.gz'))
    classes = ['shown, not taken', 'placed off', 'alignment end', 'not shown']
    print('| genome | mode | covered | missed | ' + ' | '.join(classes) + ' |')
    print('|---|---|---|---|' + '---|' * len(classes))
    for name in names:
        for mode in [m for m in args.modes.split(',') if m]:
            stem = os.path.join(args.work, '%s.%s' % (name, mode))
            hit_file = stem + '.%s.hits.tsv' % os.path.basename(args.proteins)
            if not os.path.exists(hit_file):
                continue
            _, clean = accuracy.read_fasta(os.path.join(args.genomes, name + '.fna.gz'))
            annotated = fb.read_annotation(os.path.join(args.genomes, name + '.cds.tsv'))
            _, _, truth = planting.MODES[mode](clean, annotated, args.seed)
            hits = evidence_hits(hit_file)
            merged = homologs.covered_stretches(hit_file)
            starts = [m[0] for m in merged]
            genes = fb.read_gff_genes(os.path.join(stem + '.zelkan', 'genes.gff3'))
            calls = fb.read_calls(os.path.join(stem + '.zelkan', 'frameshifts.tsv'), genes)
            covered = [t for t in truth if t.genes and homologs.inside(merged, starts, t.pos)]
            count = collections.Counter()
            for t in covered:
                covering = [h for h in hits if h[0] <= t.pos <= h[1]]
                kind = classify(t, covering, [c for c in calls if abs(c[0] - t.pos) <= 60])
                if kind is None:
                    continue
                count[kind] += 1
                if args.list:
                    print('%s %d %s run %d: %s; calls %s' % (name, t.pos, t.kind, t.run, kind,
                          [c[:2] for c in calls if abs(c[0] - t.pos) <= 60]))
                    for h in covering:
                        print('    %s %.1f%% %d-%d shifts %s' % (h[3], h[2], h[0], h[1],
                              [s for s in h[4] if abs(s[0] - t.pos) <= 60]))
            print('| %s | %s | %d | %d | %s |' % (name, mode, len(covered), sum(count.values()),
                                                 ' | '.join(str(count[c]) for c in classes)), flush=True)


if __name__ == '__main__':
    main()
