#!/usr/bin/python3
"""The keyring package's scripts, corpsquiz-archive-keyring's preinst and
postinst, as dpkg runs them: their texts, from tools/publishing/keyring.py,
run with sh on a machine whose apt reads a configuration of the test's own
(APT_CONFIG, with a sources.list, a sources.list.d and apt's lists of its
own); the machine's own apt is never read or changed.

    tests/keyring_scripts_test.py [CLASS[.TEST]...]

Each case of the preinst's table is a machine's sources and the whole line
that the preinst prints (or none), and its verdict is held to apt's own:
beside the case's sources and the package's source, apt-get update takes
the keeper's repository once and with no warning or error exactly where the
preinst lets the package install. The repositories are small ones of the
test's own, signed by a key that it makes, at file: addresses in its folder
and through a web server of its own on 127.0.0.1. Everything it makes is in
one folder, removed when it ends.
"""

import atexit
import concurrent.futures
import functools
import hashlib
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
from publishing import keyring  # noqa: E402

# The longest wait for any one program: far more than any takes on a busy
# machine; only a hang reaches it.
WAIT = 60
PACKAGE = "corpsquiz-archive-keyring"
# The keyring that the package's source names, on a cadet's machine, and
# the name of the package's source.
MACHINES_KEYRING = "/usr/share/keyrings/corpsquiz-archive-keyring.gpg"
OWN_SOURCES = "corpsquiz.sources"


def run(*command, **options):
    """Runs COMMAND, which must succeed; returns its standard output."""
    return subprocess.run(command, capture_output=True, check=True, timeout=WAIT, **options).stdout


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


class Share:
    """The test's repositories, made once: the keeper's at two folders of a
    share (one with a blank in its name) and others beside them, each
    signed by a key of the test's own, and the share served on 127.0.0.1."""

    def __init__(self, top):
        self.top = top
        self.mnt = os.path.join(top, "mnt")
        self.gnupg = os.path.join(top, "gnupg")
        os.mkdir(self.gnupg, 0o700)
        gpg = ("gpg", "--homedir", self.gnupg, "--batch", "--quiet")
        run(*gpg, "--passphrase", "", "--quick-gen-key", "keeper", "ed25519", "sign", "never")
        self.keyring = os.path.join(top, "keeper.gpg")
        with open(self.keyring, "wb") as out:
            out.write(run(*gpg, "--export"))
        # The same key under another name: the key of another repository, as
        # apt compares the keys of two sources by their files.
        self.other_keyring = os.path.join(top, "other.gpg")
        shutil.copyfile(self.keyring, self.other_keyring)
        self.keepers = {}
        for name, origin in (("corps quiz", "corpsquiz"), ("corpsquiz", "corpsquiz"), ("corps%20quiz", "other"),
                             ("corpsquiz-old", "other"), ("", "other")):
            folder = os.path.join(self.mnt, name) if name else self.mnt
            release = self.repository(folder, origin)
            run(*gpg, "--clearsign", "--output", os.path.join(folder, "dists/stable/InRelease"), release)
            if origin == "corpsquiz":
                with open(os.path.join(folder, "dists/stable/InRelease"), "rb") as signed:
                    self.keepers[folder] = signed.read()
        os.symlink("corpsquiz", os.path.join(self.mnt, "corpsquiz-link"))
        self.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Quiet, directory=self.mnt))
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.web = f"http://127.0.0.1:{self.server.server_address[1]}"

    @staticmethod
    def repository(folder, origin):
        """Makes at FOLDER a repository of ORIGIN with one package, which its
        Release tells from every other; returns the path of its Release."""
        dists = os.path.join(folder, "dists/stable")
        indices = {"main/binary-amd64/Packages": "Package: corpsquiz\nVersion: 1.0.0\nArchitecture: amd64\n"
                                                 "Filename: pool/main/corpsquiz_1.0.0_amd64.deb\nSize: 1\n"
                                                 f"SHA256: {'0' * 64}\nDescription: the quiz\n",
                   "main/binary-all/Packages": ""}
        sums = []
        for index, text in indices.items():
            write(os.path.join(dists, index), text)
            sums.append(f" {hashlib.sha256(text.encode()).hexdigest()} {len(text.encode())} {index}\n")
        release = os.path.join(dists, "Release")
        write(release, f"Origin: {origin}\nLabel: {origin}\nSuite: stable\nCodename: stable\n"
                       "Date: Sat, 01 Jan 2000 00:00:00 UTC\nArchitectures: amd64 all\nComponents: main\n"
                       f"Description: the repository at {folder}\nSHA256:\n{''.join(sums)}")
        return release


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *_):
        pass


