#!/usr/bin/env python3
"""Seeded single-base indels in a genome, and where they land.

Three ways of corrupting a clean chromosome:
  uniform      one insertion or deletion in every tenth annotated gene (the
               same errors as accuracy.py plants for the same seed);
  homopolymer  the same genes, but the error lengthens or shortens a
               homopolymer run inside the gene: 80 % in runs of 4 or more,
               20 % in runs of exactly 3 (the longest run of the gene when it
               has none of the wanted length); insertions and deletions alike;
  draft        a nanopore-like draft: one error per DRAFT_BP_PER_ERROR bases
               over the whole chromosome, genes or not, 90 % deletions, 85 %
               in homopolymer runs of 3 or more (chosen base by base, so a
               longer run is hit more often), the rest anywhere else.

Every mode returns the corrupted sequence, the annotation moved to its
coordinates and one truth row per error. A truth row gives the position in
the corrupted sequence as the predictor writes it (an insertion: the extra
base; a deletion: the last base before the missing one) and the span of
positions that describe the same edit (a base added to or taken from a
homopolymer run can be placed anywhere along the run).

  planting.py --self-check
"""
import bisect
import random
import sys

import accuracy

DRAFT_BP_PER_ERROR = 3000    # about 1 in-gene error per 3 kb of coding sequence
DRAFT_DELETIONS = 0.90
DRAFT_IN_RUNS = 0.85         # share of errors in homopolymer runs of 3 or more
HOMOPOLYMER_LONG = 0.80      # share of homopolymer-mode errors in runs of 4 or more
MIN_SPACING = 40             # draft errors lie at least this far apart
GENE_MARGIN = 60             # planted errors stay this far from the gene ends


class Truth:
    __slots__ = ('pos', 'kind', 'lo', 'hi', 'run', 'genes', 'clean_pos')

    def __init__(self, pos, kind, lo, hi, run, genes, clean_pos):
        self.pos, self.kind, self.lo, self.hi = pos, kind, lo, hi
        self.run, self.genes, self.clean_pos = run, genes, clean_pos

    def distance(self, p):
        if self.lo <= p <= self.hi:
            return 0
        return self.lo - p if p < self.lo else p - self.hi


def run_around(seq, i):
    """0-based inclusive bounds of the homopolymer run holding seq[i]."""
    lo = hi = i
    while lo > 0 and seq[lo - 1] == seq[i]:
        lo -= 1
    while hi + 1 < len(seq) and seq[hi + 1] == seq[i]:
        hi += 1
    return lo, hi


def apply_edits(seq, annotated, edits):
    """edits: (clean 0-based index, 'I' or 'D', inserted base or None, gene
    spans [(start, end, strand, id)] that hold it). 'I' puts the base before
    seq[p], 'D' removes seq[p]. Returns (corrupted, moved annotation, truth)."""
    edits = sorted(edits, key=lambda e: e[0])
    out, prev, shift, placed = [], 0, 0, []
    for p, kind, base, genes in edits:
        out.append(seq[prev:p])
        if kind == 'I':
            out.append(base)
            placed.append((p + shift, kind, base, genes, p))
            shift += 1
            prev = p
        else:
            placed.append((p + shift - 1, kind, seq[p], genes, p))
            shift -= 1
            prev = p + 1
    out.append(seq[prev:])
    corrupted = ''.join(out)

    ins = [e[0] for e in edits if e[1] == 'I']
    dels = [e[0] for e in edits if e[1] == 'D']

    def move(x):    # 1-based clean position -> 1-based corrupted position
        return x + bisect.bisect_right(ins, x - 1) - bisect.bisect_left(dels, x - 1)

    moved = [(move(s), move(e), st, fl) + tuple(rest) for s, e, st, fl, *rest in annotated]
    truth = []
    for q, kind, base, genes, p in placed:
        if kind == 'I':
            lo, hi = run_around(corrupted, q)
        else:
            # The missing base may have been any of its run; the run left in
            # the corrupted sequence touches the gap on one side or both.
            if q >= 0 and corrupted[q] == base:
                lo, hi = run_around(corrupted, q)
                lo -= 1
            elif q + 1 < len(corrupted) and corrupted[q + 1] == base:
                lo, hi = run_around(corrupted, q + 1)
                lo -= 1
            else:
                lo = hi = q
        run = clean_run(seq, p, kind, base)
        moved_genes = [(move(s), move(e), st, gid) for s, e, st, gid in genes]
        truth.append(Truth(q + 1, kind, lo + 1, hi + 1, run, moved_genes, p + 1))
    return corrupted, moved, truth


