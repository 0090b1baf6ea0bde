#!/usr/bin/env python3
"""How the posteriors of frameshift calls split true calls from false ones.

usage: posterior_split.py WORK NAME [NAME ...]

WORK is the scratch directory of a frameshift_bench.py run with --modes
clean,uniform and --extra "--posteriors". For each genome NAME, the calls on
the planted genome within 10 nt of a planted error are true, the others on it
false, and every call on the clean genome false. Prints quantiles (minimum,
10 %, 25 %, median, 75 %) of each group's posteriors and, for a few
thresholds, how many true calls and clean-genome calls a cut at it keeps.
"""
import bisect
import os
import sys

THRESHOLDS = (0.5, 0.7, 0.8, 0.9, 0.95)


def posteriors(folder):
    out = []
    for line in open(os.path.join(folder, 'frameshifts.tsv')):
        if line.startswith('#'):
            continue
        f = line.rstrip('\n').split('\t')
        out.append((int(f[1]), float(f[6]) if f[6] != '.' else -1.0))
    return out


def quantiles(values):
    if not values:
        return '-'
    v = sorted(values)
    return ' '.join('%.2f' % v[int(q * (len(v) - 1))] for q in (0, 0.1, 0.25, 0.5, 0.75))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    work = sys.argv[1]
    for name in sys.argv[2:]:
        base = os.path.join(work, name)
        planted = sorted(int(l.split('\t')[0]) for l in open(base + '.uniform.truth.tsv') if not l.startswith('#'))
        true_calls, false_calls = [], []
        for pos, p in posteriors(base + '.uniform.zelkan'):
            i = bisect.bisect_left(planted, pos - 10)
            (true_calls if i < len(planted) and planted[i] <= pos + 10 else false_calls).append(p)
        clean = [p for _, p in posteriors(base + '.clean.zelkan')]
        print('%s\ttrue %d: %s\tplanted, false %d: %s\tclean %d: %s' % (
            name, len(true_calls), quantiles(true_calls), len(false_calls), quantiles(false_calls), len(clean),
            quantiles(clean)))
        for t in THRESHOLDS:
            print('\tat %.2f or more: true %d, clean %d' % (t, sum(p >= t for p in true_calls), sum(p >= t for p in clean)))


if __name__ == '__main__':
    main()
