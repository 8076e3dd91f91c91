#!/usr/bin/env python3
"""The roster's check, as the keeper meets it and edge by edge.

    rostercheck_test.py ROSTERCHECK CXX CMAKE [TEST...]

The rules for titles, rank words and surnames are tried on texts; the
keeper's edits are made in a small roster saved the ways a text editor and
a spreadsheet save it, and the check run on it as the build runs it must
write exactly the expected first line, or pass. The check runs in this
process, its entry point given the command line and its output caught; a
few runs of it as a program of its own show that the build meets the same
status, lines and rows. What it passes, it writes as C++ rows, which are
compiled with CXX and must give back the very texts that it checked. And
the play command, run with CMAKE in a copy of the project, stops at a Save
As that left the keeper's edit beside the roster: that test, TheBuild,
runs only when named among the TESTs (a ctest case of its own); without
TESTs, every other test runs.
"""

import codecs
import contextlib
import faulthandler
import importlib.machinery
import importlib.util
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = sys.argv[1] if len(sys.argv) > 1 else "tools/rostercheck"
CXX = sys.argv[2] if len(sys.argv) > 2 else "c++"
CMAKE = sys.argv[3] if len(sys.argv) > 3 else "cmake"
HERE = os.path.dirname(os.path.abspath(__file__))

loader = importlib.machinery.SourceFileLoader("rostercheck", CHECK)
spec = importlib.util.spec_from_loader("rostercheck", loader)
rostercheck = importlib.util.module_from_spec(spec)
loader.exec_module(rostercheck)

# A small roster as the keeper saves it; each case makes one edit in it.
FIXTURE = ("title\tholder\n"
           "Professor of Naval Science \tCPT Brennick\n"
           "Regimental S-3\tC/MAJ Oakhurst\n"
           "Regimental S-4\tC/MAJ Pemberton\n"
           "Alpha Company CO\tC/MAJ Öztürk\n")
SHOWN = "quiz/roster.tsv"
S3_LINE = 3
AT = 'quiz/roster.tsv:3 ("Regimental S-3"): '
EXAMPLE = 'write the rank word, one blank and the surname, as in "C/CPT Smith"'
LETTERS = "a surname holds only letters, with - or ' between two of them; remove it"
CAPITAL = ("must begin with a capital letter, as every surname of the roster does (a guard "
           "against typing slips), or with particles such as da, van der or d' before a "
           "capitalised part")


# The longest that one run of the check may take, in seconds: a run that
# takes longer hangs.
RUN_LIMIT = 30


def exit_status(code):
    """The status that a process ending by sys.exit(code) exits with."""
    if code is None:
        return 0
    return code if isinstance(code, int) else 1


def check_in_process(arguments):
    """Runs the check's entry point on the command line arguments in this
    process: returns its exit status and what it wrote on standard output
    and standard error. A run that hangs ends this process with a trace."""
    out, errors = io.StringIO(), io.StringIO()
    faulthandler.dump_traceback_later(RUN_LIMIT, exit=True)
    try:
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(errors):
            try:
                status = rostercheck.main(arguments)
            except SystemExit as end:
                status = end.code
    finally:
        faulthandler.cancel_dump_traceback_later()
    return exit_status(status), out.getvalue(), errors.getvalue()


def check_process(arguments, stdin=b""):
    """Runs the check as the build does, a program of its own: returns its
    exit status and the bytes of its standard output and standard error."""
    run = subprocess.run([sys.executable, CHECK, *arguments], input=stdin, capture_output=True,
                         timeout=RUN_LIMIT)
    return run.returncode, run.stdout, run.stderr


def run_check(data, *mode, beside=(), process=False):
    """Runs the check on a roster of the bytes data (None: no file) with the
    build's command line, with the files named beside it; returns its
    status, standard error and the rows it wrote (with a mode given, what it
    printed). The check runs in this process, or with process as a program
    of its own."""
    with tempfile.TemporaryDirectory() as folder:
        roster = os.path.join(folder, "roster.tsv")
        out = os.path.join(folder, "rows", "rosterrows.inc")
        if data is not None:
            with open(roster, "wb") as stream:
                stream.write(data)
        for name in beside:
            with open(os.path.join(folder, name), "wb") as stream:
                stream.write(FIXTURE.encode("utf-8"))
        arguments = [roster, SHOWN, *(mode or ("--out", out))]
        if process:
            status, printed, errors = check_process(arguments)
            printed, errors = printed.decode("utf-8"), errors.decode("utf-8")
        else:
            status, printed, errors = check_in_process(arguments)
        rows = printed if mode else None
        if os.path.exists(out):
            with open(out, "rb") as stream:
                rows = stream.read()
        return status, errors, rows


# A row that the check never writes, since a title is never empty: what
# stands between two files' rows when they are compiled together.
BETWEEN_FILES = b'ROSTER_ROW("", "")\n'


