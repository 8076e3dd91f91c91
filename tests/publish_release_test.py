#!/usr/bin/env python3
"""tools/publish-release as the keeper meets it: every refusal and message,
word for word; the keeper's repository and the share it leaves, byte for
byte; the share as someone who may write to it leaves it; a publish killed
at each of its steps leaves a share that apt takes whole.

    tests/publish_release_test.py [CLASS[.TEST]...]

Runs in a folder of its own, with a keyring of its own (GNUPGHOME), a
repository folder of its own (CORPSQUIZ_REPOSITORY) and, for apt, a
configuration of its own: the machine's apt, dpkg and keyrings are not
touched. The packages are small ones that dpkg-deb makes here. Whatever it
started is ended and its folder removed however it ends: by a failure,
Ctrl-C, SIGTERM, the end of the process that started it, or
PUBLISH_TEST_LIMIT seconds after its start (a hang, with where it hung).

ctest runs each class as a case of its own, side by side (tests/CMakeLists.txt
reads the classes from this file). Its first case makes the keyrings once,
and the repository's first publish that most tests begin with, into the
folder PUBLISH_TEST_KEYRING, and checks that the classes it is given are
this file's classes of tests, all of them:

    PUBLISH_TEST_KEYRING=FOLDER tests/publish_release_test.py --make-keyring CLASS...

and each case then copies them. PUBLISH_TEST_SHARD=I/N runs only the I-th
(from 0) of N shares of the kill test's runs. PUBLISH_TEST_EVERY_SIGNAL=1
has the kill test tell each step to stop by SIGINT and by SIGTERM, not only
the first step of each part of the publish.
"""

import atexit
import contextlib
import ctypes
import functools
import http.server
import json
import os
import pty
import pwd
import re
import select
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import unittest

from readme_packages import install

HERE = os.path.dirname(os.path.abspath(__file__))
PUBLISH = os.path.join(HERE, "..", "tools", "publish-release")
GUIDE = os.path.join(HERE, "..", "doc", "school-it.md")
# The longest wait for any one program: far more than any takes on a busy
# machine; only a hang reaches it.
WAIT = 120
KEYRINGS = os.environ.get("PUBLISH_TEST_KEYRING")
SHARD, SHARDS = (int(part) for part in os.environ.get("PUBLISH_TEST_SHARD", "0/1").split("/"))
MAKING = sys.argv[1:2] == ["--make-keyring"]


class Stopped(KeyboardInterrupt):
    """A stop from outside, or the test's time up: unittest stops at once, and
    the clean-up runs."""


def stopped(signum, _frame):
    raise Stopped(f"stopped by {signal.Signals(signum).name}" if signum != signal.SIGALRM else
                  f"still running after {os.environ['PUBLISH_TEST_LIMIT']} s, PUBLISH_TEST_LIMIT: a hang")


