#!/usr/bin/env python3
"""tools/publish-release as the keeper meets it: every refusal and message,
word for word, and the repository it leaves, byte for byte; a publish killed
at each of its steps leaves a repository that apt takes whole.

    tests/publish_release_test.py

Runs in a folder of its own, with a keyring of its own (GNUPGHOME) and, for
apt, a configuration of its own: the machine's apt, dpkg and keyrings are
not touched. The packages are small ones that dpkg-deb makes here.
"""

import atexit
import os
import pty
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

# As root, the test runs in a mount namespace of its own, where its
# repository can be a mount point that vanishes with the test.
if os.geteuid() == 0 and "PUBLISH_TEST_UNSHARED" not in os.environ and shutil.which("unshare"):
    os.environ["PUBLISH_TEST_UNSHARED"] = "1"
    os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable, *sys.argv])

HERE = os.path.dirname(os.path.abspath(__file__))
PUBLISH = os.path.join(HERE, "..", "tools", "publish-release")
WORK = tempfile.mkdtemp(prefix="publish-release-test.")
os.environ["GNUPGHOME"] = os.path.join(WORK, "gnupg")
os.mkdir(os.environ["GNUPGHOME"], 0o700)


@atexit.register
def clean_up():
    """The keyring's agent stopped and the folder removed, however the test ends."""
    subprocess.run(["gpgconf", "--kill", "gpg-agent"])
    shutil.rmtree(WORK, ignore_errors=True)



def gpg(*arguments):
    return subprocess.run(["gpg", "--batch", "--quiet", "--pinentry-mode", "loopback", *arguments],
                          check=True, capture_output=True).stdout.decode()


def fingerprints(name):
    """The fingerprints of the key NAME names: its primary key's, then its
    subkeys'."""
    return [line.split(":")[9] for line in gpg("--with-colons", "--list-keys", name).splitlines()
            if line.startswith("fpr:")]


def fingerprint(name):
    return fingerprints(name)[0]


def make_key(uid, usage="sign", expires="never", passphrase="", past=None):
    faked = ["--faked-system-time", past] if past else []
    gpg(*faked, "--passphrase", passphrase, "--quick-gen-key", uid, "ed25519", usage, expires)
    return fingerprint(uid)


KEEPER = make_key("Test Keeper <keeper@example.org>")
ELSE = make_key("Someone Else <else@example.org>")
SOON = make_key("Soon Gone <soon@example.org>", expires="30d")
EXPIRED = make_key("Long Gone <gone@example.org>", expires="1y", past="20200101T000000")
SUBKEYED = make_key("Sub Keeper <sub@example.org>", usage="cert")
gpg("--passphrase", "", "--quick-add-key", SUBKEYED, "ed25519", "sign", "2y")
SUBKEY = fingerprints(SUBKEYED)[1]
STALE = make_key("Stale Sub <stale@example.org>", usage="cert", past="20190101T000000")
gpg("--faked-system-time", "20200101T000000", "--passphrase", "", "--quick-add-key", STALE, "ed25519", "sign", "1y")
STALE_SUBKEY = fingerprints(STALE)[1]
UNSIGNING = make_key("Cert Only <cert@example.org>", usage="cert")
LOCKED = make_key("Locked Keeper <locked@example.org>", passphrase="a secret")
RENEWED = make_key("Soon Renewed <renewed@example.org>", expires="30d")
subprocess.run(["gpgconf", "--reload", "gpg-agent"], check=True)


def package(name, version, content, architecture="amd64"):
    """A small Debian package, made once, by its path."""
    path = os.path.join(WORK, f"{name}_{version}_{architecture}_{content}.deb")
    if not os.path.exists(path):
        root = tempfile.mkdtemp(dir=WORK)
        os.makedirs(os.path.join(root, "DEBIAN"))
        os.makedirs(os.path.join(root, "usr/share/doc", name))
        with open(os.path.join(root, "DEBIAN/control"), "w") as control:
            control.write(f"Package: {name}\nVersion: {version}\nArchitecture: {architecture}\n"
                          f"Maintainer: Test Keeper <keeper@example.org>\nDescription: a test\n a test\n")
        with open(os.path.join(root, "usr/share/doc", name, "content"), "w") as text:
            text.write(content)
        subprocess.run(["dpkg-deb", "--root-owner-group", "--build", root, path], check=True, capture_output=True)
    return path


