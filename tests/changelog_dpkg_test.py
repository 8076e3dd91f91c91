#!/usr/bin/env python3
"""The keeper's check of the changelog against Debian's own reading of it.

    changelog_dpkg_test.py KEEPERCHECK

Generates changelogs from the forms of each field (the head's version,
distributions and urgency; change lines and their indents; blank lines; the
trailer's name, address, blanks and date at every edge; the entries' order)
and gives each to dpkg-parsechangelog and to the check. What the check takes,
dpkg-parsechangelog must read without a warning. What dpkg-parsechangelog
reads without a warning the check takes too, but for the forms listed as
stricter, each with its reason (a rule of lintian's, or of the packages'
archives, or the one form that date -R writes); for those the check must
refuse and dpkg-parsechangelog read them cleanly, so the list cannot go
stale. Each disagreement is printed with the changelog; the status is 1 if
there is one.
"""

import concurrent.futures
import os
import subprocess
import sys
import tempfile

HEAD = "corpsquiz (1.0.0) unstable; urgency=medium"
CHANGES = "  * New holders."
NAME = "A Keeper"
ADDRESS = "keeper@example.org"
DATE = "Wed, 16 Dec 2026 00:00:00 +0000"

BOTH = "both"  # the check and dpkg-parsechangelog agree, whatever they say


def stricter(reason):
    return "stricter: " + reason


DATE_R = stricter("the date as date -R writes it")
LINTIAN_CONTACT = stricter("lintian's malformed-contact and too-many-contacts")
ARCHIVES = stricter("the packages' archives hold no time before 1980")
NO_SUCH_DAY = stricter("a day that the month has")


def entry(head=HEAD, changes=CHANGES, name=NAME, address=ADDRESS, separator="  ", date=DATE,
          blank=""):
    trailer = f" -- {name} <{address}>{separator}{date}"
    return f"{head}\n{blank}\n{changes}\n{blank}\n{trailer}\n"


def cases():
    """Yields (label, changelog, expected)."""
    yield "the template", entry(), BOTH
    for version in ["1.0.0", "1:1.2.0-1", "1.2.0~rc1", "1.2.0+dfsg-1", "2.0", "1.0.0-1~bpo12+1",
                    "1.2.3.4.5", "v1.0", "1.0-", "1.0_1", "-1", "a:1.0", "1.0 1",
                    "", "1.0)"]:
        yield f"version {version!r}", entry(head=f"corpsquiz ({version}) unstable; urgency=medium"), BOTH
    yield "a colon after the epoch's", entry(head="corpsquiz (1:2:3) unstable; urgency=medium"), \
        stricter("a colon only for the epoch: a Windows package's file name cannot hold one")
    for distributions in ["UNRELEASED", "unstable experimental", "stable-security", "bookworm",
                          "unstable  experimental", " unstable", "unstable,experimental", "un_stable"]:
        yield f"distributions {distributions!r}", entry(
            head=f"corpsquiz (1.0.0) {distributions}; urgency=medium"), BOTH
    for urgency in ["low", "high", "emergency", "critical", "medium ", "medium\t"]:
        yield f"urgency {urgency!r}", entry(head=f"corpsquiz (1.0.0) unstable; urgency={urgency}"), BOTH
    for urgency, reason in [("urgent", "the urgencies that Debian's policy names"),
                            ("MEDIUM", "the urgencies as Debian's policy writes them"),
                            ("medium, binary-only=yes", "no further fields after the urgency")]:
        yield f"urgency {urgency!r}", entry(
            head=f"corpsquiz (1.0.0) unstable; urgency={urgency}"), stricter(reason)
    yield "a head of another package", entry(head="other (1.0.0) unstable; urgency=medium"), \
        stricter("the package's own name")
    for head in ["corpsquiz (1.0.0) unstable urgency=medium", "corpsquiz 1.0.0 unstable; urgency=medium",
                 " corpsquiz (1.0.0) unstable; urgency=medium"]:
        yield f"head {head!r}", entry(head=head), BOTH
    for changes in ["  * New holders.\n    Continued.", "  * One.\n  * Two.", "    * Deeper.",
                    "  [ A Keeper ]\n  * New holders.", " * One blank.", "\t* A tab.",
                    "* Not indented.", "  * One.\n\n  * After a blank line.", "  *"]:
        yield f"change lines {changes!r}", entry(changes=changes), BOTH
    for blank in ["  ", "\t"]:
        yield f"blank lines {blank!r}", entry(blank=blank), BOTH
    yield "no change line", f"{HEAD}\n\n -- {NAME} <{ADDRESS}>  {DATE}\n", BOTH
    yield "a change line after the trailer", entry() + "  * Late.\n", BOTH
    yield "no trailer", f"{HEAD}\n\n{CHANGES}\n", BOTH
    yield "a trailer without its blank", f"{HEAD}\n\n{CHANGES}\n\n-- {NAME} <{ADDRESS}>  {DATE}\n", BOTH
    yield "two trailers", entry() + f" -- {NAME} <{ADDRESS}>  {DATE}\n", BOTH
    for name in ["José Öztürk", "d'Artagnan", "A", "Jane van der Berg", "Ștefan"]:
        yield f"name {name!r}", entry(name=name), BOTH
    for name in ["Keeper, Jane", "Jane; Keeper"]:
        yield f"name {name!r}", entry(name=name), LINTIAN_CONTACT
    yield "a double quote in the name", entry(name='Jane "JK" Keeper'), \
        stricter("the package's tools pass the name on in double quotes")
    yield "a name in Latin-1", entry(name="Jos\xe9 Keeper").encode("utf-8").replace(
        "é".encode("utf-8"), b"\xe9"), stricter("the package's fields are UTF-8, as lintian reads them")
    for address in ["keeper+corps@example.org", "k@localhost"]:
        yield f"address {address!r}", entry(address=address), BOTH
    for separator in ["   ", "\t"]:
        yield f"before the date {separator!r}", entry(separator=separator), BOTH
    yield "one blank before the date", entry(separator=" "), BOTH
    for date in ["Thu, 17 Dec 2026 09:30:00 +0100", "Wed, 16 Dec 2026 23:59:59 -1400",
                 "Tue, 01 Jan 1980 00:00:00 +0000", "Thu, 29 Feb 2024 12:00:00 +0000",
                 "Fri, 31 Dec 9999 23:59:59 +0000", "Wed, 16 Dec 2026 00:00:00 +0000 ",
                 "Wed, 16 Dec 2026 00:00:60 +0000", "Wed, 16 Dec 2026 24:00:00 +0000",
                 "Wed, 16 Dec 2026 00:60:00 +0000", "Sat, 01 Jan 0001 00:00:00 +0000",
                 "Wed, 16 Foo 2026 00:00:00 +0000",
                 "2026-12-16 00:00:00", "Wed, 16 Dec 2026 00:00:00"]:
        yield f"date {date!r}", entry(date=date), BOTH
    for date in ["Mon, 31 Dec 1979 23:59:59 +0000", "Thu, 01 Jan 1970 00:00:00 +0000",
                 "Wed, 31 Dec 1969 23:00:00 +0000", "Mon, 01 Jan 1900 00:00:00 +0000"]:
        yield f"date {date!r}", entry(date=date), ARCHIVES
    for date in ["16 Dec 2026 00:00:00 +0000", "Wed, 6 Dec 2026 00:00:00 +0000",
                 "Tue, 16 Dec 2026 00:00:00 +0000", "Wed,  16 Dec 2026 00:00:00 +0000",
                 "Wed, 16 Dec 2026 00:00:00 +1500", "Wed, 16 Dec 2026 0:00:00 +0000"]:
        yield f"date {date!r}", entry(date=date), DATE_R
    for date in ["Mon, 30 Feb 2026 00:00:00 +0000", "Thu, 31 Apr 2026 00:00:00 +0000",
                 "Sun, 29 Feb 2026 00:00:00 +0000"]:
        yield f"date {date!r}", entry(date=date), NO_SUCH_DAY
    older = entry(head="corpsquiz (0.9.0) unstable; urgency=medium", date="Tue, 15 Dec 2026 00:00:00 +0000")
    yield "two entries", entry() + "\n" + older, BOTH
    yield "two entries without a blank line between", entry() + older, BOTH
    yield "the newest entry dated as the one below", entry() + "\n" + entry(
        head="corpsquiz (0.9.0) unstable; urgency=medium"), stricter("lintian's latest-changelog-entry-without-new-date")
    yield "a lower version above", entry(head="corpsquiz (0.8.0) unstable; urgency=medium") + "\n" + older, \
        stricter("apt takes only a higher version as new")
    yield "a revision alone above", entry(head="corpsquiz (0.9.0-1) unstable; urgency=medium") + "\n" + older, \
        stricter("Windows Installer reads the first three numbers alone")


