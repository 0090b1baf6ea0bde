#!/usr/bin/env python3
"""Writes the RNA duplex energy tables stack.dat and loop.dat from a
nearest-neighbour parameter file (Turner 1999 set, 37 degrees).

Usage: make_energy_tables.py [parameter file] [output directory]
Both default to this script's directory and rna_turner1999.par in it.

stack.dat: 256 numbers in kcal/mol, number 64*a1 + 16*a2 + 4*w1 + w2 with
a = 0, c = 1, g = 2, t = 3. a1, a2 are two consecutive letters of the rRNA
tail read 3' to 5'; w1, w2 the two messenger letters facing them, read 5' to
3'. The value is the stacking energy of the step 5'-w1 w2-3' / 3'-a1 a2-5',
9000000000 where either pair is not Watson-Crick or G-U.

loop.dat: 30 lines "size internal bulge hairpin" in kcal/mol. The duplex
scores an internal loop by its shorter side s and adds the asymmetry
separately, so line s holds the initiation energy of the symmetric s x s
loop, i.e. of a loop of 2s unpaired letters; sizes the parameter file does
not list follow its logarithmic rule dG(n) = dG(30) + lxc * ln(n / 30).
Bulge and hairpin columns are the listed energies of size s.
"""
import math
import os
import re
import sys

BASES = "acgt"
# Pair types in the order of the stack table's rows and columns.
PAIR_TYPES = ["CG", "GC", "GU", "UG", "AU", "UA"]
IMPOSSIBLE = "9000000000"
MAX_LISTED = 30


def read_sections(path):
    """Maps each '# name' section to its list of tokens, comments removed."""
    with open(path) as f:
        text = re.sub(r"/\*.*?\*/", " ", f.read(), flags=re.S)
    sections = {}
    name = None
    for line in text.splitlines():
        if line.startswith("# "):
            name = line[2:].strip()
            sections[name] = []
        elif name is not None:
            sections[name].extend(line.split())
    return sections


def number(token):
    """A value in kcal/mol (the file holds 0.01 kcal/mol), None for INF."""
    return None if token == "INF" else int(token) / 100.0


def pair_type(five_prime, three_prime):
    """Type of the pair whose 5' base is five_prime, None when they do not pair."""
    name = (five_prime + three_prime).upper().replace("T", "U")
    return PAIR_TYPES.index(name) if name in PAIR_TYPES else None


def stack_values(sections):
    tokens = sections["stack"]
    size = int(round(math.sqrt(len(tokens))))
    table = [[number(tokens[r * size + c]) for c in range(size)] for r in range(size)]
    values = []
    for a1 in BASES:
        for a2 in BASES:
            for w1 in BASES:
                for w2 in BASES:
                    outer = pair_type(w1, a1)  # read from the messenger's 5' side
                    inner = pair_type(a2, w2)  # the inner pair read backwards
                    if outer is None or inner is None:
                        values.append(None)
                    else:
                        values.append(table[outer][inner])
    return values


def loop_energy(listed, size, lxc):
    """Energy of a loop of the given size from sizes 0..30, extrapolated beyond."""
    if size <= MAX_LISTED:
        return number(listed[size])
    return number(listed[MAX_LISTED]) + lxc * math.log(size / MAX_LISTED)


def fmt(value):
    return IMPOSSIBLE if value is None else "%.2f" % value


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "rna_turner1999.par")
    out_dir = sys.argv[2] if len(sys.argv) > 2 else here
    sections = read_sections(source)

    stack = stack_values(sections)
    with open(os.path.join(out_dir, "stack.dat"), "w") as f:
        for row in range(16):
            f.write(" ".join("%10s" % fmt(v) for v in stack[16 * row:16 * row + 16]) + "\n")

    internal = sections.get("internal") or sections["interior"]
    bulge = sections["bulge"]
    hairpin = sections["hairpin"]
    lxc = float(sections["Misc"][4]) / 100.0  # DuplexInit, TerminalAU, LXC as energy/enthalpy pairs
    with open(os.path.join(out_dir, "loop.dat"), "w") as f:
        for s in range(1, 31):
            inner = round(loop_energy(internal, 2 * s, lxc), 2)
            f.write("%2d %s %s %s\n" % (s, fmt(inner), fmt(loop_energy(bulge, s, lxc)),
                                        fmt(loop_energy(hairpin, s, lxc))))


if __name__ == "__main__":
    main()
