#!/usr/bin/env python3
"""zelkan-annotate beside Prodigal on whole genomes and on 50 kb contigs.

usage: genomes.py BUILD_DIR GENOMES_DIR [NAME ...]

For every genome NAME.fna.gz (with NAME.cds.tsv) of GENOMES_DIR: the genome as
one record, and cut into contigs of 50 kb (named NAME_piece_OFFSET so that the
accuracy script maps them back). Both programs train on the input and read
every record. Prints genes, 3'-end sensitivity, precision and exact starts
(bench/accuracy/gff_accuracy.py), wall seconds and peak memory of each run
(from /usr/bin/time), one line per genome, form and program.
"""
import gzip
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ACCURACY = os.path.join(HERE, '..', 'accuracy', 'gff_accuracy.py')


def timed(cmd):
    r = subprocess.run(['/usr/bin/time', '-f', '%e %M'] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       text=True, check=True)
    wall, kb = r.stderr.strip().split('\n')[-1].split()
    return float(wall), int(kb)


def accuracy(truth, gff):
    out = subprocess.run([sys.executable, ACCURACY, truth, gff], capture_output=True, text=True, check=True).stdout
    return out.strip().split('\n')[1].split('\t')[1:]


def main():
    build, genomes = sys.argv[1], sys.argv[2]
    names = sys.argv[3:] or sorted(f[:-7] for f in os.listdir(genomes) if f.endswith('.fna.gz'))
    work = tempfile.mkdtemp(prefix='annotate-bench-')
    print('genome\tform\tprogram\tgenes\tsensitivity\tprecision\texact_starts\twall_s\tpeak_MB\tbytes_per_nt')
    for name in names:
        with gzip.open(os.path.join(genomes, name + '.fna.gz'), 'rt') as f:
            seq = ''.join(l.strip() for l in f if not l.startswith('>'))
        truth = os.path.join(genomes, name + '.cds.tsv')
        whole = os.path.join(work, name + '.fna')
        with open(whole, 'w') as f:
            f.write('>' + name + '\n' + '\n'.join(seq[i:i + 60] for i in range(0, len(seq), 60)) + '\n')
        contigs = os.path.join(work, name + '.contigs.fna')
        with open(contigs, 'w') as f:
            for k in range(0, len(seq), 50000):
                f.write('>%s_piece_%d\n%s\n' % (name, k, seq[k:k + 50000]))
        for form, fasta in (('whole', whole), ('50kb', contigs)):
            out = os.path.join(work, 'z')
            wall, kb = timed([os.path.join(build, 'zelkan-annotate'), '-q', '--force', fasta, '-o', out])
            acc = accuracy(truth, os.path.join(out, 'genes.gff3'))
            print('\t'.join([name, form, 'zelkan-annotate'] + acc + ['%.1f' % wall, '%.0f' % (kb / 1024),
                                                                      '%.1f' % (kb * 1024 / len(seq))]), flush=True)
            gff = os.path.join(work, 'p.gff')
            wall, kb = timed(['prodigal', '-q', '-i', fasta, '-f', 'gff', '-o', gff])
            acc = accuracy(truth, gff)
            print('\t'.join([name, form, 'prodigal'] + acc + ['%.1f' % wall, '%.0f' % (kb / 1024),
                                                               '%.1f' % (kb * 1024 / len(seq))]), flush=True)


main()