def compiled_each(files):
    """The rows of each of the files as the compiler reads them: a list of
    (first, second) pairs for each. All are compiled in one program, each
    file included whole, in order, with BETWEEN_FILES after it."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "rows.inc"), "wb") as stream:
            for number, rows in enumerate(files):
                name = "rows%d.inc" % number
                with open(os.path.join(folder, name), "wb") as each:
                    each.write(rows)
                stream.write(b'#include "%s"\n' % name.encode() + BETWEEN_FILES)
        printer = os.path.join(folder, "print")
        build = subprocess.run([CXX, "-std=c++20", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
                                "-I", folder, os.path.join(HERE, "rowsprinter.cpp"), "-o",
                                printer], capture_output=True, text=True, timeout=60)
        if build.returncode != 0:
            raise AssertionError("the rows do not compile cleanly:\n" + build.stderr)
        printed = subprocess.run([printer], capture_output=True, check=True, timeout=10).stdout
        tables = [[]]
        for line in printed.split(b"\n")[:-1]:
            if line == b"\t":
                tables.append([])
            else:
                tables[-1].append(tuple(line.split(b"\t")))
        if len(tables) != len(files) + 1 or tables[-1]:
            raise AssertionError("the compiled rows hold a row of an empty title and holder:\n%r"
                                 % printed)
        return tables[:-1]


def compiled(rows):
    """The rows as the compiler reads them: (first, second) pairs."""
    return compiled_each([rows])[0]


class Holders(unittest.TestCase):
    """Each rule's edges: the rank word's marks, the surname's letters and marks."""

    CASES = [
        ("C/MAJ Smith", ""),
        ("AZaz09/.- Smith", ""),
        ("C/MAJ Öztürk", ""),
        ("C/MAJ Ąb", ""),
        ("C/MAJ Ștefănescu", ""),
        ("C/MAJ Ə", ""),
        ("C/MAJ Ỹ", ""),
        ("C/MAJ Ḁ", ""),
        ("C/MAJ Ÿ", ""),
        ("C/MAJ O'Brien-Smith", ""),
        ("C/MAJ A-b'c", ""),
        ("C/MAJ ẞ", ""),
        ("C/MAJ A", ""),
        ("C/MAJ da-Silva", ""),
        ("C/MAJ van-der-Berg", ""),
        ("C/MAJ d'Artagnan", ""),
        ("C/MAJ de-la-Fuente", ""),
        ("C/MAJ l'Öztürk", ""),
        ("C/MAJ IJssel", ""),
        ("C/MAJ öztürk", 'the surname "öztürk" ' + CAPITAL),
        ("C/MAJ smith", 'the surname "smith" ' + CAPITAL + ': write "Smith"'),
        ("C/MAJ smith-Jones", 'the surname "smith-Jones" must begin with a capital letter'),
        ("C/MAJ da-silva", 'the surname "da-silva" must begin with a capital letter'),
        ("C/MAJ dan-Silva", 'the surname "dan-Silva" must begin with a capital letter'),
        ("C/MAJ ßmith", 'the surname "ßmith" must begin with a capital letter'),
        ("C/MAJ ĸa", 'the surname "ĸa" must begin with a capital letter'),
        ("C/MAJ ž", 'the surname "ž" must begin with a capital letter'),
        ("C/MAJ Ĳssel", 'the surname "Ĳssel" holds Ĳ (U+0132), one character that stands for '
         '"IJ": type them instead, "IJssel"'),
        ("C/MAJ ǆ", 'the surname "ǆ" holds ǆ (U+01C6), one character that stands for "dž": '
         'type them instead, "dž"'),
        ("C/MAJ Aſ", 'the surname "Aſ" holds ſ (U+017F), one character that stands for "s": '
         'type it instead, "As"'),
        ("C/MAJ Ŀa", 'the surname "Ŀa" holds Ŀ (U+013F)'),
        ("C/MAJ Aŉ", 'the surname "Aŉ" holds ŉ (U+0149)'),
        ("C/MAJ Aẚ", 'the surname "Aẚ" holds ẚ (U+1E9A)'),
        ("C/MAJ A×", 'the surname "A×" holds U+00D7 that is not a letter: ' + LETTERS),
        ("C/MAJ A÷", 'the surname "A÷" holds U+00F7 that is not a letter'),
        ("C/MAJ Aª", 'the surname "Aª" holds U+00AA that is not a letter'),
        ("C/MAJ Aɐ", 'the surname "Aɐ" holds ɐ (U+0250), a phonetic letter'),
        ("C/MAJ Aⱡ", 'the surname "Aⱡ" holds ⱡ (U+2C61), a rare Latin letter'),
        ("C/MAJ Vаsquez", 'the surname "Vаsquez" holds а (U+0430), a Cyrillic letter that may '
         'look like a Latin one but is not: retype it as a Latin letter'),
        ("C/MAJ Αlpha", 'the surname "Αlpha" holds Α (U+0391), a Greek letter'),
        ("C/MAJ Ａb", 'the surname "Ａb" holds Ａ (U+FF21), a full-width letter'),
        ("C/MAJ A@", 'the surname "A@" holds "@" that is not a letter'),
        ("C/MAJ A[", 'the surname "A[" holds "[" that is not a letter'),
        ("C/MAJ A`", 'the surname "A`" holds a typographic apostrophe or accent'),
        ("C/MAJ A’b", 'the surname "A’b" holds a typographic apostrophe or accent: write the '
         "plain apostrophe ' instead"),
        ("C/MAJ A‘b", 'the surname "A‘b" holds a typographic apostrophe or accent'),
        ("C/MAJ Aʼb", 'the surname "Aʼb" holds a typographic apostrophe or accent'),
        ("C/MAJ A´b", 'the surname "A´b" holds a typographic apostrophe or accent'),
        ("C/MAJ Mu\u0308ller", 'the surname "Mu\u0308ller" holds an accent stored as a separate '
         'mark, as a paste can give: type the accented letter itself (ü, not u and ¨)'),
        *[("C/MAJ A" + mark, 'the surname "A%s" holds an accent stored as a separate mark' % mark)
          for mark in "\u0300\u036F\u1AB0\u1AFF\u1DC0\u1DFF\u20D0\u20FF\uFE20\uFE2F"],
        ("C/MAJ -Smith", "in the surname \"-Smith\", - and ' must stand between two letters"),
        ("C/MAJ 'Smith", "in the surname \"'Smith\""),
        ("C/MAJ Smith'", "in the surname \"Smith'\""),
        ("C/MAJ Sm-'ith", "in the surname \"Sm-'ith\""),
        ("C/MAJ Oak--hurst", "in the surname \"Oak--hurst\""),
        ("C/MAJ\u00A0Smith", "the holder holds a space character (U+00A0 NO-BREAK SPACE), which "
         "looks like a blank but no cadet can type it: write a plain blank"),
        ("C/MAJ Sm\u202Fith", "the holder holds a space character (U+202F NARROW NO-BREAK SPACE)"),
        ("C/MAJ Sm\u200Bith", "the holder holds an invisible character (U+200B ZERO WIDTH SPACE), "
         "which shows as nothing and no cadet can type it: delete it"),
        ("C/MAJ Sm\u00ADith", "the holder holds an invisible character (U+00AD SOFT HYPHEN), "
         "which shows as nothing and no cadet can type it: delete it"),
        ("C/MAJ Sm\uFEFFith", "the holder holds an invisible character (U+FEFF ZERO WIDTH NO-BREAK "
         "SPACE), which shows as nothing"),
        ("C/MAJ Sm\u2007ith", "the holder holds a space character (U+2007 FIGURE SPACE), which "
         "looks like a blank"),
        ("C/MAJ Sm\u3000ith", "the holder holds a space character (U+3000 IDEOGRAPHIC SPACE)"),
        ("C/MAJ\u2800Smith", "the holder holds a blank symbol (U+2800 BRAILLE PATTERN BLANK), "
         "which looks like a blank but no cadet can type it: write a plain blank"),
        ("C/MAJ\u3164Smith", "the holder holds an invisible character (U+3164 HANGUL FILLER), "
         "which shows as nothing and no cadet can type it: delete it"),
        ("C/MAJ Sm\U000E0041ith", "the holder holds an invisible character (U+E0041 TAG LATIN "
         "CAPITAL LETTER A), which shows as nothing"),
        ("C/MAJ Sm\U000E0080ith", "the holder holds an invisible character (U+E0080), which shows "
         "as nothing"),
        ("exit Smith", "the rank word exit ends the quiz, so no answer could match: write the "
         "holder's rank"),
        ("EXIT Smith", ""),
        ("C/MAJ* Smith", 'the rank word "C/MAJ*" may hold only the letters A to Z and a to z, '
         'digits, / . and -'),
        *[("C%sMAJ Smith" % mark, 'the rank word "C%sMAJ" may hold only' % mark)
          for mark in ",_:@[`{"],
        ("Ö Smith", 'the rank word "Ö" may hold only'),
        ("", "the holder is empty: " + EXAMPLE),
        ("Oakhurst", 'the holder "Oakhurst" is one word: ' + EXAMPLE),
        (" C/MAJ Smith", "the holder begins with a blank: remove it"),
        ("C/MAJ Smith ", "the holder ends with a blank: remove it"),
        ("C/MAJ  Smith", "the holder has two blanks in a row: write one blank between the rank "
         "word and the surname"),
        ("C/MAJ Van Oakhurst", 'the surname "Van Oakhurst" is more than one word: join its words '
         'with a hyphen, "C/MAJ Van-Oakhurst", as cadets must then type it'),
        ("A" * 1023 + " Smith", ""),
        ("A" * 1024 + " Smith", "a word of the holder is longer than 1023 bytes, the most the quiz "
         "reads as one word: shorten it"),
        ("A S" + "a" * 1022, ""),
        ("A S" + "a" * 1023, "a word of the holder is longer than 1023 bytes"),
        ("A Ö" + "a" * 1021, ""),
        ("A Ö" + "a" * 1022, "a word of the holder is longer than 1023 bytes"),
    ]

    def test_each_case(self):
        for holder, problem in self.CASES:
            with self.subTest(holder=holder):
                found = rostercheck.holder_problem(holder)
                if problem:
                    self.assertEqual(found[:len(problem)], problem)
                else:
                    self.assertEqual(found, "")

    def test_the_advice_is_taken(self):
        """What the check advises for a holder, it then takes."""
        advised = [
            ("C/MAJ da Silva", "C/MAJ da-Silva"), ("C/MAJ da silva", "C/MAJ da-Silva"),
            ("C/MAJ van der Berg", "C/MAJ van-der-Berg"), ("C/MAJ Van Oakhurst", "C/MAJ Van-Oakhurst"),
            ("C/MAJ van-der-berg", "C/MAJ van-der-Berg"), ("C/MAJ d'artagnan", "C/MAJ d'Artagnan"),
            ("C/MAJ smith-Jones", "C/MAJ Smith-Jones"), ("C/MAJ smith", "C/MAJ Smith"),
            ("C/MAJ de", "C/MAJ De"), ("C/MAJ da-de", "C/MAJ da-De"),
            ("C/MAJ o brien", "C/MAJ O-brien"), ("C/MAJ Ĳssel", "C/MAJ IJssel"),
            ("C/MAJ Ǆurić", "C/MAJ DŽurić"), ("C/MAJ Aſ", "C/MAJ As"),
        ]
        for holder, advice in advised:
            with self.subTest(holder=holder):
                surname = advice.split(" ", 1)[1]
                problem = rostercheck.holder_problem(holder)
                self.assertTrue('"%s"' % advice in problem or 'write "%s"' % surname in problem or
                                'instead, "%s"' % surname in problem, problem)
                self.assertEqual(rostercheck.holder_problem(advice), "")


