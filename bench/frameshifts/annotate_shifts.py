#!/usr/bin/env python3
"""Frameshift calls of zelkan-annotate on clean and planted genomes.

For each genome (NAME.fna.gz + NAME.cds.tsv in the genome directory) the
clean sequence and a copy with one seeded single-base insertion or deletion
in every tenth annotated gene (the planting of bench/accuracy/accuracy.py)
are annotated by zelkan-annotate, self-trained on each. Reported:

  * recall: planted errors with a frameshift call of the same strand within
    10 (and 30) bases, inside the planted gene;
  * false calls per megabase on the planted genome (calls farther than 10
    bases from every planted error) and on the clean genome (every call);
  * 3'-end sensitivity and precision of the genes on the clean genome, and
    the sensitivity on the planted one.

  annotate_shifts.py --build BUILD_DIR --genomes GENOME_DIR [--names a,b]
                     [--work DIR] [--options "..."] [--reuse]

--same-model trains on the clean genome only and predicts the planted one
with that model (faster; the issue's figures self-train on each).
"""
import argparse
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'accuracy'))
from accuracy import plant_errors, read_fasta, read_table, write_fasta  # noqa: E402


def read_gff_genes(path):
    """ID -> [left, right, strand] over the CDS lines of each gene."""
    genes = {}
    for line in open(path):
        if line.startswith('#') or not line.strip():
            continue
        f = line.rstrip('\n').split('\t')
        if len(f) < 9 or f[2] != 'CDS':
            continue
        m = re.search(r'ID=([^;]+)', f[8])
        gid = m.group(1)[:-len('.CDS')] if m and m.group(1).endswith('.CDS') else (m.group(1) if m else line)
        left, right = int(f[3]), int(f[4])
        g = genes.setdefault(gid, [left, right, f[6]])
        g[0], g[1] = min(g[0], left), max(g[1], right)
    return genes


def read_shifts(path, genes):
    """(position, strand, kind, gene ID) of every row of frameshifts.tsv."""
    shifts = []
    for line in open(path):
        if line.startswith('#') or not line.strip():
            continue
        f = line.rstrip('\n').split('\t')
        shifts.append((int(f[1]), genes[f[3]][2], f[2], f[3]))
    return shifts


def score_genes(genes, annotated):
    truth = {}
    for start, end, strand, flag in annotated:
        if flag == 'ok':
            truth[(end if strand == '+' else start, strand)] = True
    found, correct = set(), 0
    for left, right, strand in genes.values():
        key = (right if strand == '+' else left, strand)
        if key in truth:
            correct += 1
            found.add(key)
    return len(found) / max(1, len(truth)), correct / max(1, len(genes))


def recall(shifts, planted, window):
    hit = 0
    for pos, strand, gstart, gend in planted:
        if any(st == strand and abs(s - pos) <= window and gstart - window <= s <= gend + window
               for s, st, _, _ in shifts):
            hit += 1
    return hit / max(1, len(planted))


def false_calls(shifts, planted, window=10):
    return [x for x in shifts if not any(abs(x[0] - pos) <= window for pos, _, _, _ in planted)]


def annotate(args, fasta, outdir, model=None):
    if args.reuse and os.path.exists(os.path.join(outdir, 'summary.tsv')):
        return 0.0
    cmd = [args.program, fasta, '-o', outdir, '--force', '--quiet', '--threads', str(args.threads)]
    if model:
        cmd += ['--model', model]
    cmd += args.options.split()
    t0 = time.time()
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if res.returncode != 0:
        sys.exit('failed: %s\n%s' % (' '.join(cmd), res.stderr[-2000:]))
    return time.time() - t0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--build', required=True, help='build directory holding zelkan-annotate')
    ap.add_argument('--genomes', required=True, help='directory of NAME.fna.gz and NAME.cds.tsv')
    ap.add_argument('--names', default='', help='comma-separated genome names (default: all)')
    ap.add_argument('--work', default='frameshift-work', help='scratch directory')
    ap.add_argument('--options', default='', help='extra zelkan-annotate options')
    ap.add_argument('--threads', type=int, default=1)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--same-model', action='store_true', help='predict the planted genome with the clean one\'s model')
    ap.add_argument('--reuse', action='store_true', help='score existing outputs in the work directory again')
    ap.add_argument('--false-calls', action='store_true', help='list the false calls of the clean genome')
    args = ap.parse_args()
    args.program = os.path.join(args.build, 'zelkan-annotate')
    os.makedirs(args.work, exist_ok=True)
    names = [n for n in args.names.split(',') if n] or sorted(
        f[:-len('.fna.gz')] for f in os.listdir(args.genomes) if f.endswith('.fna.gz'))

    header = ('genome', 'recall 10', 'recall 30', 'false/Mb planted', 'false/Mb clean', 'sens', 'prec',
              'sens planted', 'secs')
    print('| ' + ' | '.join(header) + ' |')
    print('|' + '---|' * len(header))
    sys.stdout.flush()
    for name in names:
        _, seq = read_fasta(os.path.join(args.genomes, name + '.fna.gz'))
        annotated = read_table(os.path.join(args.genomes, name + '.cds.tsv'))
        corrupted_seq, moved, planted = plant_errors(seq, annotated, args.seed)
        clean = os.path.join(args.work, name + '.fa')
        corrupted = os.path.join(args.work, name + '.fs.fa')
        if not os.path.exists(clean):
            write_fasta(clean, name, seq)
        if not os.path.exists(corrupted):
            write_fasta(corrupted, name, corrupted_seq)
        clean_out = os.path.join(args.work, name + '.clean')
        fs_out = os.path.join(args.work, name + '.planted')
        secs = annotate(args, clean, clean_out)
        secs += annotate(args, corrupted, fs_out,
                         os.path.join(clean_out, 'model.mat') if args.same_model else None)

        genes = read_gff_genes(os.path.join(clean_out, 'genes.gff3'))
        shifts = read_shifts(os.path.join(clean_out, 'frameshifts.tsv'), genes)
        fs_genes = read_gff_genes(os.path.join(fs_out, 'genes.gff3'))
        fs_shifts = read_shifts(os.path.join(fs_out, 'frameshifts.tsv'), fs_genes)
        sens, prec = score_genes(genes, annotated)
        fs_sens, _ = score_genes(fs_genes, moved)
        mb, fs_mb = len(seq) / 1e6, len(corrupted_seq) / 1e6
        row = [name, '%.3f' % recall(fs_shifts, planted, 10), '%.3f' % recall(fs_shifts, planted, 30),
               '%.1f' % (len(false_calls(fs_shifts, planted)) / fs_mb), '%.1f' % (len(shifts) / mb),
               '%.4f' % sens, '%.4f' % prec, '%.4f' % fs_sens, '%.0f' % secs]
        print('| ' + ' | '.join(row) + ' |')
        if args.false_calls:
            for s in shifts:
                g = genes[s[3]]
                print('#   %s %d %s %s gene %d..%d %s' % (name, s[0], s[2], s[3], g[0], g[1], g[2]))
        sys.stdout.flush()


if __name__ == '__main__':
    main()
