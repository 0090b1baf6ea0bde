#!/usr/bin/env python3
"""Frameshift recall where a homologous protein exists, from a finished
frameshift_bench.py run with --proteins.

The goal for protein evidence is stated for errors that a homolog can show:
an error counts here when an alignment of the run's database covers it, with
at least Evidence_Min_Identity percent identity and Evidence_Min_Residues
protein residues (the hits zelkan-annotate takes as evidence). For each genome and
mode of the work directory, the search zelkan-annotate ran is run again with
the same arguments, and the table gives:

  covered     in-gene errors inside such an alignment, and their share
  recall ±10  of the covered errors, found within 10 nt (the rule of
              frameshift_bench.py)
  false/Mb    all calls with no error within 30 nt, per Mb (as in
              frameshift_bench.py), and those inside a covered stretch
  on clean    of those inside a covered stretch, the ones that the run on
              the clean genome (NAME.clean.zelkan of the same work
              directory) makes too, from the same protein at the same
              residue: breaks of the reference or shifts of the alignment
              itself, not the corrupted sequence's errors ('-' without a
              clean run)

  homologs.py --work DIR --genomes DIR --proteins own|loo|genus|FILE
              [--names a,b] [--modes draft] [--seed 1] [--threads 2]
              [--sensitivity MODE]

The hit tables stay in the work directory as NAME.MODE.KIND.hits.tsv
(frameshift_bench.py --reuse-hits reads them); a table that is there
already is not searched again, so each sensitivity mode needs a work
directory of its own.
"""
import argparse
import bisect
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accuracy  # noqa: E402
import frameshift_bench as fb  # noqa: E402
import planting  # noqa: E402
import protein_db  # noqa: E402

MIN_IDENTITY = 50      # evidence/ShiftEvidence.h, Evidence_Min_Identity
MIN_RESIDUES = 30      # evidence/ShiftEvidence.h, Evidence_Min_Residues


def search(fasta, db, out, threads, sensitivity=''):
    """diamond blastx with the arguments of evidence/Diamond.cpp."""
    if not os.path.exists(out):
        mode = ['--' + sensitivity] if sensitivity and sensitivity != 'default' else []
        subprocess.run(['diamond', 'blastx', '--query', fasta, '--db', db, '--out', out + '.tmp',
                        '--threads', str(threads), '--tmpdir', os.path.dirname(out) or '.'] +
                       protein_db.SEARCH_ARGUMENTS + ['--outfmt', '6'] + protein_db.HIT_FIELDS + ['--quiet'] + mode,
                       check=True)
        os.replace(out + '.tmp', out)
    return out


def covered_stretches(hits):
    """Merged genome stretches (1-based, inclusive) of the alignments that
    count as evidence."""
    spans = []
    with open(hits) as f:
        for line in f:
            c = line.rstrip('\n').split('\t')
            if len(c) < 12 or float(c[2]) < MIN_IDENTITY:
                continue
            if abs(int(c[9]) - int(c[8])) + 1 < MIN_RESIDUES:
                continue
            a, b = sorted((int(c[6]), int(c[7])))
            spans.append((a, b))
    spans.sort()
    merged = []
    for a, b in spans:
        if merged and a <= merged[-1][1] + 1:
            merged[-1][1] = max(merged[-1][1], b)
        else:
            merged.append([a, b])
    return merged


def protein_shift_rows(path):
    """(position, (protein, residue, kind)) of the rows of frameshifts.tsv
    that name a protein."""
    rows = []
    with open(path) as f:
        for line in f:
            c = line.rstrip('\n').split('\t')
            if line.startswith('#') or len(c) < 11 or c[8] == '.':
                continue
            rows.append((int(c[1]), (c[8], c[10], c[2])))
    return rows


def protein_shifts(path):
    return set(key for _, key in protein_shift_rows(path))


def inside(merged, starts, p):
    k = bisect.bisect_right(starts, p) - 1
    return k >= 0 and merged[k][0] <= p <= merged[k][1]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--work', required=True, help='work directory of the frameshift_bench.py run')
    ap.add_argument('--genomes', default=os.path.join('..', 'shared', 'data', 'genomes'))
    ap.add_argument('--proteins', required=True)
    ap.add_argument('--genus-dir', default=protein_db.GENUS_DIR)
    ap.add_argument('--names', default='')
    ap.add_argument('--modes', default='draft')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--threads', type=int, default=2)
    ap.add_argument('--sensitivity', default='',
                    help="search in this DIAMOND sensitivity mode (mid-sensitive, sensitive, more-sensitive, ...) "
                         "instead of its default")
    args = ap.parse_args()
    names = [n for n in args.names.split(',') if n] or sorted(
        f[:-len('.fna.gz')] for f in os.listdir(args.genomes) if f.endswith('.fna.gz'))
    print('| genome | mode | errors in genes | recall ±10 | covered | recall ±10 of covered | false/Mb | in covered |'
          ' on clean |')
    print('|---|---|---|---|---|---|---|---|---|')
    for name in names:
        db = protein_db.database(args.proteins, name, args.genomes, args.work, args.genus_dir)
        if db is None:
            continue
        _, clean = accuracy.read_fasta(os.path.join(args.genomes, name + '.fna.gz'))
        annotated = fb.read_annotation(os.path.join(args.genomes, name + '.cds.tsv'))
        for mode in [m for m in args.modes.split(',') if m]:
            stem = os.path.join(args.work, '%s.%s' % (name, mode))
            seq, _, truth = planting.MODES[mode](clean, annotated, args.seed)
            hits = search(stem + '.fa', db, stem + '.%s.hits.tsv' % args.proteins, args.threads,
                          args.sensitivity)
            merged = covered_stretches(hits)
            starts = [m[0] for m in merged]
            genes = fb.read_gff_genes(os.path.join(stem + '.zelkan', 'genes.gff3'))
            calls = fb.read_calls(os.path.join(stem + '.zelkan', 'frameshifts.tsv'), genes)
            in_genes = [t for t in truth if t.genes]
            covered = [t for t in in_genes if inside(merged, starts, t.pos)]
            _, near, _ = fb.score_recall(calls, covered)
            _, near_all, _ = fb.score_recall(calls, truth)
            los = [t.lo for t in truth]
            false = [p for p, _, _ in calls
                     if fb.nearest_truth(truth, los, p)[0] is None or fb.nearest_truth(truth, los, p)[1] > fb.FAR]
            false_covered = [p for p in false if inside(merged, starts, p)]
            clean_run = os.path.join(args.work, name + '.clean.zelkan', 'frameshifts.tsv')
            on_clean = '-'
            if os.path.exists(clean_run):
                clean_shifts = protein_shifts(clean_run)
                shifts = dict((p, key) for p, key in protein_shift_rows(os.path.join(stem + '.zelkan', 'frameshifts.tsv')))
                on_clean = '%.1f' % (sum(1 for p in false_covered if shifts.get(p) in clean_shifts) / (len(seq) / 1e6))
            mb = len(seq) / 1e6
            print('| %s | %s | %d | %s | %d (%s) | %s | %.1f | %.1f | %s |' % (
                name, mode, len(in_genes), fb.pct(near_all), len(covered),
                fb.pct(len(covered) / max(1, len(in_genes))), fb.pct(near), len(false) / mb,
                len(false_covered) / mb, on_clean), flush=True)


if __name__ == '__main__':
    main()
