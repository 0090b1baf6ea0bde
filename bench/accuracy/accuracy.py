#!/usr/bin/env python3
"""Accuracy of zelkan on annotated genomes, beside Prodigal.

For each genome (NAME.fna.gz + NAME.cds.tsv in the genome directory):
  * gene finding: a predicted gene is correct when its 3' end (stop codon)
    and strand match an annotated CDS; sensitivity over the annotated genes
    flagged ok, precision over the predicted genes, and the share of correct
    genes whose start also matches;
  * frameshift detection: seeded single-base insertions and deletions are
    planted inside one in every tenth annotated gene; the share of planted
    errors with a predicted frameshift within 10 bases in the right gene, and
    predicted frameshifts that match no planted error, per megabase;
  * Prodigal's 3'-end figures on the same clean and corrupted sequences.

Models: the annotation-trained model (train-matrix -t), the self-trained
model (train-matrix without annotation) and any model given with --model.

  accuracy.py --build BUILD_DIR --genomes GENOME_DIR [--names a,b] [--work DIR]
"""
import argparse
import bisect
import gzip
import os
import random
import shutil
import subprocess
import sys
import time

FS_WINDOW = 10


def read_fasta(path):
    opener = gzip.open if path.endswith('.gz') else open
    name, parts = None, []
    with opener(path, 'rt') as f:
        for line in f:
            if line.startswith('>'):
                if name is not None:
                    break
                name = line[1:].strip()
            else:
                parts.append(line.strip())
    return name, ''.join(parts).upper()


def write_fasta(path, name, seq):
    with open(path, 'w') as f:
        f.write('>' + name + '\n')
        for i in range(0, len(seq), 60):
            f.write(seq[i:i + 60] + '\n')


def read_table(path):
    genes = []
    with open(path) as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            start, end, strand, flag = line.rstrip('\n').split('\t')[:4]
            genes.append((int(start), int(end), strand, flag))
    return genes


def three_prime(start, end, strand):
    return (end, '+') if strand == '+' else (start, '-')


def five_prime(start, end, strand):
    return start if strand == '+' else end


def parse_zelkan(text):
    """Genes (start, end, strand, five_prime_known, three_prime_known) and
    frameshifts (position, strand) of a zelkan gene list (run with -R)."""
    genes, shifts = [], []
    for line in text.splitlines():
        if len(line) < 3 or line[:2] not in ('  ', '> ', '| '):
            continue
        fields = line[2:].split()
        if len(fields) < 3:
            continue
        try:
            a, b, frame = int(fields[0]), int(fields[1]), int(fields[2])
        except ValueError:
            continue
        suffix = fields[3] if len(fields) > 3 else ''
        strand = '+' if frame > 0 else '-'
        left_open = line[:2] != '  '     # sequence start or a frameshift
        right_open = suffix in ('|', '>')
        if suffix == '|':
            shifts.append((b, strand))
        # A frameshifted gene is listed as fragments; it counts once, by the
        # fragment that holds its stop codon.
        if strand == '+':
            if suffix != '|':
                genes.append((a, b, strand, not left_open, not right_open))
        elif line[:2] != '| ':
            genes.append((a, b, strand, not right_open, not left_open))
    return genes, shifts


def parse_prodigal(path):
    genes = []
    with open(path) as f:
        for line in f:
            if line.startswith('#'):
                continue
            c = line.split('\t')
            if len(c) > 6 and c[2] == 'CDS':
                genes.append((int(c[3]), int(c[4]), c[6], True, True))
    return genes


def score_genes(predicted, annotated):
    ends = {}
    for start, end, strand, flag in annotated:
        ends[three_prime(start, end, strand)] = (start, end, strand, flag)
    ok_ends = {three_prime(s, e, st) for s, e, st, fl in annotated if fl == 'ok'}
    correct = starts = 0
    found = set()
    for start, end, strand, five_known, three_known in predicted:
        key = three_prime(start, end, strand)
        if three_known and key in ends:
            correct += 1
            found.add(key)
            a = ends[key]
            if five_known and five_prime(start, end, strand) == five_prime(a[0], a[1], a[2]):
                starts += 1
    sens = len(found & ok_ends) / max(1, len(ok_ends))
    prec = correct / max(1, len(predicted))
    return sens, prec, starts / max(1, correct)


