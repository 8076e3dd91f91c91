#!/usr/bin/python3
"""The release as the keeper meets it: tools/releasecheck on a project
whose changelog a keeper has just edited, what the Debian package's build
takes from it (debian/rules, as dh_gencontrol and dpkg-gencontrol write the
package's control file), lintian's verdict as the package command gives it,
and cpack's reading of it for the Windows packages (cmake/release.cmake),
with the Windows installer's version that cmake/windowspackage.cmake then
gives it, as msiinfo reads it.

    release_test.py CMAKE [CLASS...]

Each changelog of tests/changelog_entries.py must stop the release with
exactly its line, or give the packages what the entry says; where the line
gives a fix, the fix typed as the line gives it makes a changelog that the
release takes. The tool runs
in this process (its start, Debian's library, costs more than a case), on
a folder of its own; the changes of the roster since the release below are
read from a git history made for the case, in both forms the roster has
had and from the changelog's folders of before and now; and the package's
control file and cpack's reading take the keeper's name verbatim. Debian's own
verdict on the same entries is CI's changelogAgainstLintian step."""

import contextlib
import hashlib
import importlib.machinery
import importlib.util
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from debian import deb822

CMAKE = sys.argv[1] if len(sys.argv) > 1 else "cmake"
ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
TOOL = os.path.join(ROOT, "tools", "releasecheck")
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import changelog_entries as entries  # noqa: E402
from changelog_entries import FIXTURE, KEEPER, above, entry  # noqa: E402
from readme_packages import install  # noqa: E402

loader = importlib.machinery.SourceFileLoader("releasecheck", TOOL)
releasecheck = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
loader.exec_module(releasecheck)
changelog = releasecheck.changelog
from releaserules import names  # noqa: E402

# The roster's positions, as its check counts them.
POSITIONS = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "rostercheck"),
                            os.path.join(ROOT, "quiz", "roster.tsv"), "quiz/roster.tsv",
                            "--count"], capture_output=True, text=True, check=True,
                           timeout=60).stdout.strip()


@contextlib.contextmanager
def project(changelog, roster=True):
    """A project folder with the changelog's bytes (None: none), and the
    roster and its check when asked."""
    with tempfile.TemporaryDirectory() as folder:
        for sub in ("debian", "doc", "quiz", "tools"):
            os.makedirs(os.path.join(folder, sub))
        if roster:
            shutil.copy(os.path.join(ROOT, "quiz", "roster.tsv"), os.path.join(folder, "quiz"))
            shutil.copy(os.path.join(ROOT, "tools", "rostercheck"),
                        os.path.join(folder, "tools"))
        if changelog is not None:
            with open(os.path.join(folder, "debian", "changelog"), "wb") as stream:
                stream.write(changelog)
        yield folder


