#!/usr/bin/env python3
"""Frameshift calls of zelkan-annotate with protein evidence, against ab initio.

For one annotated genome (NAME.fna.gz, NAME.cds.tsv, NAME.faa.gz in the genome
directory) plants a single-base insertion or deletion in every tenth annotated
gene of 300 bases or more (seeded, as bench/accuracy/accuracy.py plants them),
aligns the proteins (NAME.faa.gz unless --proteins names others) with
diamond blastx -F 15 to the planted and to the clean genome, and runs
zelkan-annotate self-trained on both, without and with the hits. Prints:
recall within 10 nt over all planted errors and over those in genes that a
protein covers, false calls per Mb on the planted and on the clean genome,
calls that only a protein shows, and the wall seconds of the search and of
the gene finding.

  proteins.py BUILD_DIR GENOME_DIR NAME [--proteins FASTA] [--seed 1] [--threads 2] [--work DIR] [--long-reads]
"""
import argparse
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'accuracy'))
from accuracy import plant_errors, read_fasta, read_table, write_fasta  # noqa: E402

WINDOW = 10
FIELDS = ['qseqid', 'sseqid', 'pident', 'length', 'mismatch', 'gapopen', 'qstart', 'qend', 'sstart', 'send',
          'evalue', 'bitscore', 'cigar']


def timed(cmd, env=None):
    t = time.time()
    r = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        sys.exit('failed: %s\n%s' % (' '.join(cmd), r.stderr))
    return time.time() - t


def search(fasta, proteins, out, threads, work):
    # The arguments zelkan-annotate --proteins passes.
    return timed(['diamond', 'blastx', '--query', fasta, '--db', proteins, '--out', out, '--threads', str(threads),
                  '--frameshift', '15', '--range-culling', '--max-target-seqs', '5', '--evalue', '1e-10', '--tmpdir', work,
                  '--outfmt', '6'] + FIELDS)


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
    a = ap.parse_args()
    work = a.work or tempfile.mkdtemp(prefix='proteins.')
    os.makedirs(work, exist_ok=True)
    annotate = os.path.join(os.path.abspath(a.build), 'zelkan-annotate')
    env = dict(os.environ, ZELKAN_DIR=os.path.join(os.path.abspath(a.build), 'data'))

    name, seq = read_fasta(os.path.join(a.genomes, a.name + '.fna.gz'))
    annotated = read_table(os.path.join(a.genomes, a.name + '.cds.tsv'))
    corrupted, _, planted = plant_errors(seq, annotated, a.seed)
    clean_fa, planted_fa = os.path.join(work, 'clean.fa'), os.path.join(work, 'planted.fa')
    write_fasta(clean_fa, 'chromosome', seq)
    write_fasta(planted_fa, 'chromosome', corrupted)
    proteins = a.proteins or os.path.join(a.genomes, a.name + '.faa.gz')
    if proteins.endswith('.gz'):
        plain = os.path.join(work, 'proteins.faa')
        with gzip.open(proteins, 'rb') as src, open(plain, 'wb') as dst:
            shutil.copyfileobj(src, dst)
        proteins = plain

    extra = ['--long-reads'] if a.long_reads else []
    rows = []
    for label, fasta in (('planted', planted_fa), ('clean', clean_fa)):
        hits = os.path.join(work, label + '.hits.tsv')
        t_search = search(fasta, proteins, hits, a.threads, work)
        t_plain = timed([annotate, fasta, '-q', '--force', '--threads', str(a.threads), '-o',
                         os.path.join(work, label + '.plain')] + extra, env)
        t_hits = timed([annotate, fasta, '-q', '--force', '--threads', str(a.threads), '-o',
                        os.path.join(work, label + '.hits'), '--protein-hits', hits] + extra, env)
        rows.append((label, hits, t_search, t_plain, t_hits))

    spans = covered(rows[0][1])
    with_hit = [any(l <= p <= r and s == st for l, r, s in spans) for p, st, _, _ in planted]
    print('%s: %d nt, %d planted errors, %d in genes a protein covers' % (a.name, len(seq), len(planted), sum(with_hit)))
    print('%-10s %9s %9s %10s %10s %9s' % ('run', 'recall', 'with hit', 'false/Mb', 'clean/Mb', 'protein'))
    for mode in ('plain', 'hits'):
        found, only = calls(os.path.join(work, 'planted.' + mode))
        hit, false = score(found, planted, len(corrupted))
        clean_found, clean_only = calls(os.path.join(work, 'clean.' + mode))
        covered_hits = [h for h, w in zip(hit, with_hit) if w]
        print('%-10s %8.1f%% %8.1f%% %10.2f %10.2f %9s' % (
            'ab initio' if mode == 'plain' else 'proteins', 100.0 * sum(hit) / len(hit),
            100.0 * sum(covered_hits) / max(1, len(covered_hits)), false, len(clean_found) / (len(seq) / 1e6),
            '%d/%d' % (len(only), len(clean_only)) if mode == 'hits' else '-'))
    for label, _, t_search, t_plain, t_hits in rows:
        print('%s genome: diamond %.1f s, zelkan-annotate %.1f s ab initio, %.1f s with the hits' % (
            label, t_search, t_plain, t_hits))
    print('work folder: %s' % work)


if __name__ == '__main__':
    main()