class Titles(unittest.TestCase):
    def test_titles(self):
        self.assertEqual(rostercheck.title_problem("Regimental S-3"), "")
        self.assertEqual(rostercheck.title_problem(' Ünterführer Straße ?! "Q" \\'), "")
        for title in ["", "   ", "Regimental\u00A0S-3", "Regimental S-3\u200D", "Re\u0301gimental"]:
            with self.subTest(title=title):
                self.assertNotEqual(rostercheck.title_problem(title), "")
        self.assertEqual(rostercheck.blanks_ignored("  Regimental   S-3  "), "Regimental S-3")
        self.assertEqual(rostercheck.blanks_ignored(" "), "")


class Letters(unittest.TestCase):
    """The letter table's own edges, beside the test against Unicode data."""

    def test_the_edges_of_the_runs(self):
        cases = {"@": None, "A": "capital", "Z": "capital", "[": None, "`": None, "a": "small",
                 "z": "small", "{": None, "\u0100": "capital", "\u0101": "small",
                 "\u0141": "capital", "\u0142": "small", "\u017D": "capital", "\u017E": "small",
                 "\u0138": "small", "\u0139": "capital", "\u1EFE": "capital", "\u1EFF": "small",
                 "\u1F00": None, "\u1DFF": None, "\u0250": None, "\u024F": "small",
                 "\u0132": None, "\u01C4": None}
        for character, kind in cases.items():
            with self.subTest(point=rostercheck.code_point(character)):
                self.assertEqual(rostercheck.letter_kind(character), kind)


UNCLOSED = ("a double quote opens a text that no double quote closes: remove the double quote, "
            "or close the text with one")
GOES_ON = ("a double quote at the start of a text makes it a quoted text, and this one goes on "
           "after the double quote that closes it: to show its double quotes, write the whole "
           "text in double quotes with each of its own doubled, ")
NUL = ("the line holds a NUL character (U+0000), which an editor shows as nothing or as ^@: "
       "remove it")