def check(folder, *arguments):
    """releasecheck's status, standard output and standard error."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = releasecheck.main(["--source", folder, *arguments])
    return status, out.getvalue(), err.getvalue()


# The fixes that give no line to type, since only the keeper knows it (a
# name, an address, a version beyond Windows Installer's) or the guide
# shows it whole.
UNTYPED = ("write your own name and address", "write at most 255 in the first",
           "write the release's entry, as doc/keeper.md's A release shows it",
           "write the line as the entries below write theirs")


def typed(changelog, line):
    """The changelog's bytes with the fix of the release's line applied as
    the keeper types it, or None where the fix is none to type. Fails on a
    fix of another form, so that a new one is taught here first."""
    number = int(re.match(r"debian/changelog:(\d+): ", line).group(1))
    if any(phrase in line for phrase in UNTYPED):
        return None
    if line.endswith("save it as UTF-8 without a byte-order mark"):
        return changelog[len(b"\xef\xbb\xbf"):]
    if "save the file as UTF-8, where the line reads" in line:
        return changelog.decode("cp1252").encode("utf-8")
    lines = changelog.decode("utf-8").split("\n")
    broken = re.search(r'break it before "(.*)", going on in a line that begins with four '
                       r'blanks$', line)
    moved = re.search(r"move its lines, (\d+) to (\d+), to the top of the file$", line)
    given = re.search(r'(?: as| as in|,) "(.*)"$', line)
    if moved:
        first, last = int(moved.group(1)), int(moved.group(2))
        entry = lines[first - 1:last]
        del lines[first - 1:last]
        lines[:0] = entry + [""]
    elif broken:
        at = lines[number - 1].index(" " + broken.group(1))
        lines[number - 1:number] = [lines[number - 1][:at], "    " + lines[number - 1][at + 1:]]
    elif not given:
        raise AssertionError("the line gives no fix that this test can type: %r" % line)
    elif "above this one" in line or "under its head line" in line:
        lines.insert(number - 1, given.group(1))
    elif "after its change lines" in line:
        lines.insert(number, given.group(1))
    else:
        lines[number - 1] = given.group(1)
    return "\n".join(lines).encode("utf-8")


# Names that Windows Installer cannot hold, the line that the Windows
# packages stop with, and the name as it gives it.
WINDOWS_NAMES = [
    ("romanian", "Ştefan Ăla <k@example.org>", '"Ş" (U+015E LATIN CAPITAL LETTER S WITH '
     'CEDILLA) of the name "Ştefan Ăla"', "Stefan Ala <k@example.org>"),
    ("polish_and_german", "Łucja Müller <lucja@example.org>", '"Ł" (U+0141 LATIN CAPITAL '
     'LETTER L WITH STROKE) of the name "Łucja Müller"', "Lucja Müller <lucja@example.org>"),
    ("chinese", "李小龍 <li.xiaolong@example.org>", '"李" (U+674E CJK UNIFIED IDEOGRAPH-674E) of '
     'the name "李小龍"', "Li Xiaolong <li.xiaolong@example.org>"),
]

# Names as the publish reads them from a package, and what the release
# says of each: the words of the line that the changelog's trailer line
# with that name stops with.
NAMES = [
    ("Dana Keeper", None),
    ("José \"Keeper, K\" d'Ávila", None),
    ("Dana\u200bKeeper", 'the name holds an invisible character (U+200B ZERO WIDTH SPACE) '
     'after "Dana"'),
    ("Dana\x1b[2JKeeper", 'the name holds a control character (U+001B) after "Dana"'),
    ("Keeper, Jane", 'the name "Keeper, Jane" holds a comma, which Debian reads as the end of '
     'one contact and the start of another'),
    ("\u201cKeeper; Jane\u201d", 'the name "\u201cKeeper; Jane\u201d" is in typographic quotes '
     '(\u201c \u201d), which Debian does not read as quotes'),
    ("Jane (Q Keeper", 'the name "Jane (Q Keeper" holds a double quote or a parenthesis that '
     'none closes'),
    ("Your Name", 'the name "Your Name" is the example of doc/keeper.md'),
    ("", "the name is empty"),
]


class Lines(unittest.TestCase):
    """Every changelog of the table stops the release with its one line,
    or passes; the fix that the line gives, typed, passes."""

    def assertTaken(self, changelog, *arguments):
        with project(changelog, roster=False) as folder:
            status, _, err = check(folder, "--value", "version", *arguments)
        self.assertEqual((status, err), (0, ""), "the fix typed gives\n%s" % changelog.decode(
            "utf-8", "replace"))

    def test_each_entry(self):
        for name, changelog, expected, _ in entries.TAKEN + entries.REFUSED:
            with self.subTest(case=name), project(changelog, roster=False) as folder:
                status, out, err = check(folder, "--value", "version")
                if expected is None:
                    self.assertEqual((status, err), (0, ""))
                    continue
                self.assertEqual((status, out), (1, ""))
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(entries.matches(err.rstrip("\n"), expected),
                                "%r\nis not\n%r" % (err, expected))
                fixed = typed(changelog, err.rstrip("\n"))
                if fixed is not None:
                    self.assertTaken(fixed)

    def test_a_missing_changelog(self):
        with project(None, roster=False) as folder:
            self.assertEqual(check(folder), (1, "", "debian/changelog: the file is missing: "
                                             "restore it (git checkout debian/changelog)\n"))

    def test_a_name_that_windows_installer_cannot_hold(self):
        for case, keeper, character, better in WINDOWS_NAMES:
            with self.subTest(case=case), project(above(keeper=keeper)) as folder:
                self.assertEqual(check(folder, "--value", "name")[:2],
                                 (0, keeper.split(" <")[0] + "\n"))
                line = ('debian/changelog:5: the Windows installer cannot hold the character %s '
                        'as its publisher, since Windows Installer holds only the letters of '
                        'Western Europe (code page 1252): write the name in those letters, as '
                        '" -- %s  %s"' % (character, better, entries.DATE))
                self.assertEqual(check(folder, "--windows"), (1, "", line + "\n"))
                self.assertTaken(typed(above(keeper=keeper), line), "--windows")

    def test_the_name_alone_as_the_publish_holds_it(self):
        for name, said in NAMES:
            with self.subTest(name=name):
                self.assertEqual(names.name_problem(name), said)
                if name and name != names.EXAMPLE_NAME:
                    with project(above(keeper=name + " <k@example.org>"), roster=False) as folder:
                        status, _, err = check(folder, "--value", "name")
                    self.assertEqual(status, 0 if said is None else 1, err)
                    self.assertTrue(err.startswith("debian/changelog:5: %s: " % said) if said
                                    else err == "", err)

    def test_a_roster_slip_stops_the_release(self):
        with project(FIXTURE.encode()) as folder:
            with open(os.path.join(folder, "quiz", "roster.tsv"), "a") as stream:
                stream.write("Regimental S-9 C/MAJ Nobody\n")
            status, out, err = check(folder)
            self.assertEqual((status, out), (1, ""))
            self.assertRegex(err, r'^quiz/roster.tsv:\d+ \("Regimental S-9 C/MAJ Nobody"\): '
                             r'the line has no tab[^\n]*\n$')


class Values(unittest.TestCase):
    """What the packages take from an entry that passes."""

    CASES = [
        ("unedited", FIXTURE, dict(
            version="1.0.0", epoch="", upstream="1.0.0", revision="", below="",
            **{"file-version": "1.0.0", "installer-version": "1.0.0",
               "maintainer": "corpsquiz developers <corpsquiz@example.org>",
               "name": "corpsquiz developers", "address": "corpsquiz@example.org",
               "trailer-line": "8", "timestamp": "1797379200",
               "changelog-name": "changelog.gz", "positions": POSITIONS})),
        ("revision", entry("1.1.0-1") + FIXTURE, dict(
            version="1.1.0-1", upstream="1.1.0", revision="1", below="1.0.0",
            **{"changelog-name": "changelog.Debian.gz", "maintainer": KEEPER,
               "timestamp": "1797496200", "trailer-line": "5"})),
        ("epoch_tilde_and_plus", entry("1:1.2.3~rc1+corps-2") + FIXTURE, dict(
            version="1:1.2.3~rc1+corps-2", epoch="1", upstream="1.2.3~rc1+corps", revision="2",
            **{"file-version": "1.2.3~rc1+corps-2", "installer-version": "1.2.3"})),
        ("far_west", entry(date="Wed, 16 Dec 2026 13:00:00 -1200") + FIXTURE,
         dict(timestamp=str(1797379200 + 25 * 3600))),
        ("marks_as_written", entry(keeper='José "K\\\\n; ${X}" & \'q\' <k+q@example.org>') +
         FIXTURE, dict(maintainer='José "K\\\\n; ${X}" & \'q\' <k+q@example.org>',
                       name='José "K\\\\n; ${X}" & \'q\'', address="k+q@example.org")),
    ]

    def test_each_entry(self):
        for name, changelog, expected in self.CASES:
            with self.subTest(case=name), project(changelog.encode()) as folder:
                status, out, err = check(folder, "--windows")
                self.assertEqual((status, err), (0, ""))
                values = json.loads(out)
                self.assertEqual(sorted(values), sorted(releasecheck.VALUES))
                for key, value in expected.items():
                    self.assertEqual(values[key], value, key)

    def test_one_value(self):
        with project((entry("1:1.1.0-1") + FIXTURE).encode()) as folder:
            # An empty line at the roster's end, which its check takes.
            with open(os.path.join(folder, "quiz", "roster.tsv"), "a") as stream:
                stream.write("\n")
            for key, value in (("version", "1:1.1.0-1"), ("file-version", "1.1.0-1"),
                               ("name", "Dana Keeper"), ("positions", POSITIONS)):
                self.assertEqual(check(folder, "--value", key), (0, value + "\n", ""))


def git(folder, *arguments):
    subprocess.run(["git", "-C", folder, "-c", "user.name=T", "-c", "user.email=t@example.org",
                    *arguments], check=True, capture_output=True, timeout=30)


def write(folder, path, text):
    os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
    with open(os.path.join(folder, path), "w", encoding="utf-8") as stream:
        stream.write(text)


TODAY = ("title\tholder\nRegimental S-3\tC/MAJ Newholder\nRegimental S-5\tC/MAJ Quillan\n"
         "Alpha Company CO\tC/MAJ Öztürk\n")
CHANGES = ('The roster against 1.0.0: 1 positions added, 1 removed, 1 holders changed.\n'
           '  added: "Regimental S-5", C/MAJ Quillan\n'
           '  removed: "Regimental S-4", C/MAJ Pemberton\n'
           '  new holder: "Regimental S-3", C/MAJ Newholder, was C/MAJ Oakhurst\n')


class Changes(unittest.TestCase):
    """The roster's changes since the release below, from the history."""

    def changes(self, released, released_changelog="debian/changelog"):
        """The tool's listing after a history whose release 1.0.0 had the
        files given, path to text, and its changelog at released_changelog,
        and a release 1.1.0 on today's roster, committed with the changelog
        moved to debian/changelog when it was elsewhere."""
        with project(FIXTURE.encode()) as folder:
            os.remove(os.path.join(folder, "quiz", "roster.tsv"))
            for path, text in released.items():
                write(folder, path, text)
            os.renames(os.path.join(folder, "debian", "changelog"),
                       os.path.join(folder, released_changelog))
            git(folder, "init", "-q")
            git(folder, "add", ".")
            git(folder, "commit", "-q", "-m", "1.0.0")
            for path in released:
                git(folder, "rm", "-q", path)
            if released_changelog != "debian/changelog":
                os.makedirs(os.path.join(folder, "debian"), exist_ok=True)
                git(folder, "mv", released_changelog, "debian/changelog")
            write(folder, "quiz/roster.tsv", TODAY)
            write(folder, "debian/changelog", entry() + FIXTURE)
            git(folder, "add", ".")
            git(folder, "commit", "-q", "-m", "1.1.0")
            return check(folder, "--roster-changes")

    def test_a_release_of_the_tab_separated_roster(self):
        self.assertEqual(self.changes({"quiz/roster.tsv": (
            "title\tholder\nRegimental S-3\tC/MAJ Oakhurst\nRegimental S-4\tC/MAJ Pemberton\n"
            "Alpha Company CO\tC/MAJ Öztürk\n")}), (0, CHANGES, ""))

    def test_a_release_whose_changelog_was_in_doc(self):
        self.assertEqual(self.changes({"quiz/roster.tsv": (
            "title\tholder\nRegimental S-3\tC/MAJ Oakhurst\nRegimental S-4\tC/MAJ Pemberton\n"
            "Alpha Company CO\tC/MAJ Öztürk\n")}, "doc/changelog"), (0, CHANGES, ""))

    def test_a_release_of_the_c_rows(self):
        self.assertEqual(self.changes({"quiz/rosterrows.inc": (
            '/* The rows, one a line, each\n *     ROSTER_ROW("title", "holder")\n */\n\n'
            'ROSTER_ROW("Regimental S-3", "C/MAJ Oakhurst")\n'
            'ROSTER_ROW("Regimental S-4", "C/MAJ Pemberton")\n'
            'ROSTER_ROW("Alpha Company CO", "C/MAJ \\303\\226zt\\303\\274rk")\n')}),
            (0, CHANGES, ""))

    def test_a_release_without_a_roster(self):
        self.assertEqual(self.changes({"README": "no roster\n"}), (
            0, "The roster against 1.0.0: the project's history has no roster of that release; "
            "compare the roster with that release's by hand before publishing.\n", ""))

    def test_a_copy_without_git(self):
        with project((entry() + FIXTURE).encode()) as folder:
            self.assertEqual(check(folder, "--roster-changes"), (
                0, "The roster against 1.0.0: the project has no git history here; compare the "
                "roster with that release's by hand before publishing.\n", ""))


