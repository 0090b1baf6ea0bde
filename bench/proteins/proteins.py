#!/usr/bin/env python3
"""Frameshift calls of zelkan-annotate with protein evidence, against ab initio.

For one annotated genome (NAME.fna.gz, NAME.cds.tsv, NAME.faa.gz in the genome
directory) plants a single-base insertion or deletion in every tenth annotated
gene of 300 bases or more (seeded, as bench/accuracy/accuracy.py plants them),
aligns the proteins (NAME.faa.gz unless --proteins names others) with
diamond blastx -F 15 to the planted and to the clean genome, and runs
zelkan-annotate self-trained on both, without and with the hits. Prints:
recall within 10 nt over all planted errors and over those in genes that a
protein covers, false calls per Mb on the planted and on the clean genome
(all of them, those outside annotated pseudogenes and frameshifted CDS, and
those also outside the genes an annotation left out where its locus tags
skip a number, as classify_calls.py sorts them), calls that only a protein
shows, and the wall seconds of the search and of
the gene finding. With --long-reads the runs are repeated with that option;
--plant homopolymer plants the errors as long reads leave them: in each
chosen gene a run of three or more equal bases loses one base (nine times in
ten) or gains one.

  proteins.py BUILD_DIR GENOME_DIR NAME [--proteins FASTA] [--seed 1] [--threads 2] [--work DIR]
              [--long-reads] [--plant uniform|homopolymer]
"""
import argparse
import bisect
import gzip
import random
import re
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'accuracy'))
from accuracy import plant_errors, read_fasta, read_table, write_fasta  # noqa: E402
import classify_calls  # noqa: E402
from protein_db import HIT_FIELDS, SEARCH_ARGUMENTS  # noqa: E402

WINDOW = 10


def plant_in_homopolymers(seq, annotated, seed):
    """As plant_errors, but each error falls into a run of 3 or more equal
    bases of its gene: a deletion nine times in ten, else one more base."""
    rng = random.Random(seed)
    ok = sorted(g for g in annotated if g[3] == 'ok' and g[1] - g[0] + 1 >= 300)
    edits = []
    for start, end, strand, flag in ok[::10]:
        runs = [m.start() + start - 1 + 60 for m in re.finditer(r'(A{3,}|C{3,}|G{3,}|T{3,})', seq[start - 1 + 60:end - 60])]
        if runs:
            edits.append((rng.choice(runs), 'D' if rng.random() < 0.9 else 'I', start, end, strand))
    edits.sort()
    out, prev, shift, planted = [], 0, 0, []
    insertions, deletions = [], []
    for p, kind, start, end, strand in edits:
        out.append(seq[prev:p])
        if kind == 'I':
            out.append(seq[p])
            insertions.append(p)
        else:
            deletions.append(p)
        planted.append((p + shift, strand, start, end))
        shift += 1 if kind == 'I' else -1
        prev = p + (1 if kind == 'D' else 0)
    out.append(seq[prev:])

    def move(x):
        return x + bisect.bisect_right(insertions, x - 1) - bisect.bisect_left(deletions, x - 1)
    return ''.join(out), None, [(p + 1, st, move(s), move(e)) for p, st, s, e in planted]


def timed(cmd, env=None):
    t = time.time()
    r = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        sys.exit('failed: %s\n%s' % (' '.join(cmd), r.stderr))
    return time.time() - t


def search(fasta, proteins, out, threads, work):
    # The arguments zelkan-annotate --proteins passes.
    return timed(['diamond', 'blastx', '--query', fasta, '--db', proteins, '--out', out, '--threads', str(threads),
                  '--tmpdir', work] + SEARCH_ARGUMENTS + ['--outfmt', '6'] + HIT_FIELDS)


def covered(hits_path):
    """Stretches of the record covered by a hit: (left, right, strand)."""
    spans = []
    with open(hits_path) as f:
        for line in f:
            x = line.split('\t')
            a, b = int(x[6]), int(x[7])
            spans.append((min(a, b), max(a, b), '-' if a > b else '+'))
    return spans


def calls(outdir):
    """Parse calls (position, kind) and protein-only rows of frameshifts.tsv."""
    parse, protein = [], []
    with open(os.path.join(outdir, 'frameshifts.tsv')) as f:
        for line in f:
            if line.startswith('#'):
                continue
            x = line.rstrip('\n').split('\t')
            (protein if len(x) > 7 and x[7] == 'protein' else parse).append(int(x[1]))
    return parse, protein


def gene_strands(outdir):
    strands = {}
    with open(os.path.join(outdir, 'genes.gff3')) as f:
        for line in f:
            x = line.split('\t')
            if len(x) > 8 and x[2] == 'gene':
                strands[x[8].split(';')[0][3:]] = x[6]
    return strands


def not_pseudo(outdir, annotated):
    """Parse calls outside every annotated pseudogene and frameshifted CDS on
    the call's strand: calls inside one point at a real break of the reference."""
    broken = [g for g in annotated if g[3] in ('pseudo', 'frameshifted-or-joined')]
    strands = gene_strands(outdir)
    count = 0
    with open(os.path.join(outdir, 'frameshifts.tsv')) as f:
        for line in f:
            x = line.rstrip('\n').split('\t')
            if line.startswith('#') or (len(x) > 7 and x[7] == 'protein'):
                continue
            p, strand = int(x[1]), strands.get(x[3])
            count += not any(g[0] <= p <= g[1] and strand in (None, g[2]) for g in broken)
    return count


