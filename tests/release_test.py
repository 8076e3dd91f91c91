#!/usr/bin/env python3
"""The release as cpack reads it from the changelog (cmake/release.cmake),
as the keeper meets it.

    release_test.py CMAKE

Each case makes one edit in a changelog of one release, as a keeper writes
a new entry, and runs the release's reading as cpack does, for the Debian
package and for the Windows ones. A slip must stop it with exactly the
expected first line; otherwise what reaches the packages (version, parts,
maintainer, changelog name, file names, time) must be exactly what the
entry says."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

CMAKE = sys.argv[1] if len(sys.argv) > 1 else "cmake"
ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

HEAD = "corpsquiz (1.0.0) unstable; urgency=medium"
TRAILER = " -- corpsquiz developers <corpsquiz@example.org>  Wed, 16 Dec 2026 00:00:00 +0000"
FIXTURE = HEAD + """

  * First release: the 78 positions of the corps, drawn at random, each
    answer graded exactly against its holder.
  * The build refuses a roster row that the quiz could not ask or grade.
  * Built as a Debian package, with the quiz in /usr/games.

""" + TRAILER + "\n"
with open(os.path.join(ROOT, "quiz", "roster.tsv"), encoding="utf-8") as roster:
    POSITIONS = str(len(roster.read().splitlines()) - 1)
KEEPER = "A Keeper <keeper@example.org>"
DATE = "Thu, 17 Dec 2026 09:30:00 +0100"


def entry(version, keeper=KEEPER, date=DATE, trailer=None):
    """A new entry, as the keeper writes one above the others."""
    return "corpsquiz (%s) unstable; urgency=medium\n\n  * New holders.\n\n%s\n\n" % (
        version, trailer if trailer is not None else " -- %s  %s" % (keeper, date))


# What cmake/release.cmake gave cpack, one value a line, for the test to read.
SHOW = """include("${RELEASE}")
foreach(name IN ITEMS CPACK_DEBIAN_PACKAGE_VERSION CPACK_DEBIAN_PACKAGE_RELEASE
    CPACK_DEBIAN_PACKAGE_EPOCH CPACK_DEBIAN_PACKAGE_MAINTAINER CPACK_CORPSQUIZ_CHANGELOG_NAME
    CPACK_DEBIAN_FILE_NAME CPACK_PACKAGE_FILE_NAME CPACK_CORPSQUIZ_INSTALLER_VERSION
    CPACK_CORPSQUIZ_MAINTAINER)
  message("${name}=${${name}}")
