#!/usr/bin/env python3
"""The roster's check, as the keeper meets it and edge by edge.

    rostercheck_test.py ROSTERCHECK CXX CMAKE [TEST...]

The rules for titles, rank words and surnames are tried on texts; the
keeper's edits are made in a small roster saved the ways a text editor and
a spreadsheet save it, and the check run on it as the build runs it must
write exactly the expected lines, or pass. Where a line gives a fix, the
keeper's fix is typed (the text written in the roster, or the line's
command run in the project's folder) and the next check must pass. The
check runs in this process, its entry point given the command line and its
output caught; runs of it as a program of its own show that the build
meets the same status, lines and rows, and that it waits for nothing that
stands in the roster's place. What it passes, it writes as C++ rows, which
are compiled with CXX and must give back the very texts that it checked.
The release's listing of the roster's changes, beside the check, is run on
a git history made for it. And the play command, run with CMAKE in a copy
of the project, stops at a Save As that left the keeper's edit beside the
roster: that test, TheBuild, runs only when named among the TESTs (a ctest
case of its own); without TESTs, every other test runs.
"""

import codecs
import contextlib
import faulthandler
import importlib.machinery
import importlib.util
import io
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unicodedata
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


def check_process(arguments, limit=RUN_LIMIT):
    """Runs the check as the build does, a program of its own, for at most
    limit seconds: returns its exit status and the bytes of its standard
    output and standard error."""
    run = subprocess.run([sys.executable, CHECK, *arguments], stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=limit)
    return run.returncode, run.stdout, run.stderr


# git as the tests run it: no configuration of this machine's, an author of
# its own.
GIT_ENVIRONMENT = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL=os.devnull,
                       GIT_AUTHOR_NAME="Keeper", GIT_AUTHOR_EMAIL="keeper@example.org",
                       GIT_COMMITTER_NAME="Keeper", GIT_COMMITTER_EMAIL="keeper@example.org")


def git(folder, *arguments):
    subprocess.run(["git", "-C", folder, *arguments], check=True, capture_output=True,
                   timeout=RUN_LIMIT, env=GIT_ENVIRONMENT)


@contextlib.contextmanager
def project(data, beside=(), committed=False):
    """A folder of the keeper's project whose quiz/roster.tsv holds the
    bytes data (None: no file), with the files named beside it holding the
    fixture; with committed, in a git history whose last commit has the
    fixture as the roster."""
    with tempfile.TemporaryDirectory() as folder:
        roster = os.path.join(folder, SHOWN)
        os.makedirs(os.path.dirname(roster))
        if committed:
            with open(roster, "w", encoding="utf-8") as stream:
                stream.write(FIXTURE)
            git(folder, "init", "-q")
            git(folder, "add", SHOWN)
            git(folder, "commit", "-q", "-m", "The roster")
            os.remove(roster)
        if data is not None:
            with open(roster, "wb") as stream:
                stream.write(data)
        for name in beside:
            with open(os.path.join(os.path.dirname(roster), name), "wb") as stream:
                stream.write(FIXTURE.encode("utf-8"))
        yield folder


def check_folder(folder, *mode, process=False, limit=RUN_LIMIT):
    """Runs the check on the project's roster with the build's command line;
    returns its status, standard error and the rows it wrote (with a mode
    given, what it printed). The check runs in this process, or with
    process as a program of its own."""
    out = os.path.join(folder, "rows", "rosterrows.inc")
    if os.path.exists(out):
        os.remove(out)
    arguments = [os.path.join(folder, SHOWN), SHOWN, *(mode or ("--out", out))]
    if process:
        status, printed, errors = check_process(arguments, limit=limit)
        printed, errors = printed.decode("utf-8"), errors.decode("utf-8")
    else:
        status, printed, errors = check_in_process(arguments)
    rows = printed if mode else None
    if os.path.exists(out):
        with open(out, "rb") as stream:
            rows = stream.read()
    return status, errors, rows


def run_check(data, *mode, beside=(), process=False):
    """Runs the check on a roster of the bytes data (None: no file), with
    the files named beside it, as check_folder does."""
    with project(data, beside) as folder:
        return check_folder(folder, *mode, process=process)


# The command that a line gives as its fix, at its end.
COMMAND = re.compile(r"\b((?:git checkout|mv|rm) .+?)(?:, then make your edit again)?$")