# Characters that show as a blank or as nothing, each as its message names it.
LOOKALIKES = [
    ("\u3164", "an invisible character", "U+3164", "HANGUL FILLER"),
    ("\u115F", "an invisible character", "U+115F", "HANGUL CHOSEONG FILLER"),
    ("\uFFA0", "an invisible character", "U+FFA0", "HALFWIDTH HANGUL FILLER"),
    ("\u2800", "a blank symbol", "U+2800", "BRAILLE PATTERN BLANK"),
    ("\U000E0041", "an invisible character", "U+E0041", "TAG LATIN CAPITAL LETTER A"),
    ("\U0001D173", "an invisible character", "U+1D173", "MUSICAL SYMBOL BEGIN BEAM"),
    ("\u180B", "an invisible character", "U+180B", "MONGOLIAN FREE VARIATION SELECTOR ONE"),
    ("\u180F", "an invisible character", "U+180F", "MONGOLIAN FREE VARIATION SELECTOR FOUR"),
    ("\uFFF9", "an invisible character", "U+FFF9", "INTERLINEAR ANNOTATION ANCHOR"),
    ("\u17B4", "an invisible character", "U+17B4", "KHMER VOWEL INHERENT AQ"),
    ("\uFE0F", "an invisible character", "U+FE0F", "VARIATION SELECTOR-16"),
    ("\U000E0100", "an invisible character", "U+E0100", "VARIATION SELECTOR-17"),
    ("\U0001BCA0", "an invisible character", "U+1BCA0", "SHORTHAND FORMAT LETTER OVERLAP"),
    ("\u2066", "an invisible character", "U+2066", "LEFT-TO-RIGHT ISOLATE"),
    ("\u2029", "an invisible character", "U+2029", "PARAGRAPH SEPARATOR"),
    ("\u205F", "a space character", "U+205F", "MEDIUM MATHEMATICAL SPACE"),
    ("\u1680", "a space character", "U+1680", "OGHAM SPACE MARK"),
]


def edited(old, new, text=FIXTURE, count=1):
    if old not in text:
        raise AssertionError("the fixture no longer holds %r" % old)
    return text.replace(old, new, count)