SHARE = None


def setUpModule():
    global SHARE
    top = tempfile.mkdtemp(prefix="keyring-scripts-test.")
    atexit.register(removed, top)
    SHARE = Share(top)


def removed(top):
    """Ends the gpg-agent of the test's key and removes the test's folder
    TOP, however the test ends."""
    subprocess.run(["gpgconf", "--homedir", os.path.join(top, "gnupg"), "--kill", "gpg-agent"], capture_output=True,
                   timeout=WAIT)
    shutil.rmtree(top, ignore_errors=True)


class Machine:
    """A machine's apt, in a folder of its own: its sources list holding
    SOURCES_LIST, its sources folder holding FILES ((name, text) pairs), and
    its configuration ending with CONFIG_END."""

    def __init__(self, files=(), sources_list="", config_end=""):
        self.folder = tempfile.mkdtemp(dir=SHARE.top)
        self.parts = os.path.join(self.folder, "sources.list.d")
        self.list = os.path.join(self.folder, "sources.list")
        self.scratch = os.path.join(self.folder, "tmp")
        self.lists = os.path.join(self.folder, "lists")
        for sub in ("sources.list.d", "tmp", "apt.conf.d", "trusted.gpg.d", "lists/partial", "cache/archives/partial"):
            os.makedirs(os.path.join(self.folder, sub))
        write(self.list, sources_list)
        write(os.path.join(self.folder, "status"), "")
        # apt trusts the keeper's key for every source here, so that a source
        # of the keeper's repository without a key of its own takes the
        # repository's Release too: a second copy, which update() counts.
        shutil.copyfile(SHARE.keyring, os.path.join(self.folder, "trusted.gpg.d", "keeper.gpg"))
        for name, text in files:
            write(os.path.join(self.parts, name), text)
        self.config = os.path.join(self.folder, "apt.conf")
        settings = {"Dir::Etc::Main": "/dev/null", "Dir::Etc::Parts": os.path.join(self.folder, "apt.conf.d"),
                    "Dir::Etc::SourceList": self.list, "Dir::Etc::SourceParts": self.parts,
                    "Dir::Etc::Trusted": os.path.join(self.folder, "trusted.gpg"),
                    "Dir::Etc::TrustedParts": os.path.join(self.folder, "trusted.gpg.d"),
                    "Dir::State": self.folder, "Dir::State::Lists": self.lists,
                    "Dir::State::status": os.path.join(self.folder, "status"),
                    "Dir::Cache": os.path.join(self.folder, "cache"), "Dir::Log": self.folder,
                    "APT::Architecture": "amd64", "APT::Sandbox::User": "root", "Debug::NoLocking": "true",
                    "Acquire::http::Proxy": "DIRECT", "Acquire::Languages": "none"}
        write(self.config, "".join(f'{key} "{value}";\n' for key, value in settings.items())
              + 'APT::Architectures { "amd64"; "arm64"; };\n' + config_end)

    def env(self):
        return dict(os.environ, APT_CONFIG=self.config, TMPDIR=self.scratch)

    def script(self, text, argument):
        """Runs the maintainer script TEXT with ARGUMENT as dpkg runs it;
        returns its status and standard error."""
        path = os.path.join(self.folder, "script")
        with open(path, "wb") as out:
            out.write(text)
        done = subprocess.run(["sh", path, argument], capture_output=True, text=True, timeout=WAIT,
                              env=self.env())
        assert os.listdir(self.scratch) == [], f"the script left files of its own: {os.listdir(self.scratch)}"
        return done.returncode, done.stderr

    def update(self, keepers):
        """Runs apt-get update; returns whether it ended well with no warning
        or error, what it said, and how many copies of the signed Release
        KEEPERS it kept."""
        done = subprocess.run(["apt-get", "update", "-q"], capture_output=True, text=True, timeout=WAIT,
                              env=self.env())
        said = (done.stdout + done.stderr).splitlines()
        copies = 0
        for name in os.listdir(self.lists):
            if os.path.isfile(os.path.join(self.lists, name)):
                with open(os.path.join(self.lists, name), "rb") as kept:
                    copies += kept.read() == keepers
        return done.returncode == 0 and not any(line.startswith(("W:", "E:")) for line in said), said, copies