def type_the_fix(test, folder, line):
    """Runs the command that the line gives as its fix, as the keeper types
    it in the project's folder."""
    command = COMMAND.search(line)
    test.assertIsNotNone(command, "the line gives no command: " + line)
    typed = subprocess.run(["bash", "-c", command.group(1)], cwd=folder, capture_output=True,
                           text=True, timeout=RUN_LIMIT, env=GIT_ENVIRONMENT)
    test.assertEqual(typed.returncode, 0, command.group(1) + ": " + typed.stderr)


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
        ("C/MAJ A×", 'the surname "A×" holds × (U+00D7 MULTIPLICATION SIGN) that is not a '
         'letter: ' + LETTERS),
        ("C/MAJ A÷", 'the surname "A÷" holds ÷ (U+00F7 DIVISION SIGN) that is not a letter'),
        ("C/MAJ A\u2116", 'the surname "A\u2116" holds \u2116 (U+2116 NUMERO SIGN) that is not '
         'a letter'),
        # Letters of another script or kind, each named, and the surname to be
        # written in Latin letters.
        *[("C/MAJ A" + letter, 'the surname "A%s" holds %s (U+%04X %s), %s: write the surname in '
           'the Latin letters that cadets type' % (letter, letter, ord(letter),
                                                   unicodedata.name(letter), kind))
          for letter, kind in [
              ("ɐ", "a phonetic letter that no keyboard types"),
              ("ᴀ", "a phonetic letter that no keyboard types"),
              ("ⱡ", "a rare Latin letter that no keyboard types"),
              ("ꝏ", "a rare Latin letter that no keyboard types"),
              ("\u2132", "a letter-like symbol that no keyboard types"),
              ("λ", "a character of the Greek script"), ("Ж", "a character of the Cyrillic script"),
              ("ש", "a character of the Hebrew script"), ("ب", "a character of the Arabic script"),
              ("क", "a character of the Devanagari script"),
              ("\u0915\u093F"[1], "a character of the Devanagari script"),
              ("ก", "a character of the Thai script"),
              ("ა", "a character of the Georgian script"), ("王", "a character of the Han script"),
              ("\U00020000", "a character of the Han script"),
              ("한", "a character of the Hangul script"),
              ("か", "a character of the Hiragana script"),
              ("カ", "a character of the Katakana script"),
              ("ᐁ", "a character of the Canadian Aboriginal script"),
              ("\U00010300", "a letter of another script than the Latin one")]],
        # One that no cadet types is told first, before one that looks like a
        # Latin letter.
        ("C/MAJ Вася", 'the surname "Вася" holds я (U+044F CYRILLIC SMALL LETTER YA), a '
         "character of the Cyrillic script: write the surname in the Latin letters"),
        # Characters that look like a letter, each with the letter to write.
        ("C/MAJ Vаsquez", 'the surname "Vаsquez" holds а (U+0430 CYRILLIC SMALL LETTER A), which '
         'looks like a but is another character: write a instead, "Vasquez"'),
        ("C/MAJ Vаsquеz", 'the surname "Vаsquеz" holds а (U+0430 CYRILLIC SMALL LETTER A), which '
         'looks like a but is another character: write a instead, "Vasquez"'),
        ("C/MAJ Αlpha", 'the surname "Αlpha" holds Α (U+0391 GREEK CAPITAL LETTER ALPHA), which '
         'looks like A but is another character: write A instead, "Alpha"'),
        ("C/MAJ Ａb", 'the surname "Ａb" holds Ａ (U+FF21 FULLWIDTH LATIN CAPITAL LETTER A), which '
         'looks like A but is another character: write A instead, "Ab"'),
        ("C/MAJ \U0001D400b", 'the surname "\U0001D400b" holds \U0001D400 (U+1D400 MATHEMATICAL '
         'BOLD CAPITAL A), which looks like A'),
        ("C/MAJ \u210Cans", 'the surname "\u210Cans" holds \u210C (U+210C BLACK-LETTER CAPITAL '
         'H), which looks like H but is another character: write H instead, "Hans"'),
        ("C/MAJ Aª", 'the surname "Aª" holds ª (U+00AA FEMININE ORDINAL INDICATOR), which looks '
         'like a'),
        ("C/MAJ Օz", 'the surname "Օz" holds Օ (U+0555 ARMENIAN CAPITAL LETTER OH), which looks '
         'like O'),
        ("C/MAJ A@", 'the surname "A@" holds "@" that is not a letter'),
        ("C/MAJ A[", 'the surname "A[" holds "[" that is not a letter'),
        # Apostrophes and hyphens that only look like one: the plain one
        # between two letters, where alone it may stand, and nothing elsewhere.
        *[("C/MAJ A%sb" % mark, 'the surname "A%sb" holds %s (U+%04X %s), %s: write the plain %s'
           % (mark, mark, ord(mark), unicodedata.name(mark), kind, plain))
          for marks, kind, plain in [
              ("\u2019\u2018\u201B\u02BC\u02BB\u02BD\u00B4\u2032\uFF07",
               "a typographic apostrophe or accent", "apostrophe ' instead"),
              ("\u2010\u2011\u2012\u2013\u2014\u2015\u2043\u2212\uFE58\uFE63\uFF0D\u2E3A"
               "\u2E3B\u02D7\u2796", "a dash that looks like a hyphen", "hyphen - instead")]
          for mark in marks],
        ("C/MAJ A`b", 'the surname "A`b" holds "`", a typographic apostrophe or accent: write the '
         "plain apostrophe ' instead"),
        ("C/MAJ A`", 'the surname "A`" holds "`", a typographic apostrophe or accent, and a '
         "surname's apostrophe stands only between two letters: remove it"),
        ("C/MAJ ʻOhana", 'the surname "ʻOhana" holds ʻ (U+02BB MODIFIER LETTER TURNED COMMA), a '
         "typographic apostrophe or accent, and a surname's apostrophe stands only between two "
         "letters: remove it"),
        ("C/MAJ –Smith", 'the surname "–Smith" holds – (U+2013 EN DASH), a dash that looks like a '
         "hyphen, and a surname's hyphen stands only between two letters: remove it"),
        ("C/MAJ Smith—", 'the surname "Smith—" holds — (U+2014 EM DASH), a dash that looks like a '
         "hyphen, and a surname's hyphen stands only between two letters: remove it"),
        ("C/MAJ A-–b", 'the surname "A-–b" holds – (U+2013 EN DASH), a dash that looks like a '
         "hyphen, and a surname's hyphen stands only between two letters: remove it"),
        ("C/MAJ Mu\u0308ller", 'the surname "Mu\u0308ller" holds an accent stored as a separate '
         'mark, as a paste can give: type the accented letter itself (ü, not u and ¨)'),
        *[("C/MAJ A" + mark, 'the surname "A%s" holds an accent stored as a separate mark' % mark)
          for mark in "\u0300\u036F\u1AB0\u1AFF\u1DC0\u1DFF\u20D0\u20FF\uFE20\uFE2F"],
        ("C/MAJ -Smith", "in the surname \"-Smith\", - and ' must stand between two letters: "
         'write "Smith"'),
        ("C/MAJ 'Smith", "in the surname \"'Smith\", - and ' must stand between two letters: "
         'write "Smith"'),
        ("C/MAJ Smith'", "in the surname \"Smith'\", - and ' must stand between two letters: "
         'write "Smith"'),
        ("C/MAJ Sm-'ith", "in the surname \"Sm-'ith\", - and ' must stand between two letters: "
         'write "Sm-ith"'),
        ("C/MAJ Oak--hurst", "in the surname \"Oak--hurst\", - and ' must stand between two "
         'letters: write "Oak-hurst"'),
        ("C/MAJ -", "in the surname \"-\", - and ' must stand between two letters"),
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
         'digits, / . and -: remove "*"'),
        *[("C%sMAJ Smith" % mark, 'the rank word "C%sMAJ" may hold only the letters A to Z and a '
           'to z, digits, / . and -: remove "%s"' % (mark, mark)) for mark in ",_:@[`{"],
        ("Ö Smith", 'the rank word "Ö" may hold only the letters A to Z and a to z, digits, / . '
         "and -: write O in place of Ö (U+00D6 LATIN CAPITAL LETTER O WITH DIAERESIS)"),
        ("** Smith", 'the rank word "**" may hold only the letters A to Z and a to z, digits, / . '
         "and -: write the holder's rank in them"),
        # Characters that look like a rank word's, each with the one to write.
        ("С/MAJ Smith", 'the rank word "С/MAJ" holds С (U+0421 CYRILLIC CAPITAL LETTER ES), which '
         'looks like C but is another character: write C instead, "C/MAJ"'),
        ("C∕MAJ Smith", 'the rank word "C∕MAJ" holds ∕ (U+2215 DIVISION SLASH), which looks like '
         '/ but is another character: write / instead, "C/MAJ"'),
        ("С∕МАЈ Smith", 'the rank word "С∕МАЈ" holds С (U+0421 CYRILLIC CAPITAL LETTER ES), which '
         'looks like C but is another character: write C instead, "C/MAJ"'),
        *[("C%sMAJ Smith" % mark, 'the rank word "C%sMAJ" holds %s (U+%04X %s), which looks like '
           '%s but is another character: write %s instead, "C%sMAJ"' % (
               mark, mark, ord(mark), unicodedata.name(mark), plain, plain, plain))
          for mark, plain in [("\u2044", "/"), ("\uFF0F", "/"), ("\u2024", "."), ("\u2013", "-"),
                              ("\u2212", "-"), ("\uFF10", "0"), ("\u2160", "I")]],
        ("", "the holder is missing: " + EXAMPLE),
        ("   ", "the holder is missing: " + EXAMPLE),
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
            ("C/MAJ Vаsquеz", "C/MAJ Vasquez"), ("C/MAJ ℌаns", "C/MAJ Hans"),
            ("С∕МАЈ Smith", "C/MAJ Smith"), ("C/MAJ− Smith", "C/MAJ- Smith"),
            ("C/MAJ -Smith", "C/MAJ Smith"), ("C/MAJ Oak-'-hurst", "C/MAJ Oak-hurst"),
            ("C/MAJ Smith'", "C/MAJ Smith"),
        ]
        for holder, advice in advised:
            with self.subTest(holder=holder):
                rank, surname = advice.split(" ", 1)
                problem = rostercheck.holder_problem(holder)
                self.assertTrue('"%s"' % advice in problem or 'write "%s"' % surname in problem or
                                'instead, "%s"' % surname in problem or
                                'instead, "%s"' % rank in problem, problem)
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

    def test_each_lookalike_with_the_character_to_write(self):
        """Every character of the tables of lookalikes is named in a holder,
        with the one to write in its place, and the holder so mended is
        taken."""
        for character in [*rostercheck.LOOKALIKES, *rostercheck.APOSTROPHE_LOOKALIKES,
                          *rostercheck.HYPHEN_LOOKALIKES]:
            plain = rostercheck.counterpart(character)
            holder = ("C%sMAJ Smith" if plain == "/" else "C/MAJ A%sb") % character
            with self.subTest(point=rostercheck.code_point(character)):
                problem = rostercheck.holder_problem(holder)
                self.assertIn('"%s"' % character if character == "`" else "%s (%s)" % (
                    character, rostercheck.named_code_point(character)), problem)
                self.assertRegex(problem, "write (the plain (apostrophe|hyphen) )?%s instead" %
                                 re.escape(plain))
                self.assertEqual(rostercheck.holder_problem(holder.replace(character, plain)), "")


