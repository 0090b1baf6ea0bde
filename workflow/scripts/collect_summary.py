"""Collects the per-sample summaries of zelkan-annotate into one table and an
HTML page with a plot of genes and frameshifts per Mb for every sample."""

import base64
import html
import io
import statistics
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

COLUMNS = ["sample", "length", "gc", "records", "genes", "genes_per_mb",
           "frameshifts", "frameshifts_per_mb", "model", "genetic_code", "run_time_s"]


def read_sample_summary(path):
    """Settings (## KEY VALUE) and records of one per-sample summary.tsv."""
    settings, records, header = {}, [], None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("##"):
                fields = line[2:].strip().split("\t")
                if len(fields) == 2:
                    settings[fields[0].strip()] = fields[1].strip()
            elif line.startswith("#"):
                header = line[1:].split("\t")
            elif line.strip():
                if header is None:
                    raise ValueError(f"{path}: record line before the #record header")
                fields = line.split("\t")
                if len(fields) != len(header):
                    raise ValueError(f"{path}: {len(fields)} fields where the header has {len(header)}")
                records.append(dict(zip(header, fields)))
    if header is None:
        raise ValueError(f"{path}: no #record header line")
    return settings, records


def read_run_time(path):
    """Wall time in seconds from a snakemake benchmark file."""
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        values = f.readline().rstrip("\n").split("\t")
    return float(values[header.index("s")])


def sample_row(name, summary, benchmark):
    settings, records = read_sample_summary(summary)
    length = sum(int(r["length"]) for r in records)
    # GC of the whole assembly: the records' percentages weighted by length.
    gc = sum(float(r["gc"]) * int(r["length"]) for r in records) / length if length else 0.0
    genes = sum(int(r["genes"]) for r in records)
    frameshifts = sum(int(r["frameshifts"]) for r in records)
    mb = length / 1e6
    models = sorted({r["model"] for r in records})
    return {
        "sample": name,
        "length": length,
        "gc": f"{gc:.2f}",
        "records": len(records),
        "genes": genes,
        "genes_per_mb": f"{genes / mb:.1f}" if mb else "0.0",
        "frameshifts": frameshifts,
        "frameshifts_per_mb": f"{frameshifts / mb:.2f}" if mb else "0.00",
        "model": ",".join(models) or settings.get("model", ""),
        "genetic_code": settings.get("genetic_code", ""),
        "run_time_s": f"{read_run_time(benchmark):.1f}",
    }


def high_frameshift_rate(rows):
    """Samples with more than twice the median frameshifts per Mb."""
    rates = [float(r["frameshifts_per_mb"]) for r in rows]
    median = statistics.median(rates) if rates else 0.0
    return median, [rate > 2 * median and rate > 0 for rate in rates]


def plot(rows, png):
    names = [r["sample"] for r in rows]
    genes = [float(r["genes_per_mb"]) for r in rows]
    shifts = [float(r["frameshifts_per_mb"]) for r in rows]
    median, high = high_frameshift_rate(rows)
    positions = range(len(rows))
    fig, (left, right) = plt.subplots(
        1, 2, sharey=True, figsize=(11, 1.4 + 0.32 * len(rows)), constrained_layout=True)
    left.barh(positions, genes, color="#4c72b0")
    left.set_xlabel("genes per Mb")
    right.barh(positions, shifts, color=["#c44e52" if h else "#8c8c8c" for h in high])
    right.axvline(median, color="black", linestyle="--", linewidth=1)
    right.set_xlabel("frameshifts per Mb")
    left.set_title("genes per Mb\n", fontsize="medium")
    right.set_title(f"frameshifts per Mb\ndashed: median {median:.2f}, red: over twice the median",
                    fontsize="medium")
    left.set_yticks(list(positions))
    left.set_yticklabels(names)
    left.invert_yaxis()
    for axis in (left, right):
        axis.grid(axis="x", alpha=0.3)
    fig.savefig(png, dpi=100)
    plt.close(fig)


def write_table(rows, path):
    with open(path, "w") as f:
        f.write("\t".join(COLUMNS) + "\n")
        for r in rows:
            f.write("\t".join(str(r[c]) for c in COLUMNS) + "\n")


def write_html(rows, png, path):
    with open(png, "rb") as f:
        image = base64.b64encode(f.read()).decode("ascii")
    median, high = high_frameshift_rate(rows)
    head = "".join(f"<th>{html.escape(c)}</th>" for c in COLUMNS)
    body = []
    for r, h in zip(rows, high):
        cells = "".join(f"<td>{html.escape(str(r[c]))}</td>" for c in COLUMNS)
        body.append(f"<tr class=\"high\">{cells}</tr>" if h else f"<tr>{cells}</tr>")
    with open(path, "w") as f:
        f.write(f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>zelkan-annotate summary</title>
<style>
body {{ font-family: sans-serif; margin: 2em; }}
table {{ border-collapse: collapse; }}
th, td {{ border: 1px solid #ccc; padding: 0.2em 0.6em; text-align: right; }}
td:first-child, th:first-child {{ text-align: left; }}
tr.high td {{ background: #f6d5d5; }}
</style></head><body>
<h1>zelkan-annotate summary: {len(rows)} samples</h1>
<p>Genes and frameshifts per Mb of assembly. Red: more than twice the median
frameshift rate ({median:.2f} per Mb), a sign of an assembly with many
insertion or deletion errors.</p>
<img alt="genes and frameshifts per Mb per sample" src="data:image/png;base64,{image}">
<table><tr>{head}</tr>
{chr(10).join(body)}
</table></body></html>
""")


def main(snakemake):
    sys.stderr = open(snakemake.log[0], "w")
    rows = [sample_row(name, summary, benchmark) for name, summary, benchmark in
            zip(snakemake.params.samples, snakemake.input.summaries, snakemake.input.benchmarks)]
    write_table(rows, snakemake.output.table)
    plot(rows, snakemake.output.png)
    write_html(rows, snakemake.output.png, snakemake.output.html)


main(snakemake)  # noqa: F821