def refused(reason):
    """The preinst's line for a source of the file FILE beside the package's
    source of ADDRESS, for REASON."""
    return lambda file, address: (f"{PACKAGE}: {file} names {address} too, {reason}: remove that file (or its lines "
                                  f"for {address}), then install {PACKAGE} again\n")


KEYS = refused("and apt refuses two sources of one address with other keys")
TWICE = refused("and apt warns on every update while a repository has two sources")
FOLDER = refused("as another source of its folder, and apt fails, warns or reads the repository twice on every "
                 "update while the folder has two sources")


def unreadable(why):
    """The preinst's line for a file that apt cannot read, for apt's WHY."""
    return lambda file, _address: (f"{PACKAGE}: apt cannot read {file}: {why.format(file=file)}: mend that file, "
                                   f"then install {PACKAGE} again\n")


def stanza(uri, more=""):
    return f"Types: deb\nURIs: {uri}\nSuites: stable\nComponents: main\n{more}"


# The package's addresses: the paths of a file: one with a blank (%20, as
# the keeper's is written) and of a plain one, one served on 127.0.0.1, and
# an http: and an https: one of a named host, which no case fetches from.
SPACED, PLAIN, WEB = "{mnt}/corps%20quiz", "{mnt}/corpsquiz", "{web}/corpsquiz"
NAMED, NAMED_TLS = "http://server.example/quiz", "https://server.example/quiz"


class Case:
    """A machine's sources beside the package's of ADDRESS: FILES in its
    sources folder ((name, text) pairs) and SOURCES_LIST, with {mnt} (the
    share's folder), {web} (the share's web address), {keyring} (the
    package's keyring) and {other} (another repository's) in their text; and
    the LINE that the preinst prints, a function of the file that it names
    (the last of FILES, or else the sources list) and the address; None
    where it installs. SERVED tells whether apt's update checks the
    verdict."""

    def __init__(self, address, files, line=None, sources_list="", served=True):
        self.address, self.files, self.sources_list, self.line, self.served = (
            address, files, sources_list, line, served)

    def given(self, text, keyring_path=MACHINES_KEYRING):
        return text.format(mnt=urllib.parse.quote(SHARE.mnt), web=SHARE.web, keyring=keyring_path,
                           other=SHARE.other_keyring)

    def uri(self):
        return self.given(self.address if self.address.startswith(("{web}", "http")) else "file:" + self.address)

    def keepers(self):
        """The signed Release of the keeper's repository at the address."""
        return SHARE.keepers[urllib.parse.unquote(self.given(self.address.replace("{web}", "{mnt}")))]

    def machine(self, keyring_path, ours=None):
        """A machine with the case's sources, and OURS as the package's
        source where given (in place of a file of its name)."""
        files = [(name, self.given(text, keyring_path)) for name, text in self.files
                 if name != OWN_SOURCES or ours is None]
        return Machine(files + ([(OWN_SOURCES, ours)] if ours is not None else []),
                       self.given(self.sources_list, keyring_path))

    def named_file(self, machine):
        """The file of MACHINE that the line names."""
        return os.path.join(machine.parts, self.files[-1][0]) if self.files else machine.list

    def expected(self, machine):
        return (0, "") if self.line is None else (1, self.line(self.named_file(machine), self.uri()))


