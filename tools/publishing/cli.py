"""The command line of tools/publish-release: its options, the repository
and the packages, read by argparse as the usage lines say, in any order;
and how the publish ends, each way with its status: 0 published (or
nothing to change), 1 refused or failed with one line on standard error
that says what to do, 2 the usage lines, for any slip in the command line,
130 stopped."""

import argparse
import errno
import os
import sys

from .common import Refusal
from .interruptions import SHOWN, STARTED, Interrupted
from .publish import publish


USAGE = ("usage: tools/publish-release --key KEY [--accept-state SHA256] REPOSITORY [PACKAGE...]\n"
         "       tools/publish-release --key KEY --create --address ADDRESS REPOSITORY PACKAGE...\n"
         "       tools/publish-release --key KEY --rotate-to NEWKEY REPOSITORY\n"
         "       tools/publish-release --key KEY --move-to ADDRESS REPOSITORY")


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
    """The command line: the options, the repository and the packages."""
    parser = UsageParser(prog="tools/publish-release", add_help=False, allow_abbrev=False)
    parser.add_argument("--key")
    parser.add_argument("--address")
    parser.add_argument("--accept-state")
    alone = parser.add_mutually_exclusive_group()
    alone.add_argument("--create", action="store_true")
    alone.add_argument("--rotate-to")
    alone.add_argument("--move-to")
    parser.add_argument("repository")
    parser.add_argument("packages", nargs="*")
    given = parser.parse_intermixed_args(argv)
    options = {"--key": given.key, "--rotate-to": given.rotate_to, "--address": given.address,
               "--move-to": given.move_to, "--accept-state": given.accept_state, "--create": given.create}
    if not given.key or ((given.rotate_to or given.move_to) and given.packages):
        usage()
    if given.repository.endswith(".deb") or os.path.isfile(given.repository):
        raise Refusal(f"{given.repository} is a package, not a repository folder: give the repository's folder "
                      "first, then the packages")
    return options, given.repository.rstrip("/") or "/", given.packages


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
        print(f"publish-release: stopped before it published: {SHOWN[0]} is as it was", file=sys.stderr)
        sys.exit(130)
    except OSError as error:
        cause = error.strerror or str(error)
        # A full disk is the repository's, whichever file was being written.
        full = error.errno in (errno.ENOSPC, errno.EDQUOT)
        if full:
            todo = "make room there, then publish again"
        elif error.errno in (errno.EACCES, errno.EPERM, errno.EROFS):
            todo = "publish as a user who may write there, on a share mounted for writing"
        else:
            todo = "mend that, then publish again"
        name = str(SHOWN[0] if full or not error.filename else error.filename)
        typed = os.path.abspath(SHOWN[0])
        if name == typed or name.startswith(typed + os.sep):
            name = SHOWN[0] + name[len(typed):]  # as the keeper typed it
        print(f"publish-release: {name}: {cause}: {todo}; {SHOWN[0]} is as it was", file=sys.stderr)
        sys.exit(1)