class KeeperEdits(unittest.TestCase):
    """The keeper's edits of a roster: each the exact first line the check
    writes, or a pass with the rows written."""

    HOLDER = "C/MAJ Oakhurst"
    S3 = "Regimental S-3"
    CASES = [
        # Holders of other alphabets' letters.
        ("surname_with_umlauts", HOLDER, "C/MAJ Öztürk", ""),
        ("surname_with_accents", HOLDER, "C/MAJ Núñez", ""),
        ("surname_with_apostrophe", HOLDER, "C/MAJ O'Brien", ""),
        ("surname_with_hyphen", HOLDER, "C/MAJ Smith-Jones", ""),
        ("surname_with_polish_letter", HOLDER, "C/MAJ Łukasiewicz", ""),
        ("surname_beginning_with_thorn", HOLDER, "C/MAJ Þórsson", ""),
        ("surname_beginning_with_s_comma", HOLDER, "C/MAJ Ștefănescu", ""),
        ("surname_beginning_with_schwa", HOLDER, "C/MAJ Əliyev", ""),
        ("surname_of_1023_bytes", HOLDER, "C/MAJ O" + "x" * 1022, ""),
        ("surname_with_a_particle_joined", HOLDER, "C/MAJ da-Silva", ""),
        # Holders that a cadet could not answer.
        ("two_word_surname", HOLDER, "C/MAJ Van Oakhurst", AT + 'the surname "Van Oakhurst" is '
         'more than one word: join its words with a hyphen, "C/MAJ Van-Oakhurst", as cadets '
         'must then type it'),
        ("lower_case_surname", HOLDER, "C/MAJ oakhurst", AT + 'the surname "oakhurst" ' +
         CAPITAL + ': write "Oakhurst"'),
        ("surname_with_a_particle", HOLDER, "C/MAJ da Silva", AT + 'the surname "da Silva" is '
         'more than one word: join its words with a hyphen, "C/MAJ da-Silva", as cadets must '
         'then type it'),
        ("doubled_blank", HOLDER, "C/MAJ  Oakhurst", AT + "the holder has two blanks in a row: "
         "write one blank between the rank word and the surname"),
        ("trailing_blank", HOLDER, "C/MAJ Oakhurst ", AT + "the holder ends with a blank: remove it"),
        ("leading_blank", HOLDER, " C/MAJ Oakhurst", AT + "the holder begins with a blank: remove it"),
        ("no_rank_word", HOLDER, "Oakhurst", AT + 'the holder "Oakhurst" is one word: ' + EXAMPLE),
        ("empty_holder", "\t" + HOLDER, "\t", AT + "the line has no tab between the title and the "
         "holder: write the title, a tab and the holder"),
        ("rank_word_exit", HOLDER, "exit Oakhurst", AT + "the rank word exit ends the quiz, so no "
         "answer could match: write the holder's rank"),
        ("rank_word_with_other_marks", HOLDER, "C/MAJ* Oakhurst", AT + 'the rank word "C/MAJ*" '
         "may hold only the letters A to Z and a to z, digits, / . and -"),
        ("surname_over_1023_bytes", HOLDER, "C/MAJ Oxx" + "x" * 1022, AT + "a word of the holder "
         "is longer than 1023 bytes, the most the quiz reads as one word: shorten it"),
        ("decomposed_accent", HOLDER, "C/MAJ Mu\u0308ller", AT + 'the surname "Mu\u0308ller" holds '
         "an accent stored as a separate mark, as a paste can give: type the accented letter "
         "itself (ü, not u and ¨)"),
        ("typographic_apostrophe", HOLDER, "C/MAJ O’Brien", AT + 'the surname "O’Brien" holds a '
         "typographic apostrophe or accent: write the plain apostrophe ' instead"),
        ("comma_after_the_surname", HOLDER, "C/MAJ Oakhurst,", AT + 'the surname "Oakhurst," '
         'holds "," that is not a letter: ' + LETTERS),
        ("period_after_the_surname", HOLDER, "C/MAJ Oakhurst.", AT + 'the surname "Oakhurst." '
         'holds "." that is not a letter: ' + LETTERS),
        ("no_break_space_for_the_blank", HOLDER, "C/MAJ\u00A0Oakhurst", AT + "the holder holds a "
         "space character (U+00A0 NO-BREAK SPACE), which looks like a blank but no cadet can "
         "type it: write a plain blank"),
        ("soft_hyphen_in_the_surname", HOLDER, "C/MAJ Oak\u00ADhurst", AT + "the holder holds an "
         "invisible character (U+00AD SOFT HYPHEN), which shows as nothing and no cadet can "
         "type it: delete it"),
        ("cyrillic_letter_in_a_surname", HOLDER, "C/MAJ Vаsquez", AT + 'the surname "Vаsquez" '
         "holds а (U+0430), a Cyrillic letter that may look like a Latin one but is not: retype "
         "it as a Latin letter"),
        ("two_letters_in_one", HOLDER, "C/MAJ Ĳssel", AT + 'the surname "Ĳssel" holds Ĳ (U+0132), '
         'one character that stands for "IJ": type them instead, "IJssel"'),
        ("rank_word_in_small_letters", HOLDER, "c/maj Oakhurst", ""),
        # Titles that could not be told apart or shown.
        ("repeated_title", "Regimental S-4\t", S3 + "\t", 'quiz/roster.tsv:4 ("Regimental S-3"): '
         "the title looks the same as the title on line 3, blanks aside: every title must "
         "differ from the others"),
        ("title_alike_but_for_blanks", "Regimental S-4\t", "Regimental  S-3 \t",
         'quiz/roster.tsv:4 ("Regimental  S-3 "): the title looks the same as the title on line '
         "3, blanks aside: every title must differ from the others"),
        ("empty_title", S3 + "\t", "\t", "quiz/roster.tsv:3: the title is empty: write the "
         "position's title as cadets should see it"),
        ("title_of_blanks", S3 + "\t", "   \t", "quiz/roster.tsv:3: the title is empty: write the "
         "position's title as cadets should see it"),
        ("title_alike_but_for_a_no_break_space", "Regimental S-4", "Regimental\u00A0S-3",
         'quiz/roster.tsv:4 ("Regimental\u00A0S-3"): the title holds a space character (U+00A0 '
         "NO-BREAK SPACE), which makes it look like a title that has a plain blank or nothing "
         "there: write a plain blank, or nothing"),
        *[("title_alike_but_for_" + name.lower().replace(" ", "_"), "Regimental S-4",
           "Regimental" + character + "S-3", 'quiz/roster.tsv:4 ("Regimental%sS-3"): the title '
           "holds %s (%s %s), which makes it look like a title that has a plain blank or nothing "
           "there: write a plain blank, or nothing" % (character, kind, point, name))
          for character, kind, point, name in LOOKALIKES],
        ("title_of_the_longest_length", S3 + "\t", "R" * 1920 + "\t", ""),
        ("title_of_140000_characters", S3 + "\t", "R" * 140000 + "\t", 'quiz/roster.tsv:3 ("%s"...)'
         ": the title is 140000 characters long, more than the 1920 that a console of 80 columns "
         "and 25 lines shows above the answer: shorten it" % ("R" * 80)),
        ("title_one_longer_than_a_screen", S3 + "\t", "Ö" * 1921 + "\t", 'quiz/roster.tsv:3 '
         '("%s"...): the title is 1921 characters long, more than the 1920 that a console of 80 '
         "columns and 25 lines shows above the answer: shorten it" % ("Ö" * 80)),
        ("title_with_a_separate_accent", "Regimental S-4", "Regimental Se\u0301cretary",
         'quiz/roster.tsv:4 ("Regimental Se\u0301cretary"): the title holds an accent stored as '
         "a separate mark, as a paste can give: type the accented letter itself (ü, not u and ¨)"),
        ("title_with_quotes_and_a_backslash", S3, 'Regimental "S-3" \\ ??= ?\\?', ""),
        ("title_changed", S3, "Regimental S-6", ""),
        # The file's form.
        ("tab_for_the_blank", HOLDER, "C/MAJ\tOakhurst", AT + "the line has more than two "
         "columns: write the title, a tab and the holder, and nothing after it"),
        ("blanks_for_the_tab", S3 + "\t", S3 + "    ", 'quiz/roster.tsv:3 ("Regimental S-3    '
         'C/MAJ Oakhurst"): the line has no tab between the title and the holder: write the '
         "title, a tab and the holder"),
        ("tab_in_a_quoted_title", S3 + "\t", '"Regimental\tS-3"\t', 'quiz/roster.tsv:3 ("Regimental'
         '\tS-3"): a text in double quotes holds a tab: write a blank instead'),
        ("control_character", HOLDER, "C/MAJ Oak\x0churst", AT + "the row holds a control "
         "character (U+000C): remove it"),
        ("c1_control_character", HOLDER, "C/MAJ Oak\x85hurst", AT + "the row holds a control "
         "character (U+0085): remove it"),
        ("delete_character", HOLDER, "C/MAJ Oak\x7fhurst", AT + "the row holds a control "
         "character (U+007F): remove it"),
        ("carriage_return_inside_a_line", HOLDER, "C/MAJ Oak\rhurst", "quiz/roster.tsv:3: the "
         "line holds a carriage return that ends no line: remove it"),
        ("empty_lines_and_empty_columns", "Regimental S-4\tC/MAJ Pemberton\n",
         "\n\t\t\nRegimental S-4\tC/MAJ Pemberton\t\t\n\n", ""),
        ("header_in_capitals", "title\tholder", "Title\tHolder", ""),
        ("no_header", "title\tholder\n", "", "quiz/roster.tsv:1: the first line is not the header "
         "line: write title<TAB>holder above the first position"),
        ("only_the_header", FIXTURE[len("title\tholder\n"):], "", "quiz/roster.tsv: the file "
         "holds no position: write one a line, its title and its holder apart by a tab"),
        ("empty_file", FIXTURE, "", "quiz/roster.tsv:1: the file holds no header line: write "
         "title<TAB>holder as its first line, then one position a line"),
        ("quote_never_closed", S3, '"Regimental S-3', "quiz/roster.tsv:3: " + UNCLOSED),
        ("quote_never_closed_in_a_holder", HOLDER, '"C/MAJ Oakhurst', "quiz/roster.tsv:3: " +
         UNCLOSED),
        ("quoted_word_at_the_title's_start", S3, '"Regimental" S-3', "quiz/roster.tsv:3: " +
         GOES_ON + '"""Regimental"" S-3"'),
        ("the_advice_for_a_quoted_word", S3, '"""Regimental"" S-3"', ""),
        ("quoted_word_at_the_holder's_start", HOLDER, '"C/MAJ" Oakhurst', "quiz/roster.tsv:3: " +
         GOES_ON + '"""C/MAJ"" Oakhurst"'),
        ("blank_after_a_quoted_title", S3 + "\t", '"Regimental S-3" \t', "quiz/roster.tsv:3: " +
         GOES_ON + '"""Regimental S-3"" "'),
        ("quoted_text_after_a_quoted_title", "Regimental S-4\tC/MAJ Pemberton",
         '"Regimental ""S-4"""\t"C/MAJ" Pemberton', "quiz/roster.tsv:4: " + GOES_ON +
         '"""C/MAJ"" Pemberton"'),
        ("quoted_text_after_a_quoted_line_end", "Regimental S-4\tC/MAJ Pemberton",
         '"Regimental\nS-4"\t"C/MAJ" Pemberton', "quiz/roster.tsv:5: " + GOES_ON +
         '"""C/MAJ"" Pemberton"'),
        ("nul_character", HOLDER, "C/MAJ Oak\0hurst", "quiz/roster.tsv:3: " + NUL),
        ("nul_character_in_the_header", "title\t", "title\0\t", "quiz/roster.tsv:1: " + NUL),
    ]

    def test_each_edit(self):
        for name, old, new, expected in self.CASES:
            with self.subTest(case=name):
                status, errors, rows = run_check(edited(old, new).encode("utf-8"))
                first = errors.split("\n")[0]
                if expected:
                    self.assertEqual(first, expected)
                    self.assertEqual(status, 1)
                    self.assertIsNone(rows, "rows written for a roster with a slip")
                else:
                    self.assertEqual((status, errors), (0, ""))
                    self.assertIsNotNone(rows)

    def test_the_file_missing(self):
        status, errors, rows = run_check(None)
        self.assertEqual(errors, "quiz/roster.tsv: the file is missing: it holds a header line "
                         "title<TAB>holder, then one position a line, its title and its holder "
                         "apart by a tab\n")
        self.assertEqual((status, rows), (1, None))

    def test_every_slip_is_named(self):
        """Each row with a slip gets its own line, in the file's order."""
        text = edited("C/MAJ Pemberton", "C/MAJ pemberton", edited(self.HOLDER, "exit Oakhurst"))
        status, errors, _ = run_check(text.encode("utf-8"))
        lines = errors.splitlines()
        self.assertEqual(status, 1)
        self.assertEqual(len(lines), 2, errors)
        self.assertTrue(lines[0].startswith(AT + "the rank word exit"), lines[0])
        self.assertTrue(lines[1].startswith('quiz/roster.tsv:4 ("Regimental S-4"): the surname'),
                        lines[1])

    def test_the_count(self):
        self.assertEqual(run_check(FIXTURE.encode("utf-8"), "--count"), (0, "", "4\n"))
        self.assertEqual(run_check(QUOTED.replace("\n", "\n\n").encode("utf-8"), "--count"),
                         (0, "", "4\n"))
        status, printed, errors = check_in_process(["/dev/null", SHOWN, "--count"])
        self.assertEqual((status, printed), (1, ""))
        self.assertNotEqual(errors, "")


