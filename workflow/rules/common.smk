# The sample table and the annotation command, shared by the rules of the
# Snakefile.

import os
import re
import shlex

FASTA_SUFFIX = re.compile(r"\.(fa|fna|fasta|fas)(\.gz)?$", re.IGNORECASE)
SAMPLE_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]*$")
# Files at the top of results/ that no sample folder may shadow.
RESERVED_NAMES = {"summary.tsv", "summary.html", "summary.png", "summary.log"}


class Sample:
    def __init__(self, name, path, genetic_code="", model=""):
        self.name = name
        self.path = path
        self.genetic_code = genetic_code
        self.model = model


def check_sample_name(name, where):
    if not SAMPLE_NAME.match(name) or name in RESERVED_NAMES:
        raise WorkflowError(
            f"{where}: sample name '{name}' must start with a letter or digit "
            "and hold only letters, digits and . _ - (and not be a summary file name)"
        )


def samples_from_folder(folder):
    if not os.path.isdir(folder):
        raise WorkflowError(f"genomes folder {folder} does not exist")
    found = {}
    for entry in sorted(os.listdir(folder)):
        if entry.startswith(".") or not FASTA_SUFFIX.search(entry):
            continue
        name = FASTA_SUFFIX.sub("", entry)
        check_sample_name(name, os.path.join(folder, entry))
        if name in found:
            raise WorkflowError(
                f"genomes folder {folder}: {found[name].path} and {entry} "
                f"would both be sample '{name}'"
            )
        found[name] = Sample(name, os.path.join(folder, entry))
    if not found:
        raise WorkflowError(
            f"genomes folder {folder} holds no .fa, .fna, .fasta or .fas file (plain or .gz)"
        )
    return found


def resolve_beside(sheet, path):
    # Paths in a sample sheet are read from the sheet's folder, so that a
    # sheet and its assemblies can move together.
    if os.path.isabs(path):
        return path
    return os.path.normpath(os.path.join(os.path.dirname(sheet), path))


def samples_from_sheet(sheet):
    try:
        with open(sheet) as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise WorkflowError(f"sample sheet {sheet}: {e.strerror}")
    found = {}
    for number, line in enumerate(lines, 1):
        where = f"sample sheet {sheet} line {number}"
        if not line.strip() or line.startswith("#"):
            continue
        fields = [field.strip() for field in line.split("\t")]
        if number == 1 and fields[0].lower() == "sample":
            continue
        while fields and not fields[-1]:
            fields.pop()
        if len(fields) < 2 or len(fields) > 4:
            raise WorkflowError(
                f"{where}: expected sample, path and optionally genetic code and model, "
                f"separated by tabs; found {len(fields)} field(s)"
            )
        fields += [""] * (4 - len(fields))
        name, path, code, model = fields
        check_sample_name(name, where)
        if name in found:
            raise WorkflowError(f"{where}: sample '{name}' is listed twice")
        if not path:
            raise WorkflowError(f"{where}: sample '{name}' has no path")
        if code and code not in ("11", "4"):
            raise WorkflowError(f"{where}: genetic code '{code}' is neither 11 nor 4")
        model = resolve_beside(sheet, model) if model else ""
        found[name] = Sample(name, resolve_beside(sheet, path), code, model)
    if not found:
        raise WorkflowError(f"sample sheet {sheet} lists no sample")
    return found


def load_samples(config):
    folder = str(config.get("genomes") or "")
    sheet = str(config.get("samples") or "")
    if folder and sheet:
        raise WorkflowError("set either genomes (a folder) or samples (a sheet), not both")
    if folder:
        return samples_from_folder(folder)
    if sheet:
        return samples_from_sheet(sheet)
    raise WorkflowError(
        "no input: run with --config genomes=FOLDER or --config samples=SHEET.tsv"
    )


def annotate_program(config):
    folder = str(config.get("bin") or "")
    if not folder:
        return "zelkan-annotate"
    program = os.path.join(folder, "zelkan-annotate")
    if not os.access(program, os.X_OK):
        raise WorkflowError(f"bin folder {folder} holds no executable zelkan-annotate")
    return program


def annotate_inputs(wildcards):
    # A missing assembly is left out of the inputs so that only this sample's
    # job fails, with a message in its log, instead of the whole workflow
    # refusing to start.
    sample = SAMPLES[wildcards.sample]
    files = [sample.path] if os.path.exists(sample.path) else []
    if sample.model and os.path.isfile(sample.model):
        files.append(sample.model)
    return files


def annotate_options(sample, config):
    options = []
    if sample.genetic_code:
        options += ["--genetic-code", sample.genetic_code]
    if sample.model:
        options += ["--model", sample.model]
    quoted = " ".join(shlex.quote(o) for o in options)
    return f"{quoted} {config.get('extra') or ''}".strip()


def count_records(summary):
    with open(summary) as f:
        return sum(1 for line in f if line.strip() and not line.startswith("#"))


def annotate(wildcards, output, params, threads, log):
    sample = SAMPLES[wildcards.sample]
    if not os.path.exists(sample.path):
        with open(log[0], "w") as f:
            print(f"sample {sample.name}: assembly {sample.path} does not exist", file=f)
        raise WorkflowError(f"sample {sample.name}: assembly {sample.path} does not exist")
    shell(
        "{params.program} --threads {threads} --force {params.options}"
        " {assembly} -o {outdir} > {log} 2>&1",
        assembly=shlex.quote(sample.path),
        outdir=shlex.quote(os.path.dirname(output.summary)),
    )
    if count_records(output.summary) == 0:
        with open(log[0], "a") as f:
            print(f"sample {sample.name}: {sample.path} holds no sequence record", file=f)
        raise WorkflowError(f"sample {sample.name}: {sample.path} holds no sequence record")