def verdicts(checker, folder, index, text):
    path = os.path.join(folder, f"changelog.{index}")
    with open(path, "wb") as out:
        out.write(text if isinstance(text, bytes) else text.encode("utf-8"))
    dpkg = subprocess.run(["dpkg-parsechangelog", "--all", "-l", path], capture_output=True,
                          text=True, errors="replace", timeout=60)
    dpkgClean = dpkg.returncode == 0 and "warning" not in dpkg.stderr
    check = subprocess.run([checker, "--changelog", path, "doc/changelog"], capture_output=True,
                           text=True, errors="replace", timeout=60)
    if check.returncode not in (0, 1):
        return False, dpkgClean, f"the check ended with status {check.returncode}", dpkg.stderr
    return check.returncode == 0, dpkgClean, check.stderr.strip(), dpkg.stderr.strip()


def main():
    checker = sys.argv[1]
    generated = list(cases())
    failures = 0
    with tempfile.TemporaryDirectory() as folder, concurrent.futures.ThreadPoolExecutor(2) as pool:
        results = pool.map(lambda item: verdicts(checker, folder, item[0], item[1][1]),
                           enumerate(generated))
        for (label, text, expected), (taken, dpkgClean, checkSaid, dpkgSaid) in zip(generated, results):
            if expected == BOTH:
                wrong = taken != dpkgClean
            else:
                wrong = taken or not dpkgClean
            if wrong:
                failures += 1
                shown = text if isinstance(text, str) else text.decode("latin-1")
                print(f"{label} ({expected}): the check {'takes' if taken else 'refuses'} it, "
                      f"dpkg-parsechangelog reads it {'cleanly' if dpkgClean else 'with a warning'}\n"
                      f"  the check: {checkSaid or '(nothing)'}\n  dpkg: {dpkgSaid or '(nothing)'}\n"
                      f"{shown}")
    print(f"changelogs: {len(generated) - failures} read as expected, {failures} not")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