# What cmake/release.cmake gave cpack, one value a line, for the test to read.
SHOW = """include("${RELEASE}")
foreach(name IN ITEMS CPACK_PACKAGE_FILE_NAME CPACK_CORPSQUIZ_INSTALLER_VERSION
    CPACK_CORPSQUIZ_VERSION CPACK_CORPSQUIZ_NAME CPACK_CORPSQUIZ_ADDRESS
    CPACK_CORPSQUIZ_TRAILER_LINE)
  message("${name}=${${name}}")
endforeach()
message("SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}")
"""


def with_tools(folder):
    """The release's tool and rules copied into the project folder."""
    shutil.copytree(os.path.join(ROOT, "tools", "releaserules"),
                    os.path.join(folder, "tools", "releaserules"))
    shutil.copy(TOOL, os.path.join(folder, "tools"))


def without_date_epoch():
    environment = dict(os.environ)
    environment.pop("SOURCE_DATE_EPOCH", None)
    return environment


def cpack_reading(changelog):
    """cmake/release.cmake run as cpack runs it for the Windows packages, on
    a project with today's tools: its status, standard error, and the values
    it set."""
    with project(changelog) as folder:
        with_tools(folder)
        show = os.path.join(folder, "show.cmake")
        write(folder, "show.cmake", SHOW)
        run = subprocess.run(
            [CMAKE, "-DRELEASE=" + os.path.join(ROOT, "cmake", "release.cmake"),
             "-DCPACK_CORPSQUIZ_SOURCE_DIR=" + folder, "-DCPACK_GENERATOR=ZIP", "-P", show],
            capture_output=True, text=True, timeout=60, env=without_date_epoch())
    values = {}
    for line in run.stderr.split("\n"):
        name, equals, value = line.partition("=")
        if equals and name.replace("_", "").isalnum() and name.isupper():
            values[name] = value
    return run.returncode, run.stderr, values