def publish(*arguments, umask=0o022, stdin=subprocess.DEVNULL, prefix=(), path=None):
    """Runs publish-release, with PATH as its search path if given; returns
    its status, standard output and error."""
    old = os.umask(umask)
    try:
        done = subprocess.run([*prefix, PUBLISH, *arguments], stdin=stdin, capture_output=True, text=True,
                              timeout=60, env=dict(os.environ, PATH=path or os.environ["PATH"]))
    finally:
        os.umask(old)
    return done.returncode, done.stdout, done.stderr


def snapshot(top):
    """Every file and folder under TOP: its mode, times and bytes."""
    found = {}
    for folder, folders, files in os.walk(top):
        for name in folders + files:
            path = os.path.join(folder, name)
            facts = os.lstat(path)
            data = b""
            if stat.S_ISREG(facts.st_mode):
                with open(path, "rb") as file:
                    data = file.read()
            found[os.path.relpath(path, top)] = (facts.st_mode, facts.st_mtime_ns, data)
    return found


def deb_file(path, member):
    """A file of a Debian package's data."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True, check=True).stdout
    return subprocess.run(["tar", "-xO", member], input=tar, capture_output=True, check=True).stdout


def signers(inrelease, keyring):
    """The fingerprints of the (sub)keys whose good signatures INRELEASE
    carries, as the keyring KEYRING reads them."""
    done = subprocess.run(["gpgv", "--status-fd", "1", "--keyring", keyring, inrelease], capture_output=True,
                          text=True)
    return sorted(line.split()[2] for line in done.stdout.splitlines() if line.startswith("[GNUPG:] VALIDSIG"))


class Repository(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=WORK)
        self.repo = os.path.join(self.folder, "repo")

    def published(self, *arguments, **options):
        status, out, err = publish(*arguments, **options)
        self.assertEqual(status, 0, err)
        return out, err

    def first(self, key=KEEPER, *debs):
        """The repository's first publish, by a keeper whose umask lets no one
        else read."""
        return self.published("--key", key, "--address", "file:/srv/corps quiz", self.repo,
                              *(debs or [package("corpsquiz", "1.0.0", "a")]), umask=0o077)

    def refused(self, line, *arguments, **options):
        """Fails unless publish-release refuses ARGUMENTS with LINE alone and
        leaves the repository as it was."""
        before = snapshot(self.folder)
        status, out, err = publish(*arguments, **options)
        self.assertEqual((status, out, err), (1, "", f"publish-release: {line}\n"))
        self.assertEqual(snapshot(self.folder), before)


class Publishing(Repository):
    def test_first_publish_makes_a_whole_repository_readable_by_all(self):
        deb = package("corpsquiz", "1.0.0", "a")
        out, err = self.first(KEEPER, deb)
        self.assertEqual(err, "")
        self.assertEqual(out, f"published corpsquiz_1.0.0_amd64.deb in {self.repo}\n"
                              f"published corpsquiz-archive-keyring_1_all.deb in {self.repo}: the machines take "
                              "its keys and address with their next upgrade\n")
        for path, (mode, _, _) in snapshot(self.repo).items():
            self.assertTrue(stat.S_ISLNK(mode) or mode & 0o444 == 0o444, path)
        with open(os.path.join(self.repo, "dists/stable/Release")) as release:
            text = release.read()
        for line in ("Origin: corpsquiz", "Label: corpsquiz", "Acquire-By-Hash: yes", "Architectures: amd64"):
            self.assertIn(line + "\n", text)
        keyring = os.path.join(self.repo, "corpsquiz-archive-keyring.deb")
        self.assertEqual(deb_file(keyring, "./usr/share/corpsquiz-archive-keyring/corpsquiz.sources").decode(),
                         "Types: deb\nURIs: file:/srv/corps%20quiz\nSuites: stable\nComponents: main\n"
                         "Signed-By: /usr/share/keyrings/corpsquiz-archive-keyring.gpg\n")
        self.assertEqual(deb_file(keyring, "./usr/share/corpsquiz-archive-keyring/51corpsquiz").decode(),
                         'Unattended-Upgrade::Origins-Pattern:: "origin=corpsquiz";\n')
        listing = subprocess.run(["dpkg-deb", "-c", keyring], capture_output=True, text=True).stdout
        self.assertIn("./etc/apt/sources.list.d/corpsquiz.sources -> "
                      "/usr/share/corpsquiz-archive-keyring/corpsquiz.sources", listing)
        self.assertIn("./etc/apt/apt.conf.d/51corpsquiz -> /usr/share/corpsquiz-archive-keyring/51corpsquiz", listing)
        self.assertEqual(subprocess.run(["dpkg-deb", "-f", keyring, "Architecture"], capture_output=True,
                                        text=True).stdout, "all\n")
        with open(os.path.join(self.repo, "corpsquiz-archive-keyring.gpg"), "wb") as mine:
            mine.write(deb_file(keyring, "./usr/share/keyrings/corpsquiz-archive-keyring.gpg"))
        self.assertEqual(signers(os.path.join(self.repo, "dists/stable/InRelease"),
                                 os.path.join(self.repo, "corpsquiz-archive-keyring.gpg")), [KEEPER])

    def test_the_same_file_again_changes_nothing(self):
        deb = package("corpsquiz", "1.0.0", "a")
        self.first(KEEPER, deb)
        before = snapshot(self.folder)
        out, err = self.published("--key", "keeper@example.org", self.repo, deb)
        self.assertEqual((out, err), (f"nothing changed in {self.repo}: {deb} is published there already\n", ""))
        out, err = self.published("--key", "keeper@example.org", self.repo)
        self.assertEqual(out, f"nothing changed in {self.repo}: its keys and address are published already\n")
        self.assertEqual(snapshot(self.folder), before)

    def test_the_newest_version_is_found_whatever_the_order_of_the_files(self):
        self.first(KEEPER, package("corpsquiz", "1.9.0", "a"))
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.10.0", "b"))
        self.refused(f"{package('corpsquiz', '1.9.5', 'c')}: version 1.9.5 is lower than 1.10.0, the newest in "
                     f"{self.repo}: release a new changelog entry with a higher version",
                     "--key", KEEPER, self.repo, package("corpsquiz", "1.9.5", "c"))
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.10.1", "d"))

    def test_packages_of_other_names_are_not_counted_indexed_or_removed(self):
        self.first()
        other = os.path.join(self.repo, "pool/main/other_2.0_amd64.deb")
        shutil.copyfile(package("other", "2.0", "x"), other)
        shutil.copyfile(package("corpsquiz-tools", "3.0", "x"), os.path.join(self.repo, "pool/main/corpsquiz-tools_3.0_amd64.deb"))
        out, _ = self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        self.assertEqual(out, f"published corpsquiz_1.1.0_amd64.deb in {self.repo}\n")
        with open(os.path.join(self.repo, "dists/stable/main/binary-amd64/Packages")) as index:
            names = [line for line in index if line.startswith("Package: ")]
        self.assertEqual(sorted(names), ["Package: corpsquiz\n"] * 2 + ["Package: corpsquiz-archive-keyring\n"])
        with open(other, "rb") as kept, open(package("other", "2.0", "x"), "rb") as made:
            self.assertEqual(kept.read(), made.read())

    def test_a_key_that_signs_with_a_subkey(self):
        self.first(SUBKEYED)
        with open(os.path.join(self.repo, "publish-release.conf")) as conf:
            self.assertIn(f"Key: {SUBKEYED}\n", conf.read())
        self.assertEqual(signers(os.path.join(self.repo, "dists/stable/InRelease"),
                                 os.path.join(self.repo, "corpsquiz-archive-keyring.gpg")), [SUBKEY])

    @unittest.skipIf(shutil.which("pinentry") is None, "pinentry is missing (apt-get install pinentry-curses)")
    def test_a_passphrase_is_asked_at_the_terminal(self):
        self.addCleanup(subprocess.run, ["gpgconf", "--reload", "gpg-agent"])
        terminal, its_end = pty.openpty()
        process = subprocess.Popen([PUBLISH, "--key", LOCKED, "--address", "file:/srv/x", self.repo,
                                    package("corpsquiz", "1.0.0", "a")], stdin=its_end, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, env=dict(os.environ, TERM="xterm"))
        os.close(its_end)
        shown, deadline = b"", time.monotonic() + 30
        while b"Passphrase" not in shown:
            ready, _, _ = select.select([terminal], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                process.kill()
                self.fail(f"no passphrase prompt at the terminal: {shown!r}")
            shown += os.read(terminal, 4096)
        os.write(terminal, b"a secret\r")
        out, err = process.communicate(timeout=60)
        os.close(terminal)
        self.assertEqual((process.returncode, err), (0, ""))
        self.assertTrue(out.startswith(f"published corpsquiz_1.0.0_amd64.deb in {self.repo}\n"), out)

    def test_a_key_that_expires_within_180_days_is_warned_of(self):
        out, err = self.first(SOON)
        self.assertRegex(err, rf"^publish-release: warning: the key {SOON} \(Soon Gone <soon@example.org>\) "
                              r"expires on \d{4}-\d\d-\d\d, in 29 days, and the machines refuse what it signs from "
                              rf"then on: renew it now with gpg --quick-set-expire {SOON} 2y, then publish again\n$")
        self.assertIn("published corpsquiz_1.0.0_amd64.deb", out)

    def test_a_renewed_key_goes_out_in_a_new_keyring_package(self):
        soon = RENEWED
        self.first(soon)
        gpg("--quick-set-expire", soon, "2y")
        out, err = self.published("--key", soon, self.repo)
        self.assertEqual((out, err), (f"published corpsquiz-archive-keyring_2_all.deb in {self.repo}: the machines "
                                      "take its keys and address with their next upgrade\n", ""))
        keyring = deb_file(os.path.join(self.repo, "pool/main/corpsquiz-archive-keyring_2_all.deb"),
                           "./usr/share/keyrings/corpsquiz-archive-keyring.gpg")
        with open(os.path.join(self.repo, "corpsquiz-archive-keyring.gpg"), "rb") as published:
            self.assertEqual(published.read(), keyring)
        self.assertEqual(keyring, subprocess.run(["gpg", "--export", "--export-options", "export-minimal", soon],
                                                 capture_output=True, check=True).stdout)

    def test_a_change_of_keys(self):
        self.first()
        out, _ = self.published("--key", KEEPER, "--rotate-to", "sub@example.org", self.repo)
        self.assertEqual(out, f"published corpsquiz-archive-keyring_2_all.deb in {self.repo}: the machines take its "
                              f"keys and address with their next upgrade\n{self.repo} is signed by {KEEPER} and "
                              f"{SUBKEYED} now: once every machine has upgraded, publish with --key {SUBKEYED}\n")
        both = os.path.join(self.repo, "corpsquiz-archive-keyring.gpg")
        self.assertEqual(signers(os.path.join(self.repo, "dists/stable/InRelease"), both), sorted([KEEPER, SUBKEY]))
        self.refused(f"{self.repo} is changing its key from {KEEPER} (Test Keeper <keeper@example.org>) to "
                     f"{SUBKEYED} (Sub Keeper <sub@example.org>): give --key {SUBKEYED}",
                     "--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        self.published("--key", "sub@example.org", self.repo, package("corpsquiz", "1.1.0", "b"))
        shutil.copyfile(both, os.path.join(self.folder, "both.gpg"))
        self.assertEqual(signers(os.path.join(self.repo, "dists/stable/InRelease"),
                                 os.path.join(self.folder, "both.gpg")), [SUBKEY])
        keyring = os.path.join(self.repo, "pool/main/corpsquiz-archive-keyring_3_all.deb")
        with open(os.path.join(self.folder, "new.gpg"), "wb") as new:
            new.write(deb_file(keyring, "./usr/share/keyrings/corpsquiz-archive-keyring.gpg"))
        shown = gpg("--show-keys", "--with-colons", os.path.join(self.folder, "new.gpg"))
        self.assertEqual([l.split(":")[9] for l in shown.splitlines() if l.startswith("fpr:")][:1], [SUBKEYED])
        self.assertEqual(sum(l.startswith("pub:") for l in shown.splitlines()), 1)
        with open(os.path.join(self.repo, "publish-release.conf")) as conf:
            self.assertEqual(conf.read(), f"Address: file:/srv/corps%20quiz\nKey: {SUBKEYED}\n")


class Refusals(Repository):
    def test_refusals_before_the_first_publish(self):
        deb = package("corpsquiz", "1.0.0", "a")
        home = os.environ["GNUPGHOME"]
        for line, arguments in (
            (f"{self.repo} has no address for the machines yet: give it once with --address, as "
             "file:/mnt/corpsquiz (the share as the machines mount it) or http://server/corpsquiz",
             ["--key", KEEPER, self.repo, deb]),
            (f'no secret key "keeper@exmaple.org" in the keyring {home}: make one as the README says',
             ["--key", "keeper@exmaple.org", "--address", "file:/srv/x", self.repo, deb]),
            ('the address "/srv/corpsquiz" is not one that apt reads: give a file: address with the share\'s path '
             "as the machines mount it (file:/mnt/corpsquiz) or an http:// address",
             ["--key", KEEPER, "--address", "/srv/corpsquiz", self.repo, deb]),
            ('the address "ftp://server/corpsquiz" is not one that apt reads: give a file: address with the '
             "share's path as the machines mount it (file:/mnt/corpsquiz) or an http:// address",
             ["--key", KEEPER, "--address", "ftp://server/corpsquiz", self.repo, deb]),
            (f"the key {EXPIRED} (Long Gone <gone@example.org>) expired on 2020-12-31, and the machines refuse "
             f"what it signs: renew it with gpg --quick-set-expire {EXPIRED} 2y, then publish again",
             ["--key", EXPIRED, "--address", "file:/srv/x", self.repo, deb]),
            (f"the signing subkey {STALE_SUBKEY} of the key {STALE} (Stale Sub <stale@example.org>) expired on "
             f"2020-12-31, and the machines refuse what it signs: renew it with gpg --quick-set-expire {STALE} 2y "
             f"{STALE_SUBKEY}, then publish again",
             ["--key", STALE, "--address", "file:/srv/x", self.repo, deb]),
            (f"the key {UNSIGNING} (Cert Only <cert@example.org>) has no secret part that signs: give --key a key "
             "made as the README says", ["--key", UNSIGNING, "--address", "file:/srv/x", self.repo, deb]),
            (f"the key {LOCKED} (Locked Keeper <locked@example.org>) asks for its passphrase, and there is no "
             "terminal to type it in: run publish-release in a terminal",
             ["--key", LOCKED, "--address", "file:/srv/x", self.repo, deb]),
            ('"example.org" names more than one key: give the fingerprint of the one to sign with',
             ["--key", "example.org", "--address", "file:/srv/x", self.repo, deb]),
            (f"{self.repo} holds no release yet: give the package that the package command wrote",
             ["--key", KEEPER, "--address", "file:/srv/x", self.repo]),
            (f"{self.repo} has no key to change yet: publish a package with --key first",
             ["--key", KEEPER, "--rotate-to", ELSE, self.repo]),
            (f"{deb}/repo: Not a directory: give a repository folder that you may write in",
             ["--key", KEEPER, "--address", "file:/srv/x", f"{deb}/repo", deb]),
        ):
            with self.subTest(line=line):
                self.refused(line, *arguments)

    def test_a_command_line_that_names_no_key_or_no_repository(self):
        usage = ("usage: tools/publish-release --key KEY [--address ADDRESS] REPOSITORY PACKAGE...\n"
                 "       tools/publish-release --key KEY --rotate-to NEWKEY REPOSITORY\n")
        for arguments in ([], [self.repo], ["--key", KEEPER], ["--key"], ["--keys", KEEPER, self.repo],
                          ["--key", KEEPER, "--rotate-to", ELSE, self.repo, package("corpsquiz", "1.0.0", "a")]):
            with self.subTest(arguments=arguments):
                self.assertEqual(publish(*arguments), (2, "", usage))

    def test_a_missing_tool_is_named_with_its_package(self):
        tools = os.path.join(self.folder, "bin")
        os.makedirs(tools)
        for tool in ("python3", "gpg", "gpg-connect-agent", "dpkg-deb", "dpkg"):
            os.symlink(shutil.which(tool), os.path.join(tools, tool))
        self.refused("apt-ftparchive is missing: install it with apt-get install apt-utils",
                     "--key", KEEPER, "--address", "file:/srv/x", self.repo, package("corpsquiz", "1.0.0", "a"),
                     path=tools)

    def test_refusals_of_a_repository_that_has_its_key(self):
        self.first()
        home = os.environ["GNUPGHOME"]
        deb = package("corpsquiz", "1.0.0", "a")
        other = package("corpsquiz", "1.0.0", "other")
        text = os.path.join(WORK, "notes.deb")
        with open(text, "w") as notes:
            notes.write("not a package\n")
        secret_keys = ", ".join(
            f"{fpr} ({uid})" for fpr, uid in (
                (KEEPER, "Test Keeper <keeper@example.org>"), (ELSE, "Someone Else <else@example.org>"),
                (SOON, "Soon Gone <soon@example.org>"), (EXPIRED, "Long Gone <gone@example.org>"),
                (SUBKEYED, "Sub Keeper <sub@example.org>"), (STALE, "Stale Sub <stale@example.org>"),
                (UNSIGNING, "Cert Only <cert@example.org>"),
                (LOCKED, "Locked Keeper <locked@example.org>"), (RENEWED, "Soon Renewed <renewed@example.org>")))
        keeper = f"{KEEPER} (Test Keeper <keeper@example.org>)"
        for line, arguments in (
            (f"the key {ELSE} (Someone Else <else@example.org>) is not the key of {self.repo}, {keeper}: give "
             f"--key {KEEPER}, or change keys with --rotate-to as the README says",
             ["--key", "else@example.org", self.repo, package("corpsquiz", "1.1.0", "b")]),
            (f'no secret key "keeper@exmaple.org" in the keyring {home}, whose secret keys are: {secret_keys}; '
             f"this repository is signed by {keeper}: give --key with its fingerprint",
             ["--key", "keeper@exmaple.org", self.repo, package("corpsquiz", "1.1.0", "b")]),
            (f"{other}: version 1.0.0 for amd64 is in {self.repo} already, with other contents: release a new "
             "changelog entry with a higher version", ["--key", KEEPER, self.repo, other]),
            (f"{package('corpsquiz', '1.1.0', 'c')}: version 1.1.0 for amd64 is given twice, with other contents",
             ["--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"), package("corpsquiz", "1.1.0", "c")]),
            (f"{text}: not a Debian package: publish the .deb files that the package command writes",
             ["--key", KEEPER, self.repo, text]),
            (f"{package('other', '2.0', 'x')}: the package other is not corpsquiz: publish only this project's "
             "packages", ["--key", KEEPER, self.repo, package("other", "2.0", "x")]),
            (f"{self.repo}/missing.deb: no such file", ["--key", KEEPER, self.repo, f"{self.repo}/missing.deb"]),
            (f"the key {ELSE} (Someone Else <else@example.org>) is not the key of {self.repo}, {keeper}: "
             f"give --key {KEEPER} with --rotate-to", ["--key", ELSE, "--rotate-to", SUBKEYED, self.repo]),
            (f"--rotate-to names the key {keeper} that signs {self.repo} already: give the new key's fingerprint",
             ["--key", KEEPER, "--rotate-to", KEEPER, self.repo]),
        ):
            with self.subTest(line=line):
                self.refused(line, *arguments)
        self.published("--key", KEEPER, self.repo, deb)


class Killed(Repository):
    """A publish killed before each of its renames and removals in the
    repository, one run each, until a run is not killed at all."""

    def apt(self, *command):
        apt = tempfile.mkdtemp(dir=self.folder)
        lists, parts = os.path.join(apt, "lists"), os.path.join(apt, "sources")
        for folder in ("lists/partial", "cache/archives/partial", "sources", "conf"):
            os.makedirs(os.path.join(apt, folder))
        open(os.path.join(apt, "status"), "w").close()
        with open(os.path.join(parts, "corpsquiz.sources"), "w") as sources:
            sources.write(f"Types: deb\nURIs: file:{self.repo}\nSuites: stable\nComponents: main\n"
                          f"Signed-By: {self.folder}/keyring.gpg\n")
        config = {"Dir::Etc::SourceList": "/dev/null", "Dir::Etc::SourceParts": parts,
                  "Dir::Etc::Parts": f"{apt}/conf", "Dir::State::Lists": lists, "Dir::State::status": f"{apt}/status",
                  "Dir::Cache": f"{apt}/cache", "APT::Architecture": "amd64", "APT::Architectures": "amd64",
                  "APT::Sandbox::User": subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()}
        options = [f"-o{name}={value}" for name, value in config.items()]
        env = dict(os.environ, APT_CONFIG="/dev/null")
        subprocess.run(["apt-get", *options, "update", "-q"], check=True, capture_output=True, env=env, timeout=60)
        return subprocess.run(["apt-cache", *options, *command], check=True, capture_output=True, env=env,
                              text=True, timeout=60).stdout

    def versions(self):
        shown = self.apt("show", "corpsquiz")
        return sorted(line.split()[1] for line in shown.splitlines() if line.startswith("Version: "))

    @unittest.skipIf(shutil.which("strace") is None, "strace is missing (apt-get install strace)")
    def test_a_kill_at_each_step_leaves_a_whole_state(self):
        if "PUBLISH_TEST_UNSHARED" in os.environ:
            os.makedirs(os.path.join(self.folder, "mounted"))
            os.makedirs(self.repo)
            subprocess.run(["mount", "--bind", os.path.join(self.folder, "mounted"), self.repo], check=True)
            self.addCleanup(subprocess.run, ["umount", "--lazy", self.repo])
            self.assertEqual(subprocess.run(["mountpoint", "-q", self.repo]).returncode, 0)
        self.first()
        shutil.copyfile(os.path.join(self.repo, "corpsquiz-archive-keyring.gpg"),
                        os.path.join(self.folder, "keyring.gpg"))
        kept = os.path.join(self.folder, "kept")
        shutil.copytree(self.repo, kept, symlinks=True)
        top = os.stat(self.repo).st_ino
        deb = package("corpsquiz", "1.1.0", "b")
        calls = "rename,renameat,renameat2,unlink,unlinkat,rmdir"
        step = 0
        while True:
            step += 1
            self.assertLess(step, 200)
            for name in os.listdir(self.repo):
                path = os.path.join(self.repo, name)
                shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
            shutil.copytree(kept, self.repo, symlinks=True, dirs_exist_ok=True)
            status, _, err = publish("--key", KEEPER, self.repo, deb, prefix=(
                "strace", "-o", "/dev/null", "-e", f"trace={calls}", "-e", f"inject={calls}:signal=KILL:when={step}"))
            if status == 0:
                break
            self.assertEqual(status, -9, err)
            with self.subTest(step=step):
                self.assertIn(self.versions(), (["1.0.0"], ["1.0.0", "1.1.0"]))
                self.assertEqual(os.stat(self.repo).st_ino, top)
                self.published("--key", KEEPER, self.repo, deb)
                self.assertEqual(self.versions(), ["1.0.0", "1.1.0"])
        self.assertGreater(step, 5)
        self.assertEqual(self.versions(), ["1.0.0", "1.1.0"])
        # A machine that read the old InRelease just before still finds the
        # indices it names.
        with open(os.path.join(kept, "dists/stable/InRelease")) as old:
            digests = {line.split()[0] for line in old if line.startswith(" ") and len(line.split()[0]) >= 64}
        present = {name for _, _, names in os.walk(os.path.join(self.repo, "dists")) for name in names}
        self.assertTrue(digests)
        self.assertLessEqual(digests, present)


if __name__ == "__main__":
    unittest.main(verbosity=1)
