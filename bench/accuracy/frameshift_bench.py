#!/usr/bin/env python3
"""Frameshift calls of zelkan-annotate on corrupted genomes, beside Prodigal.

For each genome NAME (NAME.fna.gz, NAME.cds.tsv, NAME.faa.gz) and each mode:
  clean        the genome as it is (every call is a false one);
  uniform      one planted single-base indel in every tenth gene;
  homopolymer  the same genes, errors in homopolymer runs;
  draft        a simulated nanopore-only draft (see planting.py).
zelkan-annotate self-trains on the corrupted sequence itself; Prodigal runs
on the same sequence. To tell what training on broken genes costs from what
the parse misses, --clean-model full predicts the corrupted sequence with the
model self-trained on the clean genome, and --clean-model masked with one
self-trained on the clean genome whose genes holding an error (and 50 nt
around errors between genes) are read as N: a model of the full clean genome
has seen the true words around every error, and rewards going back to them.

Reported per genome and mode:
  recall       in-gene errors with a call within 10 (30) nt of the error
               (anywhere along the homopolymer run it touched) whose gene lies
               on the strand of an annotated gene holding the error, with the
               call inside that gene's span;
  false/Mb     calls with no error within 30 nt, per Mb, on the corrupted and
               on the clean genome;
  not pseudo   the clean genome's calls per Mb that lie outside every
               annotated pseudogene and frameshifted CDS (flag pseudo or
               frameshifted-or-joined, on the call's strand): calls there
               point at a real break of the reference, not at a fault of ours;
  sens, prec, starts
               3'-end sensitivity (over genes flagged ok) and precision of the
               genes, and the share of correct genes with the right start,
               against the annotation moved to the corrupted coordinates;
  short        share of predicted proteins under 0.9 of the length of the
               annotated protein they overlap most (same strand), zelkan and
               Prodigal;
  fixed        in-gene errors that corrected.fna mends exactly: the corrected
               bases around the error equal the clean ones (an N filling a
               missing base matches any base);
  worse        corrections of corrected.fna that put an error in: no error
               within 30 nt, or the opposite kind of the error they sit next
               to (read off corrected.fna, so a frameshift row that mends
               nothing does not count);
  secs         wall seconds of zelkan-annotate (its DIAMOND seconds apart when
               it reports them) and of Prodigal.

  frameshift_bench.py --build BUILD [--genomes DIR] [--names a,b]
      [--modes clean,uniform,homopolymer,draft] [--extra "ARGS"]
      [--proteins own|loo|genus|FILE [--reuse-hits]] [--clean-model full|masked]
      [--threads 2] [--seed 1] [--work DIR]
  frameshift_bench.py --self-check
"""
import argparse
import bisect
import os
import re
import shlex
import subprocess
import sys
import time

import accuracy
import planting
import protein_db

NEAR, FAR = 10, 30
SHORT = 0.9


def read_gff_genes(path):
    """Genes of a GFF3 file as {id: [start, end, strand, cds_bases, partial]};
    CDS lines sharing an ID (or Parent) are one gene."""
    genes = {}
    with open(path) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            c = line.rstrip('\n').split('\t')
            if len(c) < 9 or c[2] != 'CDS':
                continue
            m = re.search(r'(?:^|;)Parent=([^;]+)', c[8]) or re.search(r'(?:^|;)ID=([^;]+)', c[8])
            key = m.group(1) if m else line
            a, b = int(c[3]), int(c[4])
            partial = 'partial=true' in c[8] or re.search(r'partial=(01|10|11)', c[8]) is not None
            g = genes.get(key)
            if g is None:
                genes[key] = [a, b, c[6], b - a + 1, partial]
            else:
                g[0], g[1], g[3] = min(g[0], a), max(g[1], b), g[3] + b - a + 1
    return genes


def read_calls(path, genes):
    """Frameshift calls (position, kind, strand or None) of frameshifts.tsv."""
    calls = []
    with open(path) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            c = line.rstrip('\n').split('\t')
            g = genes.get(c[3]) or genes.get(c[3] + '.CDS')
            calls.append((int(c[1]), 'I' if c[2] == 'insertion' else 'D', g[2] if g else None))
    calls.sort()
    return calls