EARLIER_GUIDE = stanza("file:" + PLAIN, "Signed-By: /etc/apt/keyrings/corpsquiz-archive-keyring.gpg\n")
DISABLED = stanza("file:" + PLAIN, "Enabled: no\n")
OURS_AGAIN = stanza(f"file://{PLAIN}", "Signed-By: {keyring}\n")

CASES = (
    # Sources that name no address of the package's, or that apt does not read.
    Case(PLAIN, []),
    Case(PLAIN, [("corps-off.sources", DISABLED)]),
    Case(PLAIN, [("typed.sources", DISABLED + "\n" + stanza("file:{mnt}/corpsquiz-old", "Signed-By: {other}\n"))]),
    Case(PLAIN, [("typed.list", f"# deb file://{PLAIN} stable main\n")]),
    Case(PLAIN, [("typed.list.save", f"deb file://{PLAIN} stable main\n")]),
    Case(PLAIN, [("typed.list.disabled", f"deb file://{PLAIN} stable main\n")]),
    # The package's own file, as an earlier guide wrote it, is taken over.
    Case(PLAIN, [("corpsquiz.sources", EARLIER_GUIDE)]),
    # Other repositories: beside the share, above it, a plain name beside
    # the blank one, a folder whose name holds %20 itself, another host's
    # file: address (which apt does not fetch), another web folder.
    Case(PLAIN, [("other.list", "deb [signed-by={other}] file:{mnt}/corpsquiz-old stable main\n"
                                "deb [signed-by={other}] file:{mnt} stable main\n")]),
    Case(SPACED, [("other.list", "deb [signed-by={other}] file:{mnt}/corpsquiz stable main\n")]),
    Case(SPACED, [("other.sources", stanza("file:{mnt}/corps%2520quiz", "Signed-By: {other}\n"))]),
    Case(PLAIN, [("other.list", f"deb file://server{PLAIN} stable main\n")], served=False),
    Case(WEB, [("other.list", "deb [signed-by={other}] {web}/corpsquiz-old stable main\n")]),
    # The same address as apt reads it, with other keys or none.
    Case(PLAIN, [("typed.list", f"deb file://{PLAIN} stable main\n")], KEYS),
    Case(PLAIN, [("typed.list", f"deb [signed-by=/etc/apt/keyrings/x.gpg] file:{PLAIN}/ stable main\n")], KEYS),
    Case(PLAIN, [("typed.list", "deb [signed-by={other}] file:{mnt}/corpsquiz-old stable main\n"
                                f"deb [trusted=yes] file:{PLAIN} stable contrib\n")], KEYS),
    Case(SPACED, [("typed.sources", stanza(f"file://{SPACED}/"))], KEYS),
    Case(WEB, [("typed.list", f"deb {WEB}/ stable main\n")], KEYS),
    # (apt decodes a one-line source's %-escapes as it reads the line, and
    # takes a copy: source of a folder for its file: source.)
    Case(SPACED, [("typed.list", "deb [signed-by={other}] file:{mnt}/corps%2520quiz stable main\n")], KEYS),
    Case(PLAIN, [("typed.list", f"deb copy:{PLAIN} stable main\n")], KEYS),
    # The same address and keys as apt reads them.
    Case(PLAIN, [("corps-typed.list", f"deb file://{PLAIN}/ stable main\n")], TWICE),
    Case(PLAIN, [("typed.sources", OURS_AGAIN)], TWICE),
    Case(PLAIN, [("corps-off.sources", DISABLED), ("typed.sources", OURS_AGAIN)], TWICE),
    Case(PLAIN, [], TWICE, sources_list=f"deb file:{PLAIN} stable main\n"),
    # The same folder at an address that apt reads as another: a one-line
    # source's %-escapes, which apt decodes as it reads the line and its
    # file: method again, in the sources folder and in the sources list;
    # localhost; dots, doubled and trailing slashes; a link; another
    # method; another suite, and a flat source of the Release's folder.
    Case(SPACED, [("typed.list", f"deb file://{SPACED} stable main\n")], FOLDER),
    Case(SPACED, [], FOLDER, sources_list=f"deb file://{SPACED} stable main\n"),
    Case(SPACED, [("typed.list", f"deb [signed-by={{keyring}}] file:{SPACED} stable main\n")], FOLDER),
    Case(SPACED, [("typed.sources", stanza("file:{mnt}/corps%2520quiz/..//corps%20quiz", "Signed-By: {other}\n"))],
         FOLDER),
    Case(PLAIN, [("typed.list", f"deb file://localhost{PLAIN} stable main\n")], FOLDER),
    Case(PLAIN, [("typed.sources", stanza(f"file://LocalHost{PLAIN}", "Signed-By: {keyring}\n"))], FOLDER),
    Case(PLAIN, [("typed.list", "deb file:{mnt}/./corpsquiz stable main\n")], FOLDER),
    Case(PLAIN, [("typed.list", "deb file://{mnt}//corpsquiz// stable main\n")], FOLDER),
    Case(PLAIN, [("typed.sources", stanza("file:{mnt}/corpsquiz-old/../corpsquiz", "Signed-By: {other}\n"))],
         FOLDER),
    Case(PLAIN, [("typed.sources", stanza("file:{mnt}/%63orpsquiz"))], FOLDER),
    Case(PLAIN, [("typed.list", "deb file:{mnt}/corpsquiz-link stable main\n")], FOLDER),
    Case(PLAIN, [("typed.list", "deb copy:{mnt}/./corpsquiz stable main\n")], FOLDER),
    Case(PLAIN, [("typed.list", f"deb [signed-by={{keyring}}] file:{PLAIN} oldstable main\n")], FOLDER),
    Case(PLAIN, [("typed.list", f"deb [signed-by={{keyring}}] file:{PLAIN}/dists/stable ./\n")], FOLDER),
    Case(WEB, [("typed.list", "deb {web}//corpsquiz stable main\n")], FOLDER),
    Case(WEB, [("typed.sources", stanza("{web}/./%63orpsquiz/"))], FOLDER),
    # A user, a host's name in capitals, and the scheme's own port.
    Case(NAMED, [("typed.list", "deb http://it@Server.Example:80/quiz stable main\n")], FOLDER, served=False),
    Case(NAMED_TLS, [("typed.list", "deb https://SERVER.example:443/quiz/ stable main\n")], FOLDER, served=False),
    # A file that apt cannot read.
    Case(PLAIN, [("broken.list", f"deb file:{PLAIN}\n")],
         unreadable("Malformed entry 1 in list file {file} (Suite)")),
)


