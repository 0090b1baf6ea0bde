#!/usr/bin/env python3
"""Self-training against the bundled-model choice on small pieces of genomes.

usage: small_inputs.py BUILD_DIR GENOMES_DIR [SIZE ...]

For every genome NAME.fna.gz with NAME.cds.tsv in GENOMES_DIR and every size
(default 20000 50000 200000), three pieces (from 10 %, 40 % and 70 % of the
genome) are annotated by zelkan-annotate twice: --self-train and
--bundled-model. The bundled models offered leave out the genome's own, so the
choice is made as for a genome the program has never seen. Prints 3'-end
sensitivity (annotated genes wholly inside the piece) and precision
(predicted genes with both ends inside the piece), summed over the pieces.
"""
import gzip
import os
import subprocess
import sys
import tempfile


def read_fasta(path):
    with gzip.open(path, 'rt') as f:
        return ''.join(l.strip() for l in f if not l.startswith('>'))


def read_truth(path):
    genes = []
    for line in open(path):
        if line.startswith('#'):
            continue
        f = line.split('\t')
        if f[3] == 'ok':
            genes.append((int(f[0]), int(f[1]), f[2]))
    return genes


def predicted(gff):
    genes = {}
    for line in open(gff):
        f = line.rstrip('\n').split('\t')
        if len(f) == 9 and f[2] == 'gene':
            genes[f[8]] = (int(f[3]), int(f[4]), f[6], 'partial=true' in f[8])
    return genes.values()


def main():
    build, genomes = sys.argv[1], sys.argv[2]
    sizes = [int(x) for x in sys.argv[3:]] or [20000, 50000, 200000]
    data = os.path.join(build, 'data')
    names = sorted(f[:-7] for f in os.listdir(genomes) if f.endswith('.fna.gz'))
    print('genome\tsize\tmode\tsensitivity\tprecision')
    work = tempfile.mkdtemp(prefix='small-inputs-')
    for name in names:
        seq = read_fasta(os.path.join(genomes, name + '.fna.gz'))
        truth = read_truth(os.path.join(genomes, name + '.cds.tsv'))
        # Data directory without the genome's own model.
        ddir = os.path.join(work, 'data-' + name)
        os.makedirs(os.path.join(ddir, 'models'), exist_ok=True)
        for f in ('Zelkan.par', 'stack.dat', 'loop.dat', 'default.mat'):
            if not os.path.exists(os.path.join(ddir, f)):
                os.symlink(os.path.abspath(os.path.join(data, f)), os.path.join(ddir, f))
        for m in os.listdir(os.path.join(data, 'models')):
            target = os.path.join(ddir, 'models', m)
            if not m.startswith(name) and not os.path.exists(target):
                os.symlink(os.path.abspath(os.path.join(data, 'models', m)), target)
        for size in sizes:
            totals = {'self': [0, 0, 0, 0], 'bundled': [0, 0, 0, 0]}
            for frac in (0.1, 0.4, 0.7):
                start = int(len(seq) * frac)
                piece = seq[start:start + size]
                fa = os.path.join(work, 'piece.fa')
                with open(fa, 'w') as f:
                    f.write('>piece\n' + piece + '\n')
                inside = {(e if s == '+' else b, s) for b, e, s in truth if b > start and e <= start + size}
                inside = {(p - start, s) for p, s in inside}
                for mode, flag in (('self', '--self-train'), ('bundled', '--bundled-model')):
                    out = os.path.join(work, 'out-' + mode)
                    env = dict(os.environ, ZELKAN_DIR=ddir)
                    subprocess.run([os.path.join(build, 'zelkan-annotate'), flag, '-q', '--force', '--threads', '2',
                                    fa, '-o', out], env=env, check=True)
                    pred = [(b, e, s) for b, e, s, partial in predicted(os.path.join(out, 'genes.gff3')) if not partial]
                    stops = {(e if s == '+' else b, s) for b, e, s in pred}
                    t = totals[mode]
                    t[0] += len(inside & stops)
                    t[1] += len(inside)
                    t[2] += sum(1 for b, e, s in pred if (e if s == '+' else b, s) in inside)
                    t[3] += sum(1 for b, e, s in pred if b > 3 and e < size - 3)
            for mode in ('self', 'bundled'):
                t = totals[mode]
                print('%s\t%d\t%s\t%.3f\t%.3f' % (name, size, mode, t[0] / max(1, t[1]), t[2] / max(1, t[3])),
                      flush=True)


main()