# What cpack runs before it makes the zip: its reading of the release, then
# the installer's own script, on files staged as cmake --install stages them.
MAKE_INSTALLER = """include("${RELEASE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console quiz on the corps' roster")
include("${PACKAGE}")
message("MSI=${msi}")
"""


def installer_properties(changelog):
    """The Windows installer that cmake/windowspackage.cmake makes after
    cmake/release.cmake's reading of the changelog, on a project with
    today's tools and staged files of a few bytes: its status, standard
    error, and its Property table as msiinfo reads it."""
    with project(changelog) as folder:
        with_tools(folder)
        os.makedirs(os.path.join(folder, "cmake"))
        shutil.copy(os.path.join(ROOT, "cmake", "corpsquiz.wxs.in"), os.path.join(folder, "cmake"))
        for name in ("corpsquiz.exe", "LICENSE.txt", "how-to-play.txt"):
            write(folder, os.path.join("staged", name), name + "\n")
        write(folder, "make.cmake", MAKE_INSTALLER)
        run = subprocess.run(
            [CMAKE, "-DRELEASE=" + os.path.join(ROOT, "cmake", "release.cmake"),
             "-DPACKAGE=" + os.path.join(ROOT, "cmake", "windowspackage.cmake"),
             "-DCPACK_CORPSQUIZ_SOURCE_DIR=" + folder, "-DCPACK_GENERATOR=ZIP",
             "-DCPACK_TEMPORARY_INSTALL_DIRECTORY=" + os.path.join(folder, "staged"),
             "-DCPACK_TOPLEVEL_DIRECTORY=" + os.path.join(folder, "top"),
             "-DCPACK_CORPSQUIZ_SIGNING_CERTIFICATE=", "-P", os.path.join(folder, "make.cmake")],
            capture_output=True, text=True, timeout=60, env=without_date_epoch())
        msi = [line[4:] for line in run.stderr.split("\n") if line.startswith("MSI=")]
        properties = {}
        if run.returncode == 0 and msi:
            table = subprocess.run(["msiinfo", "export", msi[0], "Property"], capture_output=True,
                                   text=True, timeout=60, check=True).stdout
            properties = dict(line.split("\t", 1) for line in table.replace("\r", "").split("\n")
                              if "\t" in line)
    return run.returncode, run.stderr, properties


