#!/usr/bin/env python3
"""Compares the roster check's letter table of surnames with the machine's
Unicode data: every code point that the rule of tools/rostercheck takes (a
letter of the Latin blocks with a case, no compatibility form) must be in
the table with its case, and no other. And every code point that
the check takes for a blank, for nothing or for a combining mark must be one
as Unicode has it, so that no range of those tables reaches past its edge
into a visible character. Run with the checker's path; exits with status 1
and lists each difference when there is one."""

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
    output = subprocess.run([sys.executable, checker, "--letters"], capture_output=True, text=True, check=True)
    for line in output.stdout.splitlines():
        name, kind = line.split(" ")
        table[int(name[2:], 16)] = kind
    return table


# What Unicode says of the code points of each kind of the check's marks:
# general categories, and the names of marks that show as nothing.
MARKS = {
    "space": lambda c: unicodedata.category(c) == "Zs",
    "invisible": lambda c: unicodedata.category(c) in ("Cf", "Zl", "Zp", "Cn") or
    unicodedata.name(c, "").startswith(("VARIATION SELECTOR", "COMBINING GRAPHEME JOINER",
                                        "MONGOLIAN VOWEL SEPARATOR")),
    "combining": lambda c: unicodedata.category(c) in ("Mn", "Me", "Cn"),
}


def markDifferences(checker):
    output = subprocess.run([sys.executable, checker, "--marks"], capture_output=True, text=True, check=True)
    differences = []
    for line in output.stdout.splitlines():
        name, kind = line.split(" ")
        character = chr(int(name[2:], 16))
        if not MARKS[kind](character):
            differences.append("%s %s: the check takes it for %s, but Unicode %s has it in %s" % (
                name, unicodedata.name(character, "unnamed"), kind, unicodedata.unidata_version,
                unicodedata.category(character)))
    return differences


def main():
    want, have = expected(), checked(sys.argv[1])
    differences = markDifferences(sys.argv[1])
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
