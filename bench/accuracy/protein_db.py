#!/usr/bin/env python3
"""Protein databases for the protein-guided frameshift runs, as FASTA.

  own    the genome's own proteins (NAME.faa.gz): the upper bound
  loo    leave one out: the proteins of every other genome of the directory
  genus  the genus database of Debian's prokka package (db/genus/Escherichia
         for E. coli, db/genus/Staphylococcus for S. aureus); other genomes
         have none
  FILE   any protein FASTA or DIAMOND database, used as it is

  protein_db.py KIND NAME [--genomes DIR] [--work DIR]   prints the path
"""
import argparse
import gzip
import os
import shutil
import subprocess
import sys

GENUS_DIR = '/usr/share/prokka/db/genus'
GENUS = {'ecoli': 'Escherichia', 'saureus': 'Staphylococcus'}

# The search zelkan-annotate --proteins runs (evidence/Diamond.cpp), after
# --query, --db, --out, --threads and --tmpdir, and the 13 columns it writes.
SEARCH_ARGUMENTS = ['--frameshift', '15', '--range-culling', '--max-target-seqs', '25', '--evalue', '1e-10']
HIT_FIELDS = ['qseqid', 'sseqid', 'pident', 'length', 'mismatch', 'gapopen', 'qstart', 'qend', 'sstart', 'send',
              'evalue', 'bitscore', 'cigar']


def copy_proteins(sources, out):
    tmp = out + '.tmp'
    with open(tmp, 'w') as f:
        for path in sources:
            with gzip.open(path, 'rt') as g:
                shutil.copyfileobj(g, f)
    os.replace(tmp, out)


def genus_fasta(genus_dir, genus, out):
    """The genus database as FASTA: the file itself, or dumped from its BLAST
    indices when only those are there."""
    path = os.path.join(genus_dir, genus)
    if os.path.isfile(path):
        return path
    if os.path.exists(path + '.pin') or os.path.exists(path + '.00.pin'):
        with open(out + '.tmp', 'w') as f:
            subprocess.run(['blastdbcmd', '-db', path, '-entry', 'all'], stdout=f, check=True)
        os.replace(out + '.tmp', out)
        return out
    return None


def database(kind, name, genomes, work, genus_dir=GENUS_DIR):
    """Path of the database for genome NAME, built in WORK when needed; None
    when the kind has none for this genome."""
    os.makedirs(work, exist_ok=True)
    if kind == 'own':
        out = os.path.join(work, name + '.own.faa')
        if not os.path.exists(out):
            copy_proteins([os.path.join(genomes, name + '.faa.gz')], out)
        return out
    if kind == 'loo':
        out = os.path.join(work, name + '.loo.faa')
        if not os.path.exists(out):
            others = sorted(f for f in os.listdir(genomes) if f.endswith('.faa.gz') and f != name + '.faa.gz')
            copy_proteins([os.path.join(genomes, f) for f in others], out)
        return out
    if kind == 'genus':
        genus = GENUS.get(name.split('_')[0])
        if genus is None:
            return None
        return genus_fasta(genus_dir, genus, os.path.join(work, genus + '.faa'))
    if not os.path.exists(kind):
        sys.exit('no protein database ' + kind)
    return kind


if __name__ == '__main__':
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('kind')
    ap.add_argument('name')
    ap.add_argument('--genomes', default=os.path.join('..', 'shared', 'data', 'genomes'))
    ap.add_argument('--work', default='frameshift-work')
    ap.add_argument('--genus-dir', default=GENUS_DIR)
    args = ap.parse_args()
    path = database(args.kind, args.name, args.genomes, args.work, args.genus_dir)
    if path is None:
        sys.exit('no %s database for %s' % (args.kind, args.name))
    print(path)