MARKS = 'K "${X}; \\\\ $ENV{PWD} <x> ]]>" \'q\' & <k@example.org>'


class CpackReading(unittest.TestCase):
    """What cpack's reading sets for the Windows packages: the tool's values
    as they stand."""

    def test_the_windows_packages(self):
        status, err, values = cpack_reading((entry("1:1.2.3-1", keeper=MARKS) +
                                             FIXTURE).encode())
        self.assertEqual(status, 0, err)
        self.assertEqual(values["CPACK_PACKAGE_FILE_NAME"], "corpsquiz-1.2.3-1-windows-x86_64")
        self.assertEqual(values["CPACK_CORPSQUIZ_INSTALLER_VERSION"], "1.2.3")
        self.assertEqual(values["CPACK_CORPSQUIZ_VERSION"], "1:1.2.3-1")
        self.assertEqual(values["CPACK_CORPSQUIZ_NAME"], MARKS[:-16])
        self.assertEqual(values["CPACK_CORPSQUIZ_ADDRESS"], "k@example.org")
        self.assertEqual(values["CPACK_CORPSQUIZ_TRAILER_LINE"], "5")
        self.assertEqual(values["SOURCE_DATE_EPOCH"], "1797496200")
        # The release below is in no history here: the keeper is told so.
        self.assertTrue(err.startswith(
            "The roster against 1.0.0: the project has no git history here; compare the roster "
            "with that release's by hand before publishing.\n"), err)

    @unittest.skipUnless(shutil.which("wixl") and shutil.which("msiinfo"),
                         f"wixl or msiinfo is missing ({install('wixl', 'msitools')})")
    def test_the_installer_holds_the_version_as_windows_installer_reads_it(self):
        # Windows Installer orders three numbers, and cannot order the ~ of
        # a release candidate.
        for version, installer_version in (("1.1.0~rc1", "1.1.0"), ("1:1.2.3+corps-1", "1.2.3")):
            with self.subTest(version=version):
                status, err, properties = installer_properties(above(version))
                self.assertEqual(status, 0, err)
                self.assertEqual((properties.get("ProductVersion"), properties.get("Manufacturer")),
                                 (installer_version, KEEPER.split(" <")[0]))

    def test_a_slip_stops_cpack_with_its_line(self):
        status, err, _ = cpack_reading(above("1.1.O"))
        self.assertNotEqual(status, 0)
        lines = err.split("\n")
        self.assertEqual(lines[0], "debian/changelog:1: the version 1.1.O is not three numbers "
                         "apart by dots (a letter stands for a digit), as a release's version "
                         "is (an epoch before and a Debian revision after where you write "
                         "them, 1:1.1.0-1): write the line as \"corpsquiz (1.1.0) unstable; "
                         "urgency=medium\"")
        self.assertTrue(lines[1].startswith("CMake Error at "), err)
        self.assertEqual(lines[2], "  cpack stopped: mend what the line above says, then run "
                         "cpack again.")


