#!/usr/bin/env python3
"""Compares the roster check's tables of characters with Unicode's data.
Every code point that the rule of tools/rostercheck takes for a letter of a
surname (a letter of the Latin blocks with a case, no compatibility form)
must be in its table with its case, and no other, as the machine's
unicodedata has them. Every code point of its blocks of combining marks
must be a mark, so that no range reaches past its edge into a visible
character. And its list of the code points that Unicode says to show as
nothing (Default_Ignorable_Code_Point, which unicodedata lacks) must be
that property as Perl's copy of Unicode's data has it, and so must its
list of the characters that reorder a line (Bidi_Control); and each block
of its table of scripts may hold no character of another script than the
one it names (beside those that every script shares), as Perl's Script
property has them. Run with the checker's path; exits with status 1 and
lists each difference when there is one."""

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


# Prints the inversion lists of Default_Ignorable_Code_Point, of the
# assigned code points and of Bidi_Control, one a line: the first code point
# of each run in the property, then the first after it, and so on; then the
# inversion map of Script, a run a line: its first code point and its
# script.
PERL = r"""
use Unicode::UCD qw(prop_invlist prop_invmap);
print join(" ", prop_invlist($_)), "\n" for "Default_Ignorable_Code_Point", "Assigned",
    "Bidi_Control";
my ($runs, $scripts) = prop_invmap("Script");
print "$runs->[$_] $scripts->[$_]\n" for 0 .. $#$runs;
"""


def holds(inversion_list, point):
    """Whether the code point has the property of the inversion list."""
    return bisect.bisect_right(inversion_list, point) % 2 == 1


def perls_unicode():
    """Perl's Default_Ignorable_Code_Point, assigned code points and
    Bidi_Control as inversion lists, and its Script as a list of runs (first
    code point, script); or the line that tells why there are none."""
    try:
        lines = subprocess.run(["perl", "-e", PERL], capture_output=True, text=True, check=True,
                               timeout=60).stdout.split("\n")
    except (OSError, subprocess.SubprocessError) as error:
        return None, None, "perl cannot read Unicode's data: %s" % error
    try:
        lists = [[int(point) for point in line.split()] for line in lines[:3]]
        runs = [(int(first), script) for first, script in (line.split() for line in lines[3:-1])]
    except ValueError:
        lists, runs = [], []
    if (len(lists) != 3 or not all(lists) or lines[-1] or not runs or
            any(sorted(set(each)) != each or each[-1] > 0x110000 for each in lists) or
            [first for first, _ in runs] != sorted(set(first for first, _ in runs))):
        return None, None, "perl gave no inversion lists of code points: %r" % lines[:4]
    return lists, runs, None


def inversion_lists():
    """Perl's Default_Ignorable_Code_Point and assigned code points as
    inversion lists, or the line that tells why there are none."""
    lists, _, failure = perls_unicode()
    return (lists[:2] if lists else None), failure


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


def bidi_control_differences(check):
    """The code points that Perl's Bidi_Control and the check's list of the
    characters that reorder a line see differently."""
    lists, _, failure = perls_unicode()
    if failure:
        return [failure]
    controls = lists[2]
    perls = set(point for first, end in zip(controls[::2], controls[1::2])
                for point in range(first, end))
    listed = set(ord(c) for c in check.BIDI_CONTROLS)
    return ["U+%04X %s: Perl's Unicode data says %s, the check's list %s" % (
        point, unicodedata.name(chr(point), "unnamed"),
        "Bidi_Control" if point in perls else "no Bidi_Control",
        "has it" if point in listed else "lacks it") for point in sorted(perls ^ listed)]


# The scripts that every script shares, and the script of unassigned code
# points.
SHARED_SCRIPTS = ("Common", "Inherited", "Unknown")


def script_differences(check):
    """The code points of the check's blocks of scripts that Perl's Script
    gives another script than the block's (beside those that every script
    shares), one a run."""
    _, runs, failure = perls_unicode()
    if failure:
        return [failure]
    firsts = [first for first, _ in runs]
    differences = []
    for first, last, name in check.SCRIPTS:
        script = name.replace(" ", "_")
        at = bisect.bisect_right(firsts, first) - 1
        while at < len(runs) and runs[at][0] <= last:
            start = max(first, runs[at][0])
            end = min(last, (runs[at + 1][0] if at + 1 < len(runs) else 0x110000) - 1)
            if runs[at][1] not in SHARED_SCRIPTS + (script,):
                differences.append("U+%04X to U+%04X: the check's table says %s, Perl's Unicode "
                                   "data %s" % (start, end, script, runs[at][1]))
            at += 1
    return differences


def main():
    check = loaded(sys.argv[1])
    differences = (letter_differences(check) + mark_differences(check) +
                   ignorable_differences(check) + bidi_control_differences(check) +
                   script_differences(check))
    for difference in differences:
        print(difference)
    print("%d letters, %d default-ignorable code points, %d differences" % (
        sum(last - first + 1 for first, last, _ in check.LETTERS),
        sum(last - first + 1 for first, last in check.DEFAULT_IGNORABLES), len(differences)))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