UNCLOSED = ("a double quote opens a text that no double quote closes: remove the double quote, "
            "or close the text with one")
GOES_ON = ("a double quote at the start of a text makes it a quoted text, and this one goes on "
           "after the double quote that closes it: to show its double quotes, write the whole "
           "text in double quotes with each of its own doubled, ")
NUL = ("the line holds a NUL character (U+0000), which an editor shows as nothing or as ^@: "
       "remove it")
HOLDER_QUOTED = ("a double quote at the start of a text makes it a quoted text, and this one "
                 "goes on after the double quote that closes it: a holder holds no double "
                 "quote, so write it without them, ")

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


# The characters that reorder a line, which it shows by their code point.
BIDI_CONTROLS = "\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069"


def edited(old, new, text=FIXTURE, count=1):
    if old not in text:
        raise AssertionError("the fixture no longer holds %r" % old)
    return text.replace(old, new, count)


def written(old, new):
    """The fix that a line quotes: the keeper writes new, as the line gives
    it, in place of old."""
    return ("written", old, new)


def described(old, new):
    """The fix that a line describes: the keeper writes new in place of old,
    as the line says to (new is empty where it says to remove old)."""
    return ("described", old, new)


class KeeperEdits(unittest.TestCase):
    """The keeper's edits of a roster: each the whole line that the check
    writes and its fix, which the keeper types and the check then passes;
    or a pass with the rows written."""

    HOLDER = "C/MAJ Oakhurst"
    S3 = "Regimental S-3"
    S4 = 'quiz/roster.tsv:4 ("Regimental S-4"): '
    CASES = [
        # Holders of other alphabets' letters.
        ("surname_with_umlauts", HOLDER, "C/MAJ Öztürk", "", None),
        ("surname_with_accents", HOLDER, "C/MAJ Núñez", "", None),
        ("surname_with_apostrophe", HOLDER, "C/MAJ O'Brien", "", None),
        ("surname_with_hyphen", HOLDER, "C/MAJ Smith-Jones", "", None),
        ("surname_with_polish_letter", HOLDER, "C/MAJ Łukasiewicz", "", None),
        ("surname_beginning_with_thorn", HOLDER, "C/MAJ Þórsson", "", None),
        ("surname_beginning_with_s_comma", HOLDER, "C/MAJ Ștefănescu", "", None),
        ("surname_beginning_with_schwa", HOLDER, "C/MAJ Əliyev", "", None),
        ("surname_of_1023_bytes", HOLDER, "C/MAJ O" + "x" * 1022, "", None),
        ("surname_with_a_particle_joined", HOLDER, "C/MAJ da-Silva", "", None),
        # Holders that a cadet could not answer.
        ("two_word_surname", HOLDER, "C/MAJ Van Oakhurst", AT + 'the surname "Van Oakhurst" is '
         'more than one word: join its words with a hyphen, "C/MAJ Van-Oakhurst", as cadets '
         'must then type it', written("C/MAJ Van Oakhurst", "C/MAJ Van-Oakhurst")),
        ("lower_case_surname", HOLDER, "C/MAJ oakhurst", AT + 'the surname "oakhurst" ' +
         CAPITAL + ': write "Oakhurst"', written("oakhurst", "Oakhurst")),
        ("surname_with_a_particle", HOLDER, "C/MAJ da Silva", AT + 'the surname "da Silva" is '
         'more than one word: join its words with a hyphen, "C/MAJ da-Silva", as cadets must '
         'then type it', written("C/MAJ da Silva", "C/MAJ da-Silva")),
        ("doubled_blank", HOLDER, "C/MAJ  Oakhurst", AT + "the holder has two blanks in a row: "
         "write one blank between the rank word and the surname", described("  ", " ")),
        ("trailing_blank", HOLDER, "C/MAJ Oakhurst ", AT + "the holder ends with a blank: remove "
         "it", described("Oakhurst ", "Oakhurst")),
        ("leading_blank", HOLDER, " C/MAJ Oakhurst", AT + "the holder begins with a blank: remove "
         "it", described("\t C/MAJ", "\tC/MAJ")),
        ("no_rank_word", HOLDER, "Oakhurst", AT + 'the holder "Oakhurst" is one word: ' + EXAMPLE,
         described("\tOakhurst", "\tC/MAJ Oakhurst")),
        ("holder_missing", "\t" + HOLDER, "\t", AT + "the holder is missing: " + EXAMPLE,
         described("S-3\t\n", "S-3\tC/MAJ Oakhurst\n")),
        ("holder_of_blanks", "\t" + HOLDER, "\t   ", AT + "the holder is missing: " + EXAMPLE,
         described("\t   ", "\tC/MAJ Oakhurst")),
        ("rank_word_exit", HOLDER, "exit Oakhurst", AT + "the rank word exit ends the quiz, so no "
         "answer could match: write the holder's rank", described("exit", "C/MAJ")),
        ("rank_word_with_other_marks", HOLDER, "C/MAJ* Oakhurst", AT + 'the rank word "C/MAJ*" '
         'may hold only the letters A to Z and a to z, digits, / . and -: remove "*"',
         described("*", "")),
        ("rank_word_with_a_cyrillic_letter", HOLDER, "С/MAJ Oakhurst", AT + 'the rank word '
         '"С/MAJ" holds С (U+0421 CYRILLIC CAPITAL LETTER ES), which looks like C but is another '
         'character: write C instead, "C/MAJ"', written("С/MAJ", "C/MAJ")),
        ("rank_word_with_a_division_slash", HOLDER, "C∕MAJ Oakhurst", AT + 'the rank word '
         '"C∕MAJ" holds ∕ (U+2215 DIVISION SLASH), which looks like / but is another character: '
         'write / instead, "C/MAJ"', written("C∕MAJ", "C/MAJ")),
        ("surname_over_1023_bytes", HOLDER, "C/MAJ Oxx" + "x" * 1022, AT + "a word of the holder "
         "is longer than 1023 bytes, the most the quiz reads as one word: shorten it",
         described("Oxx" + "x" * 1022, "Oxx")),
        ("decomposed_accent", HOLDER, "C/MAJ Mu\u0308ller", AT + 'the surname "Mu\u0308ller" holds '
         "an accent stored as a separate mark, as a paste can give: type the accented letter "
         "itself (ü, not u and ¨)", described("u\u0308", "ü")),
        ("typographic_apostrophe", HOLDER, "C/MAJ O’Brien", AT + 'the surname "O’Brien" holds ’ '
         "(U+2019 RIGHT SINGLE QUOTATION MARK), a typographic apostrophe or accent: write the "
         "plain apostrophe ' instead", written("’", "'")),
        ("typographic_apostrophe_at_the_end", HOLDER, "C/MAJ Oakhurst’", AT + 'the surname '
         '"Oakhurst’" holds ’ (U+2019 RIGHT SINGLE QUOTATION MARK), a typographic apostrophe or '
         "accent, and a surname's apostrophe stands only between two letters: remove it",
         described("’", "")),
        ("okina_at_the_start", HOLDER, "C/MAJ ʻOhana", AT + 'the surname "ʻOhana" holds ʻ (U+02BB '
         "MODIFIER LETTER TURNED COMMA), a typographic apostrophe or accent, and a surname's "
         "apostrophe stands only between two letters: remove it", described("ʻ", "")),
        ("okina_between_two_letters", HOLDER, "C/MAJ Kaʻahumanu", AT + 'the surname "Kaʻahumanu" '
         "holds ʻ (U+02BB MODIFIER LETTER TURNED COMMA), a typographic apostrophe or accent: "
         "write the plain apostrophe ' instead", written("ʻ", "'")),
        ("en_dash_in_a_surname", HOLDER, "C/MAJ Smith–Jones", AT + 'the surname "Smith–Jones" '
         "holds – (U+2013 EN DASH), a dash that looks like a hyphen: write the plain hyphen - "
         "instead", written("–", "-")),
        ("minus_sign_in_a_surname", HOLDER, "C/MAJ Smith−Jones", AT + 'the surname "Smith−Jones" '
         "holds − (U+2212 MINUS SIGN), a dash that looks like a hyphen: write the plain hyphen - "
         "instead", written("−", "-")),
        ("en_dash_before_a_surname", HOLDER, "C/MAJ –Oakhurst", AT + 'the surname "–Oakhurst" '
         "holds – (U+2013 EN DASH), a dash that looks like a hyphen, and a surname's hyphen "
         "stands only between two letters: remove it", described("–", "")),
        ("hyphen_before_a_surname", HOLDER, "C/MAJ -Oakhurst", AT + "in the surname "
         "\"-Oakhurst\", - and ' must stand between two letters: write \"Oakhurst\"",
         written("-Oakhurst", "Oakhurst")),
        ("comma_after_the_surname", HOLDER, "C/MAJ Oakhurst,", AT + 'the surname "Oakhurst," '
         'holds "," that is not a letter: ' + LETTERS, described(",", "")),
        ("period_after_the_surname", HOLDER, "C/MAJ Oakhurst.", AT + 'the surname "Oakhurst." '
         'holds "." that is not a letter: ' + LETTERS, described("Oakhurst.", "Oakhurst")),
        ("no_break_space_for_the_blank", HOLDER, "C/MAJ\u00A0Oakhurst", AT + "the holder holds a "
         "space character (U+00A0 NO-BREAK SPACE), which looks like a blank but no cadet can "
         "type it: write a plain blank", described("\u00A0", " ")),
        ("soft_hyphen_in_the_surname", HOLDER, "C/MAJ Oak\u00ADhurst", AT + "the holder holds an "
         "invisible character (U+00AD SOFT HYPHEN), which shows as nothing and no cadet can "
         "type it: delete it", described("\u00AD", "")),
        ("cyrillic_letter_in_a_surname", HOLDER, "C/MAJ Vаsquez", AT + 'the surname "Vаsquez" '
         "holds а (U+0430 CYRILLIC SMALL LETTER A), which looks like a but is another character: "
         'write a instead, "Vasquez"', written("Vаsquez", "Vasquez")),
        ("cyrillic_letter_for_a_capital", HOLDER, "C/MAJ Сhurchill", AT + 'the surname '
         '"Сhurchill" holds С (U+0421 CYRILLIC CAPITAL LETTER ES), which looks like C but is '
         'another character: write C instead, "Churchill"', written("Сhurchill", "Churchill")),
        ("surname_in_another_script", HOLDER, "C/MAJ 王", AT + 'the surname "王" holds 王 (U+738B '
         "CJK UNIFIED IDEOGRAPH-738B), a character of the Han script: write the surname in the "
         "Latin letters that cadets type", described("王", "Wang")),
        ("surname_in_cyrillic", HOLDER, "C/MAJ Иванов", AT + 'the surname "Иванов" holds И '
         "(U+0418 CYRILLIC CAPITAL LETTER I), a character of the Cyrillic script: write the "
         "surname in the Latin letters that cadets type", described("Иванов", "Ivanov")),
        ("two_letters_in_one", HOLDER, "C/MAJ Ĳssel", AT + 'the surname "Ĳssel" holds Ĳ (U+0132), '
         'one character that stands for "IJ": type them instead, "IJssel"',
         written("Ĳssel", "IJssel")),
        ("rank_word_in_small_letters", HOLDER, "c/maj Oakhurst", "", None),
        # Titles that could not be told apart or shown.
        ("repeated_title", "Regimental S-4\t", S3 + "\t", 'quiz/roster.tsv:4 ("Regimental S-3"): '
         "the title looks the same as the title on line 3, blanks aside: every title must "
         "differ from the others", described("S-3\tC/MAJ Pemberton", "S-4\tC/MAJ Pemberton")),
        ("title_alike_but_for_blanks", "Regimental S-4\t", "Regimental  S-3 \t",
         'quiz/roster.tsv:4 ("Regimental  S-3 "): the title looks the same as the title on line '
         "3, blanks aside: every title must differ from the others",
         described("Regimental  S-3 ", "Regimental S-4")),
        ("empty_title", S3 + "\t", "\t", "quiz/roster.tsv:3: the title is empty: write the "
         "position's title as cadets should see it", described("\n\tC/MAJ O", "\nS-3\tC/MAJ O")),
        ("title_of_blanks", S3 + "\t", "   \t", "quiz/roster.tsv:3: the title is empty: write the "
         "position's title as cadets should see it", described("   \t", "S-3\t")),
        ("title_alike_but_for_a_no_break_space", "Regimental S-4", "Regimental\u00A0S-3",
         'quiz/roster.tsv:4 ("Regimental\u00A0S-3"): the title holds a space character (U+00A0 '
         "NO-BREAK SPACE), which makes it look like a title that has a plain blank or nothing "
         "there: write a plain blank, or nothing", described("\u00A0", "")),
        *[("title_alike_but_for_" + name.lower().replace(" ", "_"), "Regimental S-4",
           "Regimental" + character + "S-3", 'quiz/roster.tsv:4 ("Regimental%sS-3"): the title '
           "holds %s (%s %s), which makes it look like a title that has a plain blank or nothing "
           "there: write a plain blank, or nothing" % (shown, kind, point, name),
           described(character, ""))
          for character, kind, point, name in LOOKALIKES
          for shown in ["<%s>" % point if character in BIDI_CONTROLS else character]],
        ("title_of_the_longest_length", S3 + "\t", "R" * 1920 + "\t", "", None),
        ("title_of_140000_characters", S3 + "\t", "R" * 140000 + "\t", 'quiz/roster.tsv:3 ("%s"...)'
         ": the title is 140000 characters long, more than the 1920 that a console of 80 columns "
         "and 25 lines shows above the answer: shorten it" % ("R" * 80),
         described("R" * 140000, "R" * 1920)),
        ("title_one_longer_than_a_screen", S3 + "\t", "Ö" * 1921 + "\t", 'quiz/roster.tsv:3 '
         '("%s"...): the title is 1921 characters long, more than the 1920 that a console of 80 '
         "columns and 25 lines shows above the answer: shorten it" % ("Ö" * 80),
         described("Ö" * 1921, "Ö" * 1920)),
        ("title_with_a_separate_accent", "Regimental S-4", "Regimental Se\u0301cretary",
         'quiz/roster.tsv:4 ("Regimental Se\u0301cretary"): the title holds an accent stored as '
         "a separate mark, as a paste can give: type the accented letter itself (ü, not u and ¨)",
         described("e\u0301", "é")),
        ("title_with_quotes_and_a_backslash", S3, 'Regimental "S-3" \\ ??= ?\\?', "", None),
        ("title_changed", S3, "Regimental S-6", "", None),
        # Control characters, each shown by its code point: none clears the
        # keeper's screen or moves its cursor.
        ("title_that_clears_the_screen", S3 + "\t", S3 + "\x1b[2J\x1b[H\t", 'quiz/roster.tsv:3 '
         '("Regimental S-3<U+001B>[2J<U+001B>[H"): the row holds 2 control characters (U+001B): '
         "remove them", described("\x1b", "")),
        ("title_that_rings_and_clears", S3 + "\t", S3 + "\x07\x1bc\t", 'quiz/roster.tsv:3 '
         '("Regimental S-3<U+0007><U+001B>c"): the row holds 2 control characters (U+0007, '
         "U+001B): remove them", described("\x07\x1b", "")),
        ("title_without_a_tab_that_clears_the_screen", S3 + "\t", S3 + "\x1b[2J ",
         'quiz/roster.tsv:3 ("Regimental S-3<U+001B>[2J C/MAJ Oakhurst"): the line holds a '
         "control character (U+001B): remove it", described("\x1b[2J ", "\t")),
        ("title_in_c1_controls", S3 + "\t", S3 + "\x9b2J\t", 'quiz/roster.tsv:3 ("Regimental '
         'S-3<U+009B>2J"): the row holds a control character (U+009B): remove it',
         described("\x9b", "")),
        ("title_that_turns_the_line_around", "Regimental S-4", "Regimental S-4\u202E",
         'quiz/roster.tsv:4 ("Regimental S-4<U+202E>"): the title holds an invisible character '
         "(U+202E RIGHT-TO-LEFT OVERRIDE), which makes it look like a title that has a plain "
         "blank or nothing there: write a plain blank, or nothing", described("\u202E", "")),
        ("control_character", HOLDER, "C/MAJ Oak\x0churst", AT + "the row holds a form feed "
         "(U+000C), which an editor shows as ^L or as a page break: remove it",
         described("\x0c", "")),
        ("c1_control_character", HOLDER, "C/MAJ Oak\x85hurst", AT + "the row holds a control "
         "character (U+0085): remove it", described("\x85", "")),
        ("delete_character", HOLDER, "C/MAJ Oak\x7fhurst", AT + "the row holds a control "
         "character (U+007F): remove it", described("\x7f", "")),
        # The file's form.
        ("tab_for_the_blank", HOLDER, "C/MAJ\tOakhurst", AT + "the line has more than two "
         "columns: write the title, a tab and the holder, and nothing after it",
         described("C/MAJ\tOakhurst", "C/MAJ Oakhurst")),
        ("blanks_for_the_tab", S3 + "\t", S3 + "    ", 'quiz/roster.tsv:3 ("Regimental S-3    '
         'C/MAJ Oakhurst"): the line has no tab between the title and the holder: write the '
         "title, a tab and the holder", described("S-3    C/MAJ", "S-3\tC/MAJ")),
        ("tab_in_a_quoted_title", S3 + "\t", '"Regimental\tS-3"\t', 'quiz/roster.tsv:3 ("Regimental'
         '<U+0009>S-3"): a text in double quotes holds a tab: write a blank instead',
         described("Regimental\tS-3", "Regimental S-3")),
        ("form_feed_between_two_positions", "Regimental S-4\t", "\x0c\nRegimental S-4\t",
         "quiz/roster.tsv:4: the line holds a form feed (U+000C), which an editor shows as ^L or "
         "as a page break: remove it", described("\x0c", "")),
        ("form_feed_and_blanks_on_a_line", "Regimental S-4\t", " \x0c \nRegimental S-4\t",
         "quiz/roster.tsv:4: the line holds a form feed (U+000C), which an editor shows as ^L or "
         "as a page break: remove it", described(" \x0c ", "")),
        ("line_of_blanks", "Regimental S-4\t", "   \nRegimental S-4\t", "quiz/roster.tsv:4: the "
         "line holds only blanks: remove them, as an empty line is ignored",
         described("   \n", "\n")),
        ("line_of_blanks_and_tabs", "Regimental S-4\t", "  \t \t\nRegimental S-4\t",
         "quiz/roster.tsv:4: the line holds only blanks: remove them, as an empty line is ignored",
         described("  \t \t\n", "\t\t\n")),
        ("carriage_return_inside_a_line", HOLDER, "C/MAJ Oak\rhurst", "quiz/roster.tsv:3: the "
         "line holds a carriage return that ends no line: remove it", described("\r", "")),
        ("empty_lines_and_empty_columns", "Regimental S-4\tC/MAJ Pemberton\n",
         "\n\t\t\nRegimental S-4\tC/MAJ Pemberton\t\t\n\n", "", None),
        ("header_in_capitals", "title\tholder", "Title\tHolder", "", None),
        ("no_header", "title\tholder\n", "", "quiz/roster.tsv:1: the first line is not the header "
         "line: write title<TAB>holder above the first position",
         described("Professor", "title\tholder\nProfessor")),
        ("only_the_header", FIXTURE[len("title\tholder\n"):], "", "quiz/roster.tsv: the file "
         "holds no position: write one a line, its title and its holder apart by a tab",
         described("holder\n", "holder\nRegimental S-3\tC/MAJ Oakhurst\n")),
        ("empty_file", FIXTURE, "", "quiz/roster.tsv:1: the file holds no header line: write "
         "title<TAB>holder as its first line, then one position a line",
         described("", "title\tholder\nRegimental S-3\tC/MAJ Oakhurst\n")),
        ("quote_never_closed", S3, '"Regimental S-3', "quiz/roster.tsv:3: " + UNCLOSED,
         described('"Regimental', "Regimental")),
        ("quote_never_closed_in_a_holder", HOLDER, '"C/MAJ Oakhurst', "quiz/roster.tsv:3: " +
         UNCLOSED, described('"C/MAJ', "C/MAJ")),
        ("quoted_word_at_the_title's_start", S3, '"Regimental" S-3', "quiz/roster.tsv:3: " +
         GOES_ON + '"""Regimental"" S-3"', written('"Regimental" S-3', '"""Regimental"" S-3"')),
        ("the_advice_for_a_quoted_word", S3, '"""Regimental"" S-3"', "", None),
        ("quoted_word_at_the_holder's_start", HOLDER, '"C/MAJ" Oakhurst', "quiz/roster.tsv:3: " +
         HOLDER_QUOTED + '"C/MAJ Oakhurst"', written('"C/MAJ" Oakhurst', "C/MAJ Oakhurst")),
        ("blank_after_a_quoted_title", S3 + "\t", '"Regimental S-3" \t', "quiz/roster.tsv:3: " +
         GOES_ON + '"""Regimental S-3"" "', written('"Regimental S-3" ', '"""Regimental S-3"" "')),
        ("quoted_text_after_a_quoted_title", "Regimental S-4\tC/MAJ Pemberton",
         '"Regimental ""S-4"""\t"C/MAJ" Pemberton', "quiz/roster.tsv:4: " + HOLDER_QUOTED +
         '"C/MAJ Pemberton"', written('"C/MAJ" Pemberton', "C/MAJ Pemberton")),
        ("quoted_text_after_a_quoted_blank", "Regimental S-4\tC/MAJ Pemberton",
         '"Regimental S-4 "\t"C/MAJ" Pemberton', "quiz/roster.tsv:4: " + HOLDER_QUOTED +
         '"C/MAJ Pemberton"', written('"C/MAJ" Pemberton', '"C/MAJ Pemberton"')),
        ("nul_character", HOLDER, "C/MAJ Oak\0hurst", "quiz/roster.tsv:3: " + NUL,
         described("\0", "")),
        ("nul_character_in_the_header", "title\t", "title\0\t", "quiz/roster.tsv:1: " + NUL,
         described("\0", "")),
    ]

    def test_each_edit(self):
        for name, old, new, expected, fix in self.CASES:
            with self.subTest(case=name):
                text = edited(old, new)
                status, errors, rows = run_check(text.encode("utf-8"))
                if not expected:
                    self.assertEqual((status, errors), (0, ""))
                    self.assertIsNotNone(rows)
                    continue
                self.assertEqual(errors, expected + "\n")
                self.assertEqual(status, 1)
                self.assertIsNone(rows, "rows written for a roster with a slip")
                kind, wrong, right = fix
                if kind == "written":
                    self.assertIn(right, expected)
                status, errors, rows = run_check(edited(wrong, right, text, count=-1).encode())
                self.assertEqual((status, errors), (0, ""), "the fix %r" % (fix,))
                self.assertIsNotNone(rows)

    def test_a_slip_after_a_quoted_line_end(self):
        """The line of a slip after a quoted text that holds a line end; and
        once it is mended, the line end itself."""
        text = edited("Regimental S-4\tC/MAJ Pemberton", '"Regimental\nS-4"\t"C/MAJ" Pemberton')
        rounds = [("quiz/roster.tsv:5: " + HOLDER_QUOTED + '"C/MAJ Pemberton"',
                   written('"C/MAJ" Pemberton', "C/MAJ Pemberton")),
                  ('quiz/roster.tsv:4 ("Regimental<U+000A>S-4"): a text in double quotes holds a '
                   "line end: write a blank instead",
                   described("Regimental\nS-4", "Regimental S-4")),
                  ("", None)]
        for expected, fix in rounds:
            with self.subTest(expected=expected):
                status, errors, _ = run_check(text.encode("utf-8"))
                self.assertEqual((status, errors), (1, expected + "\n") if expected else (0, ""))
                if fix:
                    kind, wrong, right = fix
                    if kind == "written":
                        self.assertIn(right, expected)
                    text = edited(wrong, right, text)

    def test_the_file_missing(self):
        status, errors, rows = run_check(None)
        self.assertEqual(errors, "quiz/roster.tsv: the file is missing: it holds a header line "
                         "title<TAB>holder, then one position a line, its title and its holder "
                         "apart by a tab\n")
        self.assertEqual((status, rows), (1, None))

    def test_every_slip_is_named(self):
        """Each line with a slip gets its own line, in the file's order: one
        that cannot be read as a row hides none of the rows after it."""
        text = ("title\tholder\n"
                "Professor of Naval Science \tCPT Brennick\n"
                "Regimental S-3 C/MAJ Oakhurst\n"
                "Regimental S-4\tC/MAJ pemberton\n"
                '"Alpha" Company CO\tC/MAJ Öztürk\n'
                "Bravo Company CO\t\n"
                "Charlie Company CO\tC/MAJ Qu\0igley\n"
                "Delta Company CO\texit Smith\n"
                "\x0c\n"
                "Echo Company CO\tC/MAJ Smith\tC/MAJ Jones\n"
                "Professor of Naval Science \tCPT Other\n"
                "Fox Company CO\tC/MAJ Oak\rhurst\n"
                "Golf Company CO\tC/MAJ Smith’\n")
        at = 'quiz/roster.tsv:%d ("%s"): '
        self.assertEqual(run_check(text.encode("utf-8")), (1, "".join(line + "\n" for line in [
            at % (3, "Regimental S-3 C/MAJ Oakhurst") + "the line has no tab between the title "
            "and the holder: write the title, a tab and the holder",
            at % (4, "Regimental S-4") + 'the surname "pemberton" ' + CAPITAL +
            ': write "Pemberton"',
            "quiz/roster.tsv:5: " + GOES_ON + '"""Alpha"" Company CO"',
            at % (6, "Bravo Company CO") + "the holder is missing: " + EXAMPLE,
            "quiz/roster.tsv:7: " + NUL,
            at % (8, "Delta Company CO") + "the rank word exit ends the quiz, so no answer could "
            "match: write the holder's rank",
            "quiz/roster.tsv:9: the line holds a form feed (U+000C), which an editor shows as ^L "
            "or as a page break: remove it",
            at % (10, "Echo Company CO") + "the line has more than two columns: write the title, "
            "a tab and the holder, and nothing after it",
            at % (11, "Professor of Naval Science ") + "the title looks the same as the title on "
            "line 2, blanks aside: every title must differ from the others",
            "quiz/roster.tsv:12: the line holds a carriage return that ends no line: remove it",
            at % (13, "Golf Company CO") + 'the surname "Smith’" holds ’ (U+2019 RIGHT SINGLE '
            "QUOTATION MARK), a typographic apostrophe or accent, and a surname's apostrophe "
            "stands only between two letters: remove it"]), None))

    def test_the_count(self):
        self.assertEqual(run_check(FIXTURE.encode("utf-8"), "--count"), (0, "", "4\n"))
        self.assertEqual(run_check(QUOTED.replace("\n", "\n\n").encode("utf-8"), "--count"),
                         (0, "", "4\n"))
        status, printed, errors = check_in_process(["/dev/null", SHOWN, "--count"])
        self.assertEqual((status, printed), (1, ""))
        self.assertNotEqual(errors, "")


