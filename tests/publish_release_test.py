#!/usr/bin/env python3
"""tools/publish-release as the keeper meets it: every refusal and message,
word for word, and the repository it leaves, byte for byte; a publish killed
at each of its steps leaves a repository that apt takes whole.

    tests/publish_release_test.py [CLASS...]

Runs in a folder of its own, with a keyring of its own (GNUPGHOME) and, for
apt, a configuration of its own: the machine's apt, dpkg and keyrings are
not touched. The packages are small ones that dpkg-deb makes here. Whatever
it started is ended and its folder removed however it ends: by a failure,
Ctrl-C, SIGTERM, the end of the process that started it, or PUBLISH_TEST_LIMIT
seconds after its start (a hang, with where it hung).

ctest runs each class as a case of its own, side by side (tests/CMakeLists.txt
reads the classes from this file). Its first case makes the keyrings once,
and a repository's first publish that most tests begin with, into the folder
PUBLISH_TEST_KEYRING, and checks that the classes it is given are this
file's classes of tests, all of them:

    PUBLISH_TEST_KEYRING=FOLDER tests/publish_release_test.py --make-keyring CLASS...

and each case then copies them. Its last case ends whatever the cases of the
run left when ctest killed them at their time limit, and removes their
folders:

    PUBLISH_TEST_KEYRING=FOLDER tests/publish_release_test.py --clean-up

The kill test's whole publish, which each of its runs stops at one step, is
made, traced and checked once too, by a case of its own, and copied by each
case of the kill test:

    PUBLISH_TEST_KEYRING=FOLDER tests/publish_release_test.py --trace-kill

PUBLISH_TEST_SHARD=I/N runs only the I-th (from 0) of N shares of the kill
test's runs, of the files that the tests of a hostile share put in each
place, or of the rounds of the tests of publishes that meet, whose number
PUBLISH_TEST_ROUNDS sets (3 unless given). PUBLISH_TEST_EVERY_SIGNAL=1 has
the kill test tell each step to stop by both SIGINT and SIGTERM, not by one
of them in turn.
"""

import atexit
import collections
import contextlib
import concurrent.futures
import ctypes
import email.utils
import functools
import glob
import hashlib
import json
import os
import pwd
import pty
import select
import signal
import random
import re
import shlex
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import unittest
import http.server

from readme_packages import install

# As root, the test runs in a mount namespace of its own where the system
# gives one (not in a chroot, whose / is no mount point), so that its
# repository can be a mount point that vanishes with the test. Everywhere,
# the kill test checks from strace that no rename touches the repository's
# folder itself or crosses out of it.
UNSHARE = ["unshare", "--mount", "--propagation", "private"]
if (os.geteuid() == 0 and "PUBLISH_TEST_UNSHARED" not in os.environ and shutil.which("unshare")
        and shutil.which("mount")
        and subprocess.run([*UNSHARE, "true"], capture_output=True).returncode == 0):
    os.environ["PUBLISH_TEST_UNSHARED"] = "1"
    os.execvp("unshare", [*UNSHARE, sys.executable, *sys.argv])

HERE = os.path.dirname(os.path.abspath(__file__))
PUBLISH = os.path.join(HERE, "..", "tools", "publish-release")
# The longest wait for any one program: far more than any takes on a busy
# machine; only a hang reaches it.
WAIT = 120
# The keyrings made once for a ctest run, and the start of the names of its
# cases' work folders (another build's run has others).
KEYRINGS = os.environ.get("PUBLISH_TEST_KEYRING")
SHARD, SHARDS = (int(part) for part in os.environ.get("PUBLISH_TEST_SHARD", "0/1").split("/"))
MAKING, CLEANING = sys.argv[1:2] == ["--make-keyring"], sys.argv[1:2] == ["--clean-up"]
TRACING = sys.argv[1:2] == ["--trace-kill"]
RUN = os.path.join(tempfile.gettempdir(), "publish-release-test." + (
    hashlib.sha256(KEYRINGS.encode()).hexdigest()[:12] + "." if KEYRINGS else ""))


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


def processes_of(work):
    """The processes other than this one whose environment names a work
    folder whose path starts with WORK: the ones that a test started,
    gpg-agents included."""
    marker = f"PUBLISH_TEST_WORK={work}".encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environment:
                if any(entry.startswith(marker) for entry in environment.read().split(b"\0")):
                    found.append(int(pid))
        except OSError:
            pass  # ended meanwhile, or another user's
    return [pid for pid in found if pid != os.getpid()]


def end(work):
    """Ends the processes of each work folder whose path starts with WORK
    (the folder names are of one length), then removes the folders. Goes
    through whole: a stop waits for its end."""
    for each in (signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
        signal.signal(each, signal.SIG_IGN)
    for _ in range(100):
        running = processes_of(work)
        if not running:
            break
        for pid in running:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.05)
    with open("/proc/self/mounts") as mounts:  # the test's own, in its namespace
        for point in sorted((line.split()[1] for line in mounts if line.split()[1].startswith(work)),
                            reverse=True):
            subprocess.run(["umount", "--lazy", point], timeout=WAIT)
    for folder in glob.glob(glob.escape(work) + "*"):
        shutil.rmtree(folder, ignore_errors=True)


if CLEANING:
    if not KEYRINGS:
        sys.exit("publish_release_test.py: --clean-up ends a ctest run's cases: give PUBLISH_TEST_KEYRING")
    end(RUN)
    left = glob.glob(glob.escape(RUN) + "*") + [str(pid) for pid in processes_of(RUN)]
    sys.exit(f"publish_release_test.py: could not remove {' '.join(left)}" if left else 0)

WORK = tempfile.mkdtemp(prefix=os.path.basename(RUN))
os.environ["PUBLISH_TEST_WORK"] = WORK  # in the environment of every process that the test starts
# What the tools leave in a temporary folder (a publish killed midway) stays
# in the test's.
os.environ["TMPDIR"] = os.path.join(WORK, "tmp")
os.mkdir(os.environ["TMPDIR"])
# The tool runs through its #! line, as the keeper types it, on Debian's
# python3; a python3 found on the search path is the Python of this test,
# not a wrapper that starts a shell at each run (such as pyenv's).
os.mkdir(os.path.join(WORK, "bin"))
os.symlink(sys.executable, os.path.join(WORK, "bin", "python3"))
os.environ["PATH"] = os.path.join(WORK, "bin") + os.pathsep + os.environ["PATH"]
atexit.register(end, WORK)
# The keyrings come from the first case of the run, if it made them.
COPIED = KEYRINGS if KEYRINGS and not MAKING and os.path.isdir(KEYRINGS) else None


def copied(keyring):
    """Whether the keyring (a folder of WORK) is copied from the ones made
    for the run."""
    if COPIED:
        shutil.copytree(os.path.join(COPIED, keyring), os.path.join(WORK, keyring),
                        ignore=shutil.ignore_patterns("S.*"))  # not the sockets of the agent that made them
    return bool(COPIED)


os.environ["GNUPGHOME"] = os.path.join(WORK, "gnupg")
if not copied("gnupg"):
    os.mkdir(os.environ["GNUPGHOME"], 0o700)


def gpg(*arguments):
    return subprocess.run(["gpg", "--batch", "--quiet", "--pinentry-mode", "loopback", *arguments],
                          check=True, capture_output=True, timeout=WAIT).stdout.decode()


def fingerprints(name):
    """The fingerprints of the key NAME names: its primary key's, then its
    subkeys'."""
    return [line.split(":")[9] for line in gpg("--with-colons", "--list-keys", name).splitlines()
            if line.startswith("fpr:")]


def fingerprint(name):
    return fingerprints(name)[0]


def listed_keys():
    """The copied keyring's keys, read in one listing: the fingerprints of
    each (its primary key's, then its subkeys') by its user ids and by its
    primary key's fingerprint."""
    keys, fingerprints_of_key = {}, None
    for fields in (line.split(":") for line in gpg("--with-colons", "--list-keys").splitlines()):
        if fields[0] == "pub":
            fingerprints_of_key = []
        elif fields[0] == "fpr" and fingerprints_of_key is not None:
            if not fingerprints_of_key:
                keys[fields[9]] = fingerprints_of_key
            fingerprints_of_key.append(fields[9])
        elif fields[0] == "uid" and fingerprints_of_key is not None:
            keys[fields[9]] = fingerprints_of_key
    return keys


# The keys of the keyring copied for the run, once it is copied: the
# module's keys are looked up there, in place of a gpg run for each.
COPIED_KEYS = listed_keys() if COPIED else {}


def copied_key(name):
    """The fingerprints of the key NAME (a user id or a primary key's
    fingerprint) of the keyring copied for the run, while GNUPGHOME is that
    keyring; None otherwise."""
    if os.environ["GNUPGHOME"] == os.path.join(WORK, "gnupg"):
        return COPIED_KEYS.get(name)
    return None


def make_key(uid, usage="sign", expires="never", passphrase="", past=None):
    """The key UID of the keyring, made as the rest says unless the keyring
    was copied with it."""
    if copied_key(uid):
        return copied_key(uid)[0]
    try:
        if COPIED:
            return fingerprint(uid)
    except subprocess.CalledProcessError:
        pass
    faked = ["--faked-system-time", past] if past else []
    gpg(*faked, "--passphrase", passphrase, "--quick-gen-key", uid, "ed25519", usage, expires)
    return fingerprint(uid)


def add_subkey(key, usage, expires, past=None):
    """The first subkey of KEY, made for USAGE, expiring as EXPIRES says,
    unless the key has one."""
    if len(copied_key(key) or ()) >= 2:
        return copied_key(key)[1]
    if len(fingerprints(key)) < 2:
        faked = ["--faked-system-time", past] if past else []
        gpg(*faked, "--passphrase", "", "--quick-add-key", key, "ed25519", usage, expires)
    return fingerprints(key)[1]


KEEPER = make_key("Test Keeper <keeper@example.org>")
# Its address ends with the keeper's, as doc/keeper.md's example of a change
# of keys has it: "keeper@example.org" still names the keeper's key alone.
NEXT = make_key("Next Keeper <next-keeper@example.org>")
BOTH = make_key("Both Signs <both@example.org>")  # a primary key that signs, and a signing subkey
BOTH_SUBKEY = add_subkey(BOTH, "sign", "30d")
ELSE = make_key("Someone Else <else@example.org>")
SOON = make_key("Soon Gone <soon@example.org>", expires="30d")
EXPIRED = make_key("Long Gone <gone@example.org>", expires="1y", past="20200101T000000")
SUBKEYED = make_key("Sub Keeper <sub@example.org>", usage="cert")
SUBKEY = add_subkey(SUBKEYED, "sign", "2y")
STALE = make_key("Stale Sub <stale@example.org>", usage="cert", past="20190101T000000")
STALE_SUBKEY = add_subkey(STALE, "sign", "1y", past="20200101T000000")
UNSIGNING = make_key("Cert Only <cert@example.org>", usage="cert")
LOCKED = make_key("Locked Keeper <locked@example.org>", passphrase="a secret")
RENEWED = make_key("Soon Renewed <renewed@example.org>", expires="30d")
LATE = make_key("Late Renewed <late@example.org>", expires="1y", past="20200101T000000")
subprocess.run(["gpgconf", "--reload", "gpg-agent"], check=True, timeout=WAIT)


def holds(*keys):
    """The line that names the fingerprints of the machines' new keyring."""
    return (f"the machines' keyring holds the {'keys' if len(keys) > 1 else 'key'} {' and '.join(keys)}: give "
            f"the school's IT {'these fingerprints' if len(keys) > 1 else 'this fingerprint'}, which it compares "
            "before it sets a machine up (doc/school-it.md)\n")


def package(name, version, content, architecture="amd64", folders=0o755):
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
                          f"Maintainer: Test Keeper <keeper@example.org>\nDescription: a test\n a test\n")
        with open(os.path.join(root, "usr/share/doc", name, "content"), "w") as text:
            text.write(content)
        for folder in ("usr", "usr/share", "usr/share/doc", f"usr/share/doc/{name}"):
            os.chmod(os.path.join(root, folder), folders)
        subprocess.run(["dpkg-deb", "--root-owner-group", "--build", root, path], check=True, capture_output=True,
                       timeout=WAIT)
    return path


# A publish with its clock in 2020, the share's clock as faked as its own.
IN_2020 = ("env", 'PUBLISH_RELEASE_PROBE_HOOK=touch -d "@$(date +%s)" "$1"', "faketime", "2020-06-01 00:00:00")


def publish(*arguments, umask=0o022, stdin=subprocess.DEVNULL, prefix=(), path=None):
    """Runs publish-release, with PATH as its search path if given; returns
    its status, standard output and error."""
    old = os.umask(umask)
    try:
        done = subprocess.run([*prefix, PUBLISH, *arguments], stdin=stdin, capture_output=True, text=True,
                              timeout=WAIT, env=dict(os.environ, PATH=path or os.environ["PATH"]))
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
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True, check=True, timeout=WAIT).stdout
    return subprocess.run(["tar", "-xO", member], input=tar, capture_output=True, check=True, timeout=WAIT).stdout


def signers(inrelease, keyring):
    """The fingerprints of the (sub)keys whose good signatures INRELEASE
    carries, as the keyring KEYRING reads them."""
    done = subprocess.run(["gpgv", "--status-fd", "1", "--keyring", keyring, inrelease], capture_output=True,
                          text=True, timeout=WAIT)
    return sorted(line.split()[2] for line in done.stdout.splitlines() if line.startswith("[GNUPG:] VALIDSIG"))


# A keyring of someone who may write to the share but holds none of the
# keeper's keys.
OUTSIDER = os.path.join(WORK, "outsider")
if not copied("outsider"):
    os.mkdir(OUTSIDER, 0o700)
    subprocess.run(["gpg", "--homedir", OUTSIDER, "--batch", "--passphrase", "", "--quick-gen-key",
                    "Out Sider <out@example.org>", "ed25519", "sign", "never"], check=True, capture_output=True,
                   timeout=WAIT)


KEEPERS_KEY = []  # the public key that the machines trust, once exported


def apt_view(folder, repo, clock=None):
    """What apt, with a configuration of its own in FOLDER, offers from the
    repository REPO: (version, architecture) of each corpsquiz, for amd64 and
    arm64. apt's update fails when it does not trust the repository (a
    CalledProcessError, with what apt said). apt reads that configuration
    alone: none of the machine's, whose update hooks would run. CLOCK, a
    faketime offset such as "+401 days", runs apt with its clock moved so."""
    apt = tempfile.mkdtemp(dir=folder)
    lists, parts = os.path.join(apt, "lists"), os.path.join(apt, "sources")
    for sub in ("lists/partial", "cache/archives/partial", "sources", "conf"):
        os.makedirs(os.path.join(apt, sub))
    open(os.path.join(apt, "status"), "w").close()
    keyring = os.path.join(apt, "keyring.gpg")
    if not KEEPERS_KEY:
        KEEPERS_KEY.append(subprocess.run(["gpg", "--export", KEEPER], capture_output=True, check=True,
                                          timeout=WAIT).stdout)
    with open(keyring, "wb") as out:
        out.write(KEEPERS_KEY[0])
    with open(os.path.join(parts, "corpsquiz.sources"), "w") as sources:
        sources.write(f"Types: deb\nURIs: file:{repo}\nSuites: stable\nComponents: main\nSigned-By: {keyring}\n")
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
        subprocess.run([*faked, "apt-get", "update", "-q"], check=True, capture_output=True, text=True, env=env,
                       timeout=WAIT)
        shown = subprocess.run([*faked, "apt-cache", "madison", "corpsquiz:amd64", "corpsquiz:arm64"], check=True,
                               capture_output=True, env=env, text=True, timeout=WAIT).stdout
    finally:
        shutil.rmtree(apt)
    # corpsquiz | 1.1.0 | file:/... stable/main amd64 Packages
    return sorted((line.split("|")[1].strip(), line.split("|")[2].split()[-2]) for line in shown.splitlines())