def control_file(changelog):
    """The quiz package's control file as debian/rules has dh_gencontrol
    write it, on a project with the changelog and today's debian/ and
    tools: (status, standard error, the fields)."""
    with project(changelog) as folder:
        with_tools(folder)
        for path in ("debian/control", "debian/rules", "doc/corpsquiz.6"):
            shutil.copy(os.path.join(ROOT, path), os.path.join(folder, path))
        os.makedirs(os.path.join(folder, "debian", "corpsquiz"))
        run = subprocess.run(["make", "-s", "-f", "debian/rules", "override_dh_gencontrol"],
                             cwd=folder, capture_output=True, text=True, timeout=60,
                             env=without_date_epoch())
        control = os.path.join(folder, "debian", "corpsquiz", "DEBIAN", "control")
        fields = {}
        if os.path.exists(control):
            with open(control, encoding="utf-8") as stream:
                fields = dict(deb822.Deb822(stream))
    return run.returncode, run.stderr, fields


class PackageControl(unittest.TestCase):
    """What the Debian package's control file takes from the release, as
    dpkg-gencontrol writes it."""

    def test_the_keeper_version_and_description(self):
        status, err, fields = control_file((entry("1:1.1.0-1", keeper=MARKS) +
                                            FIXTURE).encode())
        self.assertEqual(status, 0, err)
        self.assertEqual(fields["Package"], "corpsquiz")
        self.assertEqual(fields["Version"], "1:1.1.0-1")
        self.assertEqual(fields["Maintainer"], MARKS)
        self.assertEqual(fields["Section"], "games")
        self.assertEqual(fields["Description"].split("\n")[:3], [
            "drill who holds which position in a cadet corps",
            " A console quiz for the cadets of a corps: it shows the title of one of the",
            " %s positions of its roster, reads the holder's rank and surname," % POSITIONS])

    def test_a_slip_stops_the_build_with_its_line(self):
        status, err, fields = control_file(above("1.1.O"))
        self.assertNotEqual(status, 0)
        self.assertEqual(fields, {})
        self.assertTrue(err.startswith("debian/changelog:1: the version 1.1.O is not three "
                                       "numbers apart by dots"), err)


