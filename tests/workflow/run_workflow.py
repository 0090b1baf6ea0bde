"""End-to-end run of the annotation workflow: two small genomes cut from the
bundled E. coli genome (one plain, one gzip-compressed with two records and
six dropped bases) and three bad samples (not FASTA, empty, missing). Checks
that a malformed sample sheet is refused up front, that the bad samples fail
their own jobs with a message in their logs while the good ones finish, that a
rerun redoes only what is missing, the collected summary, that a run with
everything in place has nothing to do, and that the workflow lints clean.

Exits with 77 (skipped) when snakemake is not installed."""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys

SKIPPED = 77

parser = argparse.ArgumentParser()
parser.add_argument("--source", required=True, help="top of the source tree")
parser.add_argument("--bin", required=True, help="folder holding zelkan-annotate")
parser.add_argument("--data", required=True, help="build data folder holding default.mat")
parser.add_argument("--work", required=True, help="scratch folder, emptied first")
args = parser.parse_args()

if not shutil.which("snakemake"):
    print("snakemake not installed: skipped")
    sys.exit(SKIPPED)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def snakemake(*options, config=()):
    command = ["snakemake", "-s", os.path.join(args.source, "workflow", "Snakefile"),
               "--cores", "2", *options, "--config", f"bin={args.bin}", *config]
    run = subprocess.run(command, cwd=args.work, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    print("$", " ".join(command), "->", run.returncode)
    print(run.stdout)
    return run


def planned_samples(dry_run_output):
    return sorted(set(re.findall(r"wildcards: sample=(\S+)", dry_run_output)))


def read_tsv(path):
    with open(path) as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    return [dict(zip(lines[0], row)) for row in lines[1:]]


def fasta(records):
    return "".join(f">{name}\n" + "".join(seq[i:i + 60] + "\n" for i in range(0, len(seq), 60))
                   for name, seq in records)


def totals(records):
    length = sum(len(seq) for _, seq in records)
    gc = sum(seq.count("G") + seq.count("C") for _, seq in records)
    return length, 100.0 * gc / length


# The genomes: pieces of E. coli K-12, far enough apart to differ.
shutil.rmtree(args.work, ignore_errors=True)
genomes = os.path.join(args.work, "genomes")
os.makedirs(genomes)
with gzip.open(os.path.join(args.source, "data", "genomes", "ecoli_k12_mg1655.fna.gz"), "rt") as f:
    ecoli = "".join(line.strip() for line in f if not line.startswith(">"))
# The second genome carries sequencing errors: one base dropped in the middle
# of each of six long annotated genes.
with open(os.path.join(args.source, "data", "genomes", "ecoli_k12_mg1655.cds.tsv")) as f:
    table = [line.split("\t") for line in f if not line.startswith("#")]
long_genes = [(int(g[0]), int(g[1])) for g in table
              if g[3] == "ok" and 2000000 < int(g[0]) and int(g[1]) <= 2120000
              and int(g[1]) - int(g[0]) >= 1200][:6]
damaged = list(ecoli[2000000:2120000])
for start, end in sorted(long_genes, reverse=True):
    del damaged[(start + end) // 2 - 1 - 2000000]
plain = [("ecoli_0k", ecoli[0:150000])]
packed = [("ecoli_2000k", "".join(damaged)), ("ecoli_3000k", ecoli[3000000:3080000])]
with open(os.path.join(genomes, "plain.fa"), "w") as f:
    f.write(fasta(plain))
with gzip.open(os.path.join(genomes, "packed.fna.gz"), "wt") as f:
    f.write(fasta(packed))
with open(os.path.join(genomes, "notfasta.fa"), "w") as f:
    f.write("sample\tlength\nplain\t150000\n")
open(os.path.join(genomes, "empty.fa"), "w").close()
# The damaged genome is read with the E. coli model: a model self-trained on
# so little sequence calls no frameshift at all.
os.makedirs(os.path.join(args.work, "models"))
shutil.copy(os.path.join(args.data, "default.mat"), os.path.join(args.work, "models", "ecoli.mat"))
sheets = os.path.join(args.work, "sheets")
os.makedirs(sheets)
good = ("sample\tpath\tgenetic_code\tmodel\n# paths are read from the sheet's folder\n"
        "plain\t../genomes/plain.fa\npacked\t../genomes/packed.fna.gz\t11\t../models/ecoli.mat\n")
bad = ("notfasta\t../genomes/notfasta.fa\nempty\t../genomes/empty.fa\t\t\n"
       "absent\t../genomes/absent.fa\n")


def write_sheet(text):
    with open(os.path.join(sheets, "batch.tsv"), "w") as f:
        f.write(text)


sheet = ["samples=sheets/batch.tsv"]
results = os.path.join(args.work, "results")

# A malformed sheet is refused before anything runs.
for broken in ("empty\t../genomes/empty.fa\tx\n", "plain\t../genomes/plain.fa\n",
               "one\ttwo\tthree\tfour\tfive\n", "bad/name\t../genomes/plain.fa\n"):
    write_sheet(good + broken)
    run = snakemake("-n", config=sheet)
    check(run.returncode != 0 and "batch.tsv line 5" in run.stdout
          and not os.path.exists(results), f"sheet line {broken!r} refused up front")

# First run: the bad samples fail their own jobs, the good ones finish.
write_sheet(good + bad)
run = snakemake("--keep-going", config=sheet)
check(run.returncode != 0, "the run with bad samples ends with a failure status")
for sample in ("plain", "packed"):
    for name in ("genes.gff3", "proteins.faa", "genes.fna", "frameshifts.tsv",
                 "corrected.fna", "summary.tsv", "benchmark.tsv"):
        check(os.path.isfile(os.path.join(results, sample, name)), f"{sample}/{name} written")
for sample, file in (("notfasta", "notfasta.fa"), ("empty", "empty.fa"), ("absent", "absent.fa")):
    log = os.path.join(results, sample, "annotate.log")
    text = open(log).read() if os.path.isfile(log) else ""
    check(file in text, f"the log of {sample} names {file}: {text!r}")
    check(not os.path.exists(os.path.join(results, sample, "summary.tsv")),
          f"no summary left for the failed sample {sample}")
check(not os.path.exists(os.path.join(results, "summary.tsv")),
      "no collected summary while samples are missing")

# A rerun plans only the failed samples.
run = snakemake("-n", config=sheet)
check(planned_samples(run.stdout) == ["absent", "empty", "notfasta"],
      f"rerun plans only the failed samples, not {planned_samples(run.stdout)}")

# Without the bad samples only the summary remains to be made.
write_sheet(good)
run = snakemake(config=sheet)
check(run.returncode == 0, "the run without the bad samples succeeds")
check(planned_samples(run.stdout) == [], "the good samples are not annotated again")

rows = read_tsv(os.path.join(results, "summary.tsv"))
check([r["sample"] for r in rows] == ["plain", "packed"], "summary rows in sheet order")
for row, records, model in zip(rows, (plain, packed), ("self-trained", "given")):
    length, gc = totals(records)
    name = row["sample"]
    check(int(row["length"]) == length, f"{name}: length {row['length']} is {length}")
    check(abs(float(row["gc"]) - gc) <= 0.01, f"{name}: gc {row['gc']} is {gc:.2f}")
    check(int(row["records"]) == len(records), f"{name}: {len(records)} records")
    genes, frameshifts = int(row["genes"]), int(row["frameshifts"])
    check(genes > 0.5 * length / 1000, f"{name}: {genes} genes, about one per kb")
    check(abs(float(row["genes_per_mb"]) - genes / length * 1e6) < 0.1, f"{name}: genes per Mb")
    check(abs(float(row["frameshifts_per_mb"]) - frameshifts / length * 1e6) < 0.01,
          f"{name}: frameshifts per Mb")
    check(row["model"] == model, f"{name}: model {row['model']}, not {model}")
    check(row["genetic_code"] == "11", f"{name}: genetic code {row['genetic_code']}")
    check(float(row["run_time_s"]) > 0, f"{name}: run time {row['run_time_s']}")
check(len(long_genes) == 6 and int(rows[1]["frameshifts"]) >= 3,
      f"the damaged genome shows frameshifts: {rows[1]['frameshifts']}")
html = open(os.path.join(results, "summary.html")).read()
check("data:image/png;base64," in html and "<td>packed</td>" in html and "<td>plain</td>" in html,
      "the page embeds the plot and lists both samples")
with open(os.path.join(results, "summary.png"), "rb") as f:
    check(f.read(8) == b"\x89PNG\r\n\x1a\n", "the plot is a PNG")

# Everything in place: nothing to do.
run = snakemake("-n", config=sheet)
check(run.returncode == 0 and "Nothing to be done" in run.stdout, "nothing to do on a second run")

# The folder names the same files; other files and hidden ones are no samples.
# Only packed, read with the self-trained model now, is to be redone.
for name in ("notfasta.fa", "empty.fa"):
    os.remove(os.path.join(genomes, name))
for name in ("README.txt", ".partial.fa"):
    open(os.path.join(genomes, name), "w").close()
run = snakemake("-n", config=["genomes=genomes"])
check(run.returncode == 0 and planned_samples(run.stdout) == ["packed"],
      f"the folder run redoes only packed, not {planned_samples(run.stdout)}")

run = snakemake("--lint", config=["genomes=genomes"])
check(run.returncode == 0, "snakemake --lint is clean")

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
