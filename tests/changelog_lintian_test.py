#!/usr/bin/python3
"""The release's rules held to Debian's own tools: for each changelog of
tests/changelog_entries.py, the keeper's Debian package command of
doc/keeper.md is run on a copy of the project (built once in full, then
again for each changelog without its clean, dpkg-buildpackage's -nc, since
the changelog changes nothing compiled, and without lintian as its check),
and Debian's verdict on the same entry is taken: dpkg-parsechangelog's on
the changelog, and lintian's on the build, its .changes file as the
package command has lintian judge it (the one the command made, or, where
it refused, the build it would have made: the project's package with this
changelog and the version and maintainer that Debian reads from it, and
the .changes file that dpkg-genchanges writes for it).

    changelog_lintian_test.py [CASE...]

Run from the project's root (CI's changelogAgainstLintian step); lintian
takes seconds a package, so the cases run in four copies at once. Each case
passes when the package step refused exactly what Debian flags, with the
expected line, and where the rule is the release's own (Windows
Installer's, a zip's, the clock's, the keeper's example, a name's unseen
characters), when the package step refused what Debian takes. Prints each
case's verdict, then "N passed, N failed"; the status is 1 when one
failed."""

import concurrent.futures
import gzip
import hashlib
import os
import queue
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import changelog_entries  # noqa: E402

WORKERS = 4


def package_command():
    """The Debian package command of doc/keeper.md, as typed there."""
    with open(os.path.join(ROOT, "doc", "keeper.md"), encoding="utf-8") as stream:
        guide = stream.read()
    section = guide[guide.index("\n## The Debian package\n"):]
    return next(line[4:] for line in section.split("\n")
                if line.startswith("    tools/releasecheck "))


COMMAND = package_command()
CHECK, BUILD = COMMAND.split(" && ")
# The build again without its clean, and without lintian's verdict as its
# check: the case's own verdict is lintian's, which would otherwise hide a
# rule that the release's check lacks.
BUILD_AGAIN = BUILD.replace(" -b ", " -b -nc ", 1).split(" --check-command=")[0]


def run(command, **keywords):
    return subprocess.run(command, capture_output=True, timeout=600, **keywords)


def checked(command, **keywords):
    done = run(command, **keywords)
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (command if isinstance(command, str)
                                              else " ".join(command),
                                              done.stderr.decode(errors="replace")[-2000:]))
    return done


class Copy:
    """A copy of the project in a folder of its own, since the packages land
    beside it, built once by the package command."""

    def __init__(self, folder):
        self.above = folder
        self.folder = os.path.join(folder, "corpsquiz")
        shutil.copytree(ROOT, self.folder, symlinks=True,
                        ignore=shutil.ignore_patterns("build*", ".git", "obj-*"))
        with open(os.path.join(self.folder, "debian", "changelog"), "wb") as stream:
            stream.write(changelog_entries.FIXTURE.encode())
        checked(COMMAND, shell=True, cwd=self.folder)

    def package(self, changelog):
        """The package command's run with the changelog: (the package made
        or None, the first line of what it wrote on standard error)."""
        with open(os.path.join(self.folder, "debian", "changelog"), "wb") as stream:
            stream.write(changelog)
        for made in os.listdir(self.above):
            if made.endswith(".deb"):
                os.remove(os.path.join(self.above, made))
        done = run(CHECK, shell=True, cwd=self.folder)
        if done.returncode == 0:
            done = run(BUILD_AGAIN, shell=True, cwd=self.folder)
        debs = [name for name in os.listdir(self.above) if name.endswith(".deb")]
        first = done.stderr.decode("utf-8", "replace").split("\n")[0]
        if done.returncode == 0 and len(debs) == 1:
            return os.path.join(self.above, debs[0]), first
        if done.returncode == 0 or debs:
            raise RuntimeError("the package command's status %d with the packages %s: %s" % (
                done.returncode, debs, done.stderr.decode("utf-8", "replace")[-2000:]))
        return None, first