for each in (signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
    signal.signal(each, stopped)
ctypes.CDLL(None).prctl(1, int(signal.SIGTERM))  # PR_SET_PDEATHSIG: the end of ctest ends the test too
if os.getppid() == 1:
    sys.exit("publish_release_test.py: the process that started it has ended")
signal.alarm(int(os.environ.get("PUBLISH_TEST_LIMIT") or 0))

WORK = tempfile.mkdtemp(prefix="publish-release-test.")
os.environ["PUBLISH_TEST_WORK"] = WORK  # in the environment of every process that the test starts
os.environ["TMPDIR"] = os.path.join(WORK, "tmp")
os.mkdir(os.environ["TMPDIR"])
# The tool runs through its #! line, as the keeper types it, on Debian's
# python3; a python3 found on the search path is the Python of this test.
os.mkdir(os.path.join(WORK, "bin"))
os.symlink(sys.executable, os.path.join(WORK, "bin", "python3"))
os.environ["PATH"] = os.path.join(WORK, "bin") + os.pathsep + os.environ["PATH"]


def end():
    """Ends the processes that the test started (gpg's agents among them),
    then removes its folder."""
    for each in (signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
        signal.signal(each, signal.SIG_IGN)
    marker = f"PUBLISH_TEST_WORK={WORK}".encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environment:
                if int(pid) != os.getpid() and marker in environment.read().split(b"\0"):
                    os.kill(int(pid), signal.SIGKILL)
        except OSError:
            pass  # ended meanwhile, or another user's
    shutil.rmtree(WORK, ignore_errors=True)


atexit.register(end)
COPIED = KEYRINGS if KEYRINGS and not MAKING and os.path.isdir(KEYRINGS) else None
os.environ["GNUPGHOME"] = os.path.join(WORK, "gnupg")
if COPIED:
    shutil.copytree(os.path.join(COPIED, "gnupg"), os.environ["GNUPGHOME"], ignore=shutil.ignore_patterns("S.*"))
else:
    os.mkdir(os.environ["GNUPGHOME"], 0o700)


def gpg(*arguments):
    return subprocess.run(["gpg", "--batch", "--quiet", "--pinentry-mode", "loopback", *arguments],
                          check=True, capture_output=True, timeout=WAIT).stdout.decode()


def listed_keys():
    """The keyring's keys, read in one listing: the fingerprints of each (its
    primary key's, then its subkeys') by each of its user ids."""
    found, current = {}, None
    for fields in (line.split(":") for line in gpg("--with-colons", "--list-keys").splitlines()):
        if fields[0] == "pub":
            current = []
        elif fields[0] == "fpr" and current is not None:
            current.append(fields[9])
        elif fields[0] == "uid" and current is not None:
            found[fields[9]] = current
    return found


KNOWN = listed_keys() if COPIED else {}


def make_key(uid, usage="sign", expires="never", passphrase="", past=None, subkey=None):
    """The fingerprints of the key UID (its primary key's, then its
    subkey's), made as the rest says unless the keyring was copied with it;
    SUBKEY, (usage, expires) or (usage, expires, made), adds a subkey."""
    if uid in KNOWN:
        return KNOWN[uid]
    faked = ["--faked-system-time", past] if past else []
    gpg(*faked, "--passphrase", passphrase, "--quick-gen-key", uid, "ed25519", usage, expires)
    primary = listed_keys()[uid][0]
    if subkey:
        usage, expires, *when = subkey
        gpg(*(["--faked-system-time", *when] if when else faked), "--passphrase", "", "--quick-add-key", primary,
            "ed25519", usage, expires)
    return listed_keys()[uid]


KEEPER, = make_key("Test Keeper <keeper@example.org>")
# Its address ends with the keeper's, as doc/keeper.md's example of a change
# of keys has it: "keeper@example.org" still names the keeper's key alone.
NEXT, = make_key("Next Keeper <next-keeper@example.org>")
ELSE, = make_key("Someone Else <else@example.org>")
# A primary key that signs, and a signing subkey.
BOTH, BOTH_SUBKEY = make_key("Both Signs <both@example.org>", subkey=("sign", "30d"))
SOON, = make_key("Soon Gone <soon@example.org>", expires="30d")
EXPIRED, = make_key("Long Gone <gone@example.org>", expires="1y", past="20200101T000000")
SUBKEYED, SUBKEY = make_key("Sub Keeper <sub@example.org>", usage="cert", subkey=("sign", "2y"))
STALE, STALE_SUBKEY = make_key("Stale Sub <stale@example.org>", usage="cert", past="20190101T000000",
                               subkey=("sign", "1y", "20200101T000000"))
UNSIGNING, = make_key("Cert Only <cert@example.org>", usage="cert")
LOCKED, = make_key("Locked Keeper <locked@example.org>", passphrase="a secret")
RENEWED, = make_key("Soon Renewed <renewed@example.org>", expires="30d")
LATE, = make_key("Late Renewed <late@example.org>", expires="1y", past="20200101T000000")
EARLY, = make_key("Early Keeper <early@example.org>", past="20200101T000000")  # for a faked clock of the past
NAMED = {KEEPER: "Test Keeper <keeper@example.org>", NEXT: "Next Keeper <next-keeper@example.org>",
         ELSE: "Someone Else <else@example.org>", SUBKEYED: "Sub Keeper <sub@example.org>"}


def named(key):
    return f"{key} ({NAMED[key]})"


def package(name, version, content, architecture="amd64", folders=0o755, maintainer="Test Keeper <keeper@example.org>"):
    """A small Debian package, made once, by its path; its folders of the
    mode FOLDERS."""
    path = os.path.join(WORK, f"{name}_{version}_{architecture}_{content}.deb")
    if not os.path.exists(path):
        root = tempfile.mkdtemp(dir=WORK)
        os.chmod(root, 0o755)
        os.makedirs(os.path.join(root, "DEBIAN"))
        os.makedirs(os.path.join(root, "usr/share/doc", name))
        with open(os.path.join(root, "DEBIAN/control"), "w") as control:
            control.write(f"Package: {name}\nVersion: {version}\nArchitecture: {architecture}\n"
                          f"Maintainer: {maintainer}\nDescription: a test\n a test\n")
        with open(os.path.join(root, "usr/share/doc", name, "content"), "w") as text:
            text.write(content)
        for folder in ("usr", "usr/share", "usr/share/doc", f"usr/share/doc/{name}"):
            os.chmod(os.path.join(root, folder), folders)
        subprocess.run(["dpkg-deb", "--root-owner-group", "--build", root, path], check=True, capture_output=True,
                       timeout=WAIT)
    return path


# A publish with its clock in 2020, the share's clock as faked as its own.
IN_2020 = ("env", 'PUBLISH_RELEASE_PROBE_HOOK=touch -d "@$(date +%s)" "$1"', "faketime", "2020-06-01 00:00:00")


def run_publish(repository, *arguments, umask=0o022, prefix=(), path=None, stdin=subprocess.DEVNULL):
    """Runs publish-release with the keeper's repository in REPOSITORY, with
    PATH as its search path if given; returns its status, standard output
    and error."""
    old = os.umask(umask)
    try:
        done = subprocess.run([*prefix, PUBLISH, *arguments], stdin=stdin, capture_output=True, text=True,
                              timeout=WAIT, env=dict(os.environ, PATH=path or os.environ["PATH"],
                                                     CORPSQUIZ_REPOSITORY=repository))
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


def served(top):
    """What the machines read of the share at TOP: each of the repository's
    files and folders, by path, with its mode and bytes."""
    return {path: (mode, data) for path, (mode, _, data) in snapshot(top).items()
            if path.split("/")[0] in ("pool", "dists", "corpsquiz-archive-keyring.deb",
                                      "corpsquiz-archive-keyring.gpg")}


def copied_files(top):
    """The repository's files in the share at TOP, by path, with their bytes."""
    return {path: data for path, (mode, data) in served(top).items() if not stat.S_ISDIR(mode)}


def current_state(repo):
    """The files of the current state of the keeper's repository REPO, by
    path, with their bytes."""
    with open(os.path.join(repo, "current")) as current, \
            open(os.path.join(repo, "states", current.read().strip())) as record:
        files = json.load(record)["files"]
    found = {}
    for path, (_, sha) in files.items():
        with open(os.path.join(repo, "files", sha), "rb") as data:
            found[path] = data.read()
    return found


def deb_file(path, member):
    """A file of a Debian package's data."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True, check=True, timeout=WAIT).stdout
    return subprocess.run(["tar", "-xO", member], input=tar, capture_output=True, check=True, timeout=WAIT).stdout


def signers(inrelease, keyring):
    """The fingerprints of the (sub)keys whose good signatures INRELEASE
    carries, as the keyring KEYRING reads them."""
    done = subprocess.run(["gpgv", "--status-fd", "1", "--keyring", keyring, inrelease], capture_output=True,
                          text=True, timeout=WAIT)
    return sorted(line.split()[2] for line in done.stdout.splitlines() if line.startswith("[GNUPG:] VALIDSIG"))


def exported(*keys):
    return subprocess.run(["gpg", "--export", *keys], capture_output=True, check=True, timeout=WAIT).stdout


def apt_view(folder, share, clock=None, keys=(KEEPER,), pinned=None):
    """What apt, with a configuration of its own in FOLDER, offers from the
    share SHARE: (version, architecture) of each corpsquiz, for amd64 and
    arm64, trusting the keys KEYS (or those PINNED selects of them, as
    Signed-By's fingerprints do). apt's update fails when it does not trust
    the repository (a CalledProcessError, with what apt said). apt reads
    that configuration alone: none of the machine's. CLOCK, a faketime
    offset such as "+401 days", runs apt with its clock moved so."""
    apt = tempfile.mkdtemp(dir=folder)
    lists, parts = os.path.join(apt, "lists"), os.path.join(apt, "sources")
    for sub in ("lists/partial", "cache/archives/partial", "sources", "conf"):
        os.makedirs(os.path.join(apt, sub))
    open(os.path.join(apt, "status"), "w").close()
    keyring = os.path.join(apt, "keyring.gpg")
    with open(keyring, "wb") as out:
        out.write(exported(*keys))
    with open(os.path.join(parts, "corpsquiz.sources"), "w") as sources:
        sources.write(f"Types: deb\nURIs: file:{share.replace(' ', '%20')}\nSuites: stable\nComponents: main\n"
                      f"Signed-By: {keyring}{' ' + pinned if pinned else ''}\n")
    config = {"Dir::Etc::Main": "/dev/null", "Dir::Etc::Parts": f"{apt}/conf", "Dir::Etc::SourceList": "/dev/null",
              "Dir::Etc::SourceParts": parts, "Dir::Etc::Preferences": "/dev/null",
              "Dir::Etc::PreferencesParts": f"{apt}/conf", "Dir::State::Lists": lists,
              "Dir::State::status": f"{apt}/status", "Dir::Cache": f"{apt}/cache", "APT::Architecture": "amd64",
              "APT::Sandbox::User": pwd.getpwuid(os.geteuid()).pw_name}
    with open(os.path.join(apt, "apt.conf"), "w") as conf:
        conf.write("".join(f'{name} "{value}";\n' for name, value in config.items()))
        conf.write('APT::Architectures { "amd64"; "arm64"; };\n')
    env = dict(os.environ, APT_CONFIG=os.path.join(apt, "apt.conf"))
    faked = ["faketime", clock] if clock else []
    try:
        done = subprocess.run([*faked, "apt-get", "update", "-q"], capture_output=True, text=True, env=env,
                              timeout=WAIT)
        if done.returncode != 0 or re.search("^[WE]: ", done.stdout + done.stderr, re.M):
            raise subprocess.CalledProcessError(done.returncode, "apt-get update", done.stdout, done.stderr)
        shown = subprocess.run([*faked, "apt-cache", "madison", "corpsquiz:amd64", "corpsquiz:arm64"], check=True,
                               capture_output=True, env=env, text=True, timeout=WAIT).stdout
    finally:
        shutil.rmtree(apt)
    # corpsquiz | 1.1.0 | file:/... stable/main amd64 Packages
    return sorted((line.split("|")[1].strip(), line.split("|")[2].split()[-2]) for line in shown.splitlines())


ADDRESS = "file:/srv/corps quiz"


def holds(address, *keys):
    """The lines that name the keys of the machines' new keyring."""
    return (f"the machines' keyring holds the {'keys' if len(keys) > 1 else 'key'} {' and '.join(keys)}: give the "
            f"school's IT the address {address} and the fingerprint {keys[-1]}, with which it sets a machine up "
            "(doc/school-it.md)\n")


def keyring_line(share, version):
    return (f"published corpsquiz-archive-keyring_{version}_all.deb in {share}: the machines take its keys and "
            "address with their next upgrade\n")


def changed(share, when, *findings):
    """The warning of a publish that found what the keeper did not publish
    in SHARE, copied there last on WHEN (none: never)."""
    since = f"was changed since your publish of {when} there" if when else "held what you did not publish there"
    return (f"publish-release: warning: {share} {since} ({'; '.join(findings)}): this publish wrote your "
            "repository's state over it\n")


TODAY = time.strftime("%Y-%m-%d", time.gmtime())
FIRST = os.path.join(COPIED, "first") if COPIED and os.path.isdir(os.path.join(COPIED, "first")) else None
if FIRST:
    shutil.copyfile(os.path.join(FIRST, "package.deb"), os.path.join(WORK, "corpsquiz_1.0.0_amd64_a.deb"))


class Repository(unittest.TestCase):
    """A case with a keeper's repository folder (self.repo) and a share
    (self.share) of its own."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=WORK)
        self.repo = os.path.join(self.folder, "repository")
        self.share = os.path.join(self.folder, "share")
        os.mkdir(self.share)

    def publish(self, *arguments, repo=None, **options):
        return run_publish(repo or self.repo, *arguments, **options)

    def published(self, *arguments, **options):
        status, out, err = self.publish(*arguments, **options)
        self.assertEqual(status, 0, err)
        return out, err

    def first(self, key=KEEPER, *debs, share=None, address=ADDRESS):
        """The repository's first publish, by a keeper whose umask lets no one
        else read."""
        return self.published("--key", key, "--create", "--address", address, share or self.share,
                              *(debs or [package("corpsquiz", "1.0.0", "a")]), umask=0o077)

    def begun(self):
        """The repository and the share as first() leaves them: copied from the
        run's first case where it made them."""
        if not FIRST:
            self.first()
            return
        shutil.copytree(os.path.join(FIRST, "repository"), self.repo, symlinks=True)
        shutil.copytree(os.path.join(FIRST, "share"), self.share, symlinks=True, dirs_exist_ok=True)
        with open(os.path.join(FIRST, "places")) as made:
            places = {self.share: state for state in json.load(made).values()}
        with open(os.path.join(self.repo, "places"), "w") as record:
            json.dump(places, record)

    def refused(self, line, *arguments, **options):
        """Fails unless publish-release refuses ARGUMENTS with LINE alone and
        leaves the repository and the share as they were."""
        before = snapshot(self.folder)
        status, out, err = self.publish(*arguments, **options)
        self.assertEqual((status, out, err), (1, "", f"publish-release: {line}\n"))
        self.assertEqual(snapshot(self.folder), before)

    def assert_copied(self, share=None, repo=None):
        """Fails unless SHARE holds the current state of the keeper's
        repository REPO, byte for byte, every file and folder readable by all."""
        self.assertEqual(copied_files(share or self.share), current_state(repo or self.repo))
        for path, (mode, _) in served(share or self.share).items():
            self.assertEqual(stat.S_IMODE(mode), 0o755 if stat.S_ISDIR(mode) else 0o644, path)

    def other_repository(self, address):
        """A second repository of the keeper's, for the machines at ADDRESS,
        with its first publish in a share of its own; that share."""
        share = os.path.join(self.folder, "other-share")
        os.mkdir(share)
        self.published("--key", KEEPER, "--create", "--address", address, share, package("corpsquiz", "1.0.0", "a"),
                       repo=os.path.join(self.folder, "other-repository"))
        return share

    def keyring(self):
        """A copy of the keyring that the keeper's repository gives the machines
        now."""
        path = os.path.join(self.folder, "machines.gpg")
        with open(path, "wb") as out:
            out.write(current_state(self.repo)["corpsquiz-archive-keyring.gpg"])
        return path


class Publishing(Repository):
    def test_the_first_publish_makes_the_repository_and_copies_it_readable_by_all(self):
        out, err = self.first(KEEPER, package("corpsquiz", "1.0.0", "a"))
        self.assertEqual((out, err), (f"published corpsquiz_1.0.0_amd64.deb in {self.share}\n"
                                      f"{keyring_line(self.share, 1)}{holds('file:/srv/corps%20quiz', KEEPER)}", ""))
        self.assert_copied()
        self.assertEqual(apt_view(self.folder, self.share), [("1.0.0", "amd64")])
        with open(os.path.join(self.share, "dists/stable/Release")) as release:
            text = release.read()
        for line in ("Origin: corpsquiz", "Label: corpsquiz", "Acquire-By-Hash: yes", "Architectures: amd64"):
            self.assertIn(line + "\n", text)
        keyring = os.path.join(self.share, "corpsquiz-archive-keyring.deb")
        self.assertEqual(deb_file(keyring, "./usr/share/corpsquiz-archive-keyring/corpsquiz.sources").decode(),
                         "Types: deb\nURIs: file:/srv/corps%20quiz\nSuites: stable\nComponents: main\n"
                         "Signed-By: /usr/share/keyrings/corpsquiz-archive-keyring.gpg\n")
        self.assertEqual(deb_file(keyring, "./usr/share/corpsquiz-archive-keyring/51corpsquiz").decode(),
                         'Unattended-Upgrade::Origins-Pattern:: "origin=corpsquiz";\n')
        listing = subprocess.run(["dpkg-deb", "-c", keyring], capture_output=True, text=True).stdout
        self.assertIn("./etc/apt/sources.list.d/corpsquiz.sources -> "
                      "/usr/share/corpsquiz-archive-keyring/corpsquiz.sources", listing)
        self.assertIn("./etc/apt/apt.conf.d/51corpsquiz -> /usr/share/corpsquiz-archive-keyring/51corpsquiz", listing)
        self.assertEqual(deb_file(keyring, "./usr/share/keyrings/corpsquiz-archive-keyring.gpg"),
                         open(os.path.join(self.share, "corpsquiz-archive-keyring.gpg"), "rb").read())
        self.assertEqual(signers(os.path.join(self.share, "dists/stable/InRelease"),
                                 os.path.join(self.share, "corpsquiz-archive-keyring.gpg")), [KEEPER])

    def test_each_release_goes_into_the_repository_then_to_the_share(self):
        self.begun()
        with open(os.path.join(self.share, "dists/stable/InRelease")) as old:
            digests = {line.split()[0] for line in old if line.startswith(" ") and len(line.split()[0]) >= 64}
        amd64, arm64 = package("corpsquiz", "1.1.0", "b"), package("corpsquiz", "1.1.0", "b", "arm64")
        out, err = self.published("--key", "keeper@example.org", self.share, amd64, arm64)
        self.assertEqual((out, err), (f"published corpsquiz_1.1.0_amd64.deb in {self.share}\n"
                                      f"published corpsquiz_1.1.0_arm64.deb in {self.share}\n", ""))
        self.assert_copied()
        self.assertEqual(apt_view(self.folder, self.share), [("1.0.0", "amd64"), ("1.1.0", "amd64"),
                                                             ("1.1.0", "arm64")])
        # A machine that read the old InRelease just before still finds the
        # indices it names.
        present = {name for _, _, names in os.walk(os.path.join(self.share, "dists")) for name in names}
        self.assertTrue(digests)
        self.assertLessEqual(digests, present)
        # The same packages again change nothing, in the repository or the
        # share; a package given twice is told once.
        before = snapshot(self.folder)
        self.assertEqual(self.published("--key", KEEPER, self.share, amd64, amd64),
                         (f"nothing changed in {self.share}: {amd64} is published there already\n", ""))
        self.assertEqual(self.published("--key", KEEPER, self.share),
                         (f"nothing changed in {self.share}: its keys and address are published already\n", ""))
        self.assertEqual(snapshot(self.folder), before)

    def test_the_newest_version_is_found_whatever_the_order_of_the_files(self):
        self.first(KEEPER, package("corpsquiz", "1.9.0", "a"))
        self.published("--key", KEEPER, self.share, package("corpsquiz", "1.10.0", "b"))
        self.refused(f"{package('corpsquiz', '1.9.5', 'c')}: version 1.9.5 is lower than 1.10.0, the newest in your "
                     "repository: release a new changelog entry with a higher version",
                     "--key", KEEPER, self.share, package("corpsquiz", "1.9.5", "c"))
        self.published("--key", KEEPER, self.share, package("corpsquiz", "1.10.1", "d"))

    def test_a_second_place_gets_the_same_state_and_each_is_told_of_the_other(self):
        self.begun()
        web = os.path.join(self.folder, "www")
        os.mkdir(web)
        self.assertEqual(self.published("--key", KEEPER, web),
                         (f"{web} holds your repository's state of {TODAY} now\n",
                          f"publish-release: note: your repository was not copied to {web} before; it was copied "
                          f"to {self.share}: if the machines read that one, publish there too: tools/publish-release "
                          f"--key {KEEPER} {self.share}\n"))
        self.assert_copied(web)
        # The fix, as typed, brings the share this state too.
        self.published("--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "b"))
        self.assertEqual(self.published("--key", KEEPER, web),
                         (f"{web} holds your repository's state of {TODAY} now\n", ""))
        self.assert_copied(web)
        self.assert_copied(self.share)

    def test_a_release_whose_maintainer_holds_what_the_release_check_refuses_is_refused(self):
        self.begun()
        for maintainer, what in (("Dana\x07 Keeper <dana@example.org>", "the name holds a control character (U+0007) "
                                                                     'after "Dana"'),
                                 ("Dana\u202e Keeper <dana@example.org>", "the name holds an invisible character "
                                                                       '(U+202E RIGHT-TO-LEFT OVERRIDE) after "Dana"')):
            deb = package("corpsquiz", "1.1.0", f"m{len(what)}", maintainer=maintainer)
            with self.subTest(what=what):
                self.refused(f"{deb}: in its Maintainer field, {what}: do not publish it; mend the name in the newest "
                             "entry of debian/changelog (tools/releasecheck names its line), then make the package "
                             "again", "--key", KEEPER, self.share, deb)


class Keys(Repository):
    def test_a_key_that_signs_with_a_subkey(self):
        self.first(SUBKEYED)
        self.assertEqual(signers(os.path.join(self.share, "dists/stable/InRelease"), self.keyring()), [SUBKEY])

    def test_a_signing_subkey_beside_a_signing_primary_key_is_warned_of(self):
        _, err = self.first(BOTH)
        self.assertRegex(err, rf"^publish-release: warning: the signing subkey {BOTH_SUBKEY} of the key {BOTH} "
                              r"\(Both Signs <both@example.org>\) expires on \d{4}-\d\d-\d\d, in 29 days, .* "
                              rf"renew it now with gpg --quick-set-expire {BOTH} 2y {BOTH_SUBKEY}, then publish again\n$")
        self.assertEqual(signers(os.path.join(self.share, "dists/stable/InRelease"), self.keyring()), [BOTH_SUBKEY])

    def at_the_terminal(self, *typed):
        """A first publish by the key with a passphrase, run at a terminal of
        the test's, where each of TYPED is typed at a prompt for it in turn;
        its status, standard output and error."""
        terminal, its_end = pty.openpty()
        process = subprocess.Popen([PUBLISH, "--key", LOCKED, "--create", "--address", "file:/srv/x", self.share,
                                    package("corpsquiz", "1.0.0", "a")], stdin=its_end, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True,
                                   env=dict(os.environ, TERM="xterm", CORPSQUIZ_REPOSITORY=self.repo))
        os.close(its_end)
        try:
            for passphrase in typed:
                shown, deadline = b"", time.monotonic() + 30
                while b"Passphrase" not in shown:
                    ready, _, _ = select.select([terminal], [], [], max(0, deadline - time.monotonic()))
                    if not ready:
                        process.kill()
                        self.fail(f"no passphrase prompt at the terminal: {shown!r}")
                    shown += os.read(terminal, 4096)
                os.write(terminal, passphrase + b"\r")
            out, err = process.communicate(timeout=WAIT)
        finally:
            os.close(terminal)
        return process.returncode, out, err

    @unittest.skipIf(shutil.which("pinentry") is None, f"pinentry is missing ({install('pinentry-curses')})")
    def test_a_passphrase_is_asked_at_the_terminal(self):
        self.addCleanup(subprocess.run, ["gpgconf", "--reload", "gpg-agent"])
        self.assertEqual(self.at_the_terminal(b"wrong", b"wrong again", b"still wrong"),
                         (1, "", "publish-release: the passphrase typed was not the key's: publish again, and type it "
                                 "as you set it\n"))
        status, out, err = self.at_the_terminal(b"a secret")
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith(f"published corpsquiz_1.0.0_amd64.deb in {self.share}\n"), out)

    def test_a_key_that_expires_within_180_days_is_warned_of(self):
        out, err = self.first(SOON)
        self.assertRegex(err, rf"^publish-release: warning: the key {SOON} \(Soon Gone <soon@example.org>\) "
                              r"expires on \d{4}-\d\d-\d\d, in 29 days, and the machines refuse what it signs from "
                              rf"then on: renew it now with gpg --quick-set-expire {SOON} 2y, then publish again\n$")
        self.assertIn("published corpsquiz_1.0.0_amd64.deb", out)

    def test_a_renewed_key_goes_out_in_a_new_keyring_package(self):
        self.first(RENEWED)
        gpg("--quick-set-expire", RENEWED, "2y")
        out, err = self.published("--key", RENEWED, self.share)
        self.assertEqual((out, err), (keyring_line(self.share, 2) + holds("file:/srv/corps%20quiz", RENEWED), ""))
        keyring = deb_file(os.path.join(self.share, "pool/main/corpsquiz-archive-keyring_2_all.deb"),
                           "./usr/share/keyrings/corpsquiz-archive-keyring.gpg")
        with open(os.path.join(self.share, "corpsquiz-archive-keyring.gpg"), "rb") as published:
            self.assertEqual(published.read(), keyring)
        self.assertEqual(keyring, subprocess.run(["gpg", "--export", "--export-options", "export-minimal", RENEWED],
                                                 capture_output=True, check=True).stdout)
        self.assert_copied()

    @unittest.skipUnless(shutil.which("faketime"), f"faketime is not installed ({install('faketime')})")
    def test_a_copy_of_the_key_older_than_the_machines_is_refused_and_renewed_as_its_line_says(self):
        self.first(RENEWED)
        old = os.path.join(self.folder, "old-key.asc")
        with open(old, "wb") as out:
            out.write(subprocess.run(["gpg", "--batch", "--export-secret-keys", "--armor", RENEWED], capture_output=True,
                                     check=True, timeout=WAIT).stdout)
        gpg("--quick-set-expire", RENEWED, "2y")
        self.published("--key", RENEWED, self.share)
        # The key put back from a backup made before the renewal, as a new
        # keeper who takes it over might.
        gpg("--yes", "--delete-secret-and-public-key", RENEWED)
        gpg("--import", old)
        status, _, err = self.publish("--key", RENEWED, self.share)
        self.assertEqual(status, 1)
        self.assertRegex(err, rf"^publish-release: your keyring's copy of the key {RENEWED} \(Soon Renewed "
                              r"<renewed@example.org>\) expires on \d{4}-\d\d-\d\d, before the machines' copy "
                              r"\(\d{4}-\d\d-\d\d\), from a renewal since: renew it again with gpg "
                              rf"--quick-set-expire {RENEWED} 2y, then publish again\n$")
        subprocess.run(["sh", "-c", re.search("with (gpg [^,]*),", err).group(1)], check=True, capture_output=True,
                       timeout=WAIT)
        self.assertEqual(self.publish("--key", RENEWED, self.share)[0], 0)

    def test_a_renewal_after_the_key_expired_names_what_it_gives_the_schools_it(self):
        # The repository made in 2020, while the key was good; renewed and
        # published now, when the machines' keyring has it expired.
        self.published("--key", LATE, "--create", "--address", ADDRESS, self.share,
                       package("corpsquiz", "1.0.0", "a"), prefix=IN_2020)
        gpg("--quick-set-expire", LATE, "2y")
        out, err = self.published("--key", LATE, self.share)
        self.assertRegex(err, "^" + re.escape(
            "publish-release: warning: your repository's signed state is valid until 2021-07-06, ") + "[0-9]+" +
            re.escape(
                " days ago, and the machines refuse it since then (apt says its Release file is expired): this "
                "publish signs it anew, valid for 400 days; publish at least once a year\n"
                f"publish-release: warning: the key {LATE} (Late Renewed <late@example.org>) had expired on "
                "2020-12-31, before this renewal: every machine that updated since then refuses the repository (apt "
                "says EXPKEYSIG) and cannot take this keyring: give the school's IT the address "
                f"file:/srv/corps%20quiz and the fingerprint {LATE}, with which it sets each such machine up again "
                "as doc/school-it.md says (Setting a machine up)\n") + "$")
        self.assertIn(holds("file:/srv/corps%20quiz", LATE), out)
        # Renewed in time, the key gets no such warning.
        gpg("--quick-set-expire", LATE, "3y")
        self.assertEqual(self.published("--key", LATE, self.share)[1], "")

    def test_a_change_of_keys(self):
        self.begun()
        out, _ = self.published("--key", KEEPER, "--rotate-to", "sub@example.org", self.share)
        self.assertEqual(out, keyring_line(self.share, 2) + holds("file:/srv/corps%20quiz", KEEPER, SUBKEYED) +
                         f"your repository is signed by {KEEPER} and {SUBKEYED} now: once every machine has "
                         f"upgraded, publish with --key {SUBKEYED}\n")
        self.assertEqual(signers(os.path.join(self.share, "dists/stable/InRelease"), self.keyring()),
                         sorted([KEEPER, SUBKEY]))
        self.refused(f"your repository is changing its key from {named(KEEPER)} to {named(SUBKEYED)}: give --key "
                     f"{SUBKEYED}", "--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "b"))
        shutil.copyfile(self.keyring(), os.path.join(self.folder, "both.gpg"))
        out, _ = self.published("--key", "sub@example.org", self.share, package("corpsquiz", "1.1.0", "b"))
        self.assertEqual(out, f"published corpsquiz_1.1.0_amd64.deb in {self.share}\n" + keyring_line(self.share, 3) +
                         holds("file:/srv/corps%20quiz", SUBKEYED) +
                         f"the change of keys is done: the machines trust {SUBKEYED} alone from their next upgrade, "
                         f"and the key {named(KEEPER)} is retired: delete its secret key with gpg "
                         f"--delete-secret-keys {KEEPER} (and its backup), so that nobody signs with it again\n")
        self.assertEqual(signers(os.path.join(self.share, "dists/stable/InRelease"),
                                 os.path.join(self.folder, "both.gpg")), [SUBKEY])
        shown = gpg("--show-keys", "--with-colons", self.keyring())
        self.assertEqual([line.split(":")[9] for line in shown.splitlines() if line.startswith("fpr:")][:1],
                         [SUBKEYED])
        self.assertEqual(sum(line.startswith("pub:") for line in shown.splitlines()), 1)
        # A machine that trusted both keys takes the release signed by the new
        # key alone.
        self.assertEqual(apt_view(self.folder, self.share, keys=(KEEPER, SUBKEYED)),
                         [("1.0.0", "amd64"), ("1.1.0", "amd64")])
        self.assert_copied()


def held_secret_keys():
    """The keyring's secret keys, as a refusal lists them."""
    found = []
    for fields in (line.split(":") for line in gpg("--with-colons", "--list-secret-keys").splitlines()):
        if fields[0] == "sec":
            found.append(["", ""])
        elif fields[0] == "fpr" and found and not found[-1][0]:
            found[-1][0] = fields[9]
        elif fields[0] == "uid" and found and not found[-1][1]:
            found[-1][1] = fields[9]
    return ", ".join(f"{fpr} ({uid})" for fpr, uid in found)


USAGE = ("usage: tools/publish-release --key KEY [--overwrite] SHARE [PACKAGE...]\n"
         "       tools/publish-release --key KEY --create --address ADDRESS SHARE PACKAGE...\n"
         "       tools/publish-release --key KEY --rotate-to NEWKEY SHARE\n"
         "       tools/publish-release --key KEY --move-to ADDRESS SHARE\n"
         "       tools/publish-release --take --fingerprint FINGERPRINT SHARE\n")


class Refusals(Repository):
    def test_refusals_before_the_first_publish(self):
        deb = package("corpsquiz", "1.0.0", "a")
        home = os.environ["GNUPGHOME"]
        create = ["--key", KEEPER, "--create", "--address", "file:/srv/x", self.share]
        for line, arguments in (
            (f"no repository in {self.repo} (which CORPSQUIZ_REPOSITORY names: check that name): take yours from the "
             "share with --take as doc/keeper.md says (Your repository), or start a new one with --create",
             ["--key", KEEPER, self.share, deb]),
            (f"no repository in {self.repo} (which CORPSQUIZ_REPOSITORY names: check that name): take yours from the "
             "share with --take as doc/keeper.md says (Your repository), or start a new one with --create",
             ["--key", KEEPER, "--rotate-to", ELSE, self.share]),
            ("--key is given no value: give it your key's fingerprint or address (an empty variable?)",
             ["--key=", self.share, deb]),
            ("the share's folder is given empty: give the share's folder (an empty variable?)",
             ["--key", KEEPER, "", deb]),
            ("a new repository needs the machines' address: give it with --address, as file:/mnt/corpsquiz (the "
             "share as the machines mount it) or http://server/corpsquiz", ["--key", KEEPER, "--create", self.share, deb]),
            ('the address "file://mnt/corpsquiz" names the host "mnt", which apt\'s file: method does not read: '
             "write the share's path after file: with one slash, file:/mnt/corpsquiz",
             ["--key", KEEPER, "--create", "--address", "file://mnt/corpsquiz", self.share, deb]),
            ('the address "/srv/corpsquiz" is not one that apt reads: give a file: address with the share\'s path '
             "as the machines mount it (file:/mnt/corpsquiz) or an http:// address",
             ["--key", KEEPER, "--create", "--address", "/srv/corpsquiz", self.share, deb]),
            ('the address "ftp://server/corpsquiz" is not one that apt reads: give a file: address with the '
             "share's path as the machines mount it (file:/mnt/corpsquiz) or an http:// address",
             ["--key", KEEPER, "--create", "--address", "ftp://server/corpsquiz", self.share, deb]),
            ("--address is given no value: give it the address (an empty variable?)",
             ["--key", KEEPER, "--create", "--address", "", self.share, deb]),
            (f"{deb} is a package, not a share's folder: give the share's folder first, then the packages",
             ["--key", KEEPER, deb]),
            (f"{self.share}/corpsquiz_1.0.0_amd64.deb is a package, not a share's folder: give the share's folder "
             "first, then the packages", ["--key", KEEPER, f"{self.share}/corpsquiz_1.0.0_amd64.deb"]),
            (f'no secret key "keeper@exmaple.org" in the keyring {home}, whose secret keys are: '
             f"{held_secret_keys()}: give the fingerprint of the one you mean, or make a new key as doc/keeper.md says",
             ["--key", "keeper@exmaple.org", *create[2:], deb]),
            (f"the key {EXPIRED} (Long Gone <gone@example.org>) expired on 2020-12-31, and the machines refuse "
             f"what it signs: renew it with gpg --quick-set-expire {EXPIRED} 2y, then publish again",
             ["--key", EXPIRED, *create[2:], deb]),
            (f"the signing subkey {STALE_SUBKEY} of the key {STALE} (Stale Sub <stale@example.org>) expired on "
             f"2020-12-31, and the machines refuse what it signs: renew it with gpg --quick-set-expire {STALE} 2y "
             f"{STALE_SUBKEY}, then publish again", ["--key", STALE, *create[2:], deb]),
            (f"the key {UNSIGNING} (Cert Only <cert@example.org>) has no secret part that signs: give --key a key "
             "made as doc/keeper.md says", ["--key", UNSIGNING, *create[2:], deb]),
            (f"the key {LOCKED} (Locked Keeper <locked@example.org>) asks for its passphrase, and there is no "
             "terminal to type it in: run publish-release in a terminal", ["--key", LOCKED, *create[2:], deb]),
            ('"example.org" names more than one key: give the fingerprint of the one to sign with',
             ["--key", "example.org", *create[2:], deb]),
            ("a new repository needs its first release: give the package that the package command wrote", create),
            (f"{self.folder}/missing: no such folder: check its name (a share that is not mounted?); to copy the "
             f"repository to a new folder, make it first: mkdir {self.folder}/missing",
             [*create[:-1], f"{self.folder}/missing", deb]),
            (f"{self.repo} is your repository's own folder, {self.repo}, or holds it: give the share that the "
             "machines read", [*create[:-1], self.repo, deb]),
        ):
            with self.subTest(line=line):
                self.refused(line, *arguments)

    def test_a_name_without_an_address_that_names_more_than_one_key(self):
        # Two keys of a keyring of the test's own, whose user ids hold a
        # mailbox without @: "lab" names both, "<lab>" one of them alone.
        home = tempfile.mkdtemp(dir=WORK)
        self.addCleanup(os.environ.__setitem__, "GNUPGHOME", os.environ["GNUPGHOME"])
        os.environ["GNUPGHOME"] = home
        self.addCleanup(subprocess.run, ["gpgconf", "--homedir", home, "--kill", "gpg-agent"], timeout=WAIT)
        for uid in ("Lab <lab>", "Lab Two <lab-two>", "New Keeper <new-keeper@example.org>"):
            gpg("--passphrase", "", "--quick-gen-key", uid, "ed25519", "sign", "never")
        self.refused('"lab" names more than one key: give the fingerprint of the one to sign with',
                     "--key", "lab", "--create", "--address", "file:/srv/x", self.share, package("corpsquiz", "1.0.0", "a"))
        # An address names its own key alone, not one whose address ends with
        # it: keeper@example.org, once its key is gone, is not new-keeper's.
        self.assertTrue(self.publish("--key", "keeper@example.org", "--create", "--address", "file:/srv/x",
                                     self.share, package("corpsquiz", "1.0.0", "a"))[2].startswith(
            'publish-release: no secret key "keeper@example.org" in the keyring '))
        self.published("--key", listed_keys()["Lab <lab>"][0], "--create", "--address", "file:/srv/x", self.share,
                       package("corpsquiz", "1.0.0", "a"))

    def test_a_command_line_that_names_no_key_or_no_share(self):
        deb = package("corpsquiz", "1.0.0", "a")
        for arguments in ([], [self.share], ["--key", KEEPER], ["--key"], ["--keys", KEEPER, self.share],
                          ["--ke", KEEPER, self.share], ["--help"], ["-k", KEEPER, self.share],
                          ["--key", KEEPER, "--rotate-to", ELSE, self.share, deb],
                          ["--key", KEEPER, "--move-to", "file:/x", self.share, deb],
                          ["--key", KEEPER, "--create", "--take", self.share], ["--take", self.share],
                          ["--fingerprint", KEEPER, self.share], ["--take", "--fingerprint", KEEPER, self.share, deb],
                          ["--key", KEEPER, "--take", "--fingerprint", KEEPER, self.share]):
            with self.subTest(arguments=arguments):
                self.assertEqual(self.publish(*arguments), (2, "", USAGE))

    def test_options_come_in_any_order_and_may_be_joined_to_their_values(self):
        deb = package("corpsquiz", "1.0.0", "a")
        self.published(self.share, deb, "--address=file:/srv/x", "--create", f"--key={KEEPER}")
        out, _ = self.published(self.share, "--key", KEEPER, deb)
        self.assertEqual(out, f"nothing changed in {self.share}: {deb} is published there already\n")

    def test_a_missing_python3_debian_is_named_with_its_package(self):
        # A folder first on Python's path whose "debian" cannot be imported,
        # as on a machine without python3-debian.
        hidden = os.path.join(self.folder, "nodebian")
        os.makedirs(hidden)
        with open(os.path.join(hidden, "debian.py"), "w") as stand_in:
            stand_in.write('raise ImportError("no python3-debian here", name="debian")\n')
        before = snapshot(self.folder)
        done = subprocess.run([PUBLISH, "--key", KEEPER, self.share], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=WAIT, env=dict(os.environ, PYTHONPATH=hidden,
                                                                CORPSQUIZ_REPOSITORY=self.repo))
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (1, "", "publish-release: python3-debian is missing: install it with apt-get install "
                                 "python3-debian\n"))
        self.assertEqual(snapshot(self.folder), before)

    def test_a_missing_tool_is_named_with_its_package(self):
        tools = os.path.join(self.folder, "bin")
        os.makedirs(tools)
        for tool in ("python3", "gpg", "gpg-connect-agent", "dpkg-deb", "dpkg"):
            os.symlink(shutil.which(tool), os.path.join(tools, tool))
        self.refused("apt-ftparchive is missing: install it with apt-get install apt-utils",
                     "--key", KEEPER, "--create", "--address", "file:/srv/x", self.share,
                     package("corpsquiz", "1.0.0", "a"), path=tools)

    def test_refusals_of_a_repository_that_has_its_key(self):
        self.begun()
        home = os.environ["GNUPGHOME"]
        deb = package("corpsquiz", "1.0.0", "a")
        other = package("corpsquiz", "1.0.0", "other")
        text = os.path.join(WORK, "notes.deb")
        with open(text, "w") as notes:
            notes.write("not a package\n")
        root = tempfile.mkdtemp(dir=WORK)
        os.chmod(root, 0o755)
        os.makedirs(os.path.join(root, "DEBIAN"))
        with open(os.path.join(root, "DEBIAN/control"), "w") as control:
            control.write("Package: corpsquiz\nVersion: 1.1 beta\nArchitecture: amd64\n"
                          "Maintainer: Test Keeper <keeper@example.org>\nDescription: a test\n a test\n")
        odd = os.path.join(WORK, "corpsquiz_1.1 beta_amd64.deb")
        subprocess.run(["dpkg-deb", "--nocheck", "--root-owner-group", "--build", root, odd], check=True,
                       capture_output=True, timeout=WAIT)
        for line, arguments in (
            (f"the key {named(ELSE)} is not your repository's key, {named(KEEPER)}: give --key {KEEPER}, or change "
             "keys with --rotate-to as doc/keeper.md says",
             ["--key", "else@example.org", self.share, package("corpsquiz", "1.1.0", "b")]),
            (f'no secret key "keeper@exmaple.org" in the keyring {home}, whose secret keys are: {held_secret_keys()}; '
             f"your repository is signed by {named(KEEPER)}: give --key with its fingerprint",
             ["--key", "keeper@exmaple.org", self.share, package("corpsquiz", "1.1.0", "b")]),
            (f"{other}: version 1.0.0 for amd64 is in your repository already, with other contents: release a new "
             "changelog entry with a higher version", ["--key", KEEPER, self.share, other]),
            (f"{package('corpsquiz', '1.1.0', 'c')}: version 1.1.0 for amd64 is given twice, with other contents",
             ["--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "b"), package("corpsquiz", "1.1.0", "c")]),
            (f"{text}: not a Debian package: publish the .deb files that the package command writes",
             ["--key", KEEPER, self.share, text]),
            (f"{odd}: not a Debian package: publish the .deb files that the package command writes",
             ["--key", KEEPER, self.share, odd]),
            (f"{package('other', '2.0', 'x')}: the package other is not corpsquiz: publish only this project's "
             "packages", ["--key", KEEPER, self.share, package("other", "2.0", "x")]),
            (f"{self.folder}/missing.deb: no such file: give the .deb that the package command wrote (its last line "
             "names it)", ["--key", KEEPER, self.share, f"{self.folder}/missing.deb"]),
            (f"{package('corpsquiz', '1.1.0', 'b', 'all')}: it is made for all architectures, and corpsquiz is made "
             "for each kind of machine: publish the packages that the package command wrote",
             ["--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "b", "all")]),
            (f"{package('corpsquiz', '1.1.0', 'private', folders=0o700)}: ./usr/ is not readable by all in the "
             "package (drwx------): make the package again with the package command, as doc/keeper.md says",
             ["--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "private", folders=0o700)]),
            (f"{package('corpsquiz', '1.1.0', 'unsearchable', folders=0o744)}: ./usr/ is not readable by all in "
             "the package (drwxr--r--): make the package again with the package command, as doc/keeper.md says",
             ["--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "unsearchable", folders=0o744)]),
            (f"the key {named(ELSE)} is not your repository's key, {named(KEEPER)}: give --key {KEEPER} with "
             "--rotate-to", ["--key", ELSE, "--rotate-to", SUBKEYED, self.share]),
            (f"--rotate-to names the key {named(KEEPER)} that signs your repository already: give the new key's "
             "fingerprint", ["--key", KEEPER, "--rotate-to", KEEPER, self.share]),
            ("--move-to is given no value: give it the address (an empty variable?)",
             ["--key", KEEPER, "--move-to", "", self.share]),
            ("--rotate-to is given no value: give it the key (an empty variable?)",
             ["--key", KEEPER, "--rotate-to", " ", self.share]),
            ("your repository sends the machines to file:/srv/corps%20quiz, not file:/srv/other: to move them, "
             "publish with --move-to as doc/keeper.md says", ["--key", KEEPER, "--address", "file:/srv/other",
                                                              self.share]),
            (f"you have a repository already, in {self.repo}: publish without --create",
             ["--key", KEEPER, "--create", "--address", "file:/srv/x", self.share, deb]),
        ):
            with self.subTest(line=line):
                self.refused(line, *arguments)
        self.published("--key", KEEPER, self.share, deb)

    def test_a_new_repository_over_a_share_that_holds_one_and_a_folder_within_the_share(self):
        self.begun()
        other = os.path.join(self.folder, "other-repository")
        line = (f"{self.share} holds a repository already: to publish there, take it into your repository first with "
                f"tools/publish-release --take --fingerprint {KEEPER} {self.share}; to start a new one over it, "
                "publish again with --overwrite")
        self.refused(line, "--key", KEEPER, "--create", "--address", "file:/srv/x", self.share,
                     package("corpsquiz", "1.0.0", "a"), repo=other)
        command = re.search(r"with (tools/publish-release .*);", line).group(1).replace("tools/publish-release", PUBLISH)
        done = subprocess.run(["sh", "-c", command], capture_output=True, text=True,
                              env=dict(os.environ, CORPSQUIZ_REPOSITORY=other), timeout=WAIT)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.published("--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "b"), repo=other)
        # A folder within a share, or around it, is no place of its own.
        web = os.path.join(self.folder, "x", "www")
        os.makedirs(web)
        self.published("--key", KEEPER, web)
        for place, within, share in ((os.path.join(self.share, "dists"), "within", self.share),
                                     (os.path.dirname(web), "around", web)):
            with self.subTest(place=place):
                self.refused(f"{place} is {within} {share}, where your repository is copied: give that folder itself",
                             "--key", KEEPER, place)

    def test_a_keyring_that_is_missing_or_lacks_the_repositorys_key(self):
        self.begun()
        missing, empty = os.path.join(self.folder, "no-such-keyring"), tempfile.mkdtemp(dir=self.folder)
        os.chmod(empty, 0o700)
        self.addCleanup(subprocess.run, ["gpgconf", "--homedir", empty, "--kill", "gpg-agent"], timeout=WAIT)
        home = os.environ["GNUPGHOME"]
        self.addCleanup(os.environ.__setitem__, "GNUPGHOME", home)
        os.environ["GNUPGHOME"] = missing
        self.refused(f"the keyring {missing} that GNUPGHOME names does not exist: set GNUPGHOME to your keyring's "
                     "folder, or unset it for ~/.gnupg, then publish again", "--key", KEEPER, self.share)
        os.environ["GNUPGHOME"] = empty
        line = (f'no secret key "{KEEPER}" in the keyring {empty}, which holds none of your repository\'s keys '
                f"({named(KEEPER)}): import it from its backup (gpg --import /media/usb/corpsquiz-keeper-key.asc, "
                "as doc/keeper.md writes it), then publish again")
        self.assertEqual(self.publish("--key", KEEPER, self.share)[::2], (1, f"publish-release: {line}\n"))
        # The fix, as typed, with the backup that the guide writes.
        backup = os.path.join(self.folder, "corpsquiz-keeper-key.asc")
        with open(backup, "wb") as out:
            out.write(subprocess.run(["gpg", "--homedir", home, "--batch", "--export-secret-keys", "--armor", KEEPER],
                                     capture_output=True, check=True, timeout=WAIT).stdout)
        command = re.search(r"\((gpg --import [^ ,]*)", line).group(1).replace("/media/usb/corpsquiz-keeper-key.asc",
                                                                             backup)
        subprocess.run(["sh", "-c", command], capture_output=True, check=True, timeout=WAIT)
        self.assertEqual(self.publish("--key", KEEPER, self.share)[0], 0)

    def test_a_link_or_a_file_in_place_of_the_share_is_refused_and_its_fix_works(self):
        self.begun()
        elsewhere = os.path.join(self.folder, "elsewhere")
        os.mkdir(elsewhere)
        aside = os.path.join(self.folder, "aside")
        os.rename(self.share, aside)
        for make, what in ((lambda: os.symlink(elsewhere, self.share), "a symbolic link"),
                           (lambda: os.mkfifo(self.share), "a FIFO")):
            with self.subTest(what=what):
                make()
                before = snapshot(elsewhere)
                leads = f" to {elsewhere}" if what == "a symbolic link" else ""
                self.refused(f"{self.share}: it is {what}{leads}, not a folder: give the folder itself; if someone put "
                             f"it there, remove it (rm {self.share}), then publish again", "--key", KEEPER, self.share)
                self.assertEqual(snapshot(elsewhere), before)
                subprocess.run(["sh", "-c", f"rm {self.share}"], check=True, timeout=WAIT)
        # The fix of a missing share, as typed; then a share that holds nothing
        # of the repository (one not mounted, or emptied), and its fix.
        self.assertEqual(self.publish("--key", KEEPER, self.share)[0], 1)
        subprocess.run(["sh", "-c", f"mkdir {self.share}"], check=True, timeout=WAIT)
        self.refused(f"{self.share} holds nothing of your repository, which you published there on {TODAY}: if the "
                     "share is not mounted, mount it; if it was emptied, publish again with --overwrite",
                     "--key", KEEPER, self.share)
        _, err = self.published("--key", KEEPER, "--overwrite", self.share)
        self.assertEqual(err, changed(self.share, TODAY, "all its files removed"))
        self.assert_copied()


def clearsign(text, out, key, homedir=None):
    """OUT, an InRelease of TEXT signed by KEY (of the keyring HOMEDIR, else
    the keeper's)."""
    subprocess.run(["gpg", "--batch", "--yes", *(["--homedir", homedir] if homedir else []), "--local-user", key,
                    "--clearsign", "--output", out, "-"], input=text, check=True, capture_output=True, timeout=WAIT)


def by_hash(share, algorithm="SHA256"):
    folder = os.path.join(share, "dists/stable/main/binary-amd64/by-hash", algorithm)
    return os.path.join(folder, os.listdir(folder)[0])


def replaced(path, by):
    """Puts BY (bytes, or a function that makes the thing) in place of PATH,
    whatever it was."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)
    if callable(by):
        by(path)
    else:
        with open(path, "wb") as out:
            out.write(by)


def nested(path, depth):
    """PATH, a folder with DEPTH folders nested within it."""
    os.makedirs(path)
    for _ in range(depth):
        path = os.path.join(path, "d")
        os.mkdir(path)


class Stranger(Repository):
    """The share as someone who may write to it leaves it: whatever the keeper
    did not publish there is written over and named in one line, and nothing
    outside the share is read through a link, changed or made readable."""

    def setUp(self):
        super().setUp()
        self.begun()
        self.kept = os.path.join(self.folder, "kept")
        shutil.copytree(self.share, self.kept, symlinks=True)
        self.outside = os.path.join(self.folder, "outside")
        os.mkdir(self.outside, 0o700)
        self.secret = os.path.join(self.outside, "secret")
        with open(self.secret, "w") as secret:
            secret.write("the keeper's own\n")
        os.chmod(self.secret, 0o600)

    def attack(self, change, *findings):
        """Applies CHANGE to the share as the first publish left it, publishes,
        and checks what the keeper is told, what the share holds after, and
        that nothing outside it changed."""
        shutil.rmtree(self.share)
        shutil.copytree(self.kept, self.share, symlinks=True)
        change(self.share)
        outside, repository = snapshot(self.outside), snapshot(self.repo)
        pubring = os.path.join(os.environ["GNUPGHOME"], "pubring.kbx")
        keyring = (os.stat(pubring).st_mode, open(pubring, "rb").read())
        out, err = self.published("--key", KEEPER, self.share)
        if findings:
            self.assertEqual((out, err), (f"{self.share} holds your repository's state of {TODAY} now\n",
                                          changed(self.share, TODAY, *findings)))
        else:
            self.assertEqual((out, err), (f"nothing changed in {self.share}: its keys and address are published "
                                          "already\n", ""))
        self.assert_copied()
        self.assertEqual(snapshot(self.repo), repository)
        self.assertEqual(snapshot(self.outside), outside)
        self.assertEqual((os.stat(pubring).st_mode, open(pubring, "rb").read()), keyring)

    def test_a_signed_message_that_unpacks_into_much_is_never_unpacked(self):
        # Megabytes of zeros, compressed and signed by the keeper's own key:
        # no InRelease, which is a clearsigned text alone.
        zeros = subprocess.run(["gpg", "--batch", "--local-user", KEEPER, "--compress-algo", "bzip2", "-z", "9",
                                "--sign"], input=bytes(20 << 20), capture_output=True, check=True, timeout=WAIT).stdout
        self.assertLess(len(zeros), 10000)
        self.attack(lambda share: replaced(f"{share}/dists/stable/InRelease", zeros),
                    "a state of no date signed by no key, which your repository never gave the machines")

    def test_what_is_moved_or_swapped_in_the_share_while_a_publish_signs(self):
        # The share's clock is asked before the new state is built; its hook
        # plays someone who may write to the share at that instant.
        outside = os.path.join(self.outside, "dists")
        for version, hook, check in (
            ("1.1.0", f"mv {self.share}/dists {outside} && mkdir {self.share}/dists",
             lambda status, err: (self.assertEqual(status, 0, err), self.assert_copied(),
                                  self.assertEqual(sorted(os.listdir(outside)), ["stable"]))),
            ("1.2.0", f"mv {self.share} {self.share}.away && ln -s {self.share}.away {self.share}",
             lambda status, err: self.assertEqual(
                 (status, err), (1, f"publish-release: {self.share} changed while this publish wrote there (moved away, "
                                    "or another folder put in its place): check it, then publish again\n"))),
        ):
            with self.subTest(hook=hook):
                kept = snapshot(self.kept)
                status, _, err = self.publish("--key", KEEPER, self.share, package("corpsquiz", version, "b"), prefix=(
                    "env", f'PUBLISH_RELEASE_PROBE_HOOK={hook} && touch -d "@$(date +%s)" "$1"'))
                check(status, err)
                self.assertEqual(snapshot(self.kept), kept)
                if os.path.islink(self.share):
                    os.remove(self.share)
                    os.rename(f"{self.share}.away", self.share)
                shutil.rmtree(outside, ignore_errors=True)

    def test_each_change_to_the_share_is_named_and_written_over(self):
        pool = "pool/main"
        deb, keyring_deb = f"{pool}/corpsquiz_1.0.0_amd64.deb", f"{pool}/corpsquiz-archive-keyring_1_all.deb"
        index = "dists/stable/main/binary-amd64/Packages"
        release = "dists/stable/Release"
        inrelease = "dists/stable/InRelease"
        with open(os.path.join(self.share, release)) as text:
            signed_text = text.read()
        hashed = os.path.relpath(by_hash(self.share), self.share)
        outside = lambda path: os.symlink(self.secret, path)
        home = os.path.join(os.environ["GNUPGHOME"], "pubring.kbx")
        for change, findings in (
            (lambda share: shutil.copyfile(package("corpsquiz", "9.9.9", "z"), f"{share}/{pool}/corpsquiz_9.9.9_amd64.deb"),
             [f"{pool}/corpsquiz_9.9.9_amd64.deb, which you did not publish, removed"]),
            (lambda share: shutil.copyfile(package("other", "2.0", "x"), f"{share}/{pool}/other_2.0_amd64.deb"),
             [f"{pool}/other_2.0_amd64.deb, which you did not publish, removed"]),
            (lambda share: replaced(f"{share}/{deb}", open(package("corpsquiz", "1.0.0", "z"), "rb").read()),
             [f"{deb} changed"]),
            (lambda share: os.remove(f"{share}/{deb}"), [f"{deb} removed"]),
            (lambda share: replaced(f"{share}/{index}", b"Package: corpsquiz\nVersion: 9.9.9\n"), [f"{index} changed"]),
            (lambda share: replaced(f"{share}/{hashed}", b"Package: corpsquiz\nVersion: 9.9.9\n"), [f"{hashed} changed"]),
            (lambda share: replaced(f"{share}/corpsquiz-archive-keyring.deb", open(package("corpsquiz", "1.0.0", "z"),
                                                                                  "rb").read()),
             ["corpsquiz-archive-keyring.deb changed"]),
            (lambda share: replaced(f"{share}/corpsquiz-archive-keyring.gpg", exported(KEEPER, ELSE)),
             ["corpsquiz-archive-keyring.gpg changed"]),
            (lambda share: os.remove(f"{share}/{inrelease}"), [f"{inrelease} removed"]),
            (lambda share: clearsign(signed_text.replace("Date: ", "Date: Mon, 01 Jan 2024 00:00:00 +0000\nX-Date: ")
                                     .encode(), f"{share}/{inrelease}", ELSE),
             [f"a state of 2024-01-01 signed by {ELSE}, which your repository never gave the machines"]),
            (lambda share: replaced(f"{share}/{inrelease}", b"not signed\n"),
             ["a state of no date signed by no key, which your repository never gave the machines"]),
            (lambda share: replaced(f"{share}/{inrelease}", b"Date: Sat, 01 Jan 2099 00:00:00 UTC\n"),
             ["a state of 2099-01-01 signed by no key, which your repository never gave the machines"]),
            (lambda share: replaced(f"{share}/{inrelease}", open(f"{share}/{inrelease}", "rb").read().replace(
                b"Origin: corpsquiz\n", b"Origin: corpsquiz   \n")),
             [f"{inrelease} changed outside what its signature signs"]),
            (lambda share: replaced(f"{share}/{inrelease}", open(f"{share}/{inrelease}", "rb").read() + b"\n"),
             [f"a state of {TODAY} signed by no key, which your repository never gave the machines"]),
            (lambda share: replaced(f"{share}/{pool}", outside), [f"{pool} was a symbolic link"]),
            (lambda share: replaced(f"{share}/dists", outside), ["dists was a symbolic link"]),
            (lambda share: replaced(f"{share}/dists/stable", lambda path: os.symlink(self.outside, path)),
             ["dists/stable was a symbolic link"]),
            (lambda share: replaced(f"{share}/{deb}", outside), [f"{deb} was a symbolic link"]),
            (lambda share: replaced(f"{share}/{deb}", lambda path: os.symlink(home, path)),
             [f"{deb} was a symbolic link"]),
            (lambda share: replaced(f"{share}/{inrelease}", outside), [f"{inrelease} was a symbolic link"]),
            (lambda share: replaced(f"{share}/corpsquiz-archive-keyring.gpg", lambda path: os.symlink(home, path)),
             ["corpsquiz-archive-keyring.gpg was a symbolic link"]),
            (lambda share: replaced(f"{share}/{deb}", lambda path: os.symlink("/dev/zero", path)),
             [f"{deb} was a symbolic link"]),
            (lambda share: replaced(f"{share}/{index}", os.mkfifo), [f"{index} was a FIFO"]),
            (lambda share: replaced(f"{share}/{inrelease}", os.mkfifo), [f"{inrelease} was a FIFO"]),
            (lambda share: replaced(f"{share}/{keyring_deb}", os.mkfifo), [f"{keyring_deb} was a FIFO"]),
            (lambda share: replaced(f"{share}/corpsquiz-archive-keyring.deb", os.mkfifo),
             ["corpsquiz-archive-keyring.deb was a FIFO"]),
            (lambda share: replaced(f"{share}/{deb}", os.mkdir), [f"{deb} was a folder"]),
            (lambda share: replaced(f"{share}/dists", b"a file\n"), ["dists changed"]),
            (lambda share: os.truncate(f"{share}/{deb}", 10 << 30), [f"{deb} changed"]),
            (lambda share: nested(f"{share}/dists/stable/main/x", 1200),
             ["dists/stable/main/x, a folder, which you did not publish, removed"]),
            (lambda share: os.mkfifo(f"{share}/{pool}/corpsquiz_9.9.9_amd64.deb"),
             [f"{pool}/corpsquiz_9.9.9_amd64.deb, a FIFO, which you did not publish, removed"]),
            (lambda share: os.symlink("/etc", f"{share}/dists/unstable"),
             ["dists/unstable, a symbolic link, which you did not publish, removed"]),
        ):
            with self.subTest(findings=findings):
                self.attack(change, *findings)
        # What stands at the share's top beside the repository is the share's
        # own, and stays.
        self.attack(lambda share: (os.mkdir(f"{share}/lost+found"), outside(f"{share}/notes")))
        self.assertTrue(os.path.isdir(f"{self.share}/lost+found") and os.path.islink(f"{self.share}/notes"))


class OtherStates(Repository):
    """A share that holds a state of this repository's other than the last
    one the keeper copied there, or one that it never signed: named, and
    written over, but for a state that the machines trust or a newer one of
    a key the repository never gave them, which wait for the keeper's word."""

    def test_an_older_state_put_back_is_named_and_written_over(self):
        self.begun()
        kept = os.path.join(self.folder, "kept")
        shutil.copytree(self.share, kept)
        self.published("--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "b"))
        shutil.rmtree(self.share)
        shutil.copytree(kept, self.share)
        self.assertEqual(self.published("--key", KEEPER, self.share),
                         (f"{self.share} holds your repository's state of {TODAY} now\n",
                          changed(self.share, TODAY, f"an older state of your repository, of {TODAY}, put back")))
        self.assert_copied()

    def test_a_state_signed_by_a_retired_key_is_named_and_written_over(self):
        self.begun()
        with open(os.path.join(self.share, "dists/stable/Release"), "rb") as release:
            old = release.read().replace(b"Label: corpsquiz", b"Label: theirs")
        self.published("--key", KEEPER, "--rotate-to", NEXT, self.share)
        self.published("--key", NEXT, self.share, package("corpsquiz", "1.1.0", "b"))
        # Whoever found the retired key signs a state of their own with it.
        clearsign(old, os.path.join(self.share, "dists/stable/InRelease"), KEEPER)
        self.assertEqual(self.published("--key", NEXT, self.share),
                         (f"{self.share} holds your repository's state of {TODAY} now\n",
                          changed(self.share, TODAY, f"a state of {TODAY} signed by {KEEPER}, a key retired by a "
                                                     "change of keys")))
        self.assert_copied()

    def test_another_repository_copied_over_the_share_is_written_over_only_at_the_keepers_word(self):
        self.begun()
        other_share = self.other_repository("file:/srv/test")
        shutil.rmtree(self.share)
        shutil.copytree(other_share, self.share)
        self.refused(f"{self.share} holds a state of {TODAY} that your repository did not sign, signed by "
                     f"{named(KEEPER)} for the machines at file:/srv/test: another repository's; give the share of "
                     "your repository, or to write yours over it, publish again with --overwrite",
                     "--key", KEEPER, self.share)
        out, err = self.published("--key", KEEPER, "--overwrite", self.share)
        self.assertEqual(out, f"{self.share} holds your repository's state of {TODAY} now\n")
        self.assertTrue(err.startswith(changed(self.share, TODAY, f"a state of {TODAY} that your repository did "
                                                                  f"not sign, signed by {KEEPER}, written over at "
                                                                  "your word")[:-len("): this publish wrote your "
                                                                                     "repository's state over it\n")]
                                       + "; "), err)
        self.assert_copied()
        self.assertEqual(apt_view(self.folder, self.share), [("1.0.0", "amd64")])

    def test_the_old_keeper_after_a_change_of_keys_on_the_new_keepers_machine(self):
        self.begun()
        new_repo = os.path.join(self.folder, "new-keeper")
        self.published("--take", "--fingerprint", KEEPER, self.share, repo=new_repo)
        self.published("--key", KEEPER, "--rotate-to", NEXT, self.share, repo=new_repo)
        # Midway, the share's state is signed by the old key too.
        self.refused(self.newer_line(), "--key", KEEPER, self.share)
        # Once the new key signs alone, the old keeper's repository knows
        # no key of the state, which is newer than the old keeper's last.
        time.sleep(1.1)  # the new state's date a second after the old keeper's last
        self.published("--key", NEXT, self.share, package("corpsquiz", "1.1.0", "b"), repo=new_repo)
        self.refused(f"{self.share} holds a state of {TODAY}, newer than your last publish, signed by {NEXT}, which "
                     "your repository never gave the machines: if another keeper publishes it now (keys changed on "
                     "their machine), leave it to them; if not, publish again with --overwrite",
                     "--key", KEEPER, self.share)

    def newer_line(self):
        return (f"{self.share} holds a state of {TODAY} that your repository did not sign, signed by {named(KEEPER)} "
                "for the machines at file:/srv/corps%20quiz: a newer state of your repository than your folder has "
                f"(one put back from an old copy?): take the share's into a new folder (mv {self.repo} "
                f"{self.repo}.old, then tools/publish-release --take --fingerprint {KEEPER} {self.share}); if another "
                "keeper publishes it now, leave it to them; or to write yours over it, publish again with "
                "--overwrite")

    def test_a_repository_folder_put_back_from_an_older_copy_takes_the_share_as_its_line_says(self):
        self.begun()
        older = os.path.join(self.folder, "older")
        shutil.copytree(self.repo, older)
        time.sleep(1.1)  # the next state's date a second after the first's
        self.published("--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "b"))
        shutil.rmtree(self.repo)
        shutil.copytree(older, self.repo)
        self.refused(self.newer_line(), "--key", KEEPER, self.share, package("corpsquiz", "1.2.0", "c"))
        fix = re.search(r"\((mv .*), then (tools/publish-release .*)\);", self.newer_line())
        for command in fix.groups():
            done = subprocess.run(["sh", "-c", command.replace("tools/publish-release", PUBLISH)], capture_output=True,
                                  text=True, env=dict(os.environ, CORPSQUIZ_REPOSITORY=self.repo), timeout=WAIT)
            self.assertEqual(done.returncode, 0, done.stderr)
        self.published("--key", KEEPER, self.share, package("corpsquiz", "1.2.0", "c"))
        self.assertEqual(apt_view(self.folder, self.share), [("1.0.0", "amd64"), ("1.1.0", "amd64"),
                                                             ("1.2.0", "amd64")])

    def test_a_publish_into_a_copy_of_the_share_says_where_the_machines_read(self):
        self.begun()
        backup = os.path.join(self.folder, "backup")
        shutil.copytree(self.share, backup)
        self.assertEqual(self.published("--key", KEEPER, backup, package("corpsquiz", "1.1.0", "b")),
                         (f"published corpsquiz_1.1.0_amd64.deb in {backup}\n",
                          f"publish-release: note: your repository was not copied to {backup} before; it was copied "
                          f"to {self.share}: if the machines read that one, publish there too: tools/publish-release "
                          f"--key {KEEPER} {self.share}\n"))
        status = subprocess.run(["sh", "-c", f"{PUBLISH} --key {KEEPER} {self.share}"], capture_output=True,
                                text=True, env=dict(os.environ, CORPSQUIZ_REPOSITORY=self.repo), timeout=WAIT)
        self.assertEqual((status.returncode, status.stderr), (0, ""))
        self.assertEqual(apt_view(self.folder, self.share), [("1.0.0", "amd64"), ("1.1.0", "amd64")])


class Reads(Repository):
    """What a publish reads of the share, and a package put into it while it
    runs."""

    @unittest.skipIf(shutil.which("strace") is None, f"strace is missing ({install('strace')})")
    def test_the_share_is_read_only_where_the_publish_compares_what_it_wrote(self):
        self.begun()
        dropped = os.path.join(self.share, "pool/main/corpsquiz_9.9.9_amd64.deb")
        shutil.copyfile(package("corpsquiz", "9.9.9", "z"), dropped)
        trace = os.path.join(self.folder, "trace.txt")
        self.published("--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "b"),
                       prefix=("strace", "-f", "-y", "-o", trace, "-e", "trace=openat,open"))
        # Each call as strace -y writes it: a folder's descriptor with its
        # path, or none, then a path, then the flags.
        read = set()
        with open(trace) as lines:
            for line in lines:
                found = re.search(r'open(?:at)?\((?:\d+<([^>]*)>|AT_FDCWD), "([^"]*)", ([A-Z_|]+)', line)
                if found and "O_WRONLY" not in found.group(3) and "O_DIRECTORY" not in found.group(3):
                    path = os.path.join(found.group(1) or "", found.group(2))
                    if path.startswith(self.share + "/"):
                        read.add(os.path.relpath(path, self.share))
        self.assertIn("dists/stable/InRelease", read)
        self.assertIn("pool/main/corpsquiz_1.0.0_amd64.deb", read)
        self.assertLessEqual(read, set(current_state(self.repo)))

    def test_a_package_copied_into_the_share_while_a_publish_runs_is_never_signed(self):
        self.begun()
        dropped = os.path.join(self.share, "pool/main/corpsquiz_9.9.9_amd64.deb")
        stop = threading.Event()

        def drop():
            while not stop.is_set():
                with contextlib.suppress(OSError):
                    if not os.path.exists(dropped):
                        shutil.copyfile(package("corpsquiz", "9.9.9", "z"), dropped + ".new")
                        os.rename(dropped + ".new", dropped)
                time.sleep(0.0005)

        package("corpsquiz", "9.9.9", "z")
        dropping = threading.Thread(target=drop)
        dropping.start()
        try:
            self.published("--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "b"))
        finally:
            stop.set()
            dropping.join()
        self.assertNotIn(b"9.9.9", current_state(self.repo)["dists/stable/main/binary-amd64/Packages"])
        self.assertEqual(apt_view(self.folder, self.share), [("1.0.0", "amd64"), ("1.1.0", "amd64")])
        if os.path.exists(dropped):  # put there after the copy looked
            _, err = self.published("--key", KEEPER, self.share)
            self.assertEqual(err, changed(self.share, TODAY, "pool/main/corpsquiz_9.9.9_amd64.deb, which you did "
                                                             "not publish, removed"))
        self.assert_copied()


class Take(Repository):
    """A repository folder started from a share, on a machine that has none:
    only the share's signed state, checked with the key of the fingerprint
    that the keeper gives, is taken."""

    def setUp(self):
        super().setUp()
        self.begun()
        self.taken = os.path.join(self.folder, "taken")

    def take(self, *fingerprints):
        return self.publish("--take", *(word for each in fingerprints for word in ("--fingerprint", each)),
                            self.share, repo=self.taken)

    def test_a_share_taken_whole_is_published_from_as_before(self):
        grouped = gpg("--fingerprint", KEEPER).splitlines()[1].strip()
        self.assertEqual(grouped.replace(" ", ""), KEEPER)
        self.assertEqual(self.take(f"0x{grouped.lower()}"),
                         (0, f"took the signed state of {TODAY} from {self.share} into your repository, {self.taken}: "
                             f"publish with tools/publish-release --key {KEEPER} {self.share} from now on\n", ""))
        self.assertEqual(current_state(self.taken), current_state(self.repo))
        # The line's command, as typed, publishes from the folder taken.
        self.published("--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "b"), repo=self.taken)
        self.assert_copied(repo=self.taken)
        self.assertEqual(apt_view(self.folder, self.share), [("1.0.0", "amd64"), ("1.1.0", "amd64")])
        # A folder that holds a repository takes none.
        before = snapshot(self.folder)
        self.assertEqual(self.take(KEEPER), (1, "", f"publish-release: you have a repository already, in {self.taken}: "
                                                    "publish with --key as doc/keeper.md says; to take another from "
                                                    "the share, move that folder away first\n"))
        self.assertEqual(snapshot(self.folder), before)

    def test_the_folder_carried_on_the_usb_stick_as_the_guide_types_it(self):
        # The guide's two commands, typed with a home and a stick of the
        # test's own; the repository in its default folder, as the keeper's.
        with open(os.path.join(HERE, "..", "doc", "keeper.md")) as guide:
            carry, back = [line.strip() for line in guide if line.startswith("    tar -C ~/.local/share") or
                           line.startswith("    mkdir -p ~/.local/share && tar")]
        home, stick = os.path.join(self.folder, "home"), os.path.join(self.folder, "usb")
        os.makedirs(os.path.join(home, ".local/share"))
        os.mkdir(stick)
        shutil.copytree(self.repo, os.path.join(home, ".local/share/corpsquiz-repository"))
        environment = {key: value for key, value in os.environ.items() if key != "CORPSQUIZ_REPOSITORY"}
        for command in (carry, f"rm -r {home}/.local", back):
            done = subprocess.run(["sh", "-c", command.replace("/media/usb", stick)], capture_output=True,
                                  timeout=WAIT, env=dict(environment, HOME=home))
            self.assertEqual(done.returncode, 0, done.stderr)
        done = subprocess.run([PUBLISH, "--key", KEEPER, self.share, package("corpsquiz", "1.1.0", "b")],
                              capture_output=True, text=True, timeout=WAIT, env=dict(environment, HOME=home))
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (0, f"published corpsquiz_1.1.0_amd64.deb in {self.share}\n", ""))
        self.assert_copied(repo=os.path.join(home, ".local/share/corpsquiz-repository"))

    def test_only_the_signed_state_of_a_changed_share_is_taken(self):
        shutil.copyfile(package("corpsquiz", "9.9.9", "z"), os.path.join(self.share, "pool/main/corpsquiz_9.9.9_amd64.deb"))
        with open(os.path.join(self.share, "dists/stable/Release"), "ab") as release:
            release.write(b"X-Edited: yes\n")
        os.symlink(os.environ["GNUPGHOME"], os.path.join(self.share, "dists/stable/main/gnupg"))
        replaced(os.path.join(self.share, "corpsquiz-archive-keyring.gpg"), b"xx")
        self.assertEqual(self.take(KEEPER)[0], 0)
        self.assertEqual(current_state(self.taken), current_state(self.repo))

    def test_a_share_that_the_key_does_not_sign_or_that_differs_from_its_signature_is_refused(self):
        share = self.share
        index = "dists/stable/main/binary-amd64/Packages"
        cases = (
            (lambda: None, [ELSE], f"{share}/dists/stable/InRelease is not signed by the key {ELSE} that you gave: "
                                   "check that fingerprint against your key's (gpg --fingerprint shows it); if it is "
                                   "right, the share was changed, or it is not your repository's; see \"When the "
                                   "share holds what you did not publish\" in doc/keeper.md"),
            (lambda: clearsign(b"Date: Mon, 01 Jan 2024 00:00:00 +0000\n", f"{share}/dists/stable/InRelease", ELSE),
             [KEEPER], f"{share}/dists/stable/InRelease is not signed by the key {KEEPER} that you gave: check that "
                       "fingerprint against your key's (gpg --fingerprint shows it); if it is right, the share was "
                       "changed, or it is not your repository's; see \"When the share holds what you did not "
                       "publish\" in doc/keeper.md"),
            (lambda: [shutil.rmtree(os.path.join(share, name)) for name in ("pool", "dists")], [KEEPER],
             f"{share} holds no repository: check the share's name (a share that is not mounted? mount it)"),
            (lambda: None, [""], "--fingerprint is given no value: give the fingerprint (an empty variable?)"),
            (lambda: replaced(f"{share}/dists/stable/InRelease", open(f"{share}/dists/stable/InRelease", "rb").read()
                              + b"\n"), [KEEPER],
             f"{share}/dists/stable/InRelease: it is no clearsigned message alone, as apt takes an InRelease: the share "
             "was changed, or it is not your repository's; see \"When the share holds what you did not publish\" in "
             "doc/keeper.md"),
            (lambda: replaced(f"{share}/dists/stable/Release.gpg", open(f"{share}/dists/stable/Release.gpg", "rb").read()
                              + b"junk\n"), [KEEPER],
             f"{share}/dists/stable/Release.gpg is not a signature of its Release by {KEEPER}: the share was changed, "
             "or it is not your repository's; see \"When the share holds what you did not publish\" in "
             "doc/keeper.md"),
            (lambda: (replaced(f"{share}/{index}", b"Package: corpsquiz\n"), replaced(by_hash(share), b"Package: x\n")),
             [KEEPER], f"{share}/{index}: it is missing, or not the file that dists/stable/InRelease signs: the share "
                       "was changed, or it is not your repository's; see \"When the share holds what you did not "
                       "publish\" in doc/keeper.md"),
            (lambda: replaced(f"{share}/pool/main/corpsquiz_1.0.0_amd64.deb", lambda path: os.symlink("/dev/zero", path)),
             [KEEPER], f"{share}/pool/main/corpsquiz_1.0.0_amd64.deb: it is missing, or not the file that "
                       "dists/stable/InRelease signs: the share was changed, or it is not your repository's; see "
                       "\"When the share holds what you did not publish\" in doc/keeper.md"),
            (lambda: replaced(f"{share}/dists/stable/InRelease", os.mkfifo), [KEEPER],
             f"{share}/dists/stable/InRelease: it is missing, or no file of a repository's: the share was changed, "
             "or it is not your repository's; see \"When the share holds what you did not publish\" in "
             "doc/keeper.md"),
            (lambda: None, [KEEPER[24:]], f'"{KEEPER[24:]}" is a key id, not a fingerprint: give the whole '
                                          "fingerprint, as gpg --fingerprint prints it"),
            (lambda: None, [KEEPER[32:]], f'"{KEEPER[32:]}" is a key id, not a fingerprint: give the whole '
                                          "fingerprint, as gpg --fingerprint prints it"),
            (lambda: None, ["keeper@example.org"], '"keeper@example.org" is not a fingerprint: give it as gpg '
                                                   "--fingerprint prints it"),
        )
        kept = os.path.join(self.folder, "kept")
        shutil.copytree(share, kept, symlinks=True)
        for change, fingerprints, line in cases:
            with self.subTest(line=line):
                shutil.rmtree(share)
                shutil.copytree(kept, share, symlinks=True)
                change()
                before = snapshot(self.folder)
                self.assertEqual(self.take(*fingerprints), (1, "", f"publish-release: {line}\n"))
                self.assertEqual(snapshot(self.folder), before)


def without_dates(tree):
    """TREE, a repository as served(), with the dates of its Release and the
    text that InRelease signs taken out, and no signature: two states alike
    in it, both signed by the keeper, are alike to apt."""
    found = {}
    for path, data in tree.items():
        if os.path.basename(path).startswith(".publish-release-"):
            continue  # a file that a killed publish began to write, under a name of its own
        if path == "dists/stable/InRelease":
            data = data.split(b"\n\n", 1)[-1].split(b"\n-----BEGIN PGP SIGNATURE-----\n")[0]
        if path in ("dists/stable/Release", "dists/stable/InRelease"):
            data = re.sub(rb"(?m)^(Date|Valid-Until): .*$", b"", data)
        found[path] = b"" if path == "dists/stable/Release.gpg" else data
    return found


class Killed(Repository):
    """A publish stopped at each of its renames and removals in the keeper's
    repository and in the share: killed (SIGKILL), and told to stop (SIGINT,
    as Ctrl-C sends, or SIGTERM: by turns, or both with
    PUBLISH_TEST_EVERY_SIGNAL=1, as CI sets it). The share is a whole old or
    a whole new state to apt at every step, and the next publish finishes
    what the stopped one began. PUBLISH_TEST_SHARD=I/N runs the I-th (from
    0) of N shares of the runs."""

    CALLS = "rename,renameat,renameat2,unlink,unlinkat,rmdir"
    EVERY_SIGNAL = bool(os.environ.get("PUBLISH_TEST_EVERY_SIGNAL"))

    def traced(self, trace):
        """The calls that strace wrote in TRACE in the repository or the share:
        (name, how-manieth call of that name, text) each."""
        calls, counts = [], {}
        with open(trace) as lines:
            for line in lines:
                found = re.match(r"([a-z0-9]+)\(", line)
                if not found:
                    continue
                counts[found.group(1)] = counts.get(found.group(1), 0) + 1
                if self.repo in line or self.share in line:
                    calls.append((found.group(1), counts[found.group(1)], line.strip()))
        return calls

    def put_back(self, kept):
        for folder, copy in ((self.repo, "repository"), (self.share, "share")):
            shutil.rmtree(folder)
            shutil.copytree(os.path.join(kept, copy), folder, symlinks=True)

    def versions(self):
        return [version for version, architecture in apt_view(self.folder, self.share) if architecture == "amd64"]

    @unittest.skipIf(shutil.which("strace") is None, f"strace is missing ({install('strace')})")
    def test_a_stop_at_each_step_leaves_a_whole_state_and_the_next_publish_finishes(self):
        self.begun()
        kept, trace = os.path.join(self.folder, "kept"), os.path.join(tempfile.mkdtemp(dir=WORK), "trace.txt")
        shutil.copytree(self.repo, os.path.join(kept, "repository"), symlinks=True)
        shutil.copytree(self.share, os.path.join(kept, "share"), symlinks=True)
        deb = package("corpsquiz", "1.1.0", "b")
        old = without_dates(copied_files(self.share))
        self.assertEqual(self.versions(), ["1.0.0"])
        self.published("--key", KEEPER, self.share, deb, prefix=("strace", "-y", "-o", trace, "-e",
                                                                 f"trace={self.CALLS}"))
        new = without_dates(copied_files(self.share))
        self.assertEqual(self.versions(), ["1.0.0", "1.1.0"])
        steps = self.traced(trace)
        copying = next(at for at, (_, _, text) in enumerate(steps) if self.share in text and "renameat" in text)
        self.assertGreater(copying, 5)
        self.assertGreater(len(steps) - copying, 5)
        told = ((signal.SIGINT, signal.SIGTERM) if self.EVERY_SIGNAL else
                lambda at: ((signal.SIGINT, signal.SIGTERM)[at % 2],))
        runs = [(at, signum) for at in range(len(steps))
                for signum in (signal.SIGKILL, *(told if self.EVERY_SIGNAL else told(at)))][SHARD::SHARDS]
        self.assertTrue(runs)
        stopped_before = (f"publish-release: stopped before it published: your repository and {self.share} are as "
                          "they were\n")
        stopped_copying = (f"publish-release: stopped while it copied your repository to {self.share}, where the "
                           "machines read a whole state, old or new: publish again to finish the copy\n")
        keyring = os.path.join(self.folder, "keeper.gpg")
        with open(keyring, "wb") as out:
            out.write(exported(KEEPER))
        for at, signum in runs:
            name, count, text = steps[at]
            self.put_back(kept)
            before = snapshot(self.folder) if signum != signal.SIGKILL else None
            with self.subTest(step=text, signal=signum.name):
                status, out, err = self.publish("--key", KEEPER, self.share, deb, prefix=(
                    "strace", "-y", "-o", trace + ".run", "-e", f"trace={self.CALLS}",
                    "-e", f"inject={name}:signal={signum.name[3:]}:when={count}"))
                if signum == signal.SIGKILL:
                    self.assertEqual(status, -9, err)
                    self.assertEqual([call[2].split("(")[0] for call in self.traced(trace + ".run")],
                                     [call[2].split("(")[0] for call in steps[:at + 1]])
                elif status == 130:
                    self.assertEqual(out, "")
                    self.assertIn(err, (stopped_before, stopped_copying))
                    if err == stopped_before:
                        self.assertEqual(snapshot(self.folder), before)
                else:  # the keeper's repository is written whole, whatever comes meanwhile
                    self.assertEqual((status, out, err), (0, f"published corpsquiz_1.1.0_amd64.deb in {self.share}\n",
                                                          ""))
                    self.assertLess(at, copying)
                # The old state and the new one are whole to apt (as seen
                # above); any other, met midway through the copy, must be too.
                left = without_dates(copied_files(self.share))
                if left == new:
                    self.assertEqual(signers(os.path.join(self.share, "dists/stable/InRelease"), keyring), [KEEPER])
                elif left != old:
                    self.assertGreaterEqual(at, copying)
                    self.assertIn(self.versions(), (["1.0.0"], ["1.0.0", "1.1.0"]))
                # The next publish finishes what this one began.
                status, out, err = self.publish("--key", KEEPER, self.share, deb)
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(without_dates(current_state(self.repo)), new)
                self.assertEqual([path for path in snapshot(self.repo) if ".tmp-" in path], [])
                self.assert_copied()
                self.assertEqual(signers(os.path.join(self.share, "dists/stable/InRelease"), keyring), [KEEPER])

@contextlib.contextmanager
def serving(folder, handler=None):
    """A web server on this machine that serves FOLDER, as a school's server
    would (or answers as HANDLER, a request handler's class, says); yields
    its address."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *_):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler or functools.partial(Quiet, directory=folder))
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}"
    finally:
        server.shutdown()
        server.server_close()


class Slow(http.server.BaseHTTPRequestHandler):
    """A server that sends its answer a byte every five seconds."""

    def do_GET(self):
        with contextlib.suppress(OSError):
            for byte in b"HTTP/1.0 200 OK\r\n\r\n" + b"x" * 100:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(5)

    def log_message(self, *_):
        pass


class Chatty(Slow):
    """A server that sends header lines without end."""

    def do_GET(self):
        with contextlib.suppress(OSError):
            self.wfile.write(b"HTTP/1.0 200 OK\r\n")
            for _ in range(100000):
                self.wfile.write(b"X-Line: more\r\n")


class Moving(Repository):
    """A move of the machines to another address: only to one that serves a
    state of this repository's, in the keeper's steps."""

    def steps(self, address, folder):
        return (f"publish to the folder that it serves first (tools/publish-release --key {KEEPER} {folder}), then "
                f"with --move-to {address} again, then to that folder once more, as doc/keeper.md says (Moving the "
                "machines to another address)")

    def test_a_move_to_an_address_that_serves_no_copy_of_your_repository_is_refused(self):
        self.begun()
        other = self.other_repository("file:/srv/other")
        forged = os.path.join(self.folder, "forged")
        shutil.copytree(self.share, forged)
        with open(os.path.join(forged, "dists/stable/Release"), "rb") as release:
            clearsign(release.read(), os.path.join(forged, "dists/stable/InRelease"), ELSE)
        with serving(self.folder) as web, serving(None, Slow) as slow, serving(None, Chatty) as chatty:
            for address, why, folder in (
                (f"file:{self.folder}/new", f"{self.folder}/new is no folder on this machine", f"{self.folder}/new"),
                (f"file:{self.folder}", f"{self.folder}/dists/stable/InRelease is missing, or no plain file",
                 self.folder),
                (f"{web}/new", f"reading {web}/new/dists/stable/InRelease failed: File not found", "FOLDER"),
                ("http://127.0.0.1:1/corpsquiz", "reading http://127.0.0.1:1/corpsquiz/dists/stable/InRelease failed: "
                                                 "[Errno 111] Connection refused", "FOLDER"),
                (f"file:{other}", "its InRelease is no state of your repository's", other),
                (f"{web}/other-share", "its InRelease is no state of your repository's", "FOLDER"),
                (f"file:{forged}", "its InRelease is no state of your repository's", forged),
                (f"{slow}/corpsquiz", f"{slow}/corpsquiz/dists/stable/InRelease sent too little in 10 seconds",
                 "FOLDER"),
                (f"{chatty}/corpsquiz", f"reading {chatty}/corpsquiz/dists/stable/InRelease failed: got more than 100 "
                                        "headers", "FOLDER"),
            ):
                with self.subTest(address=address):
                    self.refused(f"{address} serves no copy of your repository ({why}): {self.steps(address, folder)}",
                                 "--key", KEEPER, "--move-to", address, self.share)

    def test_the_keepers_steps_of_a_move(self):
        self.begun()
        new = os.path.join(self.folder, "new share")
        os.mkdir(new)
        # The fix that the refusal gives, as typed.
        self.assertEqual(subprocess.run(["sh", "-c", f"{PUBLISH} --key {KEEPER} '{new}'"], capture_output=True,
                                        env=dict(os.environ, CORPSQUIZ_REPOSITORY=self.repo),
                                        timeout=WAIT).returncode, 0)
        self.assert_copied(new)
        address = "file:" + new.replace(" ", "%20")
        out, err = self.published("--key", KEEPER, "--move-to", f"file:{new}", self.share)
        self.assertEqual((out, err), (
            f"published corpsquiz-archive-keyring_2_all.deb in {self.share}: the machines move from "
            f"file:/srv/corps%20quiz to {address} with their next upgrade; keep file:/srv/corps%20quiz served until "
            f"every machine has upgraded\nnow publish to the folder that {address} serves once more, so that it "
            f"holds this state too, and there from now on: tools/publish-release --key {KEEPER} '{new}'\n"
            f"{holds(address, KEEPER)}",
            f"publish-release: note: {new} holds an older state of your repository, of {TODAY}: if the machines read "
            f"it too, publish there too: tools/publish-release --key {KEEPER} '{new}'\n"))
        self.assertEqual(self.published("--key", KEEPER, new), (f"{new} holds your repository's state of {TODAY} "
                                                                "now\n", ""))
        self.assert_copied(new)
        self.assertEqual(deb_file(os.path.join(new, "corpsquiz-archive-keyring.deb"),
                                  "./usr/share/corpsquiz-archive-keyring/corpsquiz.sources").decode().splitlines()[1],
                         f"URIs: {address}")
        # The old place, still served for the machines that have not moved,
        # takes the next release as the new one does.
        self.published("--key", KEEPER, new, package("corpsquiz", "1.1.0", "b"))
        self.published("--key", KEEPER, self.share)
        for place in (self.share, new):
            self.assertEqual(apt_view(self.folder, place), [("1.0.0", "amd64"), ("1.1.0", "amd64")])

    def test_a_copy_to_the_new_place_left_half_done_is_finished_by_the_next_publish(self):
        self.begun()
        new = os.path.join(self.folder, "new")
        shutil.copytree(self.share, new, ignore=shutil.ignore_patterns("InRelease", "Release*", "*.gpg"))
        # As a keeper's copy by hand, or a publish stopped midway, leaves it:
        # files of the state, none that the state does not hold, nothing said.
        self.assertEqual(self.published("--key", KEEPER, new),
                         (f"{new} holds your repository's state of {TODAY} now\n",
                          f"publish-release: note: your repository was not copied to {new} before; it was copied to "
                          f"{self.share}: if the machines read that one, publish there too: tools/publish-release "
                          f"--key {KEEPER} {self.share}\n"))
        self.assert_copied(new)

    def test_a_move_to_an_address_that_serves_the_same_folder(self):
        self.begun()
        with serving(self.folder) as web:
            out, _ = self.published("--key", KEEPER, "--move-to", f"{web}/share", self.share)
        self.assertEqual(out, f"published corpsquiz-archive-keyring_2_all.deb in {self.share}: the machines move from "
                              f"file:/srv/corps%20quiz to {web}/share with their next upgrade; keep "
                              f"file:/srv/corps%20quiz served until every machine has upgraded\n"
                              f"{holds(web + '/share', KEEPER)}")
        # A web address has no folder on a machine for a postinst to check.
        tar = subprocess.run(["dpkg-deb", "--ctrl-tarfile", os.path.join(self.share, "corpsquiz-archive-keyring.deb")],
                             capture_output=True, check=True, timeout=WAIT).stdout
        members = subprocess.run(["tar", "-t"], input=tar, capture_output=True, check=True, timeout=WAIT).stdout
        self.assertEqual(sorted(members.decode().split()), ["./", "./control", "./md5sums", "./preinst"])


def release_fields(share):
    """The fields of the Release file that SHARE's InRelease signs."""
    with open(os.path.join(share, "dists/stable/Release")) as release:
        return dict(line.split(": ", 1) for line in release.read().splitlines() if ": " in line)


def seconds_of(stamp):
    return time.mktime(time.strptime(stamp, "%a, %d %b %Y %H:%M:%S +0000")) - time.timezone


def in_the_past(hours):
    """A command's prefix that runs it HOURS hours ago, the share's clock as
    faked as its own."""
    return ("env", 'PUBLISH_RELEASE_PROBE_HOOK=touch -d "@$(date +%s)" "$1"', "faketime", f"-{hours} hours")


class ValidUntil(Repository):
    """Each signed state is valid for 400 days from its date, so that apt on
    the machines shows a share that nobody publishes any more as expired;
    a publish renews it within 30 days of that date, or after it."""

    @unittest.skipUnless(shutil.which("faketime"), f"faketime is not installed ({install('faketime')})")
    def test_apt_takes_a_published_state_for_400_days_and_no_longer(self):
        self.begun()
        for publishing in (lambda: None, lambda: self.published("--key", KEEPER, self.share,
                                                                package("corpsquiz", "1.1.0", "b"))):
            publishing()
            fields = release_fields(self.share)
            self.assertEqual(seconds_of(fields["Valid-Until"]) - seconds_of(fields["Date"]), 400 * 86400)
        self.assertEqual(apt_view(self.folder, self.share, clock="+399 days"), [("1.0.0", "amd64"), ("1.1.0", "amd64")])
        with self.assertRaises(subprocess.CalledProcessError) as refused:
            apt_view(self.folder, self.share, clock="+401 days")
        self.assertIn(f"Release file for file:{self.share}/dists/stable/InRelease is expired", refused.exception.stderr)

    @unittest.skipUnless(shutil.which("faketime"), f"faketime is not installed ({install('faketime')})")
    def test_a_state_near_or_past_its_date_is_warned_of_and_signed_anew(self):
        for hours, when in ((389 * 24 + 12, "in 10 days, and the machines refuse it from then on"),
                            (405 * 24 + 12, "5 days ago, and the machines refuse it since then")):
            with self.subTest(when=when):
                self.setUp()
                self.published("--key", EARLY, "--create", "--address", ADDRESS, self.share,
                               package("corpsquiz", "1.0.0", "a"), prefix=in_the_past(hours))
                valid_until = seconds_of(release_fields(self.share)["Valid-Until"])
                if hours > 400 * 24:
                    with self.assertRaises(subprocess.CalledProcessError) as refused:
                        apt_view(self.folder, self.share, keys=(EARLY,))
                    self.assertIn("is expired", refused.exception.stderr)
                out, err = self.published("--key", EARLY, self.share)
                fields = release_fields(self.share)
                self.assertEqual(seconds_of(fields["Valid-Until"]) - seconds_of(fields["Date"]), 400 * 86400)
                self.assertEqual((out, err), (
                    f"signed {self.share} anew: the machines take it until "
                    f"{time.strftime('%Y-%m-%d', time.gmtime(seconds_of(fields['Valid-Until'])))}\n",
                    "publish-release: warning: your repository's signed state is valid until "
                    f"{time.strftime('%Y-%m-%d', time.gmtime(valid_until))}, {when} (apt says its Release file is "
                    "expired): this publish signs it anew, valid for 400 days; publish at least once a year\n"))
                self.assertEqual(apt_view(self.folder, self.share, keys=(EARLY,)), [("1.0.0", "amd64")])
                # Far from its date, a state is left as it is.
                self.assertEqual(self.published("--key", EARLY, self.share),
                                 (f"nothing changed in {self.share}: its keys and address are published already\n", ""))


class Clock(Repository):
    """A publish whose clock is out of step with the share's, or behind the
    repository's last state, signs nothing: the machines would take its
    state as not valid yet, or for too short a time."""

    @unittest.skipUnless(shutil.which("faketime"), f"faketime is not installed ({install('faketime')})")
    def test_a_clock_out_of_step_signs_nothing(self):
        self.published("--key", EARLY, "--create", "--address", ADDRESS, self.share, package("corpsquiz", "1.0.0", "a"))
        line = re.compile(rf"publish-release: this machine's clock says (.*) UTC, but {re.escape(self.share)} gave a "
                          r"file written just now the time (.*) UTC: set the wrong clock right \(this machine's, "
                          r"which timedatectl shows, or the share's server's\), then publish again; a state signed "
                          r"so is not valid yet, or expires early, on the machines\n")
        deb = package("corpsquiz", "1.1.0", "b")
        for offset, hours in (("+1 hour", 1), ("+1 day", 24)):
            with self.subTest(offset=offset):
                before = snapshot(self.folder)
                status, out, err = self.publish("--key", EARLY, self.share, deb, prefix=("faketime", offset))
                self.assertEqual((status, out), (1, ""), err)
                said = line.fullmatch(err)
                self.assertTrue(said, err)
                clock, share = (time.mktime(time.strptime(stamp, "%Y-%m-%d %H:%M")) for stamp in said.groups())
                self.assertLessEqual(abs(clock - share - hours * 3600), 120)
                self.assertEqual(snapshot(self.folder), before)
        # A day behind, this machine's clock is wrong whatever the share says.
        before = snapshot(self.folder)
        status, out, err = self.publish("--key", EARLY, self.share, deb, prefix=in_the_past(24))
        self.assertEqual((status, out), (1, ""), err)
        self.assertRegex(err, r"^publish-release: this machine's clock says .* UTC, before .* UTC, when it signed "
                              r"your repository's last state: set this machine's clock right \(timedatectl shows "
                              r"it\), then publish again; if it is right now, and was ahead then, publish again "
                              r"with --overwrite, which signs that state anew\n$")
        self.assertEqual(snapshot(self.folder), before)
        # Within a few minutes, the clocks are taken as in step.
        self.assertEqual(self.publish("--key", EARLY, self.share, deb, prefix=("faketime", "+2 minutes"))[:2],
                         (0, f"published corpsquiz_1.1.0_amd64.deb in {self.share}\n"))

    @unittest.skipUnless(shutil.which("faketime"), f"faketime is not installed ({install('faketime')})")
    def test_a_state_signed_while_the_clock_was_ahead_is_signed_anew_at_the_keepers_word(self):
        ahead = ("env", 'PUBLISH_RELEASE_PROBE_HOOK=touch -d "@$(date +%s)" "$1"', "faketime", "+3 days")
        self.published("--key", EARLY, "--create", "--address", ADDRESS, self.share, package("corpsquiz", "1.0.0", "a"),
                       prefix=ahead)
        with self.assertRaises(subprocess.CalledProcessError) as refused:
            apt_view(self.folder, self.share, keys=(EARLY,))
        self.assertIn("is not valid yet", refused.exception.stderr)
        status, _, err = self.publish("--key", EARLY, self.share)
        self.assertEqual(status, 1)
        self.assertIn("if it is right now, and was ahead then, publish again with --overwrite", err)
        out, err = self.published("--key", EARLY, "--overwrite", self.share)
        self.assertEqual(err, "")
        self.assertTrue(out.startswith(f"signed {self.share} anew: the machines take it until "), out)
        self.assertEqual(apt_view(self.folder, self.share, keys=(EARLY,)), [("1.0.0", "amd64")])


class VersionOrder(unittest.TestCase):
    """The publish's order of versions, which refuses a release lower than
    the newest published, against dpkg's own on every pair of a table."""

    VERSIONS = ["1.0", "1.0-1", "1.0-2", "1.0-10", "1.0-1.1", "1.0-1ubuntu1", "1.0~rc1", "1.0~rc1-1", "1.0~rc2",
                "1.0~", "1.0~~", "1.0+b1", "1.0a", "1.0.0", "1.00", "1.0.1", "0:1.0", "1:0.9", "2:0.1", "1:1.0-1",
                "9.9.9", "10.0", "1.0+git20261217"]

    def test_each_pair_is_ordered_as_dpkg_orders_it(self):
        # The order as the publish's own interpreter computes it.
        program = (f"import json, sys\nsys.path.insert(0, {os.path.join(HERE, '..', 'tools')!r})\n"
                   "from publishing.packages import newer\nversions = json.loads(sys.argv[1])\n"
                   "print(json.dumps([[newer(a, b) for b in versions] for a in versions]))\n")
        done = subprocess.run(["/usr/bin/python3", "-B", "-c", program, json.dumps(self.VERSIONS)],
                              capture_output=True, text=True, timeout=WAIT)
        self.assertEqual(done.returncode, 0, done.stderr)
        ours = json.loads(done.stdout)
        # dpkg's order, asked of dpkg along the table sorted as ours sorts
        # it: each version there is greater than the one before it, or equal
        # to it. As dpkg's order is total, that gives its verdict on every
        # pair (RANKS), without asking dpkg of each.
        order = sorted(range(len(self.VERSIONS)), key=functools.cmp_to_key(lambda a, b: ours[a][b] - ours[b][a]))
        ranks = {order[0]: 0}
        for lower, higher in zip(order, order[1:]):
            versions = self.VERSIONS[higher], self.VERSIONS[lower]
            greater = self.dpkg(versions[0], "gt", versions[1])
            with self.subTest(version=versions[0], than=versions[1]):
                self.assertTrue(greater or self.dpkg(versions[0], "eq", versions[1]), "dpkg has it lower")
            ranks[higher] = ranks[lower] + greater
        for a, version in enumerate(self.VERSIONS):
            for b, than in enumerate(self.VERSIONS):
                with self.subTest(version=version, than=than):
                    self.assertEqual(ours[a][b], ranks[a] > ranks[b])

    @staticmethod
    def dpkg(version, relation, than):
        """Whether dpkg --compare-versions finds VERSION RELATION THAN."""
        done = subprocess.run(["dpkg", "--compare-versions", version, relation, than], timeout=WAIT)
        if done.returncode not in (0, 1):
            raise AssertionError(f"dpkg --compare-versions {version} {relation} {than}: status {done.returncode}")
        return done.returncode == 0


def setting_up_block():
    """The commands of doc/school-it.md's "Setting a machine up" that IT
    pastes, as the guide writes them."""
    with open(GUIDE) as guide:
        section = guide.read().split("### Setting a machine up\n", 1)[1].split("\n### ", 1)[0]
    block = re.search(r"\n\n((?:    .*\n)+)", section).group(1)
    return "".join(line[4:] + "\n" for line in block.splitlines())


class SettingUp(Repository):
    """doc/school-it.md's set-up, as IT pastes it: the fingerprint taken in
    each form that gpg prints, a key id or what is no fingerprint told in
    one line; and apt then takes the repository only when the key of that
    fingerprint signs it, whatever else the keyring on the share holds."""

    def setting_up(self, fingerprint, address):
        """Runs the guide's commands with FINGERPRINT and ADDRESS on a machine
        of the test's own: its keyring, sources file and apt are the test's.
        Returns the status, the output and the sources file written."""
        commands = setting_up_block()
        self.assertTrue(commands.startswith("address=file:/mnt/corpsquiz\nfingerprint='"), commands)
        machine = tempfile.mkdtemp(dir=self.folder)
        keyring, sources = os.path.join(machine, "keyring.gpg"), os.path.join(machine, "corpsquiz.sources")
        commands = (f"address={shlex.quote(address)}\nfingerprint={shlex.quote(fingerprint)}\n"
                    + commands.split("\n", 2)[2])
        for path, ours in (("/usr/share/keyrings/corpsquiz-archive-keyring.gpg", keyring),
                           ("/tmp/corpsquiz-archive-keyring.gpg", os.path.join(machine, "downloaded.gpg")),
                           ("/etc/apt/sources.list.d/corpsquiz.sources", sources),
                           ("apt-get update && apt-get install --reinstall corpsquiz-archive-keyring corpsquiz",
                            "echo installed")):
            self.assertIn(path, commands)
            commands = commands.replace(path, ours)
        done = subprocess.run(["sh", "-c", commands], capture_output=True, text=True, timeout=WAIT)
        if os.path.exists(sources):
            with open(sources) as text:
                return done.returncode, done.stdout, text.read().replace(keyring, "KEYRING")
        return done.returncode, done.stdout, None

    def test_the_fingerprint_in_each_form_and_apt_takes_the_keepers_key_alone(self):
        self.begun()
        grouped = gpg("--fingerprint", KEEPER).splitlines()[1].strip()
        self.assertEqual(grouped.replace(" ", ""), KEEPER)
        # The share's keyring holds a second key beside the keeper's, as if
        # someone who may write there had put it in.
        with open(os.path.join(self.share, "corpsquiz-archive-keyring.gpg"), "wb") as keyring:
            keyring.write(exported(KEEPER, ELSE))
        address = f"file:{self.share}"
        for given in (KEEPER, KEEPER.lower(), grouped, grouped.lower(), f"0x{KEEPER}", f"0X{grouped}"):
            with self.subTest(given=given):
                status, out, written = self.setting_up(given, address)
                self.assertEqual((status, out.splitlines()[-1:]), (0, ["installed"]))
                self.assertEqual(written, f"Types: deb\nURIs: {address}\nSuites: stable\nComponents: main\n"
                                          f"Signed-By: KEYRING {KEEPER}\n")
        for given, line in ((KEEPER[24:], "is a key id, not a fingerprint: set fingerprint to the whole fingerprint "
                                          "that the keeper gave you"),
                            (f"0x{KEEPER[32:]}", "is a key id, not a fingerprint: set fingerprint to the whole "
                                                 "fingerprint that the keeper gave you"),
                            (KEEPER[:-1], "is not a fingerprint: set fingerprint to the one that the keeper gave you"),
                            ("keeper@example.org", "is not a fingerprint: set fingerprint to the one that the keeper "
                                                   "gave you"),
                            ("", "is not a fingerprint: set fingerprint to the one that the keeper gave you")):
            with self.subTest(given=given):
                self.assertEqual(self.setting_up(given, address), (0, f"{given} {line}\n", None))
        # The keeper's publish takes the same forms (--take).
        program = (f"import sys\nsys.path.insert(0, {os.path.join(HERE, '..', 'tools')!r})\n"
                   "from publishing.keys import fingerprint_of\nfrom publishing.common import Refusal\n"
                   "for given in sys.argv[1:]:\n    try:\n        print(fingerprint_of(given))\n"
                   "    except Refusal:\n        print('refused')\n")
        forms = [KEEPER.lower(), grouped, f"0x{KEEPER}", KEEPER[24:], KEEPER[:-1]]
        done = subprocess.run(["/usr/bin/python3", "-B", "-c", program, *forms], capture_output=True, text=True,
                              timeout=WAIT)
        self.assertEqual(done.stdout.split(), [KEEPER, KEEPER, KEEPER, "refused", "refused"])
        # apt, with the source that the commands wrote, takes the state that
        # the keeper's key signs, and refuses one that the second key signs.
        status, _, written = self.setting_up(grouped, address)
        pinned = re.search(r"Signed-By: \S+ (\S+)", written).group(1)
        self.assertEqual(apt_view(self.folder, self.share, keys=(KEEPER, ELSE), pinned=pinned), [("1.0.0", "amd64")])
        with open(os.path.join(self.share, "dists/stable/Release"), "rb") as release:
            clearsign(release.read(), os.path.join(self.share, "dists/stable/InRelease"), ELSE)
        with self.assertRaises(subprocess.CalledProcessError) as refused:
            apt_view(self.folder, self.share, keys=(KEEPER, ELSE), pinned=pinned)
        self.assertIn("is not signed", refused.exception.stderr)
        self.assertEqual(apt_view(self.folder, self.share, keys=(KEEPER, ELSE)), [("1.0.0", "amd64")])


def make_keyrings(classes):
    """Keeps the keyring made above and the repository's first publish in
    KEYRINGS, for the cases of the run to copy, once it has checked that
    CLASSES (the cases that ctest runs) are this file's classes of tests, all
    of them."""
    tests, found = [unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])], set()
    while tests:
        test = tests.pop()
        if isinstance(test, unittest.TestSuite):
            tests += list(test)
        else:
            found.add(type(test).__name__)
    if sorted(found) != sorted(classes):
        sys.exit(f"publish_release_test.py: ctest runs the classes {' '.join(sorted(classes))}, but the classes of "
                 f"tests are {' '.join(sorted(found))}: configure again, then run ctest again; a class of tests "
                 "starts with a line class NAME(...): and has methods def test_...")
    made = KEYRINGS + ".new"
    shutil.rmtree(made, ignore_errors=True)
    os.makedirs(os.path.join(made, "first"))
    first = Repository()
    first.setUp()
    first.first()
    shutil.copytree(first.repo, os.path.join(made, "first", "repository"))
    shutil.copytree(first.share, os.path.join(made, "first", "share"))
    shutil.copyfile(os.path.join(first.repo, "places"), os.path.join(made, "first", "places"))
    shutil.copyfile(package("corpsquiz", "1.0.0", "a"), os.path.join(made, "first", "package.deb"))
    subprocess.run(["gpgconf", "--kill", "gpg-agent"], check=True, timeout=WAIT)
    shutil.copytree(os.environ["GNUPGHOME"], os.path.join(made, "gnupg"), ignore=shutil.ignore_patterns("S.*"))
    shutil.rmtree(KEYRINGS, ignore_errors=True)
    os.rename(made, KEYRINGS)


if __name__ == "__main__":
    try:
        if MAKING:
            make_keyrings(sys.argv[2:])
        else:
            unittest.main(verbosity=1)
    except Stopped as stop:
        traceback.print_exc()
        sys.exit(f"publish_release_test.py: {stop}")