class Preinst(unittest.TestCase):
    """The preinst's check of the other apt sources of the repository's
    address, as apt itself reads them."""

    def test_the_preinst_stops_where_apt_would_meet_the_repository_by_another_source(self):
        # Each case a machine of its own, side by side, as each runs apt a
        # few times; an upgrade checks as an install does.
        runs = [(case, argument) for case in CASES
                for argument in ("install",) + (("upgrade",) if case.line else ())]
        served = [case for case in CASES if case.served]

        # After a refusal, its fix as its line gives it: that file removed;
        # then the package installs.
        def preinst(run):
            case, argument = run
            machine = case.machine(MACHINES_KEYRING)
            script = keyring.preinst(case.uri())
            verdicts = [(machine.script(script, argument), case.expected(machine))]
            if case.line:
                os.remove(case.named_file(machine))
                verdicts.append((machine.script(script, argument), (0, "")))
            return verdicts

        def update(case):
            ours = keyring.source(case.uri()).replace(MACHINES_KEYRING, SHARE.keyring)
            return case.machine(SHARE.keyring, ours).update(case.keepers())

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            verdicts, updates = pool.map(preinst, runs), pool.map(update, served)
            verdicts, updates = list(verdicts), list(updates)
        for (case, argument), runs_of_case in zip(runs, verdicts):
            for mended, (done, expected) in enumerate(runs_of_case):
                with self.subTest(address=case.address, files=case.files, sources_list=case.sources_list,
                                  argument=argument, mended=bool(mended)):
                    self.assertEqual(done, expected)
        for case, (clean, said, copies) in zip(served, updates):
            with self.subTest("apt's update beside the package's source", address=case.address, files=case.files,
                              sources_list=case.sources_list):
                self.assertEqual(clean and copies == 1, case.line is None, (copies, said))

    def test_an_apt_configuration_that_apt_cannot_read_is_named(self):
        machine = Machine(config_end="APT::Get::Assume-Yes")
        with open(machine.config) as conf:
            lines = conf.read().splitlines(keepends=True)
        script = keyring.preinst("file:/srv/corpsquiz")
        self.assertEqual(machine.script(script, "install"),
                         (1, f"{PACKAGE}: apt cannot read this machine's configuration: Syntax error "
                             f"{machine.config}:{len(lines)}: Extra junk at end of file: mend what it names, then "
                             f"install {PACKAGE} again\n"))
        # Mended: the line it names ended as apt's lines end.
        with open(machine.config, "w") as conf:
            conf.write("".join(lines[:-1]) + 'APT::Get::Assume-Yes "true";\n')
        self.assertEqual(machine.script(script, "install"), (0, ""))

    def test_a_package_that_is_not_being_installed_checks_nothing(self):
        machine = Machine([("typed.sources", OURS_AGAIN.format(mnt="/srv", keyring=MACHINES_KEYRING))])
        self.assertEqual(machine.script(keyring.preinst("file:/srv/corpsquiz"), "abort-upgrade"), (0, ""))
        self.assertEqual(machine.script(keyring.preinst("file:/srv/corpsquiz"), "install")[0], 1)


