#!/usr/bin/env python3
"""Compares the check's letter table of surnames with the machine's Unicode
data: every code point that the rule of tools/keepercheck/letters.h takes
must be in the table with its case, and no other. Run with the checker's
path; exits with status 1 and lists each difference when there is one."""

import subprocess
import sys
import unicodedata

# Basic Latin, Latin-1 Supplement, Latin Extended-A and -B, Latin Extended
# Additional.
BLOCKS = [(0x0000, 0x007F), (0x0080, 0x00FF), (0x0100, 0x017F), (0x0180, 0x024F),
          (0x1E00, 0x1EFF)]
KINDS = {"Lu": "capital", "Ll": "small"}


def expected():
    table = {}
    for first, last in BLOCKS:
        for point in range(first, last + 1):
            character = chr(point)
            kind = KINDS.get(unicodedata.category(character))
            if kind and not unicodedata.decomposition(character).startswith("<"):
                table[point] = kind
    return table


def checked(checker):
    table = {}
    output = subprocess.run([checker, "--letters"], capture_output=True, text=True, check=True)
    for line in output.stdout.splitlines():
        name, kind = line.split(" ")
        table[int(name[2:], 16)] = kind
    return table


def main():
    want, have = expected(), checked(sys.argv[1])
    differences = []
    for point in sorted(set(want) | set(have)):
        if want.get(point) != have.get(point):
            differences.append("U+%04X %s: Unicode %s says %s, the table %s" % (
                point, chr(point), unicodedata.unidata_version, want.get(point, "no letter"),
                have.get(point, "no letter")))
    for difference in differences:
        print(difference)
    print("%d letters, %d differences" % (len(have), len(differences)))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