def first_publish(repo, key=KEEPER, *debs):
    """A repository's first publish at REPO, by a keeper whose umask lets no
    one else read; its status, output and error."""
    return publish("--key", key, "--create", "--address", "file:/srv/corps quiz", repo,
                   *(debs or [package("corpsquiz", "1.0.0", "a")]), umask=0o077)


# The repository that first() makes with its defaults, as the first case of
# the run made it, with the record of the machine that made it and its
# package, which this case takes for its own before it makes any package.
BEGUN = os.path.join(COPIED, "first") if COPIED and os.path.isdir(os.path.join(COPIED, "first")) else None
if BEGUN:
    shutil.copyfile(os.path.join(BEGUN, "package.deb"), os.path.join(WORK, "corpsquiz_1.0.0_amd64_a.deb"))


class Repository(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=WORK)
        self.repo = os.path.join(self.folder, "repo")
        # What this keeper's machine remembers of the repositories, the
        # test's own.
        self.state = tempfile.mkdtemp(dir=WORK)
        os.environ["XDG_STATE_HOME"] = self.state

    def published(self, *arguments, **options):
        status, out, err = publish(*arguments, **options)
        self.assertEqual(status, 0, err)
        return out, err

    def first(self, key=KEEPER, *debs):
        """The repository's first publish, by a keeper whose umask lets no one
        else read."""
        status, out, err = first_publish(self.repo, key, *debs)
        self.assertEqual(status, 0, err)
        return out, err

    def begun(self):
        """The repository and this machine's record of it as first() leaves
        them: copied from the run's first case where it made them."""
        if not BEGUN:
            self.first()
            return
        shutil.copytree(os.path.join(BEGUN, "repo"), self.repo, symlinks=True, dirs_exist_ok=True)
        shutil.copytree(os.path.join(BEGUN, "state"), self.state, dirs_exist_ok=True)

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
                              f"its keys and address with their next upgrade\n{holds(KEEPER)}")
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

    @unittest.skipIf(shutil.which("strace") is None, f"strace is missing ({install('strace')})")
    def test_the_keyring_and_each_package_are_read_once(self):
        self.first()
        trace = os.path.join(self.folder, "trace.txt")
        # Publishes that would read the keeper's keyring, the package given and
        # the signed keyring package more than once each; traced, each
        # program that was run (-z: the execve calls that succeeded, not each
        # folder of PATH that subprocess tried).
        self.published("--key", KEEPER, "--rotate-to", NEXT, self.repo,
                       prefix=("strace", "-f", "-z", "-v", "-s", "4096", "-o", trace, "-e", "trace=execve"))
        self.published("--key", NEXT, self.repo, package("corpsquiz", "1.1.0", "b"),
                       prefix=("strace", "-f", "-z", "-v", "-s", "4096", "-o", trace + ".2", "-e", "trace=execve"))
        for each in (trace, trace + ".2"):
            with open(each) as lines:
                run = [re.search(r'execve\("[^"]*", \[(.*?)\]', line).group(1) for line in lines
                       if re.search(r'execve\("[^"]*", \[', line)]
            asked = collections.Counter(
                command for command in run
                if command.startswith('"gpg", ') and '"--list-secret-keys"' in command
                or command.startswith('"dpkg-deb", ') and ('"-f"' in command or '"--fsys-tarfile"' in command))
            with self.subTest(trace=os.path.basename(each)):
                self.assertTrue(any('"--list-secret-keys"' in command for command in asked), asked)
                self.assertTrue(any('"--fsys-tarfile"' in command for command in asked), asked)
                self.assertEqual({command: count for command, count in asked.items() if count > 1}, {}, "\n".join(asked))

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
        self.begun()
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
        self.assertEqual(signers(os.path.join(self.repo, "dists/stable/InRelease"),
                                 os.path.join(self.repo, "corpsquiz-archive-keyring.gpg")), [SUBKEY])

    @unittest.skipIf(shutil.which("pinentry") is None, f"pinentry is missing ({install('pinentry-curses')})")
    def test_a_passphrase_is_asked_at_the_terminal(self):
        self.addCleanup(subprocess.run, ["gpgconf", "--reload", "gpg-agent"])
        terminal, its_end = pty.openpty()
        process = subprocess.Popen([PUBLISH, "--key", LOCKED, "--create", "--address", "file:/srv/x", self.repo,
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
        out, err = process.communicate(timeout=WAIT)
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
                                      f"take its keys and address with their next upgrade\n{holds(soon)}", ""))
        keyring = deb_file(os.path.join(self.repo, "pool/main/corpsquiz-archive-keyring_2_all.deb"),
                           "./usr/share/keyrings/corpsquiz-archive-keyring.gpg")
        with open(os.path.join(self.repo, "corpsquiz-archive-keyring.gpg"), "rb") as published:
            self.assertEqual(published.read(), keyring)
        self.assertEqual(keyring, subprocess.run(["gpg", "--export", "--export-options", "export-minimal", soon],
                                                 capture_output=True, check=True).stdout)

    @unittest.skipUnless(shutil.which("faketime"), f"faketime is not installed ({install('faketime')})")
    def test_a_renewal_after_the_key_expired_names_the_machines_command(self):
        # The repository made in 2020, while the key was good; renewed and
        # published now, when the machines' keyring has it expired.
        self.published("--key", LATE, "--create", "--address", "file:/srv/corps quiz", self.repo,
                       package("corpsquiz", "1.0.0", "a"), prefix=IN_2020)
        gpg("--quick-set-expire", LATE, "2y")
        out, err = self.published("--key", LATE, self.repo)
        self.assertRegex(err, "^" + re.escape(
            f"publish-release: warning: the signed state of {self.repo} is valid until 2021-07-06, ") + "[0-9]+" + re.escape(
            " days ago, and the machines refuse it from then on (apt says its Release file is expired): this publish "
            "signs it anew, valid for 400 days; publish at least once a year\n"
            f"publish-release: warning: the key {LATE} (Late Renewed <late@example.org>) had "
            "expired on 2020-12-31, before this renewal: every machine that updated since then "
            "refuses the repository (apt says EXPKEYSIG) and cannot take this keyring: give the "
            f"school's IT the address file:/srv/corps%20quiz and the fingerprint {LATE}, with which "
            "it sets each such machine up again as doc/school-it.md says (Setting a machine up)\n") + "$")
        self.assertIn(holds(LATE), out)
        # Renewed in time, the key gets no such warning.
        gpg("--quick-set-expire", LATE, "3y")
        self.assertEqual(self.published("--key", LATE, self.repo)[1], "")

    def test_a_change_of_keys(self):
        self.begun()
        out, _ = self.published("--key", KEEPER, "--rotate-to", "sub@example.org", self.repo)
        self.assertEqual(out, f"published corpsquiz-archive-keyring_2_all.deb in {self.repo}: the machines take its "
                              f"keys and address with their next upgrade\n{holds(KEEPER, SUBKEYED)}"
                              f"{self.repo} is signed by {KEEPER} and "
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


class Refusals(Repository):
    def test_refusals_before_the_first_publish(self):
        deb = package("corpsquiz", "1.0.0", "a")
        home = os.environ["GNUPGHOME"]
        for line, arguments in (
            (f"{self.repo}: no such folder: check the folder's name (a share that is not mounted?); to start a "
             "new repository, see \"A new repository\" in doc/keeper.md", ["--key", KEEPER, self.repo, deb]),
            (f"{self.folder} holds no repository: check the folder's name; to start a new repository there, "
             "see \"A new repository\" in doc/keeper.md", ["--key", KEEPER, "--address", "file:/srv/x", self.folder, deb]),
            ("a new repository needs the machines' address: give it with --address, as file:/mnt/corpsquiz (the "
             "share as the machines mount it) or http://server/corpsquiz", ["--key", KEEPER, "--create", self.repo, deb]),
            ('the address "file://mnt/corpsquiz" names the host "mnt", which apt\'s file: method does not read: '
             "write the share's path after file: with one slash, file:/mnt/corpsquiz",
             ["--key", KEEPER, "--create", "--address", "file://mnt/corpsquiz", self.repo, deb]),
            (f"{deb} is a package, not a repository folder: give the repository's folder first, then the packages",
             ["--key", KEEPER, deb]),
            (f"{self.repo}/corpsquiz_1.0.0_amd64.deb is a package, not a repository folder: give the repository's "
             "folder first, then the packages", ["--key", KEEPER, f"{self.repo}/corpsquiz_1.0.0_amd64.deb"]),
            (f'no secret key "keeper@exmaple.org" in the keyring {home}, whose secret keys are: '
             f"{held_secret_keys()}: give the fingerprint of the one you mean, or make a new key as doc/keeper.md says",
             ["--key", "keeper@exmaple.org", "--create", "--address", "file:/srv/x", self.repo, deb]),
            ('the address "/srv/corpsquiz" is not one that apt reads: give a file: address with the share\'s path '
             "as the machines mount it (file:/mnt/corpsquiz) or an http:// address",
             ["--key", KEEPER, "--create", "--address", "/srv/corpsquiz", self.repo, deb]),
            ('the address "ftp://server/corpsquiz" is not one that apt reads: give a file: address with the '
             "share's path as the machines mount it (file:/mnt/corpsquiz) or an http:// address",
             ["--key", KEEPER, "--create", "--address", "ftp://server/corpsquiz", self.repo, deb]),
            (f"the key {EXPIRED} (Long Gone <gone@example.org>) expired on 2020-12-31, and the machines refuse "
             f"what it signs: renew it with gpg --quick-set-expire {EXPIRED} 2y, then publish again",
             ["--key", EXPIRED, "--create", "--address", "file:/srv/x", self.repo, deb]),
            (f"the signing subkey {STALE_SUBKEY} of the key {STALE} (Stale Sub <stale@example.org>) expired on "
             f"2020-12-31, and the machines refuse what it signs: renew it with gpg --quick-set-expire {STALE} 2y "
             f"{STALE_SUBKEY}, then publish again",
             ["--key", STALE, "--create", "--address", "file:/srv/x", self.repo, deb]),
            (f"the key {UNSIGNING} (Cert Only <cert@example.org>) has no secret part that signs: give --key a key "
             "made as doc/keeper.md says", ["--key", UNSIGNING, "--create", "--address", "file:/srv/x", self.repo, deb]),
            (f"the key {LOCKED} (Locked Keeper <locked@example.org>) asks for its passphrase, and there is no "
             "terminal to type it in: run publish-release in a terminal",
             ["--key", LOCKED, "--create", "--address", "file:/srv/x", self.repo, deb]),
            ('"example.org" names more than one key: give the fingerprint of the one to sign with',
             ["--key", "example.org", "--create", "--address", "file:/srv/x", self.repo, deb]),
            ("a new repository needs its first release: give the package that the package command wrote",
             ["--key", KEEPER, "--create", "--address", "file:/srv/x", self.repo]),
            (f"{self.repo}: no such folder: check the folder's name (a share that is not mounted?); to start a "
             "new repository, see \"A new repository\" in doc/keeper.md", ["--key", KEEPER, "--rotate-to", ELSE, self.repo]),
            (f"{deb}/repo: Not a directory: mend that, then publish again; {deb}/repo is as it was",
             ["--key", KEEPER, "--create", "--address", "file:/srv/x", f"{deb}/repo", deb]),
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
        for uid in ("Lab <lab>", "Lab Two <lab-two>"):
            gpg("--passphrase", "", "--quick-gen-key", uid, "ed25519", "sign", "never")
        self.refused('"lab" names more than one key: give the fingerprint of the one to sign with',
                     "--key", "lab", "--create", "--address", "file:/srv/x", self.repo, package("corpsquiz", "1.0.0", "a"))
        self.published("--key", fingerprint("<lab>"), "--create", "--address", "file:/srv/x", self.repo,
                       package("corpsquiz", "1.0.0", "a"))

    def test_a_command_line_that_names_no_key_or_no_repository(self):
        usage = ("usage: tools/publish-release --key KEY [--accept-state SHA256] REPOSITORY [PACKAGE...]\n"
                 "       tools/publish-release --key KEY --create --address ADDRESS REPOSITORY PACKAGE...\n"
                 "       tools/publish-release --key KEY --rotate-to NEWKEY REPOSITORY\n"
                 "       tools/publish-release --key KEY --move-to ADDRESS REPOSITORY\n")
        for arguments in ([], [self.repo], ["--key", KEEPER], ["--key"], ["--keys", KEEPER, self.repo],
                          ["--ke", KEEPER, self.repo], ["--key=", self.repo], ["--help"], ["-k", KEEPER, self.repo],
                          ["--key", KEEPER, "--rotate-to", ELSE, self.repo, package("corpsquiz", "1.0.0", "a")],
                          ["--key", KEEPER, "--move-to", "file:/x", self.repo, package("corpsquiz", "1.0.0", "a")],
                          ["--key", KEEPER, "--create", "--rotate-to", ELSE, self.repo]):
            with self.subTest(arguments=arguments):
                self.assertEqual(publish(*arguments), (2, "", usage))

    def test_options_come_in_any_order_and_may_be_joined_to_their_values(self):
        deb = package("corpsquiz", "1.0.0", "a")
        self.published(self.repo, deb, "--address=file:/srv/x", "--create", f"--key={KEEPER}")
        out, _ = self.published(self.repo, "--key", KEEPER, deb)
        self.assertEqual(out, f"nothing changed in {self.repo}: {deb} is published there already\n")

    def test_a_missing_python3_debian_is_named_with_its_package(self):
        # A folder first on Python's path whose "debian" cannot be imported,
        # as on a machine without python3-debian.
        hidden = os.path.join(self.folder, "nodebian")
        os.makedirs(hidden)
        with open(os.path.join(hidden, "debian.py"), "w") as stand_in:
            stand_in.write('raise ImportError("no python3-debian here", name="debian")\n')
        before = snapshot(self.folder)
        done = subprocess.run([PUBLISH, "--key", KEEPER, self.repo], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=WAIT, env=dict(os.environ, PYTHONPATH=hidden))
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (1, "", "publish-release: python3-debian is missing: install it with apt-get install "
                                 "python3-debian\n"))
        self.assertEqual(snapshot(self.folder), before)

    def test_a_package_whose_version_is_not_debians_is_no_package(self):
        self.first()
        root = tempfile.mkdtemp(dir=WORK)
        os.chmod(root, 0o755)
        os.makedirs(os.path.join(root, "DEBIAN"))
        with open(os.path.join(root, "DEBIAN/control"), "w") as control:
            control.write("Package: corpsquiz\nVersion: 1.1 beta\nArchitecture: amd64\n"
                          "Maintainer: Test Keeper <keeper@example.org>\nDescription: a test\n a test\n")
        odd = os.path.join(WORK, "corpsquiz_1.1 beta_amd64.deb")
        subprocess.run(["dpkg-deb", "--nocheck", "--root-owner-group", "--build", root, odd], check=True,
                       capture_output=True, timeout=WAIT)
        self.refused(f"{odd}: not a Debian package: publish the .deb files that the package command writes",
                     "--key", KEEPER, self.repo, odd)

    def test_a_missing_tool_is_named_with_its_package(self):
        tools = os.path.join(self.folder, "bin")
        os.makedirs(tools)
        for tool in ("python3", "gpg", "gpg-connect-agent", "dpkg-deb", "dpkg"):
            os.symlink(shutil.which(tool), os.path.join(tools, tool))
        self.refused("apt-ftparchive is missing: install it with apt-get install apt-utils",
                     "--key", KEEPER, "--create", "--address", "file:/srv/x", self.repo, package("corpsquiz", "1.0.0", "a"),
                     path=tools)

    def test_refusals_of_a_repository_that_has_its_key(self):
        self.begun()
        home = os.environ["GNUPGHOME"]
        deb = package("corpsquiz", "1.0.0", "a")
        other = package("corpsquiz", "1.0.0", "other")
        text = os.path.join(WORK, "notes.deb")
        with open(text, "w") as notes:
            notes.write("not a package\n")
        secret_keys = ", ".join(
            f"{fpr} ({uid})" for fpr, uid in (
                (KEEPER, "Test Keeper <keeper@example.org>"), (NEXT, "Next Keeper <next-keeper@example.org>"),
                (BOTH, "Both Signs <both@example.org>"),
                (ELSE, "Someone Else <else@example.org>"),
                (SOON, "Soon Gone <soon@example.org>"), (EXPIRED, "Long Gone <gone@example.org>"),
                (SUBKEYED, "Sub Keeper <sub@example.org>"), (STALE, "Stale Sub <stale@example.org>"),
                (UNSIGNING, "Cert Only <cert@example.org>"),
                (LOCKED, "Locked Keeper <locked@example.org>"), (RENEWED, "Soon Renewed <renewed@example.org>"),
                (LATE, "Late Renewed <late@example.org>")))
        keeper = f"{KEEPER} (Test Keeper <keeper@example.org>)"
        for line, arguments in (
            (f"the key {ELSE} (Someone Else <else@example.org>) is not the key of {self.repo}, {keeper}: give "
             f"--key {KEEPER}, or change keys with --rotate-to as doc/keeper.md says",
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
            (f"{package('corpsquiz', '1.1.0', 'private', folders=0o700)}: ./usr/ is not readable by all in the "
             "package (drwx------): make the package again with the package command, as doc/keeper.md says",
             ["--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "private", folders=0o700)]),
            (f"{package('corpsquiz', '1.1.0', 'unsearchable', folders=0o744)}: ./usr/ is not readable by all in "
             "the package (drwxr--r--): make the package again with the package command, as doc/keeper.md says",
             ["--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "unsearchable", folders=0o744)]),
            (f"the key {ELSE} (Someone Else <else@example.org>) is not the key of {self.repo}, {keeper}: "
             f"give --key {KEEPER} with --rotate-to", ["--key", ELSE, "--rotate-to", SUBKEYED, self.repo]),
            (f"--rotate-to names the key {keeper} that signs {self.repo} already: give the new key's fingerprint",
             ["--key", KEEPER, "--rotate-to", KEEPER, self.repo]),
        ):
            with self.subTest(line=line):
                self.refused(line, *arguments)
        self.published("--key", KEEPER, self.repo, deb)


def append(path, data):
    with open(path, "ab") as file:
        file.write(data)


def older(repo):
    """The refusal of the older signed state that REPO holds, signed today."""
    today = time.strftime('%Y-%m-%d', time.gmtime())
    with open(os.path.join(repo, "dists/stable/InRelease"), "rb") as signed:
        digest = hashlib.sha256(signed.read()).hexdigest()
    return (f"{repo} holds a signed state of {today}, older than the one of {today} that this machine saw of this "
            "repository last: someone put an old state back; restore the share from your backup, then publish "
            f"again; if it is a state you know (you published a copy of the share), accept it with --accept-state "
            f"{digest}")


def clearsign(release, inrelease, homedir=None, key=None):
    """Signs the Release file RELEASE as INRELEASE, with another keyring's key
    or one of this keyring's."""
    command = ["gpg", "--batch", "--yes"] + (["--homedir", homedir] if homedir else [])
    command += (["--local-user", key] if key else []) + ["--clearsign", "--output", inrelease, release]
    subprocess.run(command, check=True, capture_output=True)


class Trust(Repository):
    """What the share holds is taken only as the keeper's signature covers it."""

    def restore(self, kept):
        shutil.rmtree(self.repo)
        shutil.copytree(kept, self.repo, symlinks=True)

    def keep(self):
        kept = os.path.join(self.folder, "kept")
        shutil.rmtree(kept, ignore_errors=True)
        shutil.copytree(self.repo, kept, symlinks=True)
        return kept

    def test_a_pool_file_changed_dropped_or_missing_is_refused_by_name(self):
        self.begun()
        kept = self.keep()
        pool = os.path.join(self.repo, "pool/main")
        newer = package("corpsquiz", "1.1.0", "b")
        changed = f"{self.repo}/pool/main/corpsquiz_1.0.0_amd64.deb: it is not the file that the repository's " \
                  "signed index names: copy the released file back over it as doc/keeper.md says, then publish again"
        dropped = "no signed index of the repository names it, so nobody published it there: move it out of the " \
                  "share as doc/keeper.md says, then publish again"
        for line, harm in (
            (changed, lambda: append(os.path.join(pool, "corpsquiz_1.0.0_amd64.deb"), b"x")),
            (changed, lambda: shutil.copyfile(package("corpsquiz", "1.0.0", "evil"),
                                              os.path.join(pool, "corpsquiz_1.0.0_amd64.deb"))),
            (f"{self.repo}/pool/main/corpsquiz_9.9.9_amd64.deb: {dropped}",
             lambda: shutil.copyfile(package("corpsquiz", "9.9.9", "evil"), os.path.join(pool, "corpsquiz_9.9.9_amd64.deb"))),
            (f"{self.repo}/pool/main/corpsquiz-archive-keyring_7_all.deb: {dropped}",
             lambda: shutil.copyfile(package("corpsquiz-archive-keyring", "7", "evil", "all"),
                                     os.path.join(pool, "corpsquiz-archive-keyring_7_all.deb"))),
            (f"{self.repo}/pool/main/corpsquiz_1.0.0_amd64.deb: the repository's signed index names it, but it is "
             "missing: copy the released file back there as doc/keeper.md says, then publish again",
             lambda: os.remove(os.path.join(pool, "corpsquiz_1.0.0_amd64.deb"))),
        ):
            with self.subTest(line=line):
                harm()
                self.refused(line, "--key", KEEPER, self.repo, newer)
                self.refused(line, "--key", KEEPER, self.repo)
                self.restore(kept)
        self.published("--key", KEEPER, self.repo, newer)

    def test_a_share_that_the_keepers_keys_do_not_verify_is_refused(self):
        self.begun()
        kept = self.keep()
        inrelease = os.path.join(self.repo, "dists/stable/InRelease")
        release = os.path.join(self.repo, "dists/stable/Release")
        untrusted = f"{self.repo}/dists/stable/InRelease is not signed by any key of yours (your keyring " \
                    f"{os.environ['GNUPGHOME']}): the share was changed, or it is not your repository; see " \
                    "\"When the publish does not trust the share\" in doc/keeper.md"

        def text_changed():
            with open(inrelease) as signed:
                text = signed.read()
            with open(inrelease, "w") as signed:
                signed.write(text.replace("Label: corpsquiz", "Label: corpsquix"))

        def every_index_changed():
            for folder, _, names in os.walk(os.path.join(self.repo, "dists/stable/main")):
                for name in names:
                    with open(os.path.join(folder, name), "a") as index:
                        index.write("\n")

        for line, harm in (
            (untrusted, lambda: clearsign(release, inrelease, homedir=OUTSIDER)),
            (untrusted, text_changed),
            (untrusted, lambda: os.remove(inrelease) or open(inrelease, "w").close()),
            (f"{self.repo}/dists/stable/InRelease is not signed by {KEEPER}, the repository's key: the share was "
             "changed; see \"When the publish does not trust the share\" in doc/keeper.md",
             lambda: clearsign(release, inrelease, key=ELSE)),
            (f"{self.repo}/dists/stable/main/binary-amd64/Packages: it is not the index that InRelease signs: the "
             "share was changed; see \"When the publish does not trust the share\" in doc/keeper.md", every_index_changed),
        ):
            with self.subTest(line=line):
                harm()
                self.refused(line, "--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
                self.restore(kept)

    def test_an_edited_settings_file_moves_no_machine(self):
        self.begun()
        with open(os.path.join(self.repo, "publish-release.conf"), "w") as conf:
            conf.write(f"Address: file:/elsewhere\nKey: {ELSE}\n")
        out, err = self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        self.assertEqual((out, err), (f"published corpsquiz_1.1.0_amd64.deb in {self.repo}\n", ""))
        self.assertFalse(os.path.exists(os.path.join(self.repo, "publish-release.conf")))
        self.assertIn(b"URIs: file:/srv/corps%20quiz\n", deb_file(
            os.path.join(self.repo, "corpsquiz-archive-keyring.deb"),
            "./usr/share/corpsquiz-archive-keyring/corpsquiz.sources"))

    def test_an_older_signed_state_put_back_is_refused(self):
        self.first()
        kept = self.keep()
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        self.restore(kept)
        self.refused(older(self.repo), "--key", KEEPER, self.repo, package("corpsquiz", "1.2.0", "c"))
        # A keeper's new machine has no record: it is told so, and the check
        # starts from the state it sees.
        os.environ["XDG_STATE_HOME"] = tempfile.mkdtemp(dir=WORK)
        out, err = self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.2.0", "c"))
        self.assertEqual(err, f"publish-release: note: this machine has no record of {self.repo} yet: from now on "
                              "it refuses an older signed state put back there\n")
        self.assertEqual(out, f"published corpsquiz_1.2.0_amd64.deb in {self.repo}\n")
        self.restore(kept)
        status, _, err = publish("--key", KEEPER, self.repo)
        self.assertEqual(status, 1)
        self.assertIn("older than the one of", err)

    def test_the_address_moves_only_by_its_own_step(self):
        self.begun()
        out, _ = self.published("--key", KEEPER, "--address", "file:/srv/corps quiz", self.repo)
        self.assertEqual(out, f"nothing changed in {self.repo}: its keys and address are published already\n")
        self.refused(f"{self.repo} sends the machines to file:/srv/corps%20quiz, not file:/srv/corpsquiz: to move "
                     "them, publish with --move-to as doc/keeper.md says",
                     "--key", KEEPER, "--address", "file:/srv/corpsquiz", self.repo, package("corpsquiz", "1.1.0", "b"))
        self.refused(f"{self.repo} sends the machines to file:/srv/corps%20quiz already: give the new address",
                     "--key", KEEPER, "--move-to", "file:/srv/corps quiz", self.repo)
        self.refused(f"{self.repo} holds a repository already: publish without --create",
                     "--key", KEEPER, "--create", "--address", "file:/srv/x", self.repo, package("corpsquiz", "1.1.0", "b"))
        served = os.path.join(self.folder, "served")
        shutil.copytree(self.repo, served, symlinks=True)
        with serving(self.folder) as address:
            out, err = self.published("--key", KEEPER, "--move-to", f"{address}/served", self.repo)
            self.assertEqual((out, err), (
                f"published corpsquiz-archive-keyring_2_all.deb in {self.repo}: the machines move from "
                f"file:/srv/corps%20quiz to {address}/served with their next upgrade; keep file:/srv/corps%20quiz "
                f"served until every machine has upgraded\nnow copy {self.repo} to the place that {address}/served "
                f"serves once more, so that it holds this state too, and publish there from now on\n{holds(KEEPER)}",
                ""))
        self.assertIn(f"URIs: {address}/served\n".encode(), deb_file(
            os.path.join(self.repo, "pool/main/corpsquiz-archive-keyring_2_all.deb"),
            "./usr/share/corpsquiz-archive-keyring/corpsquiz.sources"))
        shutil.rmtree(served)
        shutil.copytree(self.repo, served, symlinks=True)
        self.published("--key", KEEPER, "--address", f"{address}/served", served, package("corpsquiz", "1.1.0", "b"))

    def test_a_failed_signature_leaves_the_repository_as_it_was(self):
        self.begun()
        # A gpg that fails to sign, as one does after a passphrase typed wrong
        # three times.
        tools = os.path.join(self.folder, "bin")
        os.makedirs(tools)
        with open(os.path.join(tools, "gpg"), "w") as wrapper:
            wrapper.write(f'#!/bin/sh\ncase "$*" in *--clearsign*|*--detach-sign*) echo "gpg: signing failed: Bad '
                          f'passphrase" >&2; exit 2;; esac\nexec {shutil.which("gpg")} "$@"\n')
        os.chmod(os.path.join(tools, "gpg"), 0o755)
        self.refused("gpg failed: gpg: signing failed: Bad passphrase", "--key", KEEPER, self.repo,
                     package("corpsquiz", "1.1.0", "b"), path=f"{tools}:{os.environ['PATH']}")
        out, _ = self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        self.assertEqual(out, f"published corpsquiz_1.1.0_amd64.deb in {self.repo}\n")

    def test_folders_and_files_that_an_earlier_tool_left_unreadable_are_made_readable(self):
        self.begun()
        for folder, _, names in os.walk(self.repo):
            os.chmod(folder, 0o700)
            for name in names:
                os.chmod(os.path.join(folder, name), 0o600)
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        for path, (mode, _, _) in snapshot(self.repo).items():
            wanted = 0o555 if stat.S_ISDIR(mode) else 0o444
            self.assertTrue(stat.S_ISLNK(mode) or mode & wanted == wanted, path)
        self.assertEqual(os.stat(self.repo).st_mode & 0o555, 0o555)

    @unittest.skipIf("PUBLISH_TEST_UNSHARED" not in os.environ,
                     "no mount namespace of its own here, in which to fill a small file system")
    def test_a_full_disk_leaves_the_repository_as_it_was(self):
        os.makedirs(self.repo)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", self.repo], check=True)
        self.addCleanup(subprocess.run, ["umount", "--lazy", self.repo])
        self.first()
        big = os.path.join(WORK, "big")
        os.makedirs(os.path.join(big, "DEBIAN"))
        os.makedirs(os.path.join(big, "usr/share/doc/corpsquiz"))
        with open(os.path.join(big, "DEBIAN/control"), "w") as control:
            control.write("Package: corpsquiz\nVersion: 1.1.0\nArchitecture: amd64\n"
                          "Maintainer: Test Keeper <keeper@example.org>\nDescription: a test\n a test\n")
        with open(os.path.join(big, "usr/share/doc/corpsquiz/noise"), "wb") as noise:
            noise.write(random.Random(1).randbytes(2 << 20))
        deb = os.path.join(WORK, "corpsquiz_1.1.0_amd64_big.deb")
        subprocess.run(["dpkg-deb", "-Znone", "--root-owner-group", "--build", big, deb], check=True,
                       capture_output=True)
        before = snapshot(self.folder)
        status, out, err = publish("--key", KEEPER, self.repo, deb)
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, f"publish-release: {self.repo}: No space left on device: make room there, then "
                              f"publish again; {self.repo} is as it was\n")
        self.assertEqual(snapshot(self.folder), before)

    def test_a_signing_subkey_beside_a_signing_primary_key_is_warned_of(self):
        out, err = self.first(BOTH)
        self.assertRegex(err, rf"^publish-release: warning: the signing subkey {BOTH_SUBKEY} of the key {BOTH} "
                              r"\(Both Signs <both@example.org>\) expires on \d{4}-\d\d-\d\d, in 29 days, .* "
                              rf"renew it now with gpg --quick-set-expire {BOTH} 2y {BOTH_SUBKEY}, then publish again\n$")
        self.assertEqual(signers(os.path.join(self.repo, "dists/stable/InRelease"),
                                 os.path.join(self.repo, "corpsquiz-archive-keyring.gpg")), [BOTH_SUBKEY])


class Locks(Repository):
    def lock(self, owner, *adding):
        folder = os.path.join(self.repo, ".publish-release-lock")
        os.makedirs(folder)
        with open(os.path.join(folder, "owner"), "w") as record:
            record.write("".join(line + "\n" for line in (owner, *adding)))

    def test_a_publish_on_another_host_holds_the_lock(self):
        self.begun()
        self.lock("lab-server 4242 - 2026-12-01T10:00:00Z")
        self.refused(f"{self.repo} is being published by process 4242 on lab-server since 2026-12-01T10:00:00Z: "
                     f"wait for it to end; if no publish runs there, remove the folder {self.repo}/"
                     ".publish-release-lock, then publish again",
                     "--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))

    def test_a_lock_left_by_a_killed_publish_is_taken_over_and_its_files_removed(self):
        self.begun()
        ended = subprocess.Popen(["true"])
        ended.wait()
        self.lock(f"{socket.gethostname()} {ended.pid} - 2026-12-01T10:00:00Z", "corpsquiz_1.1.0_amd64.deb")
        shutil.copyfile(package("corpsquiz", "1.1.0", "half"), os.path.join(self.repo, "pool/main/corpsquiz_1.1.0_amd64.deb"))
        os.makedirs(os.path.join(self.repo, ".publish-release.left"))
        out, err = self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.2.0", "c"))
        self.assertEqual((out, err), (f"published corpsquiz_1.2.0_amd64.deb in {self.repo}\n", ""))
        self.assertEqual(sorted(os.listdir(self.repo)), ["corpsquiz-archive-keyring.deb", "corpsquiz-archive-keyring.gpg",
                                                         "dists", "pool"])
        self.assertNotIn("corpsquiz_1.1.0_amd64.deb", os.listdir(os.path.join(self.repo, "pool/main")))

    @unittest.skipIf(os.geteuid() == 0 and "PUBLISH_TEST_UNSHARED" not in os.environ,
                     "as root, no mount namespace of its own here, in which to hold a folder")
    def test_leftover_folders_that_cannot_be_removed_stop_no_publish(self):
        self.begun()
        ended = subprocess.Popen(["true"])
        ended.wait()
        self.lock(f"{socket.gethostname()} {ended.pid} - 2026-12-01T10:00:00Z")
        for left in (".publish-release.left", ".publish-release-lock-left", ".publish-release-lock"):
            held = os.path.join(self.repo, left, "held")
            os.makedirs(os.path.join(held, "inner"))
            if os.geteuid() == 0:  # a mount point, which no one removes
                subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=4k", "tmpfs", held], check=True, timeout=WAIT)
                self.addCleanup(subprocess.run, ["umount", "--lazy", held], timeout=WAIT)
            else:
                os.chmod(held, 0o555)
                self.addCleanup(os.chmod, held, 0o755)
        for version in ("1.1.0", "1.2.0"):
            out, err = self.published("--key", KEEPER, self.repo, package("corpsquiz", version, "b"))
            self.assertEqual((out, err), (f"published corpsquiz_{version}_amd64.deb in {self.repo}\n", ""))
            names = os.listdir(self.repo)
            self.assertNotIn(".publish-release-lock", names)
            self.assertEqual(sorted(name for name in names if not name.startswith(".")), [
                "corpsquiz-archive-keyring.deb", "corpsquiz-archive-keyring.gpg", "dists", "pool"])


class Killed(Repository):
    """A publish stopped at each of its renames and removals: killed
    (SIGKILL), and told to stop (SIGINT, as Ctrl-C sends, or SIGTERM; see
    stops()), one run each. PUBLISH_TEST_SHARD=I/N makes the runs of one
    case the I-th (from 0) of N shares of them. The whole publish that the
    runs stop is made and checked by the case --trace-kill when ctest runs
    it, and by each case otherwise."""

    def versions(self):
        """The versions of corpsquiz that apt offers for amd64."""
        return sorted(version for version, architecture in apt_view(self.folder, self.repo) if architecture == "amd64")

    def readable(self):
        """The repository as the machines read it: each file and folder but
        the publish's own (its lock and stages), with its mode and bytes;
        the Release and the text that InRelease signs without their dates,
        and no signature. Two states alike in it, both signed by the keeper,
        are alike to apt."""
        found = {}
        for path, (mode, _, data) in snapshot(self.repo).items():
            if path.startswith(".publish-release"):
                continue
            if path == "dists/stable/InRelease":
                data = data.split(b"\n\n", 1)[-1].split(b"\n-----BEGIN PGP SIGNATURE-----\n")[0]
            if path in ("dists/stable/Release", "dists/stable/InRelease"):
                data = re.sub(rb"(?m)^(Date|Valid-Until): .*$", b"", data)
            found[path] = (mode, b"" if path == "dists/stable/Release.gpg" else data)
        return found

    def assert_signed(self):
        """Fails unless the keeper's key signs the Release, both ways, as the
        machines' keyring reads it."""
        keyring, stable = os.path.join(self.folder, "keyring.gpg"), os.path.join(self.repo, "dists/stable")
        self.assertEqual(signers(os.path.join(stable, "InRelease"), keyring), [KEEPER])
        self.assertEqual(subprocess.run(["gpgv", "--keyring", keyring, os.path.join(stable, "Release.gpg"),
                                         os.path.join(stable, "Release")], capture_output=True,
                                        timeout=WAIT).returncode, 0)

    @staticmethod
    def traced(trace):
        """The calls that strace wrote in TRACE: (name, text) each."""
        with open(trace) as lines:
            return [(line.split("(")[0], line) for line in lines if re.match(r"[a-z0-9_]+\(", line)]

    CALLS = "rename,renameat,renameat2,unlink,unlinkat,rmdir"

    EVERY_SIGNAL = bool(os.environ.get("PUBLISH_TEST_EVERY_SIGNAL"))

    def stops(self, step):
        """The runs that stop the publish at STEP, (step, signal) each: killed,
        and told to stop, by SIGINT at odd steps and SIGTERM at even ones
        (one handler takes both); by both with PUBLISH_TEST_EVERY_SIGNAL
        set, as CI sets it."""
        told = (signal.SIGINT, signal.SIGTERM) if self.EVERY_SIGNAL else ((signal.SIGTERM, signal.SIGINT)[step % 2],)
        return [(step, signum) for signum in (signal.SIGKILL, *told)]

    def whole_publish(self, kept, trace):
        """The publish that each run stops, whole: the repository's first
        publish, kept in the folder KEPT with the machines' keyring beside
        it, then corpsquiz 1.1.0 published over it, traced into the file
        TRACE. Checks what it leaves, as apt and the renames see it."""
        self.begun()
        shutil.copyfile(os.path.join(self.repo, "corpsquiz-archive-keyring.gpg"),
                        os.path.join(self.folder, "keyring.gpg"))
        shutil.copytree(self.repo, kept, symlinks=True)
        # The old state and the new one, as apt sees them: every other state
        # alike to one of them is whole. The new one comes from the whole
        # publish, traced: its steps, each as strace counts it for an
        # injection (the how-manieth call of its name).
        self.assertEqual(self.versions(), ["1.0.0"])
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"),
                       prefix=("strace", "-y", "-o", trace, "-e", f"trace={self.CALLS}"))
        self.assertEqual(self.versions(), ["1.0.0", "1.1.0"])
        steps = self.traced(trace)
        self.assertGreater(len(steps), 5)
        # No rename touches the repository's folder itself or leaves it: the
        # stage is inside it, so a mount point works (what this machine
        # records is kept in a folder of its own).
        renames = [text for name, text in steps if name.startswith("rename")]
        self.assertGreater(len(renames), 5)
        for call in renames:
            # Each path as strace -y writes it: a folder's descriptor with its
            # path, then a name in that folder; or a whole path.
            paths = [os.path.join(folder, name) for folder, name in re.findall(r'(?:\d+<([^>]*)>, )?"([^"]*)"', call)]
            self.assertEqual(len(paths), 2, call)
            for path in paths:
                self.assertTrue(path.startswith(self.repo + "/") or path.startswith(self.state + "/"), call)
        # A machine that read the old InRelease just before still finds the
        # indices it names.
        with open(os.path.join(kept, "dists/stable/InRelease")) as old:
            digests = {line.split()[0] for line in old if line.startswith(" ") and len(line.split()[0]) >= 64}
        present = {name for _, _, names in os.walk(os.path.join(self.repo, "dists")) for name in names}
        self.assertTrue(digests)
        self.assertLessEqual(digests, present)

    def copied_whole_publish(self, kept, trace):
        """The whole publish as the case --trace-kill of this run made and
        checked it (PUBLISH_TEST_KEYRING/killed), copied: the old state in
        KEPT, the new one in the repository, the trace in TRACE and the
        package in this case's folder; whether there is one."""
        made = os.path.join(KEYRINGS, "killed") if COPIED and not TRACING else None
        if not made or not os.path.isdir(made):
            return False
        shutil.copytree(os.path.join(made, "kept"), kept, symlinks=True)
        shutil.copytree(os.path.join(made, "new"), self.repo, symlinks=True, dirs_exist_ok=True)
        shutil.copyfile(os.path.join(made, "keyring.gpg"), os.path.join(self.folder, "keyring.gpg"))
        shutil.copyfile(os.path.join(made, "trace.txt"), trace)
        deb = os.path.join(made, "package.deb")
        shutil.copyfile(deb, os.path.join(WORK, "corpsquiz_1.1.0_amd64_b.deb"))
        self.assertEqual(package("corpsquiz", "1.1.0", "b"), os.path.join(WORK, "corpsquiz_1.1.0_amd64_b.deb"))
        return True

    def keep_whole_publish(self, kept, trace):
        """Keeps the whole publish for the run's other cases to copy, in
        PUBLISH_TEST_KEYRING/killed."""
        made = os.path.join(KEYRINGS, "killed")
        shutil.rmtree(made + ".new", ignore_errors=True)
        os.makedirs(made + ".new")
        shutil.copytree(kept, os.path.join(made + ".new", "kept"), symlinks=True)
        shutil.copytree(self.repo, os.path.join(made + ".new", "new"), symlinks=True,
                        ignore=shutil.ignore_patterns(".publish-release*"))
        shutil.copyfile(os.path.join(self.folder, "keyring.gpg"), os.path.join(made + ".new", "keyring.gpg"))
        shutil.copyfile(trace, os.path.join(made + ".new", "trace.txt"))
        shutil.copyfile(package("corpsquiz", "1.1.0", "b"), os.path.join(made + ".new", "package.deb"))
        shutil.rmtree(made, ignore_errors=True)
        os.rename(made + ".new", made)

    @unittest.skipIf(shutil.which("strace") is None, f"strace is missing ({install('strace')})")
    def test_a_kill_at_each_step_leaves_a_whole_state(self):
        if "PUBLISH_TEST_UNSHARED" in os.environ:
            os.makedirs(os.path.join(self.folder, "mounted"))
            os.makedirs(self.repo)
            subprocess.run(["mount", "--bind", os.path.join(self.folder, "mounted"), self.repo], check=True)
            self.addCleanup(subprocess.run, ["umount", "--lazy", self.repo])
            self.assertEqual(subprocess.run(["mountpoint", "-q", self.repo]).returncode, 0)
        kept, trace = os.path.join(self.folder, "kept"), os.path.join(self.folder, "trace.txt")
        if not self.copied_whole_publish(kept, trace):
            self.whole_publish(kept, trace)
            if TRACING:
                self.keep_whole_publish(kept, trace)
                return
        top = os.stat(self.repo).st_ino
        deb = package("corpsquiz", "1.1.0", "b")
        new = self.readable()
        steps = self.traced(trace)
        counts = [sum(name == earlier for earlier, _ in steps[:at + 1]) for at, (name, _) in enumerate(steps)]

        def put_back():
            for name in os.listdir(self.repo):
                path = os.path.join(self.repo, name)
                shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
            shutil.copytree(kept, self.repo, symlinks=True, dirs_exist_ok=True)
            # The older state put back on purpose: what this machine saw is
            # forgotten with it.
            shutil.rmtree(self.state, ignore_errors=True)

        put_back()
        old = self.readable()
        runs = [run for step in range(1, len(steps) + 1) for run in self.stops(step)][SHARD::SHARDS]
        self.assertTrue(runs)
        note = (f"publish-release: note: this machine has no record of {self.repo} yet: from now on it refuses an "
                "older signed state put back there\n")
        told = f"publish-release: stopped before it published: {self.repo} is as it was\n"
        published = {}  # by signal, whether each run stopped (False) or published (True), in order
        for step, signum in runs:
            put_back()
            before = snapshot(self.repo)
            name = signum.name[len("SIG"):]
            status, out, err = publish("--key", KEEPER, self.repo, deb, prefix=(
                "strace", "-o", trace, "-e", f"trace={self.CALLS}",
                "-e", f"inject={steps[step - 1][0]}:signal={name}:when={counts[step - 1]}"))
            with self.subTest(step=step, signal=name, call=steps[step - 1][1].strip()):
                if signum == signal.SIGKILL:
                    self.assertEqual(status, -9, err)
                    self.assertEqual([name for name, _ in self.traced(trace)], [name for name, _ in steps[:step]])
                    left = self.readable()
                    if left == new:
                        self.assert_signed()
                    elif left != old:  # in the midst of the commit
                        self.assertIn(self.versions(), (["1.0.0"], ["1.0.0", "1.1.0"]))
                    self.assertEqual(os.stat(self.repo).st_ino, top)
                    # The next publish takes over whatever it left.
                    self.published("--key", KEEPER, self.repo, deb)
                    self.assertEqual(self.readable(), new)
                    self.assert_signed()
                    continue
                # Told to stop, the publish stops before it commits, leaving
                # the repository as it was, or else goes through whole.
                if status == 0:
                    self.assertEqual((out, err), (f"published corpsquiz_1.1.0_amd64.deb in {self.repo}\n", note))
                    self.assertEqual(self.readable(), new)
                    self.assert_signed()
                else:
                    self.assertEqual((status, out), (130, ""), err)
                    self.assertIn(err, (told, note + told))
                    self.assertEqual(snapshot(self.repo), before)
                # Once a stop comes too late to stop it, a later one does too.
                published.setdefault(name, []).append(status == 0)
                self.assertEqual(published[name], sorted(published[name]))
        self.assertEqual(os.stat(self.repo).st_ino, top)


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


class AtOnce(Repository):
    """Publishes that meet: two at once, and one stopped at a random moment.
    Each round's assertions hold however the two interleave."""

    ROUNDS = int(os.environ.get("PUBLISH_TEST_ROUNDS") or 3)

    def rounds(self):
        """The numbers of this case's rounds: its share of them, one at least."""
        return range(SHARD + 1, max(self.ROUNDS, SHARDS) + 1, SHARDS)

    def test_two_publishes_at_once(self):
        self.begun()
        offered = {("1.0.0", "amd64")}
        busy = re.compile(rf"^publish-release: {re.escape(self.repo)} is being published by process \d+ on "
                          rf"{re.escape(socket.gethostname())} since [0-9T:Z-]+: wait for it to end; if no publish "
                          rf"runs there, remove the folder {re.escape(self.repo)}/\.publish-release-lock, then "
                          r"publish again\n$")
        outcomes = set()
        for round_ in self.rounds():
            debs = [package("corpsquiz", f"2.{round_}.0", "r", architecture) for architecture in ("amd64", "arm64")]
            runs = [subprocess.Popen([PUBLISH, "--key", KEEPER, self.repo, deb], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for deb in debs]
            for deb, each in zip(debs, runs):
                out, err = each.communicate(timeout=WAIT)
                version, architecture = f"2.{round_}.0", os.path.basename(deb).split("_")[2]
                outcomes.add(each.returncode)
                if each.returncode == 0:
                    self.assertEqual((out, err), (f"published corpsquiz_{version}_{architecture}.deb in "
                                                  f"{self.repo}\n", ""))
                    offered.add((version, architecture))
                else:
                    self.assertEqual((each.returncode, out), (1, ""))
                    self.assertRegex(err, busy)
            with self.subTest(round=round_):
                self.assertEqual(apt_view(self.folder, self.repo), sorted(offered))
        # What failed is not offered after the next publish either.
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "3.0.0", "r"))
        offered.add(("3.0.0", "amd64"))
        self.assertEqual(apt_view(self.folder, self.repo), sorted(offered))
        self.assertIn(0, outcomes)

    def test_a_publish_stopped_at_a_random_moment(self):
        self.begun()
        offered = {("1.0.0", "amd64")}
        start = time.monotonic()
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "r"))
        took = time.monotonic() - start
        offered.add(("1.1.0", "amd64"))
        chance = random.Random(20261217)
        for round_ in self.rounds():
            deb = package("corpsquiz", f"4.{round_}.0", "r")
            before = snapshot(self.repo)
            signum = (signal.SIGKILL, signal.SIGINT, signal.SIGTERM)[round_ % 3]
            run = subprocess.Popen([PUBLISH, "--key", KEEPER, self.repo, deb], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            time.sleep(chance.uniform(0, took))
            run.send_signal(signum)
            out, err = run.communicate(timeout=WAIT)
            with self.subTest(round=round_, signal=signum):
                if run.returncode == 0:
                    offered.add((f"4.{round_}.0", "amd64"))
                elif signum != signal.SIGKILL:
                    # Stopped before it published: the repository's files as
                    # they were, and one line, unless the signal came while
                    # Python itself was starting, before the tool ran at all.
                    self.assertEqual({path: facts[::2] for path, facts in snapshot(self.repo).items()},
                                     {path: facts[::2] for path, facts in before.items()})
                    python_starting = run.returncode == -signum or (
                        run.returncode == 1 and err.rstrip().endswith("KeyboardInterrupt")
                        and "publish-release: " not in err)
                    if not python_starting:
                        self.assertEqual((run.returncode, out, err), (
                            130, "", f"publish-release: stopped before it published: {self.repo} is as it was\n"))
                self.assertIn(apt_view(self.folder, self.repo), (sorted(offered),
                                                                 sorted(offered | {(f"4.{round_}.0", "amd64")})))
                # The next publish takes over whatever the stopped one left.
                self.published("--key", KEEPER, self.repo, deb)
                offered.add((f"4.{round_}.0", "amd64"))
                self.assertEqual(apt_view(self.folder, self.repo), sorted(offered))


def held_secret_keys():
    """The keyring's secret keys as the tool's messages list them: each
    primary key's fingerprint with its first user id, in gpg's order."""
    found = []
    for line in gpg("--with-colons", "--list-secret-keys").splitlines():
        fields = line.split(":")
        if fields[0] == "sec":
            found.append([None, None])
        elif fields[0] == "fpr" and found and found[-1][0] is None:
            found[-1][0] = fields[9]
        elif fields[0] == "uid" and found and found[-1][1] is None:
            found[-1][1] = fields[9]
    return ", ".join(f"{fpr} ({uid})" for fpr, uid in found)


SHARE_CHANGED = "the share was changed; see \"When the publish does not trust the share\" in doc/keeper.md"


def replaced_by(path, by):
    """PATH, a file or folder of the repository, made to be BY()'s making."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    by(path)


def by_hash_index(repo):
    """The by-hash copy of the amd64 index, as the repository names it."""
    folder = os.path.join(repo, "dists/stable/main/binary-amd64/by-hash/SHA256")
    return os.path.join(folder, sorted(os.listdir(folder))[0])


def lock_of(repo, owner, *names):
    """A lock folder in REPO, with its owner line and the names after it."""
    folder = os.path.join(repo, ".publish-release-lock")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "owner"), "w") as record:
        record.write("".join(line + "\n" for line in (owner, *names)))


def ended_owner():
    """The owner line of a publish of this host that has ended."""
    ended = subprocess.Popen(["true"])
    ended.wait()
    return f"{socket.gethostname()} {ended.pid} - 2026-12-01T10:00:00Z"


class HostileShare(Repository):
    """Whatever someone who may write to the share puts there, the publish
    follows no link, reads nothing unbounded and changes nothing outside the
    repository: each such file is refused in one line that names it."""

    def setUp(self):
        super().setUp()
        # A keyring of the keeper's machine, as a stranger's links would
        # reach it: its secret keys readable by the keeper alone.
        self.home = os.path.join(WORK, f"home-{os.path.basename(self.folder)}")
        self.secret = os.path.join(self.home, "private-keys-v1.d")
        os.makedirs(self.secret, 0o700)
        os.chmod(self.home, 0o700)
        for name in ("A1B2.key", "C3D4.key"):
            with open(os.path.join(self.secret, name), "w") as key:
                key.write("(private-key (ecc (curve Ed25519)))\n")
            os.chmod(os.path.join(self.secret, name), 0o600)
        self.key = os.path.join(self.secret, "A1B2.key")

    def run_bounded(self, *arguments):
        """publish-release's status, output and error; it must end within
        20 seconds, however the share would keep it reading (a publish
        takes a second or two)."""
        try:
            done = subprocess.run([PUBLISH, *arguments], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=20)
        except subprocess.TimeoutExpired:
            self.hung = True
            raise self.failureException("publish-release still ran after 20 seconds") from None
        return done.returncode, done.stdout, done.stderr

    def each_place(self, makers, check):
        """CHECK(place, todo, folder, kind) for each place of places() with
        each (kind, make) of MAKERS, its stranger's file made there; the
        repository put back after each, and no further one tried after a
        publish that hung. PUBLISH_TEST_SHARD=I/N tries the I-th (from 0)
        of N shares of them."""
        kept = os.path.join(self.folder, "kept")
        shutil.copytree(self.repo, kept, symlinks=True)
        self.hung = False
        tries = [(place, todo, folder, kind, make) for place, todo, folder in self.places() for kind, make in makers]
        self.assertTrue(tries[SHARD::SHARDS], f"no share {SHARD} of {len(tries)} files in {SHARDS} shares")
        for place, todo, folder, kind, make in tries[SHARD::SHARDS]:
            if self.hung:
                return
            with self.subTest(place=place, kind=kind):
                try:
                    if place.startswith(f"{self.repo}/.publish-release-lock"):
                        lock_of(self.repo, ended_owner())
                    replaced_by(place, make(folder))
                    check(place, todo, folder, kind)
                finally:
                    shutil.rmtree(self.repo)
                    shutil.copytree(kept, self.repo, symlinks=True)

    def places(self):
        """Each file and folder that a publish reads or makes readable, with
        the line that refuses a stranger's file there and whether it is a
        folder."""
        repo = self.repo
        pool = f"{repo}/pool/main"
        index = by_hash_index(repo)
        lock = f"the share was changed; remove the folder {repo}/.publish-release-lock, then publish again"
        return [
            (f"{repo}/dists/stable/InRelease", SHARE_CHANGED, False),
            (index, SHARE_CHANGED, False),
            (f"{repo}/dists/stable/main/binary-amd64/Packages", SHARE_CHANGED, False),
            (f"{repo}/dists/stable/Release", SHARE_CHANGED, False),
            (f"{pool}/corpsquiz_1.0.0_amd64.deb", SHARE_CHANGED, False),
            (f"{pool}/corpsquiz-archive-keyring_1_all.deb", SHARE_CHANGED, False),
            (f"{repo}/corpsquiz-archive-keyring.gpg", SHARE_CHANGED, False),
            (f"{repo}/corpsquiz-archive-keyring.deb", SHARE_CHANGED, False),
            (f"{repo}/.publish-release-lock/owner", lock, False),
            (pool, SHARE_CHANGED, True),
            (f"{repo}/dists/stable", SHARE_CHANGED, True),
            (f"{repo}/.publish-release-lock", lock, True),
        ]

    def test_a_folder_swapped_for_a_link_before_the_commit_sends_nothing_outside(self):
        self.first()
        deb = package("corpsquiz", "1.1.0", "b")
        kept = os.path.join(self.folder, "kept")
        shutil.copytree(self.repo, kept, symlinks=True)
        tools = os.path.join(self.folder, "bin")
        os.makedirs(tools)
        for folder in ("pool/main", "dists/stable", "dists/stable/main/binary-amd64"):
            with self.subTest(folder=folder):
                shutil.rmtree(self.repo)
                shutil.copytree(kept, self.repo, symlinks=True)
                swapped = os.path.join(self.repo, folder)
                outside = os.path.join(self.folder, "outside")
                shutil.rmtree(outside, ignore_errors=True)
                shutil.copytree(swapped, outside)
                before = snapshot(outside)
                # gpg as the publish finds it, with a hook: once it has made
                # the detached signature, the publish's last step before the
                # commit, the folder is moved aside and a link to a folder
                # outside the share put in its place.
                with open(os.path.join(tools, "gpg"), "w") as hook:
                    hook.write(f"#!/bin/sh\n{shlex.quote(shutil.which('gpg'))} \"$@\" || exit\n"
                               'case " $* " in *" --detach-sign "*)\n'
                               f"    mv {shlex.quote(swapped)} {shlex.quote(swapped + '.aside')} && "
                               f"ln -s {shlex.quote(outside)} {shlex.quote(swapped)};;\nesac\n")
                os.chmod(os.path.join(tools, "gpg"), 0o755)
                status, out, err = publish("--key", KEEPER, self.repo, deb, path=f"{tools}:{os.environ['PATH']}")
                self.assertEqual((status, out, err), (1, "", f"publish-release: {swapped}: it is a symbolic link, not "
                                                             "a folder: the share was changed; see \"When the publish "
                                                             "does not trust the share\" in doc/keeper.md\n"))
                self.assertEqual(snapshot(outside), before)
                # What the publish had begun to rename in is gone again: the
                # folder moved aside and the others are as they were.
                os.remove(swapped)
                os.rename(swapped + ".aside", swapped)
                self.assertEqual({name: entry[2] for name, entry in snapshot(self.repo).items()},
                                 {name: entry[2] for name, entry in snapshot(kept).items()})

    def test_links_into_the_keepers_keyring_are_refused_and_change_nothing_there(self):
        self.begun()
        home = snapshot(self.home)
        link = lambda folder: lambda path: os.symlink(self.secret if folder else self.key, path)

        def check(place, todo, folder, _):
            status, out, err = self.run_bounded("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
            self.assertEqual((status, out, err), (1, "", f"publish-release: {place}: it is a symbolic link, not a "
                                                          f"{'folder' if folder else 'file'}: {todo}\n"))
            self.assertEqual(snapshot(self.home), home)
            self.assertEqual(os.stat(self.home).st_mode & 0o777, 0o700)

        self.each_place([("a symbolic link", link)], check)
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        self.assertEqual(snapshot(self.home), home)

    def test_a_fifo_or_dev_zero_anywhere_is_refused_within_seconds(self):
        self.begun()
        makers = [("a FIFO", lambda _: os.mkfifo), ("a symbolic link", lambda _: lambda path: os.symlink("/dev/zero", path))]
        zero = lambda path: os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 5))
        try:
            zero(os.path.join(self.folder, "zero"))
            os.remove(os.path.join(self.folder, "zero"))
            makers.append(("a device", lambda _: zero))
        except OSError:
            pass  # no devices made here (not root, or a container that forbids it)

        def check(place, todo, folder, kind):
            status, out, err = self.run_bounded("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
            self.assertEqual((status, out, err), (1, "", f"publish-release: {place}: it is {kind}, not a "
                                                          f"{'folder' if folder else 'file'}: {todo}\n"))

        self.each_place(makers, check)

    def test_reads_are_bounded(self):
        self.begun()
        kept = os.path.join(self.folder, "kept")
        shutil.copytree(self.repo, kept, symlinks=True)
        lock = f"the share was changed; remove the folder {self.repo}/.publish-release-lock, then publish again"
        grown = "it is not the file that the repository's signed index names: copy the released file back over it " \
                "as doc/keeper.md says, then publish again"
        index = "dists/stable/main/binary-amd64/Packages"
        # Each file grown to a terabyte (a sparse one, which takes no room):
        # read whole, it would be far more than the machine's memory.
        for places, line in (
            (["dists/stable/InRelease"], f"{self.repo}/dists/stable/InRelease: it is larger than 1048576 bytes, far "
                                         f"more than a publish writes: {SHARE_CHANGED}"),
            ([".publish-release-lock/owner"], f"{self.repo}/.publish-release-lock/owner: it is larger than 1048576 "
                                              f"bytes, far more than a publish writes: {lock}"),
            (["pool/main/corpsquiz_1.0.0_amd64.deb"], f"{self.repo}/pool/main/corpsquiz_1.0.0_amd64.deb: {grown}"),
            ([index, os.path.relpath(by_hash_index(self.repo), self.repo)],
             f"{self.repo}/{index}: it is not the index that InRelease signs: {SHARE_CHANGED}"),
        ):
            with self.subTest(places=places):
                for place in places:
                    if place.startswith(".publish-release-lock"):
                        lock_of(self.repo, ended_owner())
                    os.truncate(os.path.join(self.repo, place), 1 << 40)
                self.assertEqual(self.run_bounded("--key", KEEPER, self.repo), (1, "", f"publish-release: {line}\n"))
                shutil.rmtree(self.repo)
                shutil.copytree(kept, self.repo, symlinks=True)

    def test_a_forged_lock_removes_nothing_outside_the_pool(self):
        self.begun()
        victim = os.path.join(self.folder, "backup", "corpsquiz_1.0.0_amd64.deb")
        os.makedirs(os.path.dirname(victim))
        shutil.copyfile(package("corpsquiz", "1.0.0", "a"), victim)
        os.makedirs(os.path.join(self.repo, "pool/main/corpsquiz_"))
        lock = f"the share was changed; remove the folder {self.repo}/.publish-release-lock, then publish again"
        for name in ("corpsquiz_/../../../../backup/corpsquiz_1.0.0_amd64.deb",
                     f"corpsquiz_{victim}.deb", "corpsquiz_1.0.0_amd64.deb/..", "corpsquiz_1.0\x1b[2J_amd64.deb"):
            with self.subTest(name=name):
                lock_of(self.repo, ended_owner(), name)
                shown = name.replace("\x1b", "?")
                self.refused(f'{self.repo}/.publish-release-lock/owner names "{shown}", which is no file of the '
                             f"repository's pool: {lock}", "--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
                self.assertTrue(os.path.isfile(victim))
                shutil.rmtree(os.path.join(self.repo, ".publish-release-lock"))
        # A process number beyond any there can be is a publish that runs,
        # not a traceback.
        lock_of(self.repo, f"{socket.gethostname()} 99999999999999999999 - 2026-12-01T10:00:00Z")
        self.refused(f"{self.repo} is being published by process 99999999999999999999 on {socket.gethostname()} "
                     f"since 2026-12-01T10:00:00Z: wait for it to end; if no publish runs there, remove the folder "
                     f"{self.repo}/.publish-release-lock, then publish again", "--key", KEEPER, self.repo)
        shutil.rmtree(os.path.join(self.repo, ".publish-release-lock"))
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        self.assertTrue(os.path.isfile(victim))


class LeftLocks(Repository):
    def test_a_lock_left_after_the_commit_goes_with_a_publish_that_adds_nothing(self):
        self.begun()
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        # Killed after its renames: its lock names what it added, which the
        # signed state names now; beside it, one begun by an earlier kill.
        lock_of(self.repo, ended_owner(), "corpsquiz_1.1.0_amd64.deb", "corpsquiz_1.2.0_amd64.deb")
        shutil.copyfile(package("corpsquiz", "1.2.0", "half"), os.path.join(self.repo, "pool/main/corpsquiz_1.2.0_amd64.deb"))
        os.makedirs(os.path.join(self.repo, ".publish-release.left"))
        out, err = self.published("--key", KEEPER, self.repo)
        self.assertEqual((out, err), (f"nothing changed in {self.repo}: its keys and address are published already\n", ""))
        self.assertEqual(sorted(os.listdir(self.repo)), ["corpsquiz-archive-keyring.deb", "corpsquiz-archive-keyring.gpg",
                                                         "dists", "pool"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.repo, "pool/main"))), [
            "corpsquiz-archive-keyring_1_all.deb", "corpsquiz_1.0.0_amd64.deb", "corpsquiz_1.1.0_amd64.deb"])
        # The same with the package given again.
        lock_of(self.repo, ended_owner(), "corpsquiz_1.1.0_amd64.deb")
        out, _ = self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        self.assertEqual(out, f"nothing changed in {self.repo}: {package('corpsquiz', '1.1.0', 'b')} is published "
                              "there already\n")
        self.assertNotIn(".publish-release-lock", os.listdir(self.repo))


class MistypedKeys(Repository):
    def test_a_key_id_that_names_no_secret_key_lists_the_secret_keys(self):
        home = os.environ["GNUPGHOME"]
        listed = held_secret_keys()
        self.assertIn(f"{KEEPER} (Test Keeper <keeper@example.org>)", listed)
        self.refused(f'no secret key "keeper@exmaple.org" in the keyring {home}, whose secret keys are: {listed}: '
                     "give the fingerprint of the one you mean, or make a new key as doc/keeper.md says",
                     "--key", "keeper@exmaple.org", "--create", "--address", "file:/srv/x", self.repo,
                     package("corpsquiz", "1.0.0", "a"))
        self.begun()
        self.refused(f'no secret key "sub@exmaple.org" in the keyring {home}, whose secret keys are: {listed}: '
                     "give the fingerprint of the one you mean, or make a new key as doc/keeper.md says",
                     "--key", KEEPER, "--rotate-to", "sub@exmaple.org", self.repo)
        # A keyring with no secret key at all is told to make one.
        empty = os.path.join(WORK, f"empty-{os.path.basename(self.folder)}")
        os.mkdir(empty, 0o700)
        self.addCleanup(subprocess.run, ["gpgconf", "--homedir", empty, "--kill", "gpg-agent"])
        os.environ["GNUPGHOME"] = empty
        try:
            self.refused(f'no secret key "keeper@example.org" in the keyring {empty}: make one as doc/keeper.md says',
                         "--key", "keeper@example.org", "--create", "--address", "file:/srv/x",
                         os.path.join(self.folder, "new"), package("corpsquiz", "1.0.0", "a"))
        finally:
            os.environ["GNUPGHOME"] = home


class OtherHost(Repository):
    """Another host's publish that this one meets while it reads the share:
    a gpgv that does, before it checks, what the other host's publish does
    meanwhile."""

    def meanwhile(self, script):
        tools = os.path.join(self.folder, "bin")
        os.makedirs(tools)
        with open(os.path.join(tools, "gpgv"), "w") as wrapper:
            wrapper.write(f'#!/bin/sh\n{script}\nexec {shutil.which("gpgv")} "$@"\n')
        os.chmod(os.path.join(tools, "gpgv"), 0o755)
        return f"{tools}:{os.environ['PATH']}"

    def test_a_pool_file_of_a_publish_under_way_there_is_told_as_busy(self):
        self.begun()
        lock = shlex.quote(os.path.join(self.repo, ".publish-release-lock"))
        pooled = shlex.quote(os.path.join(self.repo, "pool/main/corpsquiz_5.0.0_amd64.deb"))
        path = self.meanwhile(f"mkdir {lock} && echo 'lab-server 4242 - 2026-12-01T10:00:00Z' >{lock}/owner && "
                              f"cp {shlex.quote(package('corpsquiz', '5.0.0', 'r'))} {pooled}")
        self.assertEqual(publish("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"), path=path), (
            1, "", f"publish-release: {self.repo} is being published by process 4242 on lab-server since "
                   f"2026-12-01T10:00:00Z: wait for it to end; if no publish runs there, remove the folder "
                   f"{self.repo}/.publish-release-lock, then publish again\n"))

    def test_a_state_published_there_meanwhile_is_told_as_a_change(self):
        self.begun()
        older = os.path.join(self.folder, "older")
        shutil.copytree(self.repo, older, symlinks=True)
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        newer = os.path.join(self.folder, "newer")
        shutil.copytree(self.repo, newer, symlinks=True)
        shutil.rmtree(self.repo)
        shutil.copytree(older, self.repo, symlinks=True)
        os.environ["XDG_STATE_HOME"] = tempfile.mkdtemp(dir=WORK)  # a machine that saw only the older
        path = self.meanwhile(f"cp -a {shlex.quote(newer)}/. {shlex.quote(self.repo)}/")
        self.assertEqual(publish("--key", KEEPER, self.repo, package("corpsquiz", "1.2.0", "c"), path=path), (
            1, "", f"publish-release: {self.repo} changed while this publish read it: publish again\n"))


def record_files(state):
    """The records that a keeper's machine with the state folder STATE keeps."""
    folder = os.path.join(state, "corpsquiz-publish-release")
    return sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.startswith("state-"))


def school_guide_blocks():
    """The blocks of commands under doc/school-it.md's "Setting a machine up",
    each as IT pastes it."""
    with open(os.path.join(HERE, "..", "doc", "school-it.md"), encoding="utf-8") as guide:
        section = guide.read().split("\n### Setting a machine up\n", 1)[1].split("\n### ", 1)[0]
    blocks, inside = [], False
    for line in section.splitlines():
        if line.startswith("    "):
            if not inside:
                blocks.append("")
            blocks[-1] += line[4:] + "\n"
        inside = line.startswith("    ")
    return blocks


class TopLevelFiles(Repository):
    """The share's top-level keyring package and keyring, which nothing
    signs, are the signed state's on every publish."""

    def top(self, name):
        with open(os.path.join(self.repo, name), "rb") as data:
            return data.read()

    def assert_top_is_signed_state(self, version):
        pooled = os.path.join(self.repo, f"pool/main/corpsquiz-archive-keyring_{version}_all.deb")
        with open(pooled, "rb") as signed:
            self.assertEqual(self.top("corpsquiz-archive-keyring.deb"), signed.read())
        self.assertEqual(self.top("corpsquiz-archive-keyring.gpg"),
                         deb_file(pooled, "./usr/share/keyrings/corpsquiz-archive-keyring.gpg"))
        self.assertFalse(os.path.islink(os.path.join(self.repo, "corpsquiz-archive-keyring.deb")))

    def test_a_replaced_or_missing_top_file_is_named_and_written_again(self):
        self.begun()
        deb, keyring = "corpsquiz-archive-keyring.deb", "corpsquiz-archive-keyring.gpg"
        rogue_keys = subprocess.run(["gpg", "--export", KEEPER, ELSE], capture_output=True, check=True).stdout

        def replace(name, data):
            os.remove(os.path.join(self.repo, name))
            with open(os.path.join(self.repo, name), "wb") as out:
                out.write(data)

        def flipped(name):
            """One byte of NAME changed in place, its size kept."""
            with open(os.path.join(self.repo, name), "r+b") as data:
                data.seek(-1, os.SEEK_END)
                last = data.read(1)
                data.seek(-1, os.SEEK_END)
                data.write(bytes([last[0] ^ 1]))

        with open(package("corpsquiz-archive-keyring", "1", "evil", "all"), "rb") as evil:
            rogue_deb = evil.read()
        for names, how, harm in (
            ([deb], "replaced", lambda: replace(deb, rogue_deb)),
            ([keyring], "replaced", lambda: replace(keyring, rogue_keys)),
            ([deb, keyring], "replaced", lambda: (replace(deb, rogue_deb), replace(keyring, rogue_keys))),
            ([deb], "replaced", lambda: append(os.path.join(self.repo, deb), b"x")),
            ([deb, keyring], "replaced", lambda: (flipped(deb), flipped(keyring))),
            ([keyring], "missing", lambda: os.remove(os.path.join(self.repo, keyring))),
            ([deb], "missing", lambda: os.remove(os.path.join(self.repo, deb))),
        ):
            with self.subTest(names=names, how=how):
                harm()
                out, err = self.published("--key", KEEPER, self.repo)
                self.assertEqual(err, "".join(
                    f"publish-release: warning: {self.repo}/{name} is not the file of the signed state: someone who "
                    "may write to the share replaced it; this publish writes it again, and a machine set up from it "
                    "meanwhile is to be set up afresh as doc/school-it.md says\n" if how == "replaced" else
                    f"publish-release: note: {self.repo}/{name} is missing: this publish writes it again\n"
                    for name in names))
                self.assertEqual(out, "".join(f"wrote {name} in {self.repo} again, as its signed state has it\n"
                                              for name in names))
                self.assert_top_is_signed_state(1)
                self.assertEqual(self.published("--key", KEEPER, self.repo)[0],
                                 f"nothing changed in {self.repo}: its keys and address are published already\n")

    def test_a_publish_that_adds_a_package_or_a_keyring_writes_them_too(self):
        self.begun()
        evil = package("corpsquiz-archive-keyring", "1", "evil", "all")
        shutil.copyfile(evil, os.path.join(self.repo, "corpsquiz-archive-keyring.deb"))
        out, err = self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        self.assertIn(f"{self.repo}/corpsquiz-archive-keyring.deb is not the file of the signed state", err)
        self.assertEqual(out, f"published corpsquiz_1.1.0_amd64.deb in {self.repo}\n"
                              f"wrote corpsquiz-archive-keyring.deb in {self.repo} again, as its signed state has it\n")
        self.assert_top_is_signed_state(1)
        shutil.copyfile(evil, os.path.join(self.repo, "corpsquiz-archive-keyring.deb"))
        out, err = self.published("--key", KEEPER, "--rotate-to", NEXT, self.repo)
        self.assertIn(f"{self.repo}/corpsquiz-archive-keyring.deb is not the file of the signed state", err)
        self.assertTrue(out.startswith(f"published corpsquiz-archive-keyring_2_all.deb in {self.repo}: "), out)
        self.assert_top_is_signed_state(2)


class RetiredKeys(Repository):
    """A change of keys, and the keys that it retires: a state that a retired,
    revoked or expired key signs is refused, never signed over. The keys
    are this class's own, in a keyring of its own, so that deleting one
    changes no other test's keyring."""

    def setUp(self):
        super().setUp()
        home = tempfile.mkdtemp(dir=WORK)
        os.chmod(home, 0o700)
        old_home = os.environ["GNUPGHOME"]
        os.environ["GNUPGHOME"] = home
        self.addCleanup(os.environ.__setitem__, "GNUPGHOME", old_home)
        self.addCleanup(subprocess.run, ["gpgconf", "--kill", "gpg-agent"], env=dict(os.environ, GNUPGHOME=home))
        self.old = make_key("Old Keeper <old@example.org>")
        self.new = make_key("New Keeper <new@example.org>")

    def as_intruder(self, *arguments):
        """Publishes as someone who holds the keeper's keys, on a machine of
        their own, with no record."""
        keeper = os.environ["XDG_STATE_HOME"]
        os.environ["XDG_STATE_HOME"] = tempfile.mkdtemp(dir=WORK)
        try:
            return self.published(*arguments)
        finally:
            os.environ["XDG_STATE_HOME"] = keeper

    def changed_keys(self):
        """The repository made with the old key and changed to the new one;
        returns a copy of it as the old key alone signed it."""
        self.first(self.old)
        kept = os.path.join(self.folder, "kept")
        shutil.copytree(self.repo, kept, symlinks=True)
        self.published("--key", self.old, "--rotate-to", self.new, self.repo)
        out, _ = self.published("--key", self.new, self.repo, package("corpsquiz", "1.1.0", "b"))
        self.assertEqual(out, f"published corpsquiz_1.1.0_amd64.deb in {self.repo}\n"
                              f"published corpsquiz-archive-keyring_3_all.deb in {self.repo}: the machines take its "
                              f"keys and address with their next upgrade\n{holds(self.new)}"
                              f"the change of keys is done: the machines trust {self.new} alone from their next "
                              f"upgrade, and the key {self.old} (Old Keeper <old@example.org>) is retired: delete its "
                              f"secret key with gpg --delete-secret-keys {self.old} (and its backup), so that nobody "
                              "signs with it again\n")
        return kept

    def retired(self):
        return (f"{self.repo}/dists/stable/InRelease is signed by {self.old} (Old Keeper <old@example.org>), a key "
                "retired by a change of keys, which the machines no longer trust: someone who holds it made this "
                f"state; delete that secret key with gpg --delete-secret-keys {self.old}, restore the share from "
                "your backup (it is not your state), then publish again")

    def test_a_state_signed_by_the_retired_key_is_refused_and_never_signed_over(self):
        kept = self.changed_keys()
        for intrusion in (["--key", self.old, self.repo, package("corpsquiz", "9.9.9", "evil")],
                          ["--key", self.old, "--move-to", f"file:{self.folder}/elsewhere", self.repo]):
            with self.subTest(intrusion=intrusion):
                for folder in (self.repo, os.path.join(self.folder, "elsewhere")):
                    shutil.rmtree(folder, ignore_errors=True)
                    shutil.copytree(kept, folder, symlinks=True)
                self.as_intruder(*intrusion)
                for arguments in (["--key", self.new, self.repo, package("corpsquiz", "1.2.0", "c")],
                                  ["--key", self.old, self.repo], ["--key", self.new, self.repo],
                                  ["--key", self.old, "--rotate-to", self.new, self.repo]):
                    self.refused(self.retired(), *arguments)
        # With the retired secret key deleted as the publish says, the state
        # is not the keeper's at all.
        gpg("--yes", "--delete-secret-keys", self.old)
        self.refused(f"{self.repo}/dists/stable/InRelease is not signed by any key of yours (your keyring "
                     f"{os.environ['GNUPGHOME']}): the share was changed, or it is not your repository; see "
                     "\"When the publish does not trust the share\" in doc/keeper.md",
                     "--key", self.new, self.repo, package("corpsquiz", "1.2.0", "c"))

    def test_the_record_holds_the_keys_the_machines_trust(self):
        self.changed_keys()
        [record] = record_files(self.state)
        with open(record) as text:
            lines = text.read().splitlines()
        self.assertEqual([line for line in lines if line.startswith(("Keys: ", "Retired: "))],
                         [f"Keys: {self.new}", f"Retired: {self.old}"])
        # Another key of the keeper's signing a state made anew at the same
        # address: not the key that the machines trust.
        shutil.rmtree(self.repo)
        other = make_key("Other Key <other@example.org>")
        self.as_intruder("--key", other, "--create", "--address", "file:/srv/corps quiz", self.repo,
                         package("corpsquiz", "1.0.0", "a"))
        self.refused(f"{self.repo}/dists/stable/InRelease is signed by {other}, not by {self.new}, which its "
                     "machines trust as this machine recorded: if you changed keys on another machine, delete "
                     f"{record}, then publish again; if not, someone made this state with another key of yours: "
                     "restore the share from your backup (it is not your state), then publish again",
                     "--key", other, self.repo, package("corpsquiz", "1.1.0", "b"))

    def test_a_state_signed_by_a_revoked_key_is_refused(self):
        self.first(self.old)
        revocation = os.path.join(os.environ["GNUPGHOME"], "openpgp-revocs.d", f"{self.old}.rev")
        with open(revocation) as text:
            certificate = text.read().replace(":-----BEGIN PGP PUBLIC KEY BLOCK-----", "-----BEGIN PGP PUBLIC KEY BLOCK-----")
        subprocess.run(["gpg", "--batch", "--import"], input=certificate.encode(), check=True, capture_output=True)
        for arguments in (["--key", self.old, self.repo], ["--key", self.new, self.repo]):
            self.refused(f"{self.repo}/dists/stable/InRelease is signed by {self.old} (Old Keeper <old@example.org>), "
                         "a key revoked in your keyring, which nobody is to trust: restore the share from your backup "
                         "(it is not your state), then publish again; if you revoked it, see \"A key revoked or "
                         "lost\" in doc/keeper.md", *arguments)

    @unittest.skipUnless(shutil.which("faketime"), f"faketime is not installed ({install('faketime')})")
    def test_a_state_that_only_an_expired_key_signs_is_refused_with_its_renewal(self):
        gone = make_key("Gone Keeper <gone@example.org>", expires="1y", past="20200101T000000")
        self.published("--key", gone, "--create", "--address", "file:/srv/corps quiz", self.repo,
                       package("corpsquiz", "1.0.0", "a"), prefix=IN_2020)
        for arguments in (["--key", gone, self.repo], ["--key", self.new, self.repo]):
            self.refused(f"the key {gone} (Gone Keeper <gone@example.org>) expired on 2020-12-31, and the machines "
                         f"refuse what it signs: renew it with gpg --quick-set-expire {gone} 2y, then publish again",
                         *arguments)


class EditedRecord(Repository):
    """The keeper's record of a repository, edited or damaged: refused by its
    line, never a traceback, never a check turned off."""

    def test_an_edited_record_is_refused_by_its_line(self):
        self.begun()
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        [record] = record_files(self.state)
        with open(record, "rb") as text:
            written = text.read()
        lines = written.decode().splitlines()
        number_of = lambda name: next(number for number, line in enumerate(lines, 1) if line.startswith(name))
        date_line = number_of("Date: ")
        todo = ("is not a line that publish-release writes: put back what you changed there, or delete the file "
                "and check the share as doc/keeper.md says (The record)")
        for edit, number, shown in (
            (("Date: ", "Date: 1e20"), date_line, "Date: 1e20"),
            (("Date: ", "Date: nan"), date_line, "Date: nan"),
            (("Date: ", "Date: inf"), date_line, "Date: inf"),
            (("Date: ", "Date: -1"), date_line, "Date: -1"),
            (("Date: ", "Date: 99999999999999999999"), date_line, "Date: 99999999999999999999"),
            (("InRelease-SHA256: ", "InRelease-SHA256: beef"), number_of("InRelease-SHA256: "),
             "InRelease-SHA256: beef"),
            (("Keys: ", f"Keys: {KEEPER[:-1]}"), number_of("Keys: "), f"Keys: {KEEPER[:-1]}"),
            (("Keys: ", "Keyz: x"), number_of("Keys: "), "Keyz: x"),
            (("Repository: ", "Repository: ../x"), number_of("Repository: "), "Repository: ../x"),
        ):
            with self.subTest(edit=shown):
                with open(record, "w") as text:
                    text.write("".join((edit[1] if line.startswith(edit[0]) else line) + "\n" for line in lines))
                self.refused(f'{record}:{number}: "{shown}" {todo}', "--key", KEEPER, self.repo,
                             package("corpsquiz", "1.2.0", "c"))
        for data, line in ((b"\xff\xfe\n", f'{record}:1: "" {todo}'),
                           (b"Address: file:/srv/corps%20quiz\n",
                            f"{record}: it lacks its Date or InRelease-SHA256 line: put back what you changed there, "
                            "or delete the file and check the share as doc/keeper.md says (The record)")):
            with self.subTest(data=data):
                with open(record, "wb") as text:
                    text.write(data)
                self.refused(line, "--key", KEEPER, self.repo, package("corpsquiz", "1.2.0", "c"))
        # As an earlier publish wrote it, with no keys: taken, and written
        # anew with them.
        with open(record, "wb") as text:
            text.write(b"".join(line + b"\n" for line in written.splitlines() if not line.startswith(b"Keys: ")))
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.2.0", "c"))
        with open(record) as text:
            self.assertIn(f"\nKeys: {KEEPER}\n", text.read())

    def test_a_date_that_turned_the_replay_check_off_is_refused(self):
        self.begun()
        kept = os.path.join(self.folder, "kept")
        shutil.copytree(self.repo, kept, symlinks=True)
        self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        shutil.rmtree(self.repo)
        shutil.copytree(kept, self.repo, symlinks=True)
        [record] = record_files(self.state)
        with open(record) as text:
            lines = text.read().splitlines()
        with open(record, "w") as text:
            text.write("".join(("Date: nan" if line.startswith("Date: ") else line) + "\n" for line in lines))
        status, out, err = publish("--key", KEEPER, self.repo, package("corpsquiz", "1.2.0", "c"))
        self.assertEqual((status, out), (1, ""))
        self.assertRegex(err, r'^publish-release: [^\n]*:3: "Date: nan" is not a line that publish-release writes: '
                              r"[^\n]*\n$")


class SettingUpFromTheFingerprint(Repository):
    """doc/school-it.md's check of the keeper's key, as IT pastes it: exactly
    the keys of the fingerprints given, in any form gpg prints them."""

    def check(self, given, keyring):
        """The guide's check run on the keyring file KEYRING with the
        fingerprints GIVEN: its status and standard output."""
        block = school_guide_blocks()[0]
        self.assertTrue(block.startswith("address="), block)
        check = re.search(r"^gpg --show-keys .*?' &&$", block, re.S | re.M).group(0)[:-len(" &&")]
        check = check.replace("/usr/share/keyrings/corpsquiz-archive-keyring.gpg.new", keyring)
        done = subprocess.run(["sh", "-c", check], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, fingerprints=given))
        return done.returncode, done.stdout

    def keyring(self, *keys):
        path = os.path.join(self.folder, "-".join(key[:8] for key in keys) + ".gpg")
        with open(path, "wb") as out:
            out.write(subprocess.run(["gpg", "--export", *keys], capture_output=True, check=True).stdout if keys else b"")
        return path

    def test_the_guides_check_takes_the_keepers_keys_alone(self):
        grouped = gpg("--fingerprint", KEEPER).splitlines()[1].strip()
        self.assertEqual(grouped.replace(" ", ""), KEEPER)
        ok = (0, "the keeper's key\n")

        def holds_other(key):
            return (1, f"NOT the keeper's key: the keyring holds the key {key}, which the keeper did not give you: "
                       "do not trust it, and tell the keeper\n")

        def lacks(key):
            return (1, f"NOT the keeper's key: the keyring lacks the key {key} that the keeper gave you: do not "
                       "trust it, and tell the keeper\n")

        for given, keys, verdict in (
            (KEEPER, [KEEPER], ok),
            (KEEPER.lower(), [KEEPER], ok),
            (grouped, [KEEPER], ok),
            (grouped.lower(), [KEEPER], ok),
            (f"{KEEPER} and {NEXT}", [KEEPER, NEXT], ok),
            (f"{NEXT}, {grouped}", [KEEPER, NEXT], ok),
            (SUBKEYED, [SUBKEYED], ok),
            (KEEPER, [KEEPER, ELSE], holds_other(ELSE)),
            (grouped, [ELSE, KEEPER], holds_other(ELSE)),
            (KEEPER, [ELSE], holds_other(ELSE)),
            (f"{KEEPER} and {NEXT}", [KEEPER], lacks(NEXT)),
            (KEEPER, [], lacks(KEEPER)),
            (KEEPER[:-1], [KEEPER], holds_other(KEEPER)),
            ("", [KEEPER], holds_other(KEEPER)),
            (SUBKEY, [SUBKEYED], holds_other(SUBKEYED)),
        ):
            with self.subTest(given=given, keys=keys):
                self.assertEqual(self.check(given, self.keyring(*keys)), verdict)
        # The keyring that a publish writes at the share's top, with the
        # fingerprint that it prints.
        out, _ = self.first()
        printed = re.search(r"^the machines' keyring holds the key ([0-9A-F]+):", out, re.M).group(1)
        self.assertEqual(self.check(printed, os.path.join(self.repo, "corpsquiz-archive-keyring.gpg")), ok)


@contextlib.contextmanager
def serving(folder):
    """A web server on this machine that serves FOLDER, as a school's server
    would; yields its address."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *_):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}"
    finally:
        server.shutdown()
        server.server_close()


def digest(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def release_fields(repo):
    """The fields of the Release file that REPO's InRelease signs."""
    with open(os.path.join(repo, "dists/stable/Release")) as release:
        return dict(line.split(": ", 1) for line in release.read().splitlines() if ": " in line)


def seconds_of(stamp):
    return email.utils.parsedate_to_datetime(stamp).timestamp()


def stamp_of(seconds):
    return time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(seconds))


def day(seconds):
    return time.strftime("%Y-%m-%d", time.gmtime(seconds))


def resign(repo, state, edit):
    """Signs REPO's Release again with the keeper's key, its lines as EDIT
    makes them, as a publish that wrote them so would have signed it, and
    records it so in the records of the state folder STATE."""
    release, inrelease = os.path.join(repo, "dists/stable/Release"), os.path.join(repo, "dists/stable/InRelease")
    before = digest(inrelease)
    with open(release) as text:
        lines = edit(text.read().splitlines())
    with open(release, "w") as text:
        text.write("".join(line + "\n" for line in lines))
    clearsign(release, inrelease, key=KEEPER)
    subprocess.run(["gpg", "--batch", "--yes", "--local-user", KEEPER, "--armor", "--detach-sign", "--output",
                    os.path.join(repo, "dists/stable/Release.gpg"), release], check=True, capture_output=True,
                   timeout=WAIT)
    for record in record_files(state):
        with open(record) as text:
            written = text.read()
        with open(record, "w") as text:
            text.write(written.replace(before, digest(inrelease)))


class ValidUntil(Repository):
    """Each signed state is valid for 400 days from its date, so that apt on
    the machines shows a share that nobody publishes any more as expired;
    a publish renews it."""

    def test_apt_takes_a_published_state_for_400_days_and_no_longer(self):
        self.first()
        for publishing in (lambda: None, lambda: self.published("--key", KEEPER, self.repo,
                                                                package("corpsquiz", "1.1.0", "b"))):
            publishing()
            fields = release_fields(self.repo)
            self.assertEqual(seconds_of(fields["Valid-Until"]) - seconds_of(fields["Date"]), 400 * 86400)
        self.assertEqual(apt_view(self.folder, self.repo, clock="+399 days"), [("1.0.0", "amd64"), ("1.1.0", "amd64")])
        with self.assertRaises(subprocess.CalledProcessError) as refused:
            apt_view(self.folder, self.repo, clock="+401 days")
        self.assertIn(f"Release file for file:{self.repo}/dists/stable/InRelease is expired", refused.exception.stderr)

    def test_a_state_near_or_past_its_date_is_warned_of_and_signed_anew(self):
        self.first()
        now = time.time()
        for valid_until, when in ((now + 10.5 * 86400, "in 10 days"), (now - 5.5 * 86400, "5 days ago")):
            with self.subTest(when=when):
                resign(self.repo, self.state, lambda lines: [
                    f"Valid-Until: {stamp_of(valid_until)}" if line.startswith("Valid-Until: ") else line
                    for line in lines])
                if valid_until < now:
                    with self.assertRaises(subprocess.CalledProcessError) as refused:
                        apt_view(self.folder, self.repo)
                    self.assertIn("is expired", refused.exception.stderr)
                out, err = self.published("--key", KEEPER, self.repo)
                fields = release_fields(self.repo)
                self.assertEqual(seconds_of(fields["Valid-Until"]) - seconds_of(fields["Date"]), 400 * 86400)
                self.assertEqual((out, err), (
                    f"signed {self.repo} anew: the machines take it until {day(seconds_of(fields['Valid-Until']))}\n",
                    f"publish-release: warning: the signed state of {self.repo} is valid until {day(valid_until)}, "
                    f"{when}, and the machines refuse it from then on (apt says its Release file is expired): this "
                    "publish signs it anew, valid for 400 days; publish at least once a year\n"))
                self.assertEqual(apt_view(self.folder, self.repo), [("1.0.0", "amd64")])
        # Far from its date, a state is left as it is.
        out, err = self.published("--key", KEEPER, self.repo)
        self.assertEqual((out, err), (f"nothing changed in {self.repo}: its keys and address are published already\n",
                                      ""))


class Clock(Repository):
    """A publish whose clock is out of step with the share's signs nothing:
    the machines would take its state as not valid yet, or for too short a
    time."""

    def test_a_clock_an_hour_out_of_step_signs_nothing(self):
        # A key made before the clock that runs behind, whose signatures it
        # checks then.
        key = make_key("Clock Keeper <clock@example.org>",
                       past=time.strftime("%Y%m%dT%H%M%S", time.gmtime(time.time() - 3 * 3600)))
        self.first(key)
        line = re.compile(rf"publish-release: this machine's clock says (.*) UTC, but {re.escape(self.repo)} gave a "
                          r"file written just now the time (.*) UTC: set the wrong clock right \(this machine's, or "
                          r"the share's server's\), then publish again; a state signed so is not valid yet, or "
                          r"expires early, on the machines\n")
        for offset, hours in (("+1 hour", 1), ("-1 hour", -1)):
            with self.subTest(offset=offset):
                before = snapshot(self.folder)
                status, out, err = publish("--key", key, self.repo, package("corpsquiz", "1.1.0", "b"),
                                           prefix=("faketime", offset))
                self.assertEqual((status, out), (1, ""), err)
                said = line.fullmatch(err)
                self.assertTrue(said, err)
                clock, share = (time.mktime(time.strptime(stamp, "%Y-%m-%d %H:%M")) for stamp in said.groups())
                self.assertLessEqual(abs(clock - share - hours * 3600), 120)
                self.assertEqual(snapshot(self.folder), before)
        # Within a few minutes, the clocks are taken as in step.
        status, out, err = publish("--key", key, self.repo, package("corpsquiz", "1.1.0", "b"),
                                   prefix=("faketime", "+2 minutes"))
        self.assertEqual((status, out), (0, f"published corpsquiz_1.1.0_amd64.deb in {self.repo}\n"), err)


class OneRecord(Repository):
    """The keeper's machine keeps one record per repository, wherever it is
    served: a copy of the share published once locks the keeper out of
    nothing, and the record of an earlier publish is carried over."""

    def test_a_copy_of_the_share_published_once_locks_nobody_out(self):
        self.first()
        backup = os.path.join(self.folder, "backup")
        shutil.copytree(self.repo, backup, symlinks=True)
        out, err = self.published("--key", KEEPER, backup, package("corpsquiz", "1.1.0", "b"))
        self.assertEqual((out, err), (f"published corpsquiz_1.1.0_amd64.deb in {backup}\n", ""))
        self.assertEqual(len(record_files(self.state)), 1)
        arguments = ["--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b")]
        self.refused(older(self.repo), *arguments)
        wrong = digest(os.path.join(backup, "dists/stable/InRelease"))
        self.refused(f"--accept-state names {wrong}, but {self.repo}/dists/stable/InRelease has the SHA-256 "
                     f"{digest(os.path.join(self.repo, 'dists/stable/InRelease'))}: give the hash that the refusal of "
                     "its state printed", "--accept-state", wrong, *arguments)
        accepted = digest(os.path.join(self.repo, "dists/stable/InRelease"))
        out, err = self.published("--accept-state", accepted, *arguments)
        self.assertEqual((out, err), (f"published corpsquiz_1.1.0_amd64.deb in {self.repo}\n", ""))
        self.refused(older(backup), "--key", KEEPER, backup)

    def test_the_record_of_an_earlier_publish_is_carried_over(self):
        self.first()
        # The state as an earlier publish signed it, with no identity and no
        # date of expiry, and its record, kept by address.
        resign(self.repo, self.state, lambda lines: [
            "Description: corpsquiz, the roster quiz of the corps" if line.startswith("Description: ") else line
            for line in lines if not line.startswith("Valid-Until: ")])
        [record] = record_files(self.state)
        with open(record) as text:
            written = [line for line in text.read().splitlines() if not line.startswith("Repository: ")]
        os.remove(record)
        earlier = os.path.join(os.path.dirname(record),
                               "state-" + hashlib.sha256(b"file:/srv/corps%20quiz").hexdigest()[:32])
        with open(earlier, "w") as text:
            text.write("".join(line + "\n" for line in written))
        kept = os.path.join(self.folder, "kept")
        shutil.copytree(self.repo, kept, symlinks=True)
        out, err = self.published("--key", KEEPER, self.repo)
        fields = release_fields(self.repo)
        identity = re.fullmatch(r"corpsquiz, the roster quiz of the corps \(repository ([0-9a-f]{32})\)",
                                fields["Description"]).group(1)
        self.assertEqual((out, err), (
            f"signed {self.repo} anew: the machines take it until {day(seconds_of(fields['Valid-Until']))}\n",
            f"publish-release: note: {self.repo} holds a state of an earlier publish, without the repository's "
            "identity or the date until which the machines take it: this publish signs it anew with them, valid "
            "for 400 days\n"))
        self.assertEqual(record_files(self.state), sorted([earlier, os.path.join(os.path.dirname(earlier),
                                                                                 "state-" + identity)]))
        with open(earlier) as text:
            self.assertEqual(text.read(), "".join(line + "\n" for line in written) + f"Repository: {identity}\n")
        # The earlier state put back is older than the repository's identity.
        shutil.rmtree(self.repo)
        shutil.copytree(kept, self.repo, symlinks=True)
        self.refused(older(self.repo), "--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))


class Moving(Repository):
    """A move to another address: only to one that serves this repository,
    and the places it leaves are told as such."""

    def steps(self, address):
        return (f"copy {self.repo} to the place that {address} serves, then publish with --move-to {address} "
                f"again, then copy {self.repo} there once more, as doc/keeper.md says (Moving the machines to "
                "another address)")

    def test_a_move_to_an_address_that_serves_no_copy_of_this_repository_is_refused(self):
        self.first()
        other = os.path.join(self.folder, "other")
        self.published("--key", KEEPER, "--create", "--address", "file:/srv/other", other,
                       package("corpsquiz", "1.0.0", "a"))
        forged = os.path.join(self.folder, "forged")
        shutil.copytree(self.repo, forged, symlinks=True)
        clearsign(os.path.join(forged, "dists/stable/Release"), os.path.join(forged, "dists/stable/InRelease"),
                  key=ELSE)
        outsider = os.path.join(self.folder, "outsider")
        shutil.copytree(self.repo, outsider, symlinks=True)
        clearsign(os.path.join(outsider, "dists/stable/Release"), os.path.join(outsider, "dists/stable/InRelease"),
                  homedir=OUTSIDER)
        unsigned = f"its InRelease is not signed by {KEEPER}, the repository's key"
        with serving(self.folder) as web:
            for address, why in (
                (f"file:{self.folder}/new", f"{self.folder}/new/dists/stable/InRelease is missing"),
                (f"{web}/new", f"reading {web}/new/dists/stable/InRelease failed: File not found"),
                ("http://127.0.0.1:1/corpsquiz", "reading http://127.0.0.1:1/corpsquiz/dists/stable/InRelease "
                                                 "failed: [Errno 111] Connection refused"),
                (f"file:{other}", f"its InRelease is another repository's, not the one in {self.repo}"),
                (f"{web}/other", f"its InRelease is another repository's, not the one in {self.repo}"),
                (f"file:{forged}", unsigned),
                (f"file:{outsider}", unsigned),
            ):
                with self.subTest(address=address):
                    self.refused(f"{address} serves no copy of this repository ({why}): {self.steps(address)}",
                                 "--key", KEEPER, "--move-to", address, self.repo)

    def test_the_keepers_steps_of_a_move_and_the_places_it_leaves(self):
        self.first()
        before = os.path.join(self.folder, "before")
        shutil.copytree(self.repo, before, symlinks=True)
        new = os.path.join(self.folder, "new")
        shutil.copytree(self.repo, new, symlinks=True)
        out, _ = self.published("--key", KEEPER, "--move-to", f"file:{new}", self.repo)
        self.assertEqual(out, (f"published corpsquiz-archive-keyring_2_all.deb in {self.repo}: the machines move "
                               f"from file:/srv/corps%20quiz to file:{new} with their next upgrade; keep "
                               f"file:/srv/corps%20quiz served until every machine has upgraded\n"
                               f"now copy {self.repo} to the place that file:{new} serves once more, so that it "
                               f"holds this state too, and publish there from now on\n{holds(KEEPER)}"))
        shutil.rmtree(new)
        shutil.copytree(self.repo, new, symlinks=True)
        moved = (f"{self.repo} is where the repository was: it moved to file:{new} on {day(time.time())}: publish "
                 "there, in the folder that it serves")
        self.refused(moved, "--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
        self.published("--key", KEEPER, new, package("corpsquiz", "1.1.0", "b"))
        # Once published there, the old place holds an older state: still
        # told as the place the repository left.
        self.refused(moved, "--key", KEEPER, self.repo, package("corpsquiz", "1.2.0", "c"))
        # The state from before the move, put back in either place.
        for folder in (self.repo, new):
            with self.subTest(folder=folder):
                kept = os.path.join(self.folder, "kept")
                shutil.copytree(folder, kept, symlinks=True)
                shutil.rmtree(folder)
                shutil.copytree(before, folder, symlinks=True)
                self.refused(older(folder), "--key", KEEPER, folder, package("corpsquiz", "1.2.0", "c"))
                shutil.rmtree(folder)
                os.rename(kept, folder)
        self.published("--key", KEEPER, new, package("corpsquiz", "1.2.0", "c"))

    def test_a_move_to_an_address_that_serves_the_same_folder(self):
        self.first()
        with serving(self.folder) as web:
            out, _ = self.published("--key", KEEPER, "--move-to", f"{web}/repo", self.repo)
            self.assertEqual(out, (f"published corpsquiz-archive-keyring_2_all.deb in {self.repo}: the machines "
                                   f"move from file:/srv/corps%20quiz to {web}/repo with their next upgrade; keep "
                                   f"file:/srv/corps%20quiz served until every machine has upgraded\n"
                                   f"{holds(KEEPER)}"))
            self.published("--key", KEEPER, self.repo, package("corpsquiz", "1.1.0", "b"))
def control_file(deb, member):
    """A file of a Debian package's control area: its preinst, say."""
    tar = subprocess.run(["dpkg-deb", "--ctrl-tarfile", deb], capture_output=True, check=True, timeout=WAIT).stdout
    return subprocess.run(["tar", "-xO", f"./{member}"], input=tar, capture_output=True, check=True,
                          timeout=WAIT).stdout


class KeyringPackageScripts(Repository):
    """The keyring package's scripts as dpkg runs them on a machine whose apt
    reads a configuration of the test's own: the preinst's check of the
    other apt sources of the repository's address, as apt itself reads them,
    and the postinst's check of the folder of a file: address."""

    def keyring_deb(self, address):
        """The keyring package of a new repository whose address is ADDRESS."""
        repo = tempfile.mkdtemp(dir=self.folder)
        self.published("--key", KEEPER, "--create", "--address", address, repo, package("corpsquiz", "1.0.0", "a"))
        return os.path.join(repo, "corpsquiz-archive-keyring.deb")

    def script(self, deb, name, argument, files=(), sources_list="", config_end=""):
        """Runs the script NAME of the package DEB with ARGUMENT, as dpkg runs
        it, on a machine whose /etc/apt/sources.list holds SOURCES_LIST and
        whose sources folder holds FILES, (name, text) pairs, and whose apt
        configuration ends with CONFIG_END; returns its status and standard
        error, and the folder of the sources."""
        machine = tempfile.mkdtemp(dir=self.folder)
        parts, scratch, conf = (os.path.join(machine, sub) for sub in ("sources.list.d", "tmp", "apt.conf.d"))
        for folder in (parts, scratch, conf):
            os.mkdir(folder)
        with open(os.path.join(machine, "sources.list"), "w") as out:
            out.write(sources_list)
        for file_name, text in files:
            with open(os.path.join(parts, file_name), "w") as out:
                out.write(text)
        config = {"Dir::Etc::Main": "/dev/null", "Dir::Etc::Parts": conf,
                  "Dir::Etc::SourceList": os.path.join(machine, "sources.list"), "Dir::Etc::SourceParts": parts,
                  "APT::Architecture": "amd64"}
        with open(os.path.join(machine, "apt.conf"), "w") as out:
            out.write("".join(f'{key} "{value}";\n' for key, value in config.items()))
            out.write('APT::Architectures { "amd64"; "arm64"; };\n' + config_end)
        path = os.path.join(machine, name)
        with open(path, "wb") as out:
            out.write(control_file(deb, name))
        done = subprocess.run(["sh", path, argument], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, APT_CONFIG=os.path.join(machine, "apt.conf"), TMPDIR=scratch))
        self.assertEqual(os.listdir(scratch), [], "the script left files of its own")
        return done.returncode, done.stderr, parts

    def test_the_preinst_stops_beside_a_source_that_apt_reads_of_the_same_address(self):
        address = "file:/srv/corpsquiz"
        deb = self.keyring_deb(address)
        ours_again = ("Types: deb\nURIs: file:///srv/corpsquiz\nSuites: stable\nComponents: main\n"
                      "Signed-By: /usr/share/keyrings/corpsquiz-archive-keyring.gpg\n")
        disabled = "Types: deb\nURIs: file:/srv/corpsquiz\nSuites: stable\nComponents: main\nEnabled: no\n"
        earlier_guide = ("Types: deb\nURIs: file:/srv/corpsquiz\nSuites: stable\nComponents: main\n"
                         "Signed-By: /etc/apt/keyrings/corpsquiz-archive-keyring.gpg\n")

        def other_keys(file):
            return (1, f"corpsquiz-archive-keyring: {file} names {address} too, and apt refuses two sources of one "
                       f"address with other keys: remove that file (or its lines for {address}), then install "
                       "corpsquiz-archive-keyring again\n")

        def twice(file):
            return (1, f"corpsquiz-archive-keyring: {file} names {address} too, and apt warns on every update while a "
                       f"repository has two sources: remove that file (or its lines for {address}), then install "
                       "corpsquiz-archive-keyring again\n")

        installs = (0, "")
        cases = (
            ([], "", installs),
            ([("corps-off.sources", disabled)], "", installs),
            ([("typed.sources", disabled + "\nTypes: deb\nURIs: http://deb.example.org/debian\nSuites: stable\n"
               "Components: main\n")], "", installs),
            ([("typed.list", "# deb file:///srv/corpsquiz stable main\n")], "", installs),
            ([("typed.list.save", "deb file:///srv/corpsquiz stable main\n")], "", installs),
            ([("corpsquiz.sources", earlier_guide)], "", installs),
            ([("other.list", "deb file:/srv/corpsquiz-old stable main\ndeb file:/srv stable main\n")], "", installs),
            ([("typed.list", "deb file:///srv/corpsquiz stable main\n")], "", other_keys("{parts}/typed.list")),
            ([("typed.list", "deb [signed-by=/etc/apt/keyrings/x.gpg] file:/srv/corpsquiz/ stable main\n")], "",
             other_keys("{parts}/typed.list")),
            ([("typed.list", "deb http://deb.example.org/debian stable main\n"
               "deb [trusted=yes] file:/srv/corpsquiz stable contrib\n")], "", other_keys("{parts}/typed.list")),
            ([("corps-typed.list", "deb file:///srv/corpsquiz/ stable main\n")], "", twice("{parts}/corps-typed.list")),
            ([("typed.sources", ours_again)], "", twice("{parts}/typed.sources")),
            ([("corps-off.sources", disabled), ("typed.sources", ours_again)], "", twice("{parts}/typed.sources")),
            ([], "deb file:/srv/corpsquiz stable main\n", twice("{parts}/../sources.list")),
            ([("broken.list", "deb file:/srv/corpsquiz\n")], "",
             (1, "corpsquiz-archive-keyring: apt cannot read {parts}/broken.list: Malformed entry 1 in list file "
                 "{parts}/broken.list (Suite): mend that file, then install corpsquiz-archive-keyring again\n")),
        )
        # Each case a machine of its own, side by side, as each runs apt a
        # few times; an upgrade checks as an install does.
        runs = [(files, sources_list, verdict, argument) for files, sources_list, verdict in cases
                for argument in ("install",) + (("upgrade",) if verdict != installs else ())]
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            done = list(pool.map(lambda run: self.script(deb, "preinst", run[3], run[0], run[1]), runs))
        for (files, sources_list, verdict, argument), (status, err, parts) in zip(runs, done):
            with self.subTest(files=files, sources_list=sources_list, argument=argument):
                shown = verdict[1].format(parts=parts).replace(f"{parts}/../", f"{os.path.dirname(parts)}/")
                self.assertEqual((status, err), (verdict[0], shown))
        # An apt configuration that apt cannot read is named.
        status, err, parts = self.script(deb, "preinst", "install", config_end="APT::Get::Assume-Yes")
        config = os.path.join(os.path.dirname(parts), "apt.conf")
        with open(config) as conf:
            last = len(conf.read().splitlines())
        self.assertEqual((status, err), (1, "corpsquiz-archive-keyring: apt cannot read this machine's configuration: "
                                            f"Syntax error {config}:{last}: Extra junk at end of file: mend what it "
                                            "names, then install corpsquiz-archive-keyring again\n"))
        # Beside the typed source, a package that is not being installed
        # checks nothing.
        self.assertEqual(self.script(deb, "preinst", "abort-upgrade", [("typed.sources", ours_again)])[:2], installs)
        # An address with a blank, which the package's source writes %20.
        deb = self.keyring_deb("file:/srv/corps quiz")
        status, err, parts = self.script(deb, "preinst", "install", [(
            "typed.sources", "Types: deb\nURIs: file:///srv/corps%20quiz/\nSuites: stable\nComponents: main\n")])
        self.assertEqual((status, err), other_keys(f"{parts}/typed.sources")[:1] + (
            other_keys(f"{parts}/typed.sources")[1].replace(address, "file:/srv/corps%20quiz"),))



    def test_the_postinst_names_the_folder_of_its_address_where_no_repository_is(self):
        folder = os.path.join(self.folder, "share point")
        deb = self.keyring_deb(f"file:{folder}")
        line = (f"corpsquiz-archive-keyring: this machine's source names file:{folder.replace(' ', '%20')}, but "
                f"{folder} holds no corpsquiz repository, so apt finds no Release there: mount the share at "
                f"{folder} (in /etc/fstab, for every start), then run apt-get update\n")
        self.assertEqual(self.script(deb, "postinst", "configure")[:2], (0, line))
        os.mkdir(folder)  # a mount point with nothing mounted
        self.assertEqual(self.script(deb, "postinst", "configure")[:2], (0, line))
        os.makedirs(os.path.join(folder, "dists/stable"))  # a repository's folders, without its InRelease
        self.assertEqual(self.script(deb, "postinst", "configure")[:2], (0, line))
        shutil.rmtree(folder)
        os.symlink(os.path.dirname(deb), folder)  # the share mounted there
        self.assertEqual(self.script(deb, "postinst", "configure")[:2], (0, ""))
        os.remove(folder)
        self.assertEqual(self.script(deb, "postinst", "abort-upgrade")[:2], (0, ""))
        # A web address has no folder on the machine to check.
        tar = subprocess.run(["dpkg-deb", "--ctrl-tarfile", self.keyring_deb("http://server.example/corpsquiz")],
                             capture_output=True, check=True, timeout=WAIT).stdout
        members = subprocess.run(["tar", "-t"], input=tar, capture_output=True, check=True, timeout=WAIT).stdout
        self.assertEqual(sorted(members.decode().split()), ["./", "./control", "./md5sums", "./preinst"])


def make_keyrings(classes):
    """Keeps the keyrings made above and a repository's first publish in
    KEYRINGS, for the cases of the run to copy, once it has checked that
    CLASSES (the cases that ctest runs) are this file's classes of tests, all
    of them."""
    tests = [unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])]
    found = set()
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
    os.makedirs(made)
    # The repository of first() with its defaults, for the cases to begin
    # with: its record, which names its address, but not this machine's
    # local lock of it, which names its folder.
    begun = os.path.join(made, "first")
    os.environ["XDG_STATE_HOME"] = os.path.join(WORK, "first-state")
    status, _, err = first_publish(os.path.join(begun, "repo"))
    if status:
        sys.exit(f"publish_release_test.py: the first publish that the cases begin with failed: {err}")
    shutil.copytree(os.environ["XDG_STATE_HOME"], os.path.join(begun, "state"),
                    ignore=shutil.ignore_patterns("lock-*"))
    shutil.copyfile(package("corpsquiz", "1.0.0", "a"), os.path.join(begun, "package.deb"))
    for home in (os.environ["GNUPGHOME"], OUTSIDER):
        subprocess.run(["gpgconf", "--homedir", home, "--kill", "gpg-agent"], check=True, timeout=WAIT)
    for home in (os.environ["GNUPGHOME"], OUTSIDER):
        shutil.copytree(home, os.path.join(made, os.path.basename(home)), ignore=shutil.ignore_patterns("S.*"))
    shutil.rmtree(KEYRINGS, ignore_errors=True)
    os.rename(made, KEYRINGS)


if __name__ == "__main__":
    try:
        if MAKING:
            make_keyrings(sys.argv[2:])
        elif TRACING:
            unittest.main(argv=[sys.argv[0], "Killed"], verbosity=1)
        else:
            unittest.main(verbosity=1)
    except Stopped as stop:
        traceback.print_exc()
        sys.exit(f"publish_release_test.py: {stop}")