class PackageTimes(unittest.TestCase):
    """Every time stamp in the package is the changelog's date, or
    SOURCE_DATE_EPOCH where the caller sets it, whatever the age of the
    files that the build puts in: debian/rules as dh runs its step before
    dh_builddeb, on a package's tree with files older and newer than that
    date."""

    CASES = [("the_changelogs_date", None, 1797496200),
             ("source_date_epoch", "1797400000", 1797400000)]

    def test_each_file_gets_the_date(self):
        for case, epoch, expected in self.CASES:
            with self.subTest(case=case), project(above()) as folder:
                shutil.copy(os.path.join(ROOT, "debian", "rules"),
                            os.path.join(folder, "debian"))
                tree = os.path.join(folder, "debian", "corpsquiz")
                write(tree, "usr/share/doc/corpsquiz/copyright", "older\n")
                write(tree, "DEBIAN/control", "newer\n")
                os.symlink("copyright", os.path.join(tree, "usr/share/doc/corpsquiz/link"))
                os.utime(os.path.join(tree, "usr/share/doc/corpsquiz/copyright"),
                         (expected - 86400,) * 2)
                os.utime(os.path.join(tree, "DEBIAN/control"), (expected + 86400,) * 2)
                environment = without_date_epoch()
                if epoch:
                    environment["SOURCE_DATE_EPOCH"] = epoch
                run = subprocess.run(["make", "-s", "-f", "debian/rules",
                                      "execute_before_dh_builddeb"], cwd=folder, env=environment,
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 0, run.stderr)
                times = {os.path.relpath(os.path.join(top, name), tree):
                         os.lstat(os.path.join(top, name)).st_mtime
                         for top, folders, files in os.walk(tree) for name in folders + files}
                self.assertEqual(len(times), 8, times)
                self.assertEqual(times, dict.fromkeys(times, expected))


def built(folder, source=False, version="1.0.0", architecture="all"):
    """A build's record in the folder, as dpkg-buildpackage leaves it: a
    package that lintian flags (it has no files), with a source package too
    where asked, and the .changes file that names them; (its path, the
    package's path)."""
    tree = os.path.join(folder, "tree")
    write(tree, "DEBIAN/control", "Package: corpsquiz\nVersion: %s\nArchitecture: %s\n"
          "Maintainer: %s\nDescription: a package without its files\n" % (
              version, architecture, KEEPER))
    write(tree, "usr/games/.keep", "")
    name = "corpsquiz_%s_%s" % (version, architecture)
    deb = os.path.join(folder, name + ".deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "-b", tree, deb], check=True,
                   capture_output=True, timeout=60)
    listed = [deb]
    if source:
        listed.append(os.path.join(folder, "corpsquiz_%s.dsc" % version))
        write(folder, "corpsquiz_%s.dsc" % version, "Format: 3.0 (native)\nSource: corpsquiz\n")
    files = ""
    for path in listed:
        with open(path, "rb") as stream:
            data = stream.read()
        files += " %s %d games optional %s\n" % (hashlib.md5(data).hexdigest(), len(data),
                                                  os.path.basename(path))
    write(folder, name + ".changes", (
        "Format: 1.8\nSource: corpsquiz\nBinary: corpsquiz\nArchitecture: %s%s\n"
        "Version: %s\nDistribution: unstable\nMaintainer: %s\nChanges:\n"
        " corpsquiz (%s) unstable; urgency=medium\nFiles:\n%s") % (
            "source " if source else "", architecture, version, KEEPER, version, files))
    return os.path.join(folder, name + ".changes"), deb