RESTORE = (": restore the roster of the last commit, git checkout quiz/roster.tsv, then make "
           "your edit again")
TOO_LARGE = ("quiz/roster.tsv: the file is larger than 1048576 bytes (1 MiB), far more than a "
             "roster of thousands of positions" + RESTORE)

# How long a run of the check on what no check reads may take, in seconds:
# one that waits for a FIFO's writer waits for ever.
NO_WAIT_LIMIT = 10


class TheFileItself(unittest.TestCase):
    """What stands in the roster's place: a file far larger than a roster,
    or no file at all (a FIFO, a device), which the check never waits for.
    Each told in one line, whose fix, typed in a project whose last commit
    has the fixture as its roster, makes the next check pass."""

    def told_and_restored(self, make, line, process=False):
        """Makes the roster's path with make(path) in such a project, then
        checks that the line is the whole of what the check writes, and that
        its fix typed makes the next check pass. With process, the check
        runs as a program of its own, and must end within NO_WAIT_LIMIT."""
        with project(None, committed=True) as folder:
            make(os.path.join(folder, SHOWN))
            status, errors, rows = check_folder(folder, process=process, limit=NO_WAIT_LIMIT)
            self.assertEqual((status, errors, rows), (1, line + "\n", None))
            type_the_fix(self, folder, line)
            self.assertEqual(check_folder(folder, "--count"), (0, "", "4\n"))

    def test_a_file_past_the_bound(self):
        def sparse(size):
            def make(path):
                with open(path, "wb") as stream:
                    stream.truncate(size)
            return make

        def holding(data):
            def make(path):
                with open(path, "wb") as stream:
                    stream.write(data)
            return make
        bound = rostercheck.LARGEST_ROSTER
        cases = {
            "of_200_mb": sparse(200 * 1000 * 1000),
            "of_a_tebibyte": sparse(1 << 40),
            "of_2_million_rows": holding(b"title\tholder\n" + b"R\tC/MAJ Smith\n" * 2000000),
            "one_byte_past_the_bound": holding(FIXTURE.encode() + b"\n" * (
                bound + 1 - len(FIXTURE.encode()))),
        }
        for name, make in cases.items():
            with self.subTest(case=name):
                # A check that read it whole would run out of memory.
                self.told_and_restored(make, TOO_LARGE, process=name == "of_a_tebibyte")

    def test_a_roster_at_the_bound(self):
        """A roster of LARGEST_ROSTER bytes, most of them in a line of empty
        cells, such as a spreadsheet writes, which the check takes."""
        data = FIXTURE.encode() + b"\t" * (rostercheck.LARGEST_ROSTER - len(FIXTURE.encode()))
        self.assertEqual(run_check(data, "--count"), (0, "", "4\n"))

    def test_no_file(self):
        cases = {
            "a_fifo": (os.mkfifo, "a FIFO"),
            "dev_zero": (lambda path: os.symlink("/dev/zero", path), "a device"),
            "dev_null": (lambda path: os.symlink(os.devnull, path), "a device"),
            "a_folder": (os.mkdir, "a folder"),
        }
        for name, (make, kind) in cases.items():
            with self.subTest(case=name):
                # A check that opened the FIFO would wait for its writer.
                self.told_and_restored(make, "quiz/roster.tsv: it is %s, not a file, and the check "
                                       "reads none%s" % (kind, RESTORE), process=name == "a_fifo")