endforeach()
message("SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}")
string(REGEX MATCH "one of the\\n([0-9]+) positions" count "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
message("POSITIONS=${CMAKE_MATCH_1}")
"""


def read_release(changelog, generator="DEB", history=None):
    """Runs the release's reading on a project whose changelog is the text
    given (None: no changelog), after history(folder) when given; returns
    its status, its first line on standard error, the values it set and all
    it wrote there."""
    with tempfile.TemporaryDirectory() as folder:
        os.makedirs(os.path.join(folder, "doc"))
        os.makedirs(os.path.join(folder, "quiz"))
        os.makedirs(os.path.join(folder, "tools"))
        shutil.copy(os.path.join(ROOT, "quiz", "roster.tsv"), os.path.join(folder, "quiz"))
        shutil.copy(os.path.join(ROOT, "tools", "rostercheck"), os.path.join(folder, "tools"))
        if history:
            history(folder)
        if changelog is not None:
            with open(os.path.join(folder, "doc", "changelog"), "wb") as stream:
                stream.write(changelog.encode("utf-8"))
        show = os.path.join(folder, "show.cmake")
        with open(show, "w") as stream:
            stream.write(SHOW)
        environment = dict(os.environ)
        environment.pop("SOURCE_DATE_EPOCH", None)
        run = subprocess.run(
            [CMAKE, "-DRELEASE=" + os.path.join(ROOT, "cmake", "release.cmake"),
             "-DCPACK_CORPSQUIZ_SOURCE_DIR=" + folder, "-DCPACK_CORPSQUIZ_PYTHON=" + sys.executable,
             "-DCPACK_GENERATOR=" + generator, "-DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=amd64",
             "-P", show], capture_output=True, text=True, timeout=60, env=environment)
        values = {}
        for line in run.stderr.splitlines():
            name, equals, value = line.partition("=")
            if equals and name.isupper() and name.replace("_", "").isalnum():
                values[name] = value
        first = run.stderr.split("\n")[0]
        return run.returncode, first, values, run.stderr


def edited(old, new, text=FIXTURE):
    if old not in text:
        raise AssertionError("the fixture no longer holds %r" % old)
    return text.replace(old, new, 1)


class Taken(unittest.TestCase):
    """Entries that the packages take, and what reaches them."""

    CASES = [
        ("unedited", FIXTURE, dict(
            CPACK_DEBIAN_PACKAGE_VERSION="1.0.0", CPACK_DEBIAN_PACKAGE_RELEASE="",
            CPACK_DEBIAN_PACKAGE_EPOCH="", CPACK_CORPSQUIZ_CHANGELOG_NAME="changelog.gz",
            CPACK_DEBIAN_PACKAGE_MAINTAINER="corpsquiz developers <corpsquiz@example.org>",
            CPACK_DEBIAN_FILE_NAME="corpsquiz_1.0.0_amd64.deb", SOURCE_DATE_EPOCH="1797379200")),
        ("new_entry", entry("1.1.0-1") + FIXTURE, dict(
            CPACK_DEBIAN_PACKAGE_VERSION="1.1.0", CPACK_DEBIAN_PACKAGE_RELEASE="1",
            CPACK_CORPSQUIZ_CHANGELOG_NAME="changelog.Debian.gz",
            CPACK_DEBIAN_PACKAGE_MAINTAINER=KEEPER, SOURCE_DATE_EPOCH="1797496200",
            CPACK_DEBIAN_FILE_NAME="corpsquiz_1.1.0-1_amd64.deb")),
        ("epoch", edited("(1.0.0)", "(1:1.2.0-1)"), dict(
            CPACK_DEBIAN_PACKAGE_VERSION="1.2.0", CPACK_DEBIAN_PACKAGE_RELEASE="1",
            CPACK_DEBIAN_PACKAGE_EPOCH="1", CPACK_DEBIAN_FILE_NAME="corpsquiz_1.2.0-1_amd64.deb")),
        ("tilde_and_plus", entry("1.2.0~rc1+corps-1") + FIXTURE, dict(
            CPACK_DEBIAN_PACKAGE_VERSION="1.2.0~rc1+corps", CPACK_DEBIAN_PACKAGE_RELEASE="1")),
        ("unreleased", edited("unstable", "UNRELEASED"), dict(CPACK_DEBIAN_PACKAGE_VERSION="1.0.0")),
        ("date_less_than_a_day_ahead", entry("1.1.0", date=time.strftime(
            "%a, %d %b %Y %H:%M:%S +0000", time.gmtime(time.time() + 20 * 3600))) + FIXTURE,
         dict(CPACK_DEBIAN_PACKAGE_VERSION="1.1.0")),
        # The name and address reach the package as written, none read as code.
        ("name_with_marks", entry("1.1.0", keeper='K\\n; & ]]> ${CMAKE_COMMAND} $ENV{PWD} '
                                  '"q" \\ <k"k@example.org>') + FIXTURE, dict(
            CPACK_DEBIAN_PACKAGE_MAINTAINER='K\\n; & ]]> ${CMAKE_COMMAND} $ENV{PWD} "q" \\ '
                                            '<k"k@example.org>')),
        ("name_with_a_new_line", entry("1.1.0", keeper="Keeper\\nEssential: yes\\nPre-Depends: "
                                       "x <keeper@example.org>") + FIXTURE, dict(
            CPACK_DEBIAN_PACKAGE_MAINTAINER="Keeper\\nEssential: yes\\nPre-Depends: x "
                                            "<keeper@example.org>")),
        ("name_beyond_a_to_z", entry("1.1.0", keeper="José da Silva d'Ávila "
                                     "<keeper+corps@example.org>") + FIXTURE, dict(
            CPACK_DEBIAN_PACKAGE_MAINTAINER="José da Silva d'Ávila <keeper+corps@example.org>")),
    ]

    def test_each_entry(self):
        for name, changelog, expected in self.CASES:
            with self.subTest(case=name):
                status, first, values, _ = read_release(changelog)
                self.assertEqual(status, 0, first)
                for key, value in expected.items():
                    self.assertEqual(values.get(key), value, key)
                self.assertEqual(values["POSITIONS"], POSITIONS)

    def test_the_windows_packages(self):
        status, first, values, _ = read_release(entry("1:1.2.3.4-1") + FIXTURE, "ZIP")
        self.assertEqual(status, 0, first)
        self.assertEqual(values["CPACK_PACKAGE_FILE_NAME"], "corpsquiz-1.2.3.4-1-windows-x86_64")
        self.assertEqual(values["CPACK_CORPSQUIZ_INSTALLER_VERSION"], "1.2.3")
        self.assertEqual(values["CPACK_CORPSQUIZ_MAINTAINER"], KEEPER)


class Refused(unittest.TestCase):
    """Slips, each stopped with the one line that names the changelog's line."""

    CASES = [
        ("same_version_again", entry("1.0.0") + FIXTURE, "doc/changelog:1: the version 1.0.0 "
         "is not above 1.0.0, the version of the entry below it on line 7: raise it above "
         "1.0.0; the newest entry goes first, at the top of the file"),
        ("lower_version", entry("0.9.0") + FIXTURE, "doc/changelog:1: the version 0.9.0 is not "
         "above 1.0.0, the version of the entry below it on line 7"),
        ("new_entry_at_the_bottom", FIXTURE + "\n" + entry("1.1.0"), "doc/changelog:1: the "
         "version 1.0.0 is not above 1.1.0, the version of the entry below it on line 10"),
        ("new_revision_alone", entry("1.0.0-1") + FIXTURE, "doc/changelog:1: Windows Installer "
         "reads the first three numbers alone, 1.0.0 of 1.0.0-1 and 1.0.0 of the entry 1.0.0 "
         "below it on line 7, and would not take the one for an upgrade of the other: raise the "
         "first three numbers, as 1.0.1"),
        ("fourth_number_alone", entry("1.0.0.1") + FIXTURE, "doc/changelog:1: Windows Installer "
         "reads the first three numbers alone"),
        ("beyond_windows_installer", entry("256.0.0") + FIXTURE, "doc/changelog:1: the version "
         "256.0.0 is beyond what Windows Installer reads, which is at most 255.255.65535 in the "
         "first three numbers: write at most 255 in the first and the second, at most 65535 in "
         "the third"),
        ("other_package", edited("corpsquiz (", "corpsquizz ("), "doc/changelog:1: the entry is "
         'for the package "corpsquizz": begin its line with corpsquiz, "corpsquiz (VERSION) '
         'unstable; urgency=medium"'),
        ("trailer_with_one_dash", entry("1.1.0", trailer=" - %s  %s" % (KEEPER, DATE)) + FIXTURE,
         'doc/changelog:5: the trailer line is " - A Keeper <keeper@example.org>  Thu, 17 Dec '
         '2026 09:30:00 +0100": begin it with a blank, two dashes and a blank, " -- NAME '
         '<ADDRESS>  DATE", two blanks before the date'),
        ("trailer_without_its_blank", entry("1.1.0", trailer="-- %s  %s" % (KEEPER, DATE)) +
         FIXTURE, 'doc/changelog:5: the trailer line is "-- A Keeper'),
        ("trailer_with_one_blank_before_the_date", edited(">  Wed", "> Wed"), "doc/changelog:8: "
         "Debian's dpkg-parsechangelog says: badly formatted trailer line: write the line as "
         "the entries below write theirs (doc/keeper.md, A release)"),
        ("no_trailer", entry("1.1.0", trailer="") + FIXTURE, "doc/changelog:7: Debian's "
         "dpkg-parsechangelog says: found start of entry where expected more change data or "
         "trailer"),
        ("change_line_with_one_blank", edited("  * First", " * First"), "doc/changelog:3: the "
         'change line begins with one blank: begin it with two blanks, as "  * New holders."'),
        ("readme_example", edited("corpsquiz developers <corpsquiz@example.org>",
                                  "Your Name <you@example.org>"), "doc/changelog:8: \"Your Name "
         "<you@example.org>\" is the example of doc/keeper.md: write your own name and address"),
        ("a_year_ahead", entry("1.1.0", date="Sun, 17 Dec 2062 10:00:00 +0000") + FIXTURE,
         "doc/changelog:5: the date is more than a day ahead of this machine's clock (today is "),
        ("windows_line_ends", FIXTURE.replace("\n", "\r\n"), "doc/changelog:1: the line ends with "
         "a carriage return (a Windows line end), which Debian's changelog keeps as a stray "
         "character: save the file with Unix line ends (sed -i 's/\\r$//' doc/changelog)"),
        ("byte_order_mark", "\ufeff" + FIXTURE, "doc/changelog:1: the file begins with a "
         "byte-order mark (the bytes EF BB BF), which Debian's tools do not read: save it as "
         "UTF-8 without a byte-order mark"),
        ("missing", None, "doc/changelog: the file is missing: restore it (git checkout "
         "doc/changelog)"),
    ]

    def test_each_slip(self):
        for name, changelog, expected in self.CASES:
            with self.subTest(case=name):
                status, first, _, _ = read_release(changelog)
                self.assertNotEqual(status, 0)
                self.assertEqual(first[:len(expected)], expected)

    def test_a_name_that_windows_installer_cannot_hold(self):
        changelog = entry("1.1.0", keeper="Ştefan Ăla <k@example.org>") + FIXTURE
        self.assertEqual(read_release(changelog)[0], 0)
        status, first, _, _ = read_release(changelog, "ZIP")
        self.assertNotEqual(status, 0)
        self.assertEqual(first, 'doc/changelog:5: the Windows installer cannot hold the name '
                         '"Ştefan Ăla" as its publisher, since Windows Installer holds only the '
                         'letters of Western Europe (code page 1252): write the name in those '
                         'letters')


def git(folder, *arguments):
    subprocess.run(["git", "-C", folder, "-c", "user.name=T", "-c", "user.email=t@example.org",
                    *arguments], check=True, capture_output=True, timeout=30)


class Changes(unittest.TestCase):
    """Making a release lists what changed in the roster since the release
    below, as the project's history has it."""

    def released(self, folder, roster):
        with open(os.path.join(folder, "doc", "changelog"), "w", encoding="utf-8") as stream:
            stream.write(FIXTURE)
        with open(os.path.join(folder, "quiz", "roster.tsv"), "w", encoding="utf-8") as stream:
            stream.write(roster)
        git(folder, "init", "-q")
        git(folder, "add", ".")
        git(folder, "commit", "-q", "-m", "1.0.0")
        with open(os.path.join(folder, "quiz", "roster.tsv"), "w", encoding="utf-8") as stream:
            stream.write("title\tholder\nRegimental S-3\tC/MAJ Newholder\n"
                         "Regimental S-5\tC/MAJ Quillan\nAlpha Company CO\tC/MAJ Öztürk\n")

    def test_positions_added_removed_and_new_holders(self):
        def history(folder):
            self.released(folder, "title\tholder\nRegimental S-3\tC/MAJ Oakhurst\n"
                          "Regimental S-4\tC/MAJ Pemberton\nAlpha Company CO\tC/MAJ Öztürk\n")
        status, first, _, output = read_release(entry("1.1.0") + FIXTURE, history=history)
        self.assertEqual(status, 0, first)
        self.assertIn('The roster against 1.0.0: 1 positions added, 1 removed, 1 holders changed.\n'
                      '  added: "Regimental S-5", C/MAJ Quillan\n'
                      '  removed: "Regimental S-4", C/MAJ Pemberton\n'
                      '  new holder: "Regimental S-3", C/MAJ Newholder, was C/MAJ Oakhurst\n',
                      output)

    def test_a_release_without_the_roster_in_the_history(self):
        def history(folder):
            self.released(folder, "")
            git(folder, "rm", "-q", "--cached", "quiz/roster.tsv")
            git(folder, "commit", "-q", "--amend", "-m", "1.0.0")
        status, first, _, output = read_release(entry("1.1.0") + FIXTURE, history=history)
        self.assertEqual(status, 0, first)
        self.assertIn("The roster against 1.0.0: the project's history has no quiz/roster.tsv of "
                      "that release; compare the roster with that release's by hand before "
                      "publishing.", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
