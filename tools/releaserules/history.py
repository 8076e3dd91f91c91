"""The roster's changes since a release, as the project's git history has
that release: its roster is found at the commit that added the release's
changelog entry (to debian/changelog, or to doc/changelog, where the
project kept its changelog before), in either of the forms the roster has
had (today's tab-separated quiz/roster.tsv, or the earlier C rows of
quiz/rosterrows.inc, ROSTER_ROW("title", "holder") one a line), and
compared with today's by the roster's own check (tools/rostercheck
--changes-since)."""

import codecs
import os
import re
import subprocess
import sys
import tempfile

ROSTER = "quiz/roster.tsv"
C_ROWS = "quiz/rosterrows.inc"
C_ROW = re.compile(r'ROSTER_ROW\("((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)"\)\s*$')


def git(source, *arguments):
    """Git's output in the folder source, or None when git fails or is
    missing."""
    try:
        run = subprocess.run(["git", "-C", source, *arguments], capture_output=True,
                             timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return run.stdout if run.returncode == 0 else None


def c_text(literal):
    """The text of a C string literal's content: octal and simple escapes."""
    return codecs.escape_decode(literal.replace("\\?", "?").encode("utf-8"))[0].decode("utf-8")


def tab_separated(rows):
    """The rows in the roster's tab-separated form, each text quoted."""
    quote = lambda text: '"%s"' % text.replace('"', '""')
    return "title\tholder\n" + "".join("%s\t%s\n" % (quote(title), quote(holder))
                                       for title, holder in rows)


def released_roster(source, release):
    """The roster of the release in the tab-separated form, or the reason
    it cannot be had."""
    commits = git(source, "log", "--format=%H", "--reverse", "-S%s (%s)" % ("corpsquiz", release),
                  "--", "debian/changelog", "doc/changelog")
    if commits is None:
        return None, "the project has no git history here"
    if not commits.split():
        return None, "no commit of the project's git history has that release"
    commit = commits.split()[0].decode()
    roster = git(source, "show", "%s:%s" % (commit, ROSTER))
    if roster is not None:
        return roster, None
    rows = git(source, "show", "%s:%s" % (commit, C_ROWS))
    if rows is None:
        return None, "the project's history has no roster of that release"
    try:
        found = [C_ROW.match(line) for line in rows.decode("utf-8").splitlines()]
        return tab_separated((c_text(m.group(1)), c_text(m.group(2)))
                             for m in found if m).encode("utf-8"), None
    except (UnicodeDecodeError, ValueError):
        return None, "the history's roster of that release cannot be read"


def changes_since(source, release):
    """The lines that list the roster's changes since the release, for the
    keeper to read before publishing."""
    old, missing = released_roster(source, release)
    if old is not None:
        with tempfile.NamedTemporaryFile(suffix=".tsv") as file:
            file.write(old)
            file.flush()
            run = subprocess.run(
                [sys.executable, os.path.join(source, "tools", "rostercheck"),
                 os.path.join(source, ROSTER), ROSTER, "--changes-since", file.name, release],
                capture_output=True, text=True, timeout=60)
        if run.returncode == 0:
            return run.stdout.rstrip("\n")
        missing = "the roster's check cannot read the roster of that release (%s)" % (
            run.stderr.split("\n")[0])
    return ("The roster against %s: %s; compare the roster with that release's by hand before "
            "publishing." % (release, missing))