def copy_line(name, what):
    """The line that refuses the copy quiz/NAME: what it is and its fix."""
    return "quiz/%s: %s" % (name, what % shlex.quote("quiz/" + name))


SAME = "a copy of quiz/roster.tsv under another name, which holds the same: remove it, rm %s"
NEWER = ("a copy of quiz/roster.tsv under another name, and the newer of the two, which the "
         "build does not read: keep it as the roster, mv %s quiz/roster.tsv")
OLDER = ("an older copy of quiz/roster.tsv under another name, which the build does not read: "
         "keep quiz/roster.tsv and remove the copy, rm %s")


class CopiesBeside(unittest.TestCase):
    """A copy of the roster under another name beside it (a spreadsheet's
    Save As, a download, a file manager's copy) may hold the keeper's edit:
    the check refuses while it stands there, in every mode, and tells which
    of the two to keep."""

    REFUSED = ["roster.tsv.txt", "Roster.TSV.txt", "roster.tsv.csv", "roster.txt", "roster.CSV",
               "ROSTER.TXT", "roster (1).tsv", "roster (2).tsv", "roster(1).tsv",
               "roster copy.tsv", "roster copy 2.tsv", "Copy of roster.tsv",
               "Copy (2) of roster.tsv", "roster - Copy.tsv", "roster - Copy (2).tsv",
               "roster (copy).tsv", "roster (another copy).tsv", "roster (3rd copy).tsv",
               "roster (1).tsv.txt", "roster (Copy 2).tsv"]
    TAKEN = ["roster.cpp", "roster.h", "roster.tsv~", ".roster.tsv.swp", "roster.tsv.txt.bak",
             "myroster.txt", "rosterrows.inc", "roster (1).cpp", "roster-2026.tsv",
             "roster old.tsv", "roster (1)x.tsv"]

    def test_each_name(self):
        cases = [([name], [copy_line(name, SAME)]) for name in self.REFUSED] + [
            (["roster.txt", "roster (1).tsv"], [copy_line("roster (1).tsv", SAME),
                                                copy_line("roster.txt", SAME)]),
            (self.TAKEN, [])]
        for names, lines in cases:
            for mode in [(), ("--count",)]:
                with self.subTest(beside=names, mode=mode), project(
                        FIXTURE.encode("utf-8"), beside=names) as folder:
                    status, errors, rows = check_folder(folder, *mode)
                    self.assertEqual(errors.splitlines(), lines)
                    self.assertEqual(status, 1 if lines else 0)
                    self.assertEqual(rows is None or rows == "", bool(lines))
                    for line in lines:
                        type_the_fix(self, folder, line)
                    self.assertEqual(check_folder(folder, *mode)[:2], (0, ""))

    def test_which_to_keep(self):
        """The roster when the copy is the older, the copy when it is the
        newer or stands alone: after the fix, the build reads the one kept."""
        edit = edited("C/MAJ Oakhurst", "C/MAJ Quigley").encode("utf-8")
        cases = [
            ("the_copy_newer", FIXTURE.encode("utf-8"), 10, NEWER, "C/MAJ Quigley"),
            ("of_the_same_time", FIXTURE.encode("utf-8"), 0, NEWER, "C/MAJ Quigley"),
            ("the_copy_older", FIXTURE.encode("utf-8"), -10, OLDER, "C/MAJ Oakhurst"),
            ("no_roster_but_the_copy", None, 0, NEWER, "C/MAJ Quigley"),
        ]
        for name, roster, later, what, holder in cases:
            with self.subTest(case=name), project(roster) as folder:
                copy = os.path.join(folder, "quiz", "roster (1).tsv")
                with open(copy, "wb") as stream:
                    stream.write(edit)
                if roster is not None:
                    at = os.stat(os.path.join(folder, SHOWN)).st_mtime_ns
                    os.utime(copy, ns=(at + later * 10**9, at + later * 10**9))
                status, errors, rows = check_folder(folder)
                self.assertEqual((status, errors, rows), (
                    1, copy_line("roster (1).tsv", what) + "\n", None))
                type_the_fix(self, folder, errors.rstrip("\n"))
                status, errors, rows = check_folder(folder)
                self.assertEqual((status, errors), (0, ""))
                self.assertIn(b'ROSTER_ROW("Regimental S-3", "%s")\n' % holder.encode(), rows)

    def test_a_fifo_under_a_copys_name_is_not_read(self):
        with project(FIXTURE.encode("utf-8")) as folder:
            os.mkfifo(os.path.join(folder, "quiz", "roster (1).tsv"))
            self.assertEqual(check_folder(folder, "--count", process=True, limit=NO_WAIT_LIMIT),
                             (0, "", "4\n"))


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
                 'quiz/roster.tsv:4 ("Regimental S-4"): the surname "Vаsquez" holds а (U+0430 '
                 "CYRILLIC SMALL LETTER A), which looks like a but is another character: write a "
                 'instead, "Vasquez"\n')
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
            old = os.path.join(folder, "old.tsv")
            with open(old, "w", encoding="utf-8") as stream:
                stream.write(FIXTURE)
            status, printed, errors = check_process(
                [roster, SHOWN, "--changes-since", old, "1.2.0"])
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
        cases = [(b"", "the roster of 1.2.0:1: the file holds no header line: write "
                  "title<TAB>holder as its first line, then one position a line"),
                 (None, "the roster of 1.2.0: it is a device, not a file, and the check reads "
                  "none"),
                 (b"\n" * (rostercheck.LARGEST_ROSTER + 1), "the roster of 1.2.0: the file is "
                  "larger than 1048576 bytes (1 MiB), far more than a roster of thousands of "
                  "positions")]
        for data, line in cases:
            with self.subTest(line=line), tempfile.TemporaryDirectory() as folder:
                old = os.path.join(folder, "old.tsv")
                if data is None:
                    old = os.devnull
                else:
                    with open(old, "wb") as stream:
                        stream.write(data)
                status, errors, _ = run_check(FIXTURE.encode("utf-8"), "--changes-since", old,
                                              "1.2.0")
                self.assertEqual((status, errors), (1, line + "\n"))

    def test_usage_errors(self):
        for arguments in [[], ["roster.tsv", SHOWN], ["roster.tsv", SHOWN, "--count", "--out", "x"],
                          ["roster.tsv", SHOWN, "--letters"], ["roster.tsv", SHOWN, "--co"],
                          ["roster.tsv", SHOWN, "--changes-since", "old"]]:
            with self.subTest(arguments=arguments):
                status, printed, errors = check_in_process(arguments)
                self.assertEqual((status, printed), (2, ""))
                self.assertTrue(errors.startswith("usage: rostercheck "), errors)
                self.assertIn("rostercheck: error: ", errors)


