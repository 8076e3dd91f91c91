#!/usr/bin/env python3
"""Compares the roster check's tables of characters with Unicode's data.
Every code point that the rule of tools/rostercheck takes for a letter of a
surname (a letter of the Latin blocks with a case, no compatibility form)
must be in its table with its case, and no other, as the machine's
unicodedata has them. Every code point of its blocks of combining marks
must be a mark, so that no range reaches past its edge into a visible
character. And its list of the code points that Unicode says to show as
nothing (Default_Ignorable_Code_Point, which unicodedata lacks) must be
that property as Perl's copy of Unicode's data has it. Run with the
checker's path; exits with status 1 and lists each difference when there
is one."""

import importlib.machinery
import importlib.util
import subprocess
import sys
import unicodedata

# Basic Latin, Latin-1 Supplement, Latin Extended-A and -B, Latin Extended
# Additional.
BLOCKS = [(0x0000, 0x007F), (0x0080, 0x00FF), (0x0100, 0x017F), (0x0180, 0x024F),
          (0x1E00, 0x1EFF)]
KINDS = {"Lu": "capital", "Ll": "small"}


def loaded(checker):
    loader = importlib.machinery.SourceFileLoader("rostercheck", checker)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("rostercheck",
                                                                              loader))
    loader.exec_module(module)
    return module


def letter_differences(check):
    want = {}
    for first, last in BLOCKS:
        for point in range(first, last + 1):
            character = chr(point)
            kind = KINDS.get(unicodedata.category(character))
            if kind and not unicodedata.decomposition(character).startswith("<"):
                want[point] = kind
    have = {point: check.letter_kind(chr(point)) for first, last, _ in check.LETTERS
            for point in range(first, last + 1)}
    return ["U+%04X %s: Unicode %s says %s, the table %s" % (
        point, chr(point), unicodedata.unidata_version, want.get(point, "no letter"),
        have.get(point, "no letter"))
        for point in sorted(set(want) | set(have)) if want.get(point) != have.get(point)]


def mark_differences(check):
    return ["U+%04X %s: the check takes it for a combining mark, but Unicode %s has it in %s" % (
        point, unicodedata.name(chr(point), "unnamed"), unicodedata.unidata_version,
        unicodedata.category(chr(point)))
        for first, last, _ in check.COMBINING_MARKS for point in range(first, last + 1)
        if unicodedata.category(chr(point)) not in ("Mn", "Me", "Cn")]


# Prints one letter for each code point: D when it is assigned and
# Default_Ignorable_Code_Point, d when it is that unassigned, A when it is
# assigned and not, - when neither.
PERL = r"""
no warnings;
for my $point (0 .. 0x10FFFF) {
    my $character = chr($point);
    my $assigned = $character =~ /\p{Assigned}/;
    print $character =~ /\p{Default_Ignorable_Code_Point}/ ? ($assigned ? "D" : "d")
        : $assigned ? "A" : "-";
}
"""


def ignorable_differences(check):
    """The code points that Perl's Unicode data and the check's list see
    differently, among those that Perl's Unicode and the machine's
    unicodedata agree to have assigned, or not: a character that only the
    newer of the two has is no difference."""
    try:
        kinds = subprocess.run(["perl", "-e", PERL], capture_output=True, text=True, check=True,
                               timeout=60).stdout
    except (OSError, subprocess.SubprocessError) as error:
        return ["perl cannot read Unicode's Default_Ignorable_Code_Point: %s" % error]
    listed = set(point for first, last in check.DEFAULT_IGNORABLES
                 for point in range(first, last + 1))
    differences = []
    for point, kind in enumerate(kinds):
        character = chr(point)
        ignorable = kind in "Dd"
        if ((kind in "DA") == (unicodedata.category(character) != "Cn") and
                ignorable != (point in listed)):
            differences.append("U+%04X %s: Perl's Unicode data says %s, the check's list %s" % (
                point, unicodedata.name(character, "unnamed"),
                "default-ignorable" if ignorable else "not default-ignorable",
                "has it" if point in listed else "lacks it"))
    if len(kinds) != 0x110000:
        differences.append("perl gave %d code points, not 0x110000" % len(kinds))
    return differences


def main():
    check = loaded(sys.argv[1])
    differences = letter_differences(check) + mark_differences(check) + ignorable_differences(
        check)
    for difference in differences:
        print(difference)
    print("%d letters, %d default-ignorable code points, %d differences" % (
        sum(last - first + 1 for first, last, _ in check.LETTERS),
        sum(last - first + 1 for first, last in check.DEFAULT_IGNORABLES), len(differences)))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