LEFT = ("a Save As left this file beside quiz/roster.tsv, which is the one the build reads: "
        "rename it to quiz/roster.tsv in place of the old one (or remove it)")


class SavedBeside(unittest.TestCase):
    """A Save As that names the roster otherwise leaves the keeper's edit
    beside it: the check refuses while it stands there, in every mode."""

    def test_each_name(self):
        cases = [
            (["roster.tsv.txt"], ["quiz/roster.tsv.txt: " + LEFT]),
            (["Roster.TSV.txt"], ["quiz/Roster.TSV.txt: " + LEFT]),
            (["roster.tsv.csv"], ["quiz/roster.tsv.csv: " + LEFT]),
            (["roster.txt"], ["quiz/roster.txt: " + LEFT]),
            (["roster.CSV"], ["quiz/roster.CSV: " + LEFT]),
            (["roster.txt", "roster.tsv.txt"], ["quiz/roster.tsv.txt: " + LEFT,
                                                "quiz/roster.txt: " + LEFT]),
            (["roster.cpp", "roster.h", "roster.tsv~", ".roster.tsv.swp", "roster.tsv.txt.bak",
              "myroster.txt"], []),
        ]
        for names, lines in cases:
            for mode in [(), ("--count",)]:
                with self.subTest(beside=names, mode=mode):
                    status, errors, rows = run_check(FIXTURE.encode("utf-8"), *mode,
                                                     beside=names)
                    self.assertEqual(errors.splitlines(), lines)
                    self.assertEqual(status, 1 if lines else 0)
                    self.assertEqual(rows is None or rows == "", bool(lines))

    def test_told_before_the_roster_itself(self):
        status, errors, _ = run_check(None, beside=["roster.tsv.txt"])
        self.assertEqual((status, errors), (1, "quiz/roster.tsv.txt: " + LEFT + "\n"))


