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

import bisect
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


# Prints the inversion lists of Default_Ignorable_Code_Point and of the
# assigned code points, one a line: the first code point of each run in the
# property, then the first after it, and so on.
PERL = r"""
use Unicode::UCD qw(prop_invlist);
print join(" ", prop_invlist($_)), "\n" for "Default_Ignorable_Code_Point", "Assigned";
"""


def holds(inversion_list, point):
    """Whether the code point has the property of the inversion list."""
    return bisect.bisect_right(inversion_list, point) % 2 == 1


def inversion_lists():
    """Perl's Default_Ignorable_Code_Point and assigned code points as
    inversion lists, or the line that tells why there are none."""
    try:
        lines = subprocess.run(["perl", "-e", PERL], capture_output=True, text=True, check=True,
                               timeout=60).stdout.split("\n")
    except (OSError, subprocess.SubprocessError) as error:
        return None, "perl cannot read Unicode's Default_Ignorable_Code_Point: %s" % error
    try:
        lists = [[int(point) for point in line.split()] for line in lines[:2]]
    except ValueError:
        lists = []
    if (len(lines) != 3 or lines[2] or len(lists) != 2 or not all(lists) or
            any(sorted(set(each)) != each or each[-1] > 0x110000 for each in lists)):
        return None, "perl gave no inversion lists of code points: %r" % lines
    return lists, None


def ignorable_differences(check):
    """The code points that Perl's Unicode data and the check's list see
    differently, among those that Perl's Unicode and the machine's
    unicodedata agree to have assigned, or not: a character that only the
    newer of the two has is no difference."""
    lists, failure = inversion_lists()
    if failure:
        return [failure]
    ignorables, assigned = lists
    perls = set(point for first, end in zip(ignorables[::2], ignorables[1::2] + [0x110000])
                for point in range(first, end))
    listed = set(point for first, last in check.DEFAULT_IGNORABLES
                 for point in range(first, last + 1))
    differences = []
    # Only where the two sets differ.
    for point in sorted(perls ^ listed):
        character = chr(point)
        ignorable = point in perls
        if holds(assigned, point) == (unicodedata.category(character) != "Cn"):
            differences.append("U+%04X %s: Perl's Unicode data says %s, the check's list %s" % (
                point, unicodedata.name(character, "unnamed"),
                "default-ignorable" if ignorable else "not default-ignorable",
                "has it" if point in listed else "lacks it"))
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