def score_recall(calls, truth):
    positions = [c[0] for c in calls]
    in_genes = [t for t in truth if t.genes]
    hits = {NEAR: 0, FAR: 0}
    for t in in_genes:
        k = bisect.bisect_left(positions, t.lo - FAR)
        best = None
        while k < len(calls) and calls[k][0] <= t.hi + FAR:
            pos, _, strand = calls[k]
            for gs, ge, gstrand, _ in t.genes:
                if (strand is None or strand == gstrand) and gs - NEAR <= pos <= ge + NEAR:
                    d = t.distance(pos)
                    best = d if best is None else min(best, d)
            k += 1
        for w in hits:
            if best is not None and best <= w:
                hits[w] += 1
    n = max(1, len(in_genes))
    return len(in_genes), hits[NEAR] / n, hits[FAR] / n


def broken_in_annotation(calls, annotated):
    """Calls inside an annotated CDS flagged pseudo or frameshifted-or-joined
    on the call's strand (any strand when the call has none)."""
    broken = [g for g in annotated if g[3] in ('pseudo', 'frameshifted-or-joined')]
    return sum(1 for pos, _, strand in calls
               if any(g[0] <= pos <= g[1] and (strand is None or strand == g[2]) for g in broken))


def nearest_truth(truth, los, pos):
    """The truth row whose span lies nearest to pos, and its distance."""
    k = bisect.bisect_right(los, pos)
    best, dist = None, None
    for t in truth[max(0, k - 3):k + 2]:
        d = t.distance(pos)
        if dist is None or d < dist:
            best, dist = t, d
    return best, dist


def score_false_and_worse(calls, edits, truth):
    """Calls with no error within FAR nt, and corrections that put an error
    in: no error within FAR nt, or of the opposite kind to the one there."""
    los = [t.lo for t in truth]
    false = worse = 0
    for pos, _, _ in calls:
        t, d = nearest_truth(truth, los, pos)
        if t is None or d > FAR:
            false += 1
    for pos, kind in edits:
        t, d = nearest_truth(truth, los, pos)
        if t is None or d > FAR or t.kind != kind:
            worse += 1
    return false, worse


def corrections(corrupted, corrected, block=4096):
    """The edits that turn the corrupted sequence into corrected.fna, as
    calls: ('I', position of a removed base) and ('D', position of the base
    an N was put after). Read off the sequences themselves, since a
    frameshift row need not lead to a correction (evidence outside any gene)."""
    edits, i, j = [], 0, 0
    n, m = len(corrupted), len(corrected)
    while i < n and j < m:
        if corrupted[i:i + block] == corrected[j:j + block]:
            i, j = i + block, j + block
            continue
        while i < n and j < m and corrupted[i] == corrected[j]:
            i, j = i + 1, j + 1
        if i >= n or j >= m:
            break
        if corrected[j] == 'N':
            edits.append((i, 'D'))
            j += 1
        else:
            edits.append((i + 1, 'I'))
            i += 1
    edits += [(k + 1, 'I') for k in range(i, n)] + [(n, 'D')] * (m - j)
    i_left = sum(1 for _, k in edits if k == 'I')
    if n - i_left + (len(edits) - i_left) != m:
        sys.exit('corrected.fna is not the corrupted sequence with single bases removed and Ns added')
    return edits


def score_fixed(clean, corrupted, corrected, edits, truth, flank=15):
    """In-gene errors mended exactly in corrected.fna."""
    ci = sorted(p - 1 for p, k in edits if k == 'I')
    cd = sorted(p - 1 for p, k in edits if k == 'D')
    ti = sorted(t.pos - 1 for t in truth if t.kind == 'I')
    td = sorted(t.pos - 1 for t in truth if t.kind == 'D')
    fixed = 0
    for t in truth:
        if not t.genes:
            continue
        a, b = max(0, t.lo - 1 - flank), min(len(corrupted) - 1, t.hi - 1 + flank)
        x0 = a - bisect.bisect_left(ci, a) + bisect.bisect_left(cd, a)
        x1 = b + 1 - bisect.bisect_right(ci, b) + bisect.bisect_left(cd, b)
        c0 = a - bisect.bisect_left(ti, a) + bisect.bisect_left(td, a)
        c1 = b + 1 - bisect.bisect_right(ti, b) + bisect.bisect_left(td, b)
        got, want = corrected[x0:x1], clean[c0:c1]
        if len(got) == len(want) and all(g == w or g == 'N' for g, w in zip(got, want)):
            fixed += 1
    return fixed


