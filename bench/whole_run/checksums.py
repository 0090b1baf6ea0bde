#!/usr/bin/env python3
"""Checks that zelkan still prints, byte for byte, what it printed on the E. coli
K-12 MG1655 genome before its stages were reorganised for speed and memory:
standard output, the progress messages, and the .cor and .tra files, for the
default run and the expectation, detailed and writer options.

usage: checksums.py ZELKAN ecoli_k12_mg1655.fna[.gz] [OPTIONS-KEY ...]
ZELKAN_DIR must point at the data directory (build/data). With keys (for
example "" or "-e") only those runs are checked. Exit status 0 when every
checked run matches.
"""
import gzip
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

# SHA-256 of stdout, stderr, and of the .cor and .tra files when written.
EXPECTED = {
    "": ("1ddc70f6cf0b4760d8c0aaeb161add95ab3158bd4af3cf430805407fabf9e3ba",
         "c5ce133296e2f873f1e3c9fa631bb0c6f89c47f12f805057878ac4fce9978c16"),
    "-e": ("1ddc70f6cf0b4760d8c0aaeb161add95ab3158bd4af3cf430805407fabf9e3ba",
           "113cfe0380cb991379b368ab989a786457ca81ceb509cebe8f411fed2286ba36"),
    "-p d": ("cc2fb0ae560517bd2ba964190b3042fb36ed039543cf4dc2ef73f665d14e8ba9",
             "c5ce133296e2f873f1e3c9fa631bb0c6f89c47f12f805057878ac4fce9978c16"),
    "-e -p d": ("807dc1eb3582f142f004c9c2e7684644a6f34f9d15e3f4f72e963f42983f0090",
                "113cfe0380cb991379b368ab989a786457ca81ceb509cebe8f411fed2286ba36"),
    "-C -t": ("1ddc70f6cf0b4760d8c0aaeb161add95ab3158bd4af3cf430805407fabf9e3ba",
              "c5ce133296e2f873f1e3c9fa631bb0c6f89c47f12f805057878ac4fce9978c16",
              "52048508da18eb3f5cf2678e3888d2c6ac61282e13df1089a2b7aa9168d1df6f",
              "44e6fbdbf7be3f74d2b3ce70dfe2480f0150ff1ee7bbd094b04ce6aba8fd7cb8"),
}


def digest(data):
    return hashlib.sha256(data).hexdigest()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    zelkan, genome = os.path.abspath(sys.argv[1]), sys.argv[2]
    keys = sys.argv[3:] or list(EXPECTED)
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        local = os.path.join(tmp, "genome.fna")
        opener = gzip.open if genome.endswith(".gz") else open
        with opener(genome, "rb") as src, open(local, "wb") as dst:
            shutil.copyfileobj(src, dst)
        for key in keys:
            run = subprocess.run([zelkan] + key.split() + [local], capture_output=True)
            got = [digest(run.stdout), digest(run.stderr)]
            for suffix in (".cor", ".tra"):
                path = local + suffix
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        got.append(digest(f.read()))
                    os.remove(path)
            same = tuple(got) == EXPECTED[key]
            failed += not same
            print(f"{'same' if same else 'DIFFERENT':9} zelkan {key}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