def clean_run(seq, p, kind, base):
    """Length of the clean homopolymer run the edit shortens or lengthens
    (0 for an inserted base unlike both neighbours)."""
    if kind == 'D':
        lo, hi = run_around(seq, p)
        return hi - lo + 1
    for i in (p - 1, p):
        if 0 <= i < len(seq) and seq[i] == base:
            lo, hi = run_around(seq, i)
            return hi - lo + 1
    return 0


def genes_at(annotated, starts, p):
    """Annotated genes (start, end, strand, id) holding the 0-based index p."""
    out = []
    k = bisect.bisect_right(starts, p + 1)
    for g in annotated[max(0, k - 40):k]:
        if g[0] <= p + 1 <= g[1]:
            out.append((g[0], g[1], g[2], g[4] if len(g) > 4 else '-'))
    return out


def chosen_genes(annotated):
    ok = [g for g in annotated if g[3] == 'ok' and g[1] - g[0] + 1 >= 300]
    ok.sort()
    return ok[::10]


def gene_entry(g):
    return [(g[0], g[1], g[2], g[4] if len(g) > 4 else '-')]


def uniform(seq, annotated, seed):
    """The draws of accuracy.plant_errors, kept with their kind and base."""
    rng = random.Random(seed)
    edits = []
    for g in chosen_genes(annotated):
        p = rng.randint(g[0] - 1 + GENE_MARGIN, g[1] - 1 - GENE_MARGIN)
        edits.append([p, rng.choice('ID'), None, gene_entry(g)])
    edits.sort(key=lambda e: e[0])
    for e in edits:
        if e[1] == 'I':
            e[2] = rng.choice('ACGT')
    return apply_edits(seq, annotated, [tuple(e) for e in edits])


def runs_in(seq, lo, hi, shortest):
    """Homopolymer runs (first, last, 0-based) of at least `shortest` bases
    lying wholly within seq[lo..hi]."""
    out, i = [], lo
    while i <= hi:
        j = i
        while j + 1 <= hi and seq[j + 1] == seq[i]:
            j += 1
        if j - i + 1 >= shortest:
            out.append((i, j))
        i = j + 1
    return out


def homopolymer(seq, annotated, seed):
    rng = random.Random('homopolymer:%d' % seed)
    edits = []
    for g in chosen_genes(annotated):
        lo, hi = g[0] - 1 + GENE_MARGIN, g[1] - 1 - GENE_MARGIN
        runs = runs_in(seq, lo, hi, 2)
        want_long = rng.random() < HOMOPOLYMER_LONG
        pool = [r for r in runs if (r[1] - r[0] + 1 >= 4 if want_long else r[1] - r[0] + 1 == 3)]
        if not pool:
            longest = max((r[1] - r[0] for r in runs), default=-1)
            pool = [r for r in runs if r[1] - r[0] == longest]
        if not pool:
            continue
        first, last = rng.choice(pool)
        if rng.random() < 0.5:
            edits.append((last + 1, 'I', seq[last], gene_entry(g)))
        else:
            edits.append((last, 'D', None, gene_entry(g)))
    return apply_edits(seq, annotated, edits)


def draft(seq, annotated, seed):
    rng = random.Random('draft:%d' % seed)
    runs = runs_in(seq, 0, len(seq) - 1, 3)
    cumulative, total = [], 0
    for a, b in runs:
        total += b - a + 1
        cumulative.append(total)
    in_run = bytearray(len(seq))
    for a, b in runs:
        in_run[a:b + 1] = b'\1' * (b - a + 1)
    order = sorted(range(len(annotated)), key=lambda k: annotated[k][0])
    by_start = [annotated[k] for k in order]
    starts = [g[0] for g in by_start]
    n = round(len(seq) / DRAFT_BP_PER_ERROR)
    taken, edits = [], []
    margin = MIN_SPACING
    while len(edits) < n:
        deletion = rng.random() < DRAFT_DELETIONS
        if rng.random() < DRAFT_IN_RUNS and runs:
            k = bisect.bisect_right(cumulative, rng.randrange(total))
            a, b = runs[k]
            p, base = (b, None) if deletion else (b + 1, seq[b])
        else:
            p = rng.randrange(margin, len(seq) - margin)
            while in_run[p]:
                p = rng.randrange(margin, len(seq) - margin)
            base = None if deletion else rng.choice('ACGT')
        if p < margin or p > len(seq) - margin:
            continue
        k = bisect.bisect_left(taken, p)
        if (k < len(taken) and taken[k] - p < MIN_SPACING) or (k > 0 and p - taken[k - 1] < MIN_SPACING):
            continue
        taken.insert(k, p)
        edits.append((p, 'D' if deletion else 'I', base, genes_at(by_start, starts, p)))
    return apply_edits(seq, annotated, edits)