def outside_gaps(outdir, cds):
    """Parse calls that are neither in an annotated break nor in a gene the
    annotation left out where its locus tags skip a number (classify_calls.py)."""
    rows = classify_calls.classify(cds, classify_calls.read_genes(os.path.join(outdir, 'genes.gff3')), None, outdir)
    return sum(1 for r in rows if r[6] not in ('annotated', 'tag gap'))


def score(found, planted, length):
    hit, used = [], set()
    for pos, strand, gstart, gend in planted:
        ok = False
        for k, s in enumerate(found):
            if abs(s - pos) <= WINDOW and gstart - WINDOW <= s <= gend + WINDOW:
                used.add(k)
                ok = True
                break
        hit.append(ok)
    false = sum(1 for k, s in enumerate(found)
                if k not in used and not any(abs(s - p) <= WINDOW for p, _, _, _ in planted))
    return hit, false / (length / 1e6)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('genomes')
    ap.add_argument('name')
    ap.add_argument('--proteins')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--threads', type=int, default=2)
    ap.add_argument('--work')
    ap.add_argument('--long-reads', action='store_true')
    ap.add_argument('--plant', choices=['uniform', 'homopolymer'], default='uniform')
    a = ap.parse_args()
    work = a.work or tempfile.mkdtemp(prefix='proteins.')
    os.makedirs(work, exist_ok=True)
    annotate = os.path.join(os.path.abspath(a.build), 'zelkan-annotate')
    env = dict(os.environ, ZELKAN_DIR=os.path.join(os.path.abspath(a.build), 'data'))

    name, seq = read_fasta(os.path.join(a.genomes, a.name + '.fna.gz'))
    annotated = read_table(os.path.join(a.genomes, a.name + '.cds.tsv'))
    plant = plant_in_homopolymers if a.plant == 'homopolymer' else plant_errors
    corrupted, _, planted = plant(seq, annotated, a.seed)
    clean_fa, planted_fa = os.path.join(work, 'clean.fa'), os.path.join(work, 'planted.fa')
    write_fasta(clean_fa, 'chromosome', seq)
    write_fasta(planted_fa, 'chromosome', corrupted)
    proteins = a.proteins or os.path.join(a.genomes, a.name + '.faa.gz')
    if proteins.endswith('.gz'):
        plain = os.path.join(work, 'proteins.faa')
        with gzip.open(proteins, 'rb') as src, open(plain, 'wb') as dst:
            shutil.copyfileobj(src, dst)
        proteins = plain

    modes = [('plain', []), ('hits', None)]
    if a.long_reads:
        modes += [('long', ['--long-reads']), ('hits+long', ['--long-reads'])]
    rows = []
    for label, fasta in (('planted', planted_fa), ('clean', clean_fa)):
        hits = os.path.join(work, label + '.hits.tsv')
        t_search = search(fasta, proteins, hits, a.threads, work)
        times = {}
        for mode, extra in modes:
            extra = list(extra or []) + (['--protein-hits', hits] if mode.startswith('hits') else [])
            if mode == 'hits+long':
                extra = ['--long-reads', '--protein-hits', hits]
            times[mode] = timed([annotate, fasta, '-q', '--force', '--threads', str(a.threads), '-o',
                                 os.path.join(work, label + '.' + mode)] + extra, env)
        rows.append((label, hits, t_search, times['plain'], times['hits']))

    spans = covered(rows[0][1])
    with_hit = [any(l <= p <= r and s == st for l, r, s in spans) for p, st, _, _ in planted]
    print('%s: %d nt, %d planted errors, %d in genes a protein covers' % (a.name, len(seq), len(planted), sum(with_hit)))
    cds = classify_calls.read_cds(os.path.join(a.genomes, a.name + '.cds.tsv'))
    print('%-10s %9s %9s %10s %10s %10s %10s %9s' % ('run', 'recall', 'with hit', 'false/Mb', 'clean/Mb', 'not pseudo',
                                                     'no gap', 'protein'))
    names = {'plain': 'ab initio', 'hits': 'proteins', 'long': 'long reads', 'hits+long': 'both'}
    for mode, _ in modes:
        found, only = calls(os.path.join(work, 'planted.' + mode))
        hit, false = score(found, planted, len(corrupted))
        clean_found, clean_only = calls(os.path.join(work, 'clean.' + mode))
        covered_hits = [h for h, w in zip(hit, with_hit) if w]
        print('%-10s %8.1f%% %8.1f%% %10.2f %10.2f %10.2f %10.2f %9s' % (
            names[mode], 100.0 * sum(hit) / len(hit),
            100.0 * sum(covered_hits) / max(1, len(covered_hits)), false, len(clean_found) / (len(seq) / 1e6),
            not_pseudo(os.path.join(work, 'clean.' + mode), annotated) / (len(seq) / 1e6),
            outside_gaps(os.path.join(work, 'clean.' + mode), cds) / (len(seq) / 1e6),
            '%d/%d' % (len(only), len(clean_only)) if mode.startswith('hits') else '-'))
    for label, _, t_search, t_plain, t_hits in rows:
        print('%s genome: diamond %.1f s, zelkan-annotate %.1f s ab initio, %.1f s with the hits' % (
            label, t_search, t_plain, t_hits))
    print('work folder: %s' % work)


if __name__ == '__main__':
    main()
