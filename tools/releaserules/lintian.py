"""lintian's verdict on the packages of a build, as the keeper reads it: the
build's .changes file names the packages, lintian judges them all, and
each error or warning that it flags becomes one line that names the
package file and lintian's tag and says what to do. Informational tags
pass, as lintian's own --fail-on error,warning lets them. A build that made
a source package too (dpkg-buildpackage typed without -b) is refused before
lintian judges anything, since lintian's tags on the source are no slip of
the keeper's.

verdict() returns the lines and whether the packages passed; it raises
Unjudged when lintian cannot judge them at all.
"""

import os
import subprocess

from debian import deb822

# lintian's letters, in the keeper's words.
SEVERITIES = {"E": "error", "W": "warning"}


class Unjudged(Exception):
    """lintian did not judge the packages; str() is the one line."""


def listed_files(changes):
    """The names of the files that the .changes file lists. REQUIRES:
    changes is a .changes file's path."""
    try:
        with open(changes, encoding="utf-8") as stream:
            fields = deb822.Changes(stream)
    except OSError as error:
        raise Unjudged("%s: %s: make the package again" % (changes, error.strerror))
    return [entry["name"] for entry in fields.get("Files", [])]


def package_files(names, changes):
    """The package files of the names that the .changes file changes lists,
    by package name, their paths beside it."""
    return {name.split("_", 1)[0]: os.path.join(os.path.dirname(changes), name)
            for name in names if name.endswith(".deb")}


def flagged_file(subject, files, changes):
    """The file that a lintian line's subject ("corpsquiz", or "corpsquiz
    changes", "corpsquiz buildinfo") stands for."""
    words = subject.split()
    if len(words) == 1 and words[0] in files:
        return files[words[0]]
    return changes


def verdict(changes, run=subprocess.run):
    """(lines, passed): a line for each error and warning of lintian on the
    build of changes, or one for each package that passed."""
    names = listed_files(changes)
    sources = [name for name in names if name.endswith(".dsc")]
    if sources:
        return ["%s: dpkg-buildpackage made a source package too (%s), as it does when typed "
                "without -b, and the cadets' machines take the package alone: type the package "
                "command as doc/keeper.md gives it" % (
                    changes, os.path.join(os.path.dirname(changes), sources[0]))], False
    files = package_files(names, changes)
    try:
        linted = run(["lintian", "--fail-on", "error,warning", changes], capture_output=True,
                     text=True, timeout=1200)
    except FileNotFoundError:
        raise Unjudged("lintian is not installed, so nothing judged %s: apt-get install "
                       "lintian, then make the package again" % changes)
    lines = []
    for line in linted.stdout.split("\n"):
        letter, _, rest = line.partition(": ")
        subject, _, said = rest.partition(": ")
        if letter not in SEVERITIES or not said:
            continue
        tag, _, detail = said.partition(" ")
        lines.append("%s: lintian, Debian's package checker, flags it (%s %s%s): do not "
                     "publish it; if the tag names the changelog, mend the newest entry of "
                     "debian/changelog and make the package again, otherwise give this line to "
                     "the project's maintainer (lintian-explain-tags %s says what it means)" % (
                         flagged_file(subject, files, changes), SEVERITIES[letter], tag,
                         " " + detail if detail else "", tag))
    if linted.returncode != 0 and not lines:
        said = (linted.stderr.strip().split("\n") or [""])[-1]
        raise Unjudged("lintian could not judge %s (%s): make the package again" % (
            changes, said or "status %d" % linted.returncode))
    if lines:
        return lines, False
    return ["%s: made, and lintian flags no error and no warning" % path
            for path in sorted(files.values())], True
