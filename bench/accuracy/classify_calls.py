#!/usr/bin/env python3
"""What the frameshift calls of a zelkan-annotate run on a clean genome are.

usage: classify_calls.py GENOME_DIR NAME OUTDIR [HITS] [--rows]

GENOME_DIR holds NAME.cds.tsv (start, end, strand, flag, ...); OUTDIR is a
zelkan-annotate output folder of the clean genome (genes.gff3,
frameshifts.tsv); HITS is the tabular DIAMOND output of the genome's own
proteins on it (13 columns, as bench/proteins/proteins.py leaves it), which
tells which calls lie inside an aligned stretch. Rows that only a protein
shows are left out. Each call goes to the first class that fits:

  annotated    inside a CDS flagged pseudo or frameshifted-or-joined on the
               call's strand: a real break of the reference
  tag gap      its predicted gene overlaps no annotated CDS of its strand, and
               the locus tags of the annotated CDS around the call skip a
               number: the annotation left a gene out there, most often a
               pseudogene (annotations that list only CDS with a translation
               drop them) but possibly an RNA gene
  unannotated  its predicted gene overlaps no annotated CDS of its strand
  5' end       at most 45 nt of its gene lie before the shift
  3' end       at most 45 nt of its gene lie after it
  tail-tail    within 100 nt of the 3' end of an annotated gene of the other
               strand, and at most 100 nt from its own gene's 3' end
  aligned      inside a stretch a protein aligns to on the call's strand
  no hit       in a gene no protein aligns to (HITS given)
  other

Prints the count of each class, or with --rows one line per call: position,
kind, gene, evidence, bases of the gene before and after the shift, class.
"""
import bisect
import collections
import re
import sys

END = 45
TAIL_TAIL = 100
CLASSES = ['annotated', 'tag gap', 'unannotated', "5' end", "3' end", 'tail-tail', 'aligned', 'no hit', 'other']


def read_cds(path):
    cds = []
    with open(path) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            c = line.rstrip('\n').split('\t')
            cds.append((int(c[0]), int(c[1]), c[2], c[3], c[4] if len(c) > 4 else ''))
    return sorted(cds)


def tag_number(tag):
    m = re.match(r'^(.*?)(\d+)[A-Za-z.]*\d*$', tag)
    return (m.group(1), int(m.group(2))) if m else None


def tag_gaps(cds):
    """Tells whether a position lies where the locus tags of the annotated CDS
    (in order of their starts) skip a number: the commonest step between
    neighbours of the same prefix is the genome's tag step."""
    numbers = [tag_number(g[4]) for g in cds]
    steps = collections.Counter(b[1] - a[1] for a, b in zip(numbers, numbers[1:])
                                if a and b and a[0] == b[0] and b[1] > a[1])
    step = steps.most_common(1)[0][0] if steps else 0
    starts = [g[0] for g in cds]

    def in_gap(p):
        k = bisect.bisect_right(starts, p)
        if step <= 0 or k == 0 or k == len(cds):
            return False
        a, b = numbers[k - 1], numbers[k]
        return bool(a and b and a[0] == b[0] and b[1] - a[1] > step)
    return in_gap


def read_genes(path):
    """Genes of genes.gff3 as {id: (left, right, strand)}."""
    genes = {}
    with open(path) as f:
        for line in f:
            c = line.rstrip('\n').split('\t')
            if len(c) > 8 and c[2] == 'gene':
                genes[c[8].split(';')[0][3:]] = (int(c[3]), int(c[4]), c[6])
    return genes


def read_stretches(path):
    """Aligned stretches (left, right, strand) of the hits that count as evidence."""
    spans = []
    with open(path) as f:
        for line in f:
            c = line.split('\t')
            if len(c) < 13 or float(c[10]) > 1e-10 or float(c[2]) < 50 or int(c[9]) - int(c[8]) + 1 < 30:
                continue
            a, b = int(c[6]), int(c[7])
            spans.append((min(a, b), max(a, b), '-' if a > b else '+'))
    return spans


def classify(cds, genes, spans, outdir):
    in_gap = tag_gaps(cds)
    rows = []
    with open(outdir + '/frameshifts.tsv') as f:
        for line in f:
            if line.startswith('#'):
                continue
            c = line.rstrip('\n').split('\t')
            evidence = c[7] if len(c) > 7 else 'model'
            if evidence == 'protein':
                continue
            p = int(c[1])
            left, right, strand = genes[c[3]]
            forward = strand == '+'
            before = p - left if forward else right - p
            after = right - p if forward else p - left
            if any(g[0] <= p <= g[1] and g[2] == strand and g[3] in ('pseudo', 'frameshifted-or-joined') for g in cds):
                k = 0
            elif not any(g[2] == strand and g[0] <= right and g[1] >= left for g in cds):
                k = 1 if in_gap(p) else 2
            elif before <= END:
                k = 3
            elif after <= END:
                k = 4
            elif after <= TAIL_TAIL and any(
                    g[2] != strand and abs((g[0] if g[2] == '-' else g[1]) - p) <= TAIL_TAIL for g in cds):
                k = 5
            elif spans is not None and any(s[2] == strand and s[0] <= p <= s[1] for s in spans):
                k = 6
            elif spans is not None and not any(s[2] == strand and s[0] <= right and s[1] >= left for s in spans):
                k = 7
            else:
                k = 8
            rows.append((p, c[2], c[3], evidence, before, after, CLASSES[k]))
    return rows


def main():
    args = [a for a in sys.argv[1:] if a != '--rows']
    if len(args) not in (3, 4):
        sys.exit(__doc__)
    genome_dir, name, outdir = args[:3]
    cds = read_cds('%s/%s.cds.tsv' % (genome_dir, name))
    spans = read_stretches(args[3]) if len(args) > 3 else None
    rows = classify(cds, read_genes(outdir + '/genes.gff3'), spans, outdir)
    if '--rows' in sys.argv:
        for r in rows:
            print('\t'.join(map(str, r)))
        return
    print('%s\tcalls %d\t%s' % (name, len(rows), '\t'.join(
        '%s %d' % (k, sum(1 for r in rows if r[6] == k)) for k in CLASSES)))


if __name__ == '__main__':
    main()