def ideel_short(genes, annotated_clean, moved):
    """Share of predicted proteins under SHORT of the annotated protein they
    overlap most on the same strand (proteins overlapping none are left out)."""
    ref = sorted((m[0], m[1], m[2], (g[1] - g[0] + 1) // 3 - 1)
                 for g, m in zip(annotated_clean, moved) if g[3] == 'ok')
    starts = [r[0] for r in ref]
    longest = max((r[1] - r[0] + 1 for r in ref), default=0)
    short = counted = 0
    for start, end, strand, bases, _ in genes:
        k0 = bisect.bisect_left(starts, start - longest)
        k1 = bisect.bisect_right(starts, end)
        best, overlap = None, 0
        for r in ref[k0:k1]:
            if r[2] != strand:
                continue
            o = min(end, r[1]) - max(start, r[0]) + 1
            if o > overlap:
                best, overlap = r, o
        if best is None:
            continue
        counted += 1
        if (bases // 3 - 1) < SHORT * best[3]:
            short += 1
    return short / max(1, counted)


def gene_figures(genes, annotated_moved):
    predicted = [(g[0], g[1], g[2], not g[4], not g[4]) for g in genes]
    return accuracy.score_genes(predicted, [m[:4] for m in annotated_moved])


def timed(cmd, log=None):
    t0 = time.monotonic()
    res = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    secs = time.monotonic() - t0
    if log:
        with open(log, 'w') as f:
            f.write(res.stderr)
    if res.returncode != 0:
        sys.exit('failed: %s\n%s' % (' '.join(cmd), res.stderr[-2000:]))
    return secs, res.stderr


def diamond_seconds(stderr):
    """DIAMOND's share of the run when zelkan-annotate reports it."""
    m = re.search(r'(?i)diamond\b[^\n]*?([0-9]+(?:\.[0-9]+)?)\s*s\b', stderr)
    return float(m.group(1)) if m else None


def annotate(args, fasta, outdir, extra):
    cmd = [os.path.join(args.build, 'zelkan-annotate'), '--force', '--threads', str(args.threads)] + extra + [
        fasta, '-o', outdir]
    secs, stderr = timed(cmd, outdir + '.log')
    genes = read_gff_genes(os.path.join(outdir, 'genes.gff3'))
    calls = read_calls(os.path.join(outdir, 'frameshifts.tsv'), genes)
    return secs, diamond_seconds(stderr), genes, calls


def prodigal(fasta, out):
    secs, _ = timed(['prodigal', '-q', '-i', fasta, '-f', 'gff', '-o', out])
    return secs, read_gff_genes(out)


def pct(x):
    return '%.1f' % (100 * x)


HEADER = ('genome', 'mode', 'errors in genes', 'recall ±10', '±30', 'false/Mb', 'clean false/Mb', 'not pseudo',
          'sens', 'prec',
          'starts', 'short', 'fixed', 'worse', 'secs', 'Prodigal sens', 'prec', 'starts', 'short', 'secs')


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--build', help='build directory holding zelkan-annotate')
    ap.add_argument('--genomes', default=os.path.join('..', 'shared', 'data', 'genomes'),
                    help='directory of NAME.fna.gz, NAME.cds.tsv, NAME.faa.gz')
    ap.add_argument('--names', default='', help='comma-separated genome names (default: all)')
    ap.add_argument('--modes', default='clean,uniform,homopolymer,draft')
    ap.add_argument('--extra', default='', help='further zelkan-annotate options, e.g. "--long-reads"')
    ap.add_argument('--proteins', default='',
                    help="add --proteins with the genome's own proteins (own), the other genomes' (loo), "
                         "the genus database (genus) or a file")
    ap.add_argument('--genus-dir', default=protein_db.GENUS_DIR)
    ap.add_argument('--threads', type=int, default=2)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--work', default='frameshift-work', help='scratch directory')
    ap.add_argument('--clean-model', choices=('full', 'masked'),
                    help='predict the corrupted genomes with a model self-trained on the clean one, all of it '
                         'or with the genes holding errors masked')
    ap.add_argument('--no-prodigal', action='store_true')
    ap.add_argument('--reuse-hits', action='store_true',
                    help='with --proteins KIND, read the hit table NAME.MODE.KIND.hits.tsv of the work directory '
                         '(as homologs.py leaves it) with --protein-hits where there is one, instead of searching')
    ap.add_argument('--self-check', action='store_true', help='check the planted truth positions and stop')
    # The options for zelkan-annotate start with dashes themselves.
    argv = sys.argv[1:]
    for k in range(len(argv) - 1):
        if argv[k] == '--extra':
            argv[k:k + 2] = ['--extra=' + argv[k + 1], '']
    args = ap.parse_args([a for a in argv if a != ''])
    if args.self_check:
        ok = planting.self_check()
        ok = scoring_self_check() and ok
        sys.exit(0 if ok else 1)
    if not args.build:
        ap.error('--build is needed')
    os.makedirs(args.work, exist_ok=True)
    names = [n for n in args.names.split(',') if n] or sorted(
        f[:-len('.fna.gz')] for f in os.listdir(args.genomes) if f.endswith('.fna.gz'))
    modes = [m for m in args.modes.split(',') if m]
    for m in modes:
        if m != 'clean' and m not in planting.MODES:
            ap.error('unknown mode ' + m)
    extra = shlex.split(args.extra)
    label = ' '.join(extra + (['--proteins', args.proteins] if args.proteins else []) +
                     (['model of the clean genome (%s)' % args.clean_model] if args.clean_model else []))

    print('zelkan-annotate %s, seed %d, %d thread(s)' % (label or 'ab initio', args.seed, args.threads))
    print()
    print('| ' + ' | '.join(HEADER) + ' |')
    print('|' + '---|' * len(HEADER), flush=True)
    for name in names:
        run_extra = list(extra)
        if args.proteins:
            db = protein_db.database(args.proteins, name, args.genomes, args.work, args.genus_dir)
            if db is None:
                print('| %s | (no %s database) |' % (name, args.proteins), flush=True)
                continue
            run_extra += ['--proteins', db]
        title, clean = accuracy.read_fasta(os.path.join(args.genomes, name + '.fna.gz'))
        annotated = read_annotation(os.path.join(args.genomes, name + '.cds.tsv'))
        clean_false = clean_unbroken = None
        for mode in ['clean'] + [m for m in modes if m != 'clean']:
            stem = os.path.join(args.work, '%s.%s' % (name, mode))
            if mode == 'clean':
                seq, moved, truth = clean, annotated, []
            else:
                seq, moved, truth = planting.MODES[mode](clean, annotated, args.seed)
                planting.write_truth(stem + '.truth.tsv', truth)
            fasta = stem + '.fa'
            accuracy.write_fasta(fasta, name, seq)
            mode_extra = run_extra
            hits = '%s.%s.hits.tsv' % (stem, args.proteins)
            if args.reuse_hits and args.proteins and os.path.exists(hits):
                mode_extra = extra + ['--protein-hits', hits]
            if args.clean_model == 'full' and mode != 'clean':
                mode_extra = run_extra + ['--model', os.path.join(args.work, name + '.clean.zelkan', 'model.mat')]
            elif args.clean_model == 'masked' and mode != 'clean':
                masked = stem + '.masked.fa'
                accuracy.write_fasta(masked, name, mask_errors(clean, annotated, truth))
                annotate(args, masked, stem + '.masked.zelkan', run_extra)
                mode_extra = run_extra + ['--model', os.path.join(stem + '.masked.zelkan', 'model.mat')]
            secs, dsecs, genes, calls = annotate(args, fasta, stem + '.zelkan', mode_extra)
            _, corrected = accuracy.read_fasta(os.path.join(stem + '.zelkan', 'corrected.fna'))
            edits = corrections(seq, corrected)
            false, worse = score_false_and_worse(calls, edits, truth)
            per_mb = false / (len(seq) / 1e6)
            if mode == 'clean':
                clean_false = per_mb
                clean_unbroken = (false - broken_in_annotation(calls, annotated)) / (len(seq) / 1e6)
                if 'clean' not in modes:
                    continue
            sens, prec, starts = gene_figures(genes.values(), moved)
            row = [name, mode]
            if truth:
                n, near, far = score_recall(calls, truth)
                fixed = score_fixed(clean, seq, corrected, edits, truth)
                row += [str(n), pct(near), pct(far), '%.1f' % per_mb]
            else:
                row += ['-', '-', '-', '%.1f' % per_mb]
            row += ['%.1f' % clean_false, '%.1f' % clean_unbroken, pct(sens), pct(prec), pct(starts),
                    pct(ideel_short(genes.values(), annotated, moved))]
            row += [str(fixed) if truth else '-', str(worse)]
            row += ['%.0f' % secs if dsecs is None else '%.0f (DIAMOND %.0f)' % (secs, dsecs)]
            if args.no_prodigal:
                row += ['-'] * 5
            else:
                psecs, pgenes = prodigal(fasta, stem + '.prodigal.gff')
                ps, pp, pst = gene_figures(pgenes.values(), moved)
                row += [pct(ps), pct(pp), pct(pst), pct(ideel_short(pgenes.values(), annotated, moved)),
                        '%.0f' % psecs]
            print('| ' + ' | '.join(row) + ' |', flush=True)


def mend(seq, calls):
    """seq with every call applied as zelkan-annotate writes corrected.fna."""
    out = list(seq)
    for pos, kind, _ in sorted(calls, reverse=True):
        if kind == 'I':
            del out[pos - 1]
        else:
            out.insert(pos, 'N')
    return ''.join(out)


def scoring_self_check():
    """Calls placed on the truth must score as all found and all mended;
    the same calls moved 20 nt away as found only within 30 nt and mended
    nowhere; calls far from any error as false and worse."""
    import random
    rng = random.Random(3)
    clean = ''.join(rng.choice('ACGT') for _ in range(40000))
    annotated = [(k + 1, k + 900, '+' if k % 2000 else '-', 'ok', 'g%d' % k) for k in range(0, 39000, 1000)]
    failures = 0
    for mode, plant in planting.MODES.items():
        seq, moved, truth = plant(clean, annotated, 5)
        n_in = sum(1 for t in truth if t.genes)
        exact = [(t.pos, t.kind, t.genes[0][2] if t.genes else '+') for t in truth]
        away = [(t.hi + 20, t.kind, s) for (p, k, s), t in zip(exact, truth)]
        wrong = [(t.pos, 'D' if t.kind == 'I' else 'I', s) for (p, k, s), t in zip(exact, truth)]
        stray = [(500 + k * 1000, 'D', '+') for k in range(5)]
        stray = [c for c in stray if all(t.distance(c[0]) > FAR for t in truth)]
        checks = (
            (exact, (n_in, 1.0, 1.0), (0, 0), n_in),
            (away, (n_in, 0.0, 1.0), (0, 0), 0),
            (wrong, (n_in, 1.0, 1.0), (0, len(truth)), 0),
            (exact + stray, (n_in, 1.0, 1.0), (len(stray), len(stray)), n_in),
        )
        for k, (calls, want_recall, want_false, want_fixed) in enumerate(checks):
            calls = sorted(calls)
            corrected = mend(seq, calls)
            edits = corrections(seq, corrected)
            if len(edits) != len(calls) or mend(seq, [(p, kind, None) for p, kind in edits]) != corrected:
                failures += 1
                print('%s scoring case %d: corrections read back wrong' % (mode, k))
            got = (score_recall(calls, truth), score_false_and_worse(calls, edits, truth),
                   score_fixed(clean, seq, corrected, edits, truth))
            if got != (want_recall, want_false, want_fixed):
                failures += 1
                print('%s scoring case %d: got %s, wanted %s' % (mode, k, got, (want_recall, want_false, want_fixed)))
    print('scoring self-check: %s' % ('ok' if not failures else '%d failures' % failures))
    return failures == 0


def mask_errors(clean, annotated, truth, around=50):
    """The clean sequence with every annotated gene holding an error, and the
    bases around each error between genes, read as N."""
    s = bytearray(clean, 'ascii')
    by_start = sorted(annotated)
    starts = [g[0] for g in by_start]
    for t in truth:
        p = t.clean_pos - 1
        genes = planting.genes_at(by_start, starts, p)
        for start, end, _, _ in genes:
            s[start - 1:end] = b'N' * (end - start + 1)
        if not genes:
            a, b = max(0, p - around), min(len(s), p + around + 1)
            s[a:b] = b'N' * (b - a)
    return s.decode('ascii')


def read_annotation(path):
    """accuracy.read_table with the locus tag kept for the truth tables."""
    genes = []
    with open(path) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            c = line.rstrip('\n').split('\t')
            genes.append((int(c[0]), int(c[1]), c[2], c[3], c[4] if len(c) > 4 else '-'))
    return genes


if __name__ == '__main__':
    main()
