#!/usr/bin/env python3
"""Growth of zelkan's time and memory with the length of the sequence: whole
runs on one record of 1, 5, 20 and 100 Mb made by concatenating the genomes of
a directory (over and over when they are too few), each run alone, its CPU
seconds and peak resident memory as /usr/bin/time (Debian's time package)
reads them off the finished process. Prints a table, the least-squares slope of CPU
seconds against megabases and the largest departure of a point from the
fitted line, relative to the point.

usage: growth.py ZELKAN GENOME_DIR [--sizes 1,5,20,100] [--options "-e"] ...
ZELKAN_DIR must point at the data directory (build/data). Several --options
give several series; the default is the plain run and -e.
"""
import argparse
import glob
import gzip
import os
import subprocess
import sys
import tempfile


def genome_letters(directory):
    names = sorted(glob.glob(os.path.join(directory, "*.fna.gz")) + glob.glob(os.path.join(directory, "*.fna")))
    if not names:
        sys.exit(f"no .fna or .fna.gz genome in {directory}")
    for name in names:
        opener = gzip.open if name.endswith(".gz") else open
        with opener(name, "rt") as f:
            body = [line.strip() for line in f if not line.startswith(">")]
        yield "".join(body)


def write_sequence(path, megabases, genomes):
    want = int(megabases * 1_000_000)
    with open(path, "w") as out:
        out.write(f">concatenated genomes, {megabases} Mb\n")
        written = 0
        while written < want:
            for letters in genomes:
                piece = letters[: want - written]
                for p in range(0, len(piece), 60):
                    out.write(piece[p:p + 60] + "\n")
                written += len(piece)
                if written >= want:
                    break
    return want


def run(zelkan, options, path):
    # Through /usr/bin/time: a child's peak resident memory as the kernel
    # keeps it starts from the memory of the process that forked it, and this
    # script holds every genome (tens of MB) while it runs.
    with open(os.devnull, "wb") as null, tempfile.NamedTemporaryFile("r") as report:
        status = subprocess.run(["/usr/bin/time", "-q", "-f", "%U %S %M %x", "-o", report.name, zelkan] +
                                options.split() + [path], stdout=null, stderr=null).returncode
        user, system, kb, code = report.read().split()[-4:]
    return float(user) + float(system), int(kb) * 1024, int(code) if status == 0 else status


def fit(points):
    """Straight line y = slope * x + intercept by least squares on relative
    residuals (each point weighted by 1 / y^2), so that the small sizes count
    as much as the large ones; the intercept is the fixed cost of a run."""
    w = [1 / (y * y) for _, y in points]
    sw = sum(w)
    mx = sum(wi * x for wi, (x, _) in zip(w, points)) / sw
    my = sum(wi * y for wi, (_, y) in zip(w, points)) / sw
    slope = sum(wi * (x - mx) * (y - my) for wi, (x, y) in zip(w, points)) / sum(
        wi * (x - mx) ** 2 for wi, (x, _) in zip(w, points))
    return slope, my - slope * mx


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zelkan")
    parser.add_argument("genomes")
    parser.add_argument("--sizes", default="1,5,20,100")
    parser.add_argument("--options", action="append")
    args = parser.parse_args()
    sizes = [float(s) for s in args.sizes.split(",")]
    series = args.options or ["", "-e"]
    genomes = list(genome_letters(args.genomes))
    zelkan = os.path.abspath(args.zelkan)
    with tempfile.TemporaryDirectory() as tmp:
        results = {o: [] for o in series}
        for mb in sizes:
            path = os.path.join(tmp, f"seq_{mb:g}Mb.fa")
            n = write_sequence(path, mb, genomes)
            for options in series:
                cpu, peak, status = run(zelkan, options, path)
                results[options].append((mb, n, cpu, peak, status))
                print(f"zelkan {options or '(default)':10} {mb:6g} Mb  cpu {cpu:8.2f} s  "
                      f"{cpu / mb:6.3f} s/Mb  peak {peak / 2**20:9.1f} MiB  {peak / n:6.1f} bytes/nt"
                      f"{'' if status == 0 else f'  exit status {status}'}", flush=True)
            os.remove(path)
    for options, rows in results.items():
        if len(rows) < 2:
            continue
        slope, intercept = fit([(mb, cpu) for mb, _, cpu, _, _ in rows])
        worst = max(abs(cpu - (slope * mb + intercept)) / cpu for mb, _, cpu, _, _ in rows)
        mslope, mintercept = fit([(mb, peak / 2**20) for mb, _, _, peak, _ in rows])
        mworst = max(abs(peak / 2**20 - (mslope * mb + mintercept)) / (peak / 2**20) for mb, _, _, peak, _ in rows)
        print(f"zelkan {options or '(default)':10} cpu {slope:.3f} s/Mb + {intercept:.3f} s, largest departure "
              f"{100 * worst:.1f} %; memory {mslope:.1f} MiB/Mb + {mintercept:.1f} MiB, largest departure "
              f"{100 * mworst:.1f} %")


if __name__ == "__main__":
    main()