class LintianVerdict(unittest.TestCase):
    """lintian's verdict on a build, as the package command ends with it:
    a line for each error and warning that lintian itself flags."""

    def test_a_package_that_lintian_flags(self):
        with tempfile.TemporaryDirectory() as folder:
            changes, deb = built(folder)
            linted = subprocess.run(["lintian", "--fail-on", "error,warning", changes],
                                    capture_output=True, text=True, timeout=600)
            flagged = [line for line in linted.stdout.split("\n")
                       if line.startswith(("E: corpsquiz: ", "W: corpsquiz: "))]
            self.assertIn("E: corpsquiz: no-copyright-file", flagged)
            status, out, err = check(folder, "--lintian", changes)
        self.assertEqual((status, out), (1, ""))
        lines = err.rstrip("\n").split("\n")
        self.assertEqual(len([line for line in lines if line.startswith(deb + ": ")]),
                         len(flagged), err)
        self.assertIn("%s: lintian, Debian's package checker, flags it (error no-copyright-file): "
                      "do not publish it; if the tag names the changelog, mend the newest entry "
                      "of debian/changelog and make the package again, otherwise give this line "
                      "to the project's maintainer (lintian-explain-tags no-copyright-file says "
                      "what it means)" % deb, lines)

    def test_a_build_with_its_source(self):
        """dpkg-buildpackage typed without -b, its check run in the project's
        folder as the package command runs it: the line of doc/keeper.md.
        The guide's command has -b (KeepersGuide), and a build without a
        source is lintian's to judge (above)."""
        with tempfile.TemporaryDirectory() as folder:
            built(folder, source=True, version="1.1.0", architecture="amd64")
            os.makedirs(os.path.join(folder, "corpsquiz"))
            run = subprocess.run([TOOL, "--lintian", "../corpsquiz_1.1.0_amd64.changes"],
                                 cwd=os.path.join(folder, "corpsquiz"), capture_output=True,
                                 text=True, timeout=60)
        self.assertEqual((run.returncode, run.stdout, run.stderr),
                         (1, "", guide_line("../corpsquiz_1.1.0_amd64.changes: ") + "\n"))

    def test_a_build_without_its_changes_file(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "corpsquiz_1.0.0_amd64.changes")
            self.assertEqual(check(folder, "--lintian", missing), (
                1, "", "%s: No such file or directory: make the package again\n" % missing))


def guide_line(beginning):
    """The line of doc/keeper.md's examples that begins so."""
    with open(os.path.join(ROOT, "doc", "keeper.md"), encoding="utf-8") as stream:
        return next(line[4:].rstrip("\n") for line in stream
                    if line.startswith("    " + beginning))


class KeepersGuide(unittest.TestCase):
    """doc/keeper.md's Debian package command, as typed there, and its
    example of a stop, which is what the command prints."""

    def setUp(self):
        with open(os.path.join(ROOT, "doc", "keeper.md"), encoding="utf-8") as stream:
            self.guide = stream.read()
        section = self.guide[self.guide.index("\n## The Debian package\n"):]
        self.command = next(line[4:] for line in section.split("\n")
                            if line.startswith("    tools/releasecheck "))

    def test_the_command_checks_first_and_ends_with_lintian(self):
        first, _, build = self.command.partition(" && ")
        self.assertEqual(first, "tools/releasecheck --roster-changes")
        self.assertTrue(build.startswith("dpkg-buildpackage -us -uc -b "), build)
        self.assertIn(" --check-command=tools/releasecheck --check-option=--lintian", build)

    def test_the_example(self):
        example = self.guide[self.guide.index("For example, with one dash for the two, the "
                                              "package command writes:"):]
        shown = [line[4:] for line in example.split("\n")[2:4]]
        self.assertEqual(shown[1], "", "the example is one line")
        with project(above(trailer=" - %s  %s" % (KEEPER, entries.DATE))) as folder:
            with_tools(folder)
            run = subprocess.run(self.command, shell=True, cwd=folder, capture_output=True,
                                 text=True, timeout=60)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (1, "", shown[0] + "\n"))

    def test_the_command_typed_in_quiz(self):
        with project((entry() + FIXTURE).encode()) as folder:
            with_tools(folder)
            shutil.copytree(os.path.join(ROOT, "quiz", "tools"),
                            os.path.join(folder, "quiz", "tools"))
            quiz = os.path.join(folder, "quiz")
            run = subprocess.run(self.command, shell=True, cwd=quiz, capture_output=True,
                                 text=True, timeout=60)
            self.assertEqual((run.returncode, run.stdout, run.stderr),
                             (1, "", guide_line("quiz/: ") + "\n"))
            # What the command ran in quiz/, typed again after cd .. (its build
            # is CI's).
            check_first = self.command.split(" && ")[0]
            run = subprocess.run("cd .. && " + check_first, shell=True, cwd=quiz,
                                 capture_output=True, text=True, timeout=60)
            self.assertEqual((run.returncode, run.stderr), (0, ""))
            self.assertTrue(run.stdout.startswith("The roster against 1.0.0: "), run.stdout)

    def test_the_windows_example(self):
        with project(above(keeper="Ştefan Ăla <stefan@example.org>")) as folder:
            self.assertEqual(check(folder, "--windows"), (
                1, "", guide_line("debian/changelog:5: the Windows installer ") + "\n"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[2:], verbosity=1)
