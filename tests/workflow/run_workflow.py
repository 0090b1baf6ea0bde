"""End-to-end run of the annotation workflow: two small genomes cut from the
bundled E. coli genome (one plain, one gzip-compressed with two records) and
three bad samples (not FASTA, empty, missing). Checks that the bad samples fail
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
parser.add_argument("--data", required=True, help="folder of the bundled data files")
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
               "--cores", "2", *options,
               "--config", f"bin={args.bin}", f"data={args.data}", *config]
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
plain = [("ecoli_0k", ecoli[0:150000])]
packed = [("ecoli_2000k", ecoli[2000000:2120000]), ("ecoli_3000k", ecoli[3000000:3080000])]
with open(os.path.join(genomes, "plain.fa"), "w") as f:
    f.write(fasta(plain))
with gzip.open(os.path.join(genomes, "packed.fna.gz"), "wt") as f:
    f.write(fasta(packed))
with open(os.path.join(genomes, "notfasta.fa"), "w") as f:
    f.write("sample\tlength\nplain\t150000\n")
open(os.path.join(genomes, "empty.fa"), "w").close()
with open(os.path.join(args.work, "samples.tsv"), "w") as f:
    f.write("sample\tpath\tgenetic_code\tmodel\n# good ones\n"
            "plain\tgenomes/plain.fa\npacked\tgenomes/packed.fna.gz\n# bad ones\n"
            "notfasta\tgenomes/notfasta.fa\nempty\tgenomes/empty.fa\tx\n"
            "absent\tgenomes/absent.fa\n")
# A stray genetic code field must be refused before anything runs.
check(snakemake("-n", config=["samples=samples.tsv"]).returncode != 0
      and not os.path.exists(os.path.join(args.work, "results")),
      "a sample sheet with genetic code 'x' is refused up front")
with open(os.path.join(args.work, "samples.tsv")) as f:
    sheet = f.read().replace("empty.fa\tx\n", "empty.fa\n")
with open(os.path.join(args.work, "samples.tsv"), "w") as f:
    f.write(sheet)

# First run: the bad samples fail, the good ones finish.
run = snakemake("--keep-going", config=["samples=samples.tsv"])
check(run.returncode != 0, "the run with bad samples ends with a failure status")
results = os.path.join(args.work, "results")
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
run = snakemake("-n", config=["samples=samples.tsv"])
check(planned_samples(run.stdout) == ["absent", "empty", "notfasta"],
      f"rerun plans only the failed samples, not {planned_samples(run.stdout)}")

# Without the bad files, the folder names the same two samples: only the
# summary remains to be made.
for name in ("notfasta.fa", "empty.fa"):
    os.remove(os.path.join(genomes, name))
with open(os.path.join(genomes, "README.txt"), "w") as f:
    f.write("not an assembly, not a sample\n")
run = snakemake(config=["genomes=genomes"])
check(run.returncode == 0, "the run on the folder succeeds")
check(planned_samples(run.stdout) == [], "the folder run annotates nothing again")

rows = read_tsv(os.path.join(results, "summary.tsv"))
check([r["sample"] for r in rows] == ["packed", "plain"], "summary rows in sample order")
for row, records in zip(rows, (packed, plain)):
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
    check(row["model"] == "self-trained", f"{name}: model {row['model']}")
    check(float(row["run_time_s"]) >= 0, f"{name}: run time {row['run_time_s']}")
html = open(os.path.join(results, "summary.html")).read()
check("data:image/png;base64," in html and "<td>packed</td>" in html and "<td>plain</td>" in html,
      "the page embeds the plot and lists both samples")
with open(os.path.join(results, "summary.png"), "rb") as f:
    check(f.read(8) == b"\x89PNG\r\n\x1a\n", "the plot is a PNG")

# Everything in place: nothing to do, from the folder or from a sheet naming
# the same files.
for config in (["genomes=genomes"], ["samples=samples.tsv"]):
    if config == ["samples=samples.tsv"]:
        with open(os.path.join(args.work, "samples.tsv"), "w") as f:
            f.write("packed\tgenomes/packed.fna.gz\nplain\tgenomes/plain.fa\n")
    run = snakemake("-n", config=config)
    check(run.returncode == 0 and "Nothing to be done" in run.stdout, f"nothing to do with {config[0]}")

run = snakemake("--lint", config=["genomes=genomes"])
check(run.returncode == 0, "snakemake --lint is clean")

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