def debian_field(changelog_path, field):
    done = run(["dpkg-parsechangelog", "-l", changelog_path, "-S", field])
    return done.stdout.rstrip(b"\n") if done.returncode == 0 else b""


def unchecked_package(base, changelog, folder):
    """The package that the package command would make of the changelog
    without the release's check: the unpacked project package base with
    this changelog, and the version and maintainer as Debian reads them.
    Returns its path, or dpkg-deb's word when it cannot be built."""
    tree = os.path.join(folder, "tree")
    shutil.copytree(base, tree, symlinks=True)
    path = os.path.join(folder, "changelog")
    with open(path, "wb") as stream:
        stream.write(changelog)
    version = debian_field(path, "Version") or b"1.0.0"
    maintainer = debian_field(path, "Maintainer")
    documents = os.path.join(tree, "usr", "share", "doc", "corpsquiz")
    os.remove(os.path.join(documents, "changelog.gz"))
    name = "changelog.Debian.gz" if b"-" in version.split(b":")[-1] else "changelog.gz"
    with open(os.path.join(documents, name), "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as out:
            out.write(changelog)
    control = os.path.join(tree, "DEBIAN", "control")
    with open(control, "rb") as stream:
        lines = stream.read().split(b"\n")
    fields = {b"Version": version, b"Maintainer": maintainer}
    with open(control, "wb") as stream:
        stream.write(b"\n".join(line.split(b":")[0] + b": " + fields[line.split(b":")[0]]
                                if line.split(b":")[0] in fields else line for line in lines))
    sums = []
    for folder_path, _, files in sorted(os.walk(tree)):
        if "DEBIAN" in os.path.relpath(folder_path, tree).split(os.sep):
            continue
        for file in sorted(files):
            member = os.path.join(folder_path, file)
            if not os.path.islink(member):
                with open(member, "rb") as stream:
                    sums.append("%s  %s\n" % (hashlib.md5(stream.read()).hexdigest(),
                                              os.path.relpath(member, tree)))
    with open(os.path.join(tree, "DEBIAN", "md5sums"), "w") as stream:
        stream.write("".join(sums))
    deb = os.path.join(folder, "corpsquiz_%s_%s.deb" % (
        version.decode("utf-8", "replace").split(":")[-1], architecture(base)))
    done = run(["dpkg-deb", "--root-owner-group", "-b", tree, deb])
    if done.returncode != 0:
        return None, "dpkg-deb: " + done.stderr.decode("utf-8", "replace").strip().split("\n")[0]
    return deb, None


def architecture(tree):
    """The architecture of the unpacked package tree."""
    with open(os.path.join(tree, "DEBIAN", "control"), "rb") as stream:
        return next(line.split(b": ", 1)[1].decode() for line in stream.read().split(b"\n")
                    if line.startswith(b"Architecture: "))


def unchecked_changes(deb, changelog_path, substvars, folder):
    """The .changes file that the package command's build would have made
    with the package deb, as dpkg-genchanges writes it from the changelog;
    its path, or dpkg-genchanges's word when it cannot write one."""
    files = os.path.join(folder, "files")
    with open(files, "w") as stream:
        stream.write("%s games optional\n" % os.path.basename(deb))
    changes = os.path.splitext(deb)[0] + ".changes"
    done = run(["dpkg-genchanges", "-b", "-l" + changelog_path,
                "-c" + os.path.join(ROOT, "debian", "control"), "-f" + files,
                "-T" + substvars, "-u" + folder, "-O" + changes])
    if done.returncode != 0:
        return None, "dpkg-genchanges: " + done.stderr.decode("utf-8", "replace").strip().split(
            "\n")[-1]
    return changes, None


def debian_verdict(deb, changelog, folder, substvars):
    """What Debian's tools flag in the entry: a list of their lines, empty
    when they take it. deb is the package that the command made, or None."""
    path = os.path.join(folder, "changelog")
    with open(path, "wb") as stream:
        stream.write(changelog)
    flags = []
    parsed = run(["dpkg-parsechangelog", "-l", path])
    said = parsed.stderr.decode("utf-8", "replace").strip()
    if parsed.returncode != 0 or said:
        flags.append("dpkg-parsechangelog: " + said.split("\n")[0])
    below = run(["dpkg-parsechangelog", "-l", path, "--offset", "1", "--count", "1", "-S",
                 "Version"]).stdout.strip()
    newest = debian_field(path, "Version")
    if below and newest and run(["dpkg", "--compare-versions", newest, "gt", below]).returncode:
        flags.append("dpkg --compare-versions: %s is not above %s, so apt would keep %s" % (
            newest.decode(), below.decode(), below.decode()))
    if deb is None:
        deb, failed = unchecked_package(os.path.join(os.path.dirname(folder), "base"), changelog,
                                        folder)
        changes, failed = unchecked_changes(deb, path, substvars, folder) if deb else (None,
                                                                                      failed)
        if failed:
            return flags + [failed]
    else:
        changes = os.path.splitext(deb)[0] + ".changes"
    linted = run(["lintian", "--fail-on", "error,warning", changes])
    tags = [line for line in linted.stdout.decode("utf-8", "replace").split("\n")
            if line.startswith(("E:", "W:"))]
    if linted.returncode != 0:
        said = linted.stderr.decode("utf-8", "replace").strip()
        flags += tags or ["lintian: " + said.split("\n")[0]]
    return flags


def judged(copy, case, scratch):
    name, changelog, expected, rule = case
    folder = os.path.join(scratch, "case-" + name)
    os.makedirs(folder)
    deb, first = copy.package(changelog)
    flags = debian_verdict(deb, changelog, folder, os.path.join(scratch, "substvars"))
    refused = deb is None
    problems = []
    if rule == "debian" and refused != bool(flags):
        problems.append("the package step %s, and Debian %s" % (
            "refused it" if refused else "made it",
            "flags it: " + "; ".join(flags) if flags else "takes it"))
    if rule != "debian" and (not refused or flags):
        problems.append("a rule of the release's own (%s): the package step %s, Debian %s" % (
            rule, "refused it" if refused else "made it",
            "flags it: " + "; ".join(flags) if flags else "takes it"))
    if refused and expected and not changelog_entries.matches(first, expected):
        problems.append("refused with the line %r, not %r" % (first, expected))
    if refused and not expected:
        problems.append("refused, with the line %r, a changelog that the release takes" % first)
    if not refused and expected:
        problems.append("made a package where the line %r was expected" % expected)
    verdict = "refused: " + first if refused else "made"
    return name, verdict, flags, problems


def main(names):
    cases = [case for case in changelog_entries.TAKEN + changelog_entries.REFUSED
             if not names or case[0] in names]
    scratch = tempfile.mkdtemp(prefix="changelog-lintian-")
    try:
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            copies = list(pool.map(lambda index: Copy(os.path.join(scratch, "copy%d" % index)),
                                   range(WORKERS)))
        base, first = copies[0].package(changelog_entries.FIXTURE.encode())
        if base is None:
            raise RuntimeError("the unedited changelog was refused: " + first)
        checked(["dpkg-deb", "-R", base, os.path.join(scratch, "base")])
        shutil.copy(os.path.join(copies[0].folder, "debian", "substvars"),
                    os.path.join(scratch, "substvars"))
        free = queue.Queue()
        for copy in copies:
            free.put(copy)

        def one(case):
            copy = free.get()
            try:
                return judged(copy, case, scratch)
            finally:
                free.put(copy)

        failed = 0
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            for name, verdict, flags, problems in pool.map(one, cases):
                print("%s: %s; Debian: %s" % (name, verdict, "; ".join(flags) or "takes it"))
                for problem in problems:
                    print("  FAILED: " + problem)
                failed += bool(problems)
        print("%d passed, %d failed" % (len(cases) - failed, failed))
        return 1 if failed else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