def plant_errors(seq, annotated, seed):
    """One insertion or deletion in every tenth ok gene of 300 bases or more.
    Returns the corrupted sequence, the annotation moved to its coordinates,
    and the planted errors (position in the corrupted sequence, strand,
    gene span in the corrupted sequence)."""
    rng = random.Random(seed)
    ok = [g for g in annotated if g[3] == 'ok' and g[1] - g[0] + 1 >= 300]
    ok.sort()
    chosen = ok[::10]
    edits = []  # (0-based position, kind)
    for start, end, strand, flag in chosen:
        p = rng.randint(start - 1 + 60, end - 1 - 60)
        edits.append((p, rng.choice('ID'), start, end, strand))
    edits.sort()
    out, prev, shift = [], 0, 0
    moved_edits = []
    for p, kind, start, end, strand in edits:
        out.append(seq[prev:p])
        if kind == 'I':
            out.append(rng.choice('ACGT'))
            out.append(seq[p])
            moved_edits.append((p + shift, kind, start, end, strand))
            shift += 1
        else:
            moved_edits.append((p + shift, kind, start, end, strand))
            shift -= 1
        prev = p + 1
    out.append(seq[prev:])
    corrupted = ''.join(out)

    insertions = [e[0] for e in edits if e[1] == 'I']
    deletions = [e[0] for e in edits if e[1] == 'D']

    def move(x):  # 1-based position of the clean sequence -> corrupted
        return x + bisect.bisect_right(insertions, x - 1) - bisect.bisect_left(deletions, x - 1)

    moved = [(move(s), move(e), st, fl) for s, e, st, fl in annotated]
    planted = [(p + 1, strand, move(start), move(end)) for p, kind, start, end, strand in moved_edits]
    return corrupted, moved, planted


def score_shifts(shifts, planted, length):
    hit = 0
    used = set()
    for pos, strand, gstart, gend in planted:
        for k, (s, st) in enumerate(shifts):
            if st == strand and abs(s - pos) <= FS_WINDOW and gstart - FS_WINDOW <= s <= gend + FS_WINDOW:
                hit += 1
                used.add(k)
                break
    false = 0
    for k, (s, st) in enumerate(shifts):
        if k in used:
            continue
        if any(abs(s - pos) <= FS_WINDOW for pos, _, _, _ in planted):
            continue
        false += 1
    return hit / max(1, len(planted)), false / (length / 1e6)


def run(cmd, env=None, stdout=None):
    res = subprocess.run(cmd, env=env, stdout=subprocess.PIPE if stdout is None else stdout,
                         stderr=subprocess.PIPE, text=True)
    if res.returncode != 0:
        sys.exit('failed: %s\n%s' % (' '.join(cmd), res.stderr[-2000:]))
    return res.stdout


def zelkan(args, model, fasta, extra):
    env = dict(os.environ, ZELKAN_DIR=args.data)
    cmd = [args.zelkan, '-R', '-m', model] + extra + [fasta]
    return parse_zelkan(run(cmd, env=env))