MODES = {'uniform': uniform, 'homopolymer': homopolymer, 'draft': draft}


def write_truth(path, truth):
    with open(path, 'w') as f:
        f.write('#position\tkind\tsame_edit_from\tsame_edit_to\thomopolymer\tgenes\tclean_position\n')
        for t in truth:
            genes = ','.join(g[3] for g in t.genes) or '-'
            f.write('%d\t%s\t%d\t%d\t%d\t%s\t%d\n' % (t.pos, 'insertion' if t.kind == 'I' else 'deletion',
                                                       t.lo, t.hi, t.run, genes, t.clean_pos))


def self_check():
    """Every truth row, mended at its position or anywhere along its span,
    must give back the clean sequence; the uniform mode must corrupt exactly
    as accuracy.py does."""
    rng = random.Random(7)
    failures = 0
    cases = [
        # clean, edits, expected corrupted, expected (pos, lo, hi)
        ('ACGTTTTACG', [(5, 'D', None, [])], 'ACGTTTACG', (5, 3, 6)),
        ('ACGTTTTACG', [(3, 'D', None, [])], 'ACGTTTACG', (3, 3, 6)),
        ('ACGTACG', [(3, 'D', None, [])], 'ACGACG', (3, 3, 3)),
        ('ACGTTTTACG', [(7, 'I', 'T', [])], 'ACGTTTTTACG', (8, 4, 8)),
        ('ACGTACG', [(0, 'I', 'G', [])], 'GACGTACG', (1, 1, 1)),
        ('AAAACG', [(0, 'D', None, [])], 'AAACG', (0, 0, 3)),
    ]
    for clean, edits, want, (pos, lo, hi) in cases:
        corrupted, _, truth = apply_edits(clean, [], edits)
        t = truth[0]
        if corrupted != want or (t.pos, t.lo, t.hi) != (pos, lo, hi):
            failures += 1
            print('case %s %s: got %s pos %d span %d-%d' % (clean, edits, corrupted, t.pos, t.lo, t.hi))
    # Random genomes with genes in every mode.
    for trial in range(30):
        n = 6000
        clean = ''.join(rng.choice('AACGTTT' if trial % 2 else 'ACGT') for _ in range(n))
        annotated = []
        for k in range(0, n - 900, 400):
            annotated.append((k + 1, k + 600, '+' if k % 800 else '-', 'ok', 'g%d' % k))
        for mode, plant in MODES.items():
            corrupted, moved, truth = plant(clean, annotated, trial)
            if mode == 'uniform':
                same = accuracy.plant_errors(clean, [g[:4] for g in annotated], trial)[0]
                if same != corrupted:
                    failures += 1
                    print('uniform differs from accuracy.py, seed %d' % trial)
            failures += check_truth(clean, annotated, plant, trial, mode)
    print('self-check: %s' % ('ok' if not failures else '%d failures' % failures))
    return failures == 0


def check_truth(clean, annotated, plant, seed, mode):
    """Mend all errors at once, right to left, at the truth position and at
    both ends of the span; each must give back the clean sequence. Also the
    moved annotation must cover the same bases."""
    corrupted, moved, truth = plant(clean, annotated, seed)
    failures = 0
    for choice in ('pos', 'lo', 'hi'):
        s = corrupted
        for t in sorted(truth, key=lambda t: -t.pos):
            at = getattr(t, choice)
            if t.kind == 'I':
                s = s[:at - 1] + s[at:]
            else:
                s = s[:at] + clean[t.clean_pos - 1] + s[at:]
        if s != clean:
            failures += 1
            print('%s seed %d: mending at %s does not give the clean sequence' % (mode, seed, choice))
    for g, m in zip(annotated, moved):
        errors_inside = sum((1 if t.kind == 'I' else -1) for t in truth if g[0] <= t.clean_pos <= g[1])
        if (m[1] - m[0]) - (g[1] - g[0]) not in (errors_inside, errors_inside - 1, errors_inside + 1):
            failures += 1
            print('%s seed %d: gene %s moved badly' % (mode, seed, g[4]))
    if mode == 'draft':
        want = round(len(clean) / DRAFT_BP_PER_ERROR)
        if len(truth) != want:
            failures += 1
            print('draft seed %d: %d errors, wanted %d' % (seed, len(truth), want))
    return failures


if __name__ == '__main__':
    if '--self-check' in sys.argv:
        sys.exit(0 if self_check() else 1)
    sys.exit(__doc__)