# The release's listing of the roster's changes, which runs the check on the
# roster of the release below as the project's git history has it.
HISTORY = os.path.join(os.path.dirname(os.path.abspath(CHECK)), "releaserules", "history.py")
history_loader = importlib.machinery.SourceFileLoader("history", HISTORY)
history = importlib.util.module_from_spec(importlib.util.spec_from_loader("history",
                                                                          history_loader))
history_loader.exec_module(history)


class ReleaseHistory(unittest.TestCase):
    """A release's roster that the check refuses, as the release's listing
    of the roster's changes tells it: with the check's first line, the one
    that names the first slip."""

    def test_the_checks_first_line(self):
        with tempfile.TemporaryDirectory() as folder:
            for sub in ("debian", "quiz", "tools"):
                os.makedirs(os.path.join(folder, sub))
            shutil.copy(CHECK, os.path.join(folder, "tools", "rostercheck"))
            released = edited("C/MAJ Pemberton", "exit Pemberton",
                              edited("C/MAJ Oakhurst", "C/MAJ oakhurst"))
            for path, text in [(SHOWN, released), ("debian/changelog", (
                    "corpsquiz (1.0.0) unstable; urgency=medium\n\n  * The first release.\n\n"
                    " -- Dana Keeper <keeper@example.org>  Thu, 17 Dec 2026 09:30:00 +0100\n"))]:
                with open(os.path.join(folder, path), "w", encoding="utf-8") as stream:
                    stream.write(text)
            git(folder, "init", "-q")
            git(folder, "add", ".")
            git(folder, "commit", "-q", "-m", "1.0.0")
            with open(os.path.join(folder, SHOWN), "w", encoding="utf-8") as stream:
                stream.write(FIXTURE)
            listing = history.changes_since(folder, "1.0.0")
        self.assertEqual(listing, "The roster against 1.0.0: the roster's check cannot read the "
                         'roster of that release (the roster of 1.0.0:3 ("Regimental S-3"): the '
                         'surname "oakhurst" ' + CAPITAL + ': write "Oakhurst"); compare the '
                         "roster with that release's by hand before publishing.")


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
                """Saves the keeper's edit beside the roster, after it."""
                with open(saved, "wb") as stream:
                    stream.write(codecs.BOM_UTF16_LE + edited("C/MAJ Oakhurst", "C/MAJ Quigley")
                                 .replace("\n", "\r\n").encode("utf-16-le"))
                later = os.stat(roster).st_mtime_ns + 10**9
                os.utime(saved, ns=(later, later))
            save_as()
            stopped = run(*play)
            self.assertNotEqual(stopped.returncode, 0)
            first = stopped.stderr.split("\n")[0]
            self.assertEqual(first, copy_line("roster.tsv.txt", NEWER))
            type_the_fix(self, folder, first)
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
            # else to build, here one of the roster as it stands.
            save_as()
            stopped = run(*play)
            self.assertNotEqual(stopped.returncode, 0)
            first = stopped.stderr.split("\n")[0]
            self.assertEqual(first, copy_line("roster.tsv.txt", SAME))
            type_the_fix(self, folder, first)
            built = run(*play)
            self.assertEqual((built.returncode, built.stderr), (0, ""))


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
