#!/usr/bin/env python3
"""Whole runs of zelkan on a genome: wall seconds of every stage (from the
progress messages on standard error), total wall seconds, peak resident memory
per nucleotide, and the same genome through Prodigal for a ratio of wall times.

usage: stage_times.py ZELKAN GENOME.fa [zelkan options ...]
ZELKAN_DIR must point at the data directory (build/data).
"""
import gzip
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

STAGES = ["Loading parameters file...", "Loading Markov model...", "Loading sequence...",
          "Locating possible RBS...", "Computing coding probabilities...", "Loading Blast hits...",
          "Gene parsing...", "Frameshift expectation..."]


def run_zelkan(zelkan, genome, options):
    start = time.monotonic()
    proc = subprocess.Popen([zelkan] + options + [genome], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, bufsize=0)
    marks = []  # (time, text seen so far)
    text = b""
    while True:
        chunk = proc.stderr.read(256)
        if not chunk:
            break
        text += chunk
        marks.append((time.monotonic() - start, text.decode(errors="replace")))
    proc.wait()
    wall = time.monotonic() - start
    peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return wall, peak_kb, marks, text.decode(errors="replace"), proc.returncode


def stage_seconds(marks, final):
    """Seconds between a stage's message and the "done" that follows it."""
    result = []
    for stage in STAGES:
        pos = final.find(stage)
        if pos < 0:
            continue
        closing = "nuc. read" if stage == "Loading sequence..." else "done"
        done = final.find(closing, pos + len(stage))
        begin = next(t for t, seen in marks if len(seen) >= pos + len(stage))
        end = next(t for t, seen in marks if len(seen) >= done + len(closing))
        result.append((stage.rstrip("."), end - begin))
    return result


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    zelkan, genome, options = sys.argv[1], sys.argv[2], sys.argv[3:]
    tmp = None
    if genome.endswith(".gz"):
        tmp = tempfile.NamedTemporaryFile(suffix=".fa", delete=False)
        with gzip.open(genome, "rb") as src:
            shutil.copyfileobj(src, tmp)
        tmp.close()
        genome = tmp.name
    n = sum(len(line.strip()) for line in open(genome) if not line.startswith(">"))
    wall, peak_kb, marks, final, status = run_zelkan(zelkan, genome, options)
    print(f"zelkan {' '.join(options)} on {n} nt: exit {status}, wall {wall:.2f} s, "
          f"peak RSS {peak_kb / 1024:.0f} MB = {peak_kb * 1024 / n:.1f} bytes/nt")
    for stage, sec in stage_seconds(marks, final):
        print(f"  {stage:35s} {sec:6.2f} s")
    if shutil.which("prodigal"):
        with tempfile.TemporaryDirectory() as d:
            start = time.monotonic()
            subprocess.run(["prodigal", "-i", genome, "-o", os.path.join(d, "out.gff"), "-f", "gff", "-q"],
                           check=True)
            prodigal = time.monotonic() - start
        print(f"prodigal on the same genome: wall {prodigal:.2f} s; zelkan / prodigal = {wall / prodigal:.2f}")
    if tmp:
        os.unlink(tmp.name)


if __name__ == "__main__":
    main()