def prodigal(fasta, out):
    run(['prodigal', '-i', fasta, '-f', 'gff', '-o', out, '-q'])
    return parse_prodigal(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--build', required=True, help='build directory (zelkan, train-matrix, data/)')
    ap.add_argument('--genomes', required=True, help='directory of NAME.fna.gz and NAME.cds.tsv')
    ap.add_argument('--names', default='', help='comma-separated genome names (default: all)')
    ap.add_argument('--work', default='accuracy-work', help='scratch directory')
    ap.add_argument('--models', default='annotated,self', help='annotated, self, default (data/default.mat), or paths')
    ap.add_argument('--train-options', default='', help='extra train-matrix options, e.g. "-k 6 -s 8"')
    ap.add_argument('--zelkan-options', default='', help='extra zelkan options, e.g. "-f 12"')
    ap.add_argument('--no-frameshifts', action='store_true', help='skip the frameshift test')
    ap.add_argument('--no-prodigal', action='store_true')
    ap.add_argument('--seed', type=int, default=1)
    args = ap.parse_args()
    args.zelkan = os.path.join(args.build, 'zelkan')
    args.train = os.path.join(args.build, 'train-matrix')
    args.data = os.path.join(args.build, 'data')
    os.makedirs(args.work, exist_ok=True)
    names = [n for n in args.names.split(',') if n] or sorted(
        f[:-len('.fna.gz')] for f in os.listdir(args.genomes) if f.endswith('.fna.gz'))
    zopts = args.zelkan_options.split()
    topts = args.train_options.split()

    header = ('genome', 'model', 'sens', 'prec', 'start', 'fs found', 'false fs/Mb', 'clean fs/Mb',
              'sens fs-seq', 'prod sens', 'prod prec', 'prod sens fs-seq', 'secs')
    print('| ' + ' | '.join(header) + ' |')
    print('|' + '---|' * len(header))
    sys.stdout.flush()
    for name in names:
        title, seq = read_fasta(os.path.join(args.genomes, name + '.fna.gz'))
        annotated = read_table(os.path.join(args.genomes, name + '.cds.tsv'))
        clean = os.path.join(args.work, name + '.fa')
        write_fasta(clean, name, seq)
        corrupted_seq, moved, planted = plant_errors(seq, annotated, args.seed)
        corrupted = os.path.join(args.work, name + '.fs.fa')
        write_fasta(corrupted, name + ' with planted frameshifts', corrupted_seq)

        prod = ['-'] * 3
        if not args.no_prodigal:
            p_clean = prodigal(clean, os.path.join(args.work, name + '.prodigal.gff'))
            p_sens, p_prec, _ = score_genes(p_clean, annotated)
            prod = ['%.3f' % p_sens, '%.3f' % p_prec, '-']
            if not args.no_frameshifts:
                p_fs = prodigal(corrupted, os.path.join(args.work, name + '.fs.prodigal.gff'))
                prod[2] = '%.3f' % score_genes(p_fs, moved)[0]

        for model in args.models.split(','):
            t0 = time.time()
            if model == 'annotated':
                path = os.path.join(args.work, name + '.annotated.mat')
                run([args.train] + topts + ['-t', os.path.join(args.genomes, name + '.cds.tsv'), '-o', path,
                                            os.path.join(args.genomes, name + '.fna.gz')])
            elif model == 'self':
                path = os.path.join(args.work, name + '.self.mat')
                env = dict(os.environ, ZELKAN_DIR=args.data)
                subprocess.run([args.train] + topts + ['-o', path, clean], env=env, check=True,
                               stderr=subprocess.DEVNULL)
            elif model == 'default':
                path = os.path.join(args.data, 'default.mat')
            else:
                path = model
            genes, shifts = zelkan(args, path, clean, zopts)
            sens, prec, start = score_genes(genes, annotated)
            row = [name, os.path.basename(model), '%.3f' % sens, '%.3f' % prec, '%.3f' % start]
            if args.no_frameshifts:
                row += ['-', '-', '%.1f' % (len(shifts) / (len(seq) / 1e6)), '-']
            else:
                fgenes, fshifts = zelkan(args, path, corrupted, zopts)
                found, false = score_shifts(fshifts, planted, len(corrupted_seq))
                fsens = score_genes(fgenes, moved)[0]
                row += ['%.3f' % found, '%.1f' % false, '%.1f' % (len(shifts) / (len(seq) / 1e6)), '%.3f' % fsens]
            row += prod + ['%.0f' % (time.time() - t0)]
            print('| ' + ' | '.join(row) + ' |')
            sys.stdout.flush()


if __name__ == '__main__':
    main()