class CommandLine(unittest.TestCase):
    """The callers' forms: the build's, the release's and CI's."""

    def test_the_builds_form(self):
        """The check as a program of its own, as the build runs it: the
        status and the lines that its entry point gives here, byte for byte,
        and no rows (the roster as shipped shows the rows written)."""
        slips = edited("C/MAJ Pemberton", "C/MAJ Vаsquez", edited("C/MAJ Oakhurst",
                                                                 "C/MAJ Oak\u00ADhurst"))
        lines = (AT + "the holder holds an invisible character (U+00AD SOFT HYPHEN), which "
                 "shows as nothing and no cadet can type it: delete it\n"
                 'quiz/roster.tsv:4 ("Regimental S-4"): the surname "Vаsquez" holds а (U+0430), '
                 "a Cyrillic letter that may look like a Latin one but is not: retype it as a "
                 "Latin letter\n")
        for process in (True, False):
            with self.subTest(process=process):
                self.assertEqual(run_check(slips.encode("utf-8"), process=process),
                                 (1, lines, None))

    def test_the_changes_since_a_release(self):
        new = edited("Alpha Company CO\tC/MAJ Öztürk\n", "Band Company CO\tC/MAJ Ñúñez\n")
        new = edited("C/MAJ Pemberton", "C/MAJ Quigley", new)
        with tempfile.TemporaryDirectory() as folder:
            roster = os.path.join(folder, "roster.tsv")
            with open(roster, "w", encoding="utf-8") as stream:
                stream.write(new)
            status, printed, errors = check_process(
                [roster, SHOWN, "--changes-since", "/dev/stdin", "1.2.0"],
                stdin=FIXTURE.encode("utf-8"))
        self.assertEqual((status, errors), (0, b""))
        self.assertEqual(printed.decode("utf-8").splitlines(), [
            "The roster against 1.2.0: 1 positions added, 1 removed, 1 holders changed.",
            '  added: "Band Company CO", C/MAJ Ñúñez',
            '  removed: "Alpha Company CO", C/MAJ Öztürk',
            '  new holder: "Regimental S-4", C/MAJ Quigley, was C/MAJ Pemberton'])

    def test_only_the_keepers_roster_has_its_folder_checked(self):
        with tempfile.TemporaryDirectory() as folder:
            old = os.path.join(folder, "roster.tsv")
            for name in ("roster.tsv", "roster.tsv.txt"):
                with open(os.path.join(folder, name), "w", encoding="utf-8") as stream:
                    stream.write(FIXTURE)
            status, errors, printed = run_check(FIXTURE.encode("utf-8"), "--changes-since", old,
                                                "1.2.0")
        self.assertEqual((status, errors, printed), (0, "", "The roster against 1.2.0: 0 "
                                                     "positions added, 0 removed, 0 holders "
                                                     "changed.\n"))

    def test_a_slip_in_the_old_roster_is_told_by_its_release(self):
        status, errors, _ = run_check(FIXTURE.encode("utf-8"), "--changes-since", "/dev/null",
                                      "1.2.0")
        self.assertEqual((status, errors), (1, "the roster of 1.2.0:1: the file holds no header "
                                               "line: write title<TAB>holder as its first line, "
                                               "then one position a line\n"))

    def test_usage_errors(self):
        for arguments in [[], ["roster.tsv", SHOWN], ["roster.tsv", SHOWN, "--count", "--out", "x"],
                          ["roster.tsv", SHOWN, "--letters"], ["roster.tsv", SHOWN, "--co"],
                          ["roster.tsv", SHOWN, "--changes-since", "old"]]:
            with self.subTest(arguments=arguments):
                status, printed, errors = check_in_process(arguments)
                self.assertEqual((status, printed), (2, ""))
                self.assertTrue(errors.startswith("usage: rostercheck "), errors)
                self.assertIn("rostercheck: error: ", errors)


class TheBuild(unittest.TestCase):
    """The keeper's Save As, as the play command meets it in a copy of the
    project: before anything is built, and in a project built already."""

    def test_a_save_as_beside_the_roster_stops_the_build(self):
        with tempfile.TemporaryDirectory() as folder:
            root = os.path.join(HERE, "..")
            for name in os.listdir(root):
                if name.startswith((".git", "build")):
                    continue
                source, copy = os.path.join(root, name), os.path.join(folder, name)
                if os.path.isdir(source):
                    shutil.copytree(source, copy)
                else:
                    shutil.copy(source, copy)
            roster = os.path.join(folder, "quiz", "roster.tsv")
            with open(roster, "w", encoding="utf-8") as stream:
                stream.write(FIXTURE)
            build = os.path.join(folder, "build")

            def run(*arguments):
                return subprocess.run([CMAKE, *arguments], cwd=folder, capture_output=True,
                                      text=True, timeout=120)
            # The check runs on the interpreter that runs this test.
            configured = run("-S", ".", "-B", "build", "-DCMAKE_CXX_COMPILER=" + CXX,
                             "-DCORPSQUIZ_TESTS=OFF", "-DCORPSQUIZ_BENCHMARKS=OFF",
                             "-DPython3_EXECUTABLE=" + sys.executable)
            self.assertEqual(configured.returncode, 0, configured.stderr)
            play = ("--build", "build", "-j2", "--target", "corpsquiz")
            saved = os.path.join(folder, "quiz", "roster.tsv.txt")

            def save_as():
                with open(saved, "wb") as stream:
                    stream.write(codecs.BOM_UTF16_LE + edited("C/MAJ Oakhurst", "C/MAJ Quigley")
                                 .replace("\n", "\r\n").encode("utf-16-le"))
            save_as()
            stopped = run(*play)
            self.assertNotEqual(stopped.returncode, 0)
            self.assertEqual(stopped.stderr.split("\n")[0], "quiz/roster.tsv.txt: " + LEFT)
            os.replace(saved, roster)
            built = run(*play)
            self.assertEqual((built.returncode, built.stderr), (0, ""))
            rows = os.path.join(build, "roster", "rosterrows.inc")
            with open(rows, "rb") as stream:
                self.assertIn(("Regimental S-3".encode(), b"C/MAJ Quigley"), compiled(
                    stream.read()))
            # The check runs again, and nothing is compiled again.
            written = os.stat(rows).st_mtime_ns
            built = run(*play)
            self.assertEqual((built.returncode, built.stderr), (0, ""))
            self.assertIn("Checking the roster", built.stdout)
            self.assertNotIn("Building CXX", built.stdout)
            self.assertEqual(os.stat(rows).st_mtime_ns, written)
            # So a Save As stops the build of a project that has nothing
            # else to build.
            save_as()
            stopped = run(*play)
            self.assertNotEqual(stopped.returncode, 0)
            self.assertEqual(stopped.stderr.split("\n")[0], "quiz/roster.tsv.txt: " + LEFT)


# The fixture with a spreadsheet's quotes: a title that holds a double quote
# is saved in double quotes, with the quote doubled.
QUOTED = edited("Regimental S-3\t", '"Regimental ""S-3"""\t')
EXPECTED_ROWS = [("Professor of Naval Science ", "CPT Brennick"),
                 ('Regimental "S-3"', "C/MAJ Oakhurst"), ("Regimental S-4", "C/MAJ Pemberton"),
                 ("Alpha Company CO", "C/MAJ Öztürk")]


# The fixture with letters whose UTF-16 forms hold the byte 0x0A of a line end.
MALTESE = edited("C/MAJ Pemberton", "C/MAJ Ḋemberton") + "Bravo Company CO\tC/MAJ Ċutajar\n"