class Postinst(unittest.TestCase):
    """The postinst's check of the folder of a file: address."""

    def test_the_postinst_names_the_folder_of_its_address_where_no_repository_is(self):
        folder = os.path.join(SHARE.top, "share point")
        script = keyring.postinst(keyring.address_of(f"file:{folder}"))
        line = (f"{PACKAGE}: this machine's source names file:{folder.replace(' ', '%20')}, but {folder} holds no "
                f"corpsquiz repository, so apt finds no Release there: mount the share at {folder} (in "
                "/etc/fstab, for every start), then run apt-get update\n")
        machine = Machine()
        self.assertEqual(machine.script(script, "configure"), (0, line))
        os.mkdir(folder)  # a mount point with nothing mounted
        self.assertEqual(machine.script(script, "configure"), (0, line))
        os.makedirs(os.path.join(folder, "dists/stable"))  # a repository's folders, without its InRelease
        self.assertEqual(machine.script(script, "configure"), (0, line))
        shutil.rmtree(folder)
        os.symlink(os.path.join(SHARE.mnt, "corps quiz"), folder)  # the share mounted there
        self.assertEqual(machine.script(script, "configure"), (0, ""))
        os.remove(folder)
        self.assertEqual(machine.script(script, "abort-upgrade"), (0, ""))


def terminated(_signum, _frame):
    raise KeyboardInterrupt("terminated")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, terminated)
    unittest.main(verbosity=1)
