"""The command line of tools/publish-release: its options, the place and the
packages, read by argparse as the usage lines say, in any order; and how
the publish ends, each way with its status: 0 published (or nothing to
change), 1 refused or failed with one line on standard error that says what
to do, 2 the usage lines, for any slip in the command line, 130 stopped."""

import argparse
import errno
import os
import shlex
import stat
import sys

from .common import Refusal, printable
from .interruptions import PHASE, SHOWN, STARTED, Interrupted
from .publish import publish


USAGE = ("usage: tools/publish-release --key KEY [--overwrite] SHARE [PACKAGE...]\n"
         "       tools/publish-release --key KEY --create --address ADDRESS SHARE PACKAGE...\n"
         "       tools/publish-release --key KEY --rotate-to NEWKEY SHARE\n"
         "       tools/publish-release --key KEY --move-to ADDRESS SHARE\n"
         "       tools/publish-release --take --fingerprint FINGERPRINT SHARE")


def usage():
    """Shows the usage lines on standard error and ends with the status 2."""
    print(USAGE, file=sys.stderr)
    sys.exit(2)


class UsageParser(argparse.ArgumentParser):
    """argparse, with every slip in the command line answered by the usage
    lines alone, on standard error, and the status 2."""

    def error(self, message):
        usage()


def arguments(argv):
    """The command line: the options, the place and the packages."""
    parser = UsageParser(prog="tools/publish-release", add_help=False, allow_abbrev=False)
    for option in ("--key", "--address", "--rotate-to", "--move-to"):
        parser.add_argument(option)
    parser.add_argument("--fingerprint", action="append", default=[])
    parser.add_argument("--overwrite", action="store_true")
    alone = parser.add_mutually_exclusive_group()
    alone.add_argument("--create", action="store_true")
    alone.add_argument("--take", action="store_true")
    parser.add_argument("share")
    parser.add_argument("packages", nargs="*")
    given = parser.parse_intermixed_args(argv)
    options = {"--key": given.key, "--rotate-to": given.rotate_to, "--address": given.address,
               "--move-to": given.move_to, "--create": given.create, "--take": given.take,
               "--fingerprint": given.fingerprint, "--overwrite": given.overwrite}
    if given.key is not None and not given.key.strip():
        raise Refusal("--key is given no value: give it your key's fingerprint or address (an empty variable?)")
    if not given.share.strip():
        raise Refusal("the share's folder is given empty: give the share's folder (an empty variable?)")
    if given.take != (not given.key) or bool(given.fingerprint) != given.take or (
            (given.rotate_to or given.move_to) and given.packages) or (given.take and given.packages):
        usage()
    for option in ("--address", "--rotate-to", "--move-to"):
        if options[option] is not None and not options[option].strip():
            raise Refusal(f"{option} is given no value: give it the {'key' if option == '--rotate-to' else 'address'} "
                          "(an empty variable?)")
    if given.share.endswith(".deb") or is_package(given.share):
        raise Refusal(f"{given.share} is a package, not a share's folder: give the share's folder first, then the "
                      "packages")
    return options, given.share.rstrip("/") or "/", given.packages


def is_package(path):
    """Whether PATH is a Debian package (an ar archive); a special file is
    none, and never opened."""
    try:
        with os.fdopen(os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY), "rb") as data:
            return stat.S_ISREG(os.fstat(data.fileno()).st_mode) and data.read(8) == b"!<arch>\n"
    except OSError:
        return False


def main():
    """Runs the publish that the command line asks for; a refusal, a failure
    and a stop end the process with their line and status."""
    try:
        STARTED[0] = True
        publish(*arguments(sys.argv[1:]))
    except Refusal as refusal:
        print(f"publish-release: {refusal}", file=sys.stderr)
        sys.exit(1)
    except (Interrupted, KeyboardInterrupt):
        print(f"publish-release: stopped {state()}", file=sys.stderr)
        sys.exit(130)
    except OSError as error:
        cause = error.strerror or str(error)
        if error.errno in (errno.ENOSPC, errno.EDQUOT):
            todo = "make room there, then publish again"
        elif error.errno == errno.EROFS:
            todo = "mount the share for writing, then publish again"
        elif error.errno in (errno.EACCES, errno.EPERM):
            todo = (f"make it yours to write (chmod -R u+rwX {shlex.quote(str(error.filename or SHOWN[0]))}), or "
                    "publish as a user who may write there")
        else:
            todo = "mend that, then publish again"
        print(f"publish-release: {printable(str(error.filename or SHOWN[0]))}: {cause}: {todo}; {state()}",
              file=sys.stderr)
        sys.exit(1)


def state():
    """What a publish stopped midway leaves."""
    if PHASE[0] == "copying":
        return (f"while it copied your repository to {SHOWN[0]}, where the machines read a whole state, old or "
                "new: publish again to finish the copy")
    return f"before it published: your repository and {SHOWN[0]} are as they were"