class SavedAs(unittest.TestCase):
    """The roster as editors and spreadsheets save it: the same rows from each."""

    SAVES = {
        "utf8": QUOTED.encode("utf-8"),
        "utf8_with_byte_order_mark": codecs.BOM_UTF8 + QUOTED.encode("utf-8"),
        "windows_line_ends": QUOTED.replace("\n", "\r\n").encode("utf-8"),
        "unicode_text_utf16le": codecs.BOM_UTF16_LE + QUOTED.replace("\n", "\r\n").encode(
            "utf-16-le"),
        "utf16be": codecs.BOM_UTF16_BE + QUOTED.encode("utf-16-be"),
        "no_line_end_at_the_end": QUOTED.rstrip("\n").encode("utf-8"),
    }

    def test_each_save(self):
        written = {}
        for name, data in self.SAVES.items():
            with self.subTest(saved=name):
                status, errors, rows = run_check(data)
                self.assertEqual((status, errors), (0, ""))
                self.assertIsNotNone(rows)
                written[name] = rows
        for name, rows in zip(written, compiled_each(list(written.values()))):
            with self.subTest(saved=name):
                self.assertEqual(rows, [(t.encode(), h.encode()) for t, h in EXPECTED_ROWS])

    def test_letters_that_hold_a_line_end_byte(self):
        saves = (("utf-16-le", codecs.BOM_UTF16_LE), ("utf-16-be", codecs.BOM_UTF16_BE))
        written = {}
        for encoding, mark in saves:
            with self.subTest(saved=encoding):
                status, errors, rows = run_check(mark + MALTESE.encode(encoding))
                self.assertEqual((status, errors), (0, ""))
                self.assertIsNotNone(rows)
                written[encoding] = rows
        for encoding, rows in zip(written, compiled_each(list(written.values()))):
            with self.subTest(saved=encoding):
                self.assertEqual(rows[-1], ("Bravo Company CO".encode(),
                                            "C/MAJ Ċutajar".encode()))
        for encoding, mark in saves:
            with self.subTest(saved=encoding):
                status, errors, _ = run_check(mark + MALTESE.replace(
                    "C/MAJ Ċutajar", "C/MAJ ċutajar").encode(encoding))
                self.assertTrue(errors.startswith('quiz/roster.tsv:6 ("Bravo Company CO"): the '
                                                  'surname "ċutajar" must begin'), errors)

    def test_what_cannot_be_read(self):
        save_as = ("save the file as UTF-8 or as Unicode text (in LibreOffice, Save As with the "
                   "file type Text CSV, the character set Unicode (UTF-8) and the field "
                   "delimiter {Tab}; in Excel, Save As Unicode Text)")
        cases = {
            "windows_1252": (FIXTURE.encode("cp1252"), "quiz/roster.tsv:5: the line is not valid "
                             "UTF-8: " + save_as),
            "utf16_without_a_mark": (FIXTURE.encode("utf-16-le"), "quiz/roster.tsv:1: the file is "
                                     "saved as UTF-16 without a byte-order mark: " + save_as),
            "utf16be_without_a_mark": (FIXTURE.encode("utf-16-be"), "quiz/roster.tsv:1: the file "
                                       "is saved as UTF-16 without a byte-order mark: " + save_as),
            "utf16_cut_short": (codecs.BOM_UTF16_LE + FIXTURE.encode("utf-16-le")[:-1],
                                "quiz/roster.tsv:5: the line is not valid UTF-16: " + save_as),
            # Ċ (U+010A) and Ḋ (U+1E0A) hold the byte of a line end.
            "utf16_broken_after_letters_of_a_line_end's_byte": (
                codecs.BOM_UTF16_LE + MALTESE.encode("utf-16-le") + b"\x00\xd8A\x00",
                "quiz/roster.tsv:7: the line is not valid UTF-16: " + save_as),
            "utf16be_broken_after_letters_of_a_line_end's_byte": (
                codecs.BOM_UTF16_BE + MALTESE.encode("utf-16-be") + b"\xdc\x00",
                "quiz/roster.tsv:7: the line is not valid UTF-16: " + save_as),
            "utf8_broken_after_letters_of_a_line_end's_byte": (
                MALTESE.encode("utf-8") + b"\xff", "quiz/roster.tsv:7: the line is not valid "
                "UTF-8: " + save_as),
            "nul_in_utf8": (edited("C/MAJ Pemberton", "C/MAJ Pem\0berton").encode("utf-8"),
                            "quiz/roster.tsv:4: " + NUL),
            "nul_in_utf16": (codecs.BOM_UTF16_LE + edited("C/MAJ Pemberton", "C/MAJ Pem\0berton")
                             .encode("utf-16-le"), "quiz/roster.tsv:4: " + NUL),
            "nuls_at_the_end_of_a_file_cut_short": (FIXTURE.encode("utf-8") + b"\0" * 64,
                                                   "quiz/roster.tsv:6: " + NUL),
            "zero_bytes_only": (b"\0" * 4096, "quiz/roster.tsv:1: " + NUL),
        }
        for name, (data, expected) in cases.items():
            with self.subTest(saved=name):
                status, errors, rows = run_check(data)
                self.assertEqual(errors, expected + "\n")
                self.assertEqual((status, rows), (1, None))


class WrittenRows(unittest.TestCase):
    """What the check passes, the compiler reads back byte for byte."""

    def test_every_character_a_title_may_hold(self):
        titles = ['"', "\\", "?", "??=", "??/", "?\\?", "\\101", "\\x41", "Ö1", "Ö7a",
                  "'", "/* */", "// x", "%d %s", "€", "\U0001D400", "a\u00A0"[:1], "trailing "]
        roster = "title\tholder\n" + "".join(
            '"%s"\tC/MAJ Smith\n' % title.replace('"', '""') for title in titles)
        status, errors, rows = run_check(roster.encode("utf-8"))
        self.assertEqual((status, errors), (0, ""))
        self.assertEqual(compiled(rows), [(t.encode(), b"C/MAJ Smith") for t in titles])

    def test_the_roster_as_shipped(self):
        with open(os.path.join(HERE, "..", "quiz", "roster.tsv"), "rb") as stream:
            data = stream.read()
        status, errors, rows = run_check(data, process=True)
        self.assertEqual((status, errors), (0, ""))
        self.assertEqual(run_check(data), (status, errors, rows))
        self.assertEqual(run_check(data, "--count"), (0, "", "%d\n" % len(compiled(rows))))


def selected(names):
    """The tests to run: those named, or without names every test but the
    build's, TheBuild."""
    return names or [name for name, value in globals().items() if isinstance(value, type) and
                     issubclass(value, unittest.TestCase) and value is not TheBuild]


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + selected(sys.argv[4:]), verbosity=1)
