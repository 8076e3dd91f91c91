"""What every module of the publish shares: the names that the repository and
its packages have, the refusal (one line that says what to do), and the
small steps that many take: running a tool, writing a file of the keeper's
folder readable by all, a digest, a date, a name read from a share shown
safely."""

import hashlib
import os
import subprocess
import time


PACKAGE = "corpsquiz"
KEYRING_PACKAGE = "corpsquiz-archive-keyring"
SUITE = "stable"
COMPONENT = "main"
POOL = f"pool/{COMPONENT}"
DISTS = f"dists/{SUITE}"
INRELEASE = f"{DISTS}/InRelease"
KEYRING = f"{KEYRING_PACKAGE}.gpg"
SETUP = f"{KEYRING_PACKAGE}.deb"
SMALL = 1 << 20  # an InRelease or a keyring: far more than a publish writes


class Refusal(Exception):
    """A publish refused, with the one line that says what to do."""


def run(*command, cwd=None):
    """Runs a command; returns its standard output, or raises Refusal with its
    last line of standard error."""
    done = subprocess.run(command, cwd=cwd, capture_output=True)
    if done.returncode != 0:
        said = done.stderr.decode(errors="replace").strip().splitlines()
        raise Refusal(f"{command[0]} failed: {said[-1] if said else 'status %d' % done.returncode}")
    return done.stdout


def date(seconds):
    return time.strftime("%Y-%m-%d", time.gmtime(seconds))


def digest_of(data):
    return hashlib.sha256(data).hexdigest()


def write(path, data):
    """Writes DATA as the file PATH, readable by all."""
    with open(path, "wb") as out:
        out.write(data)
    os.chmod(path, 0o644)


def printable(name):
    """NAME, read from a share or typed, with each character that a terminal
    would act on shown by its code point."""
    return "".join(c if c.isprintable() else f"<U+{ord(c):04X}>" for c in name)
