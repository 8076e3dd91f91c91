"""The command line of tools/publish-release: its options, the repository
and the packages, read as the usage line says; and how the publish ends,
each way with its status: 0 published (or nothing to change), 1 refused or
failed with one line on standard error that says what to do, 2 the usage,
130 stopped."""

import errno
import os
import sys

from .common import Refusal
from .interruptions import SHOWN, STARTED, Interrupted
from .publish import publish


USAGE = ("usage: tools/publish-release --key KEY REPOSITORY [PACKAGE...]\n"
         "       tools/publish-release --key KEY --create --address ADDRESS REPOSITORY PACKAGE...\n"
         "       tools/publish-release --key KEY --rotate-to NEWKEY REPOSITORY\n"
         "       tools/publish-release --key KEY --move-to ADDRESS REPOSITORY")


def usage():
    print(USAGE, file=sys.stderr)
    sys.exit(2)


def arguments(argv):
    """The command line: the options, the repository and the packages."""
    options = {"--key": None, "--rotate-to": None, "--address": None, "--move-to": None, "--create": False}
    rest = []
    while argv:
        word = argv.pop(0)
        if word == "--create":
            options[word] = True
        elif word in options and argv:
            options[word] = argv.pop(0)
        elif word.startswith("--"):
            usage()
        else:
            rest.append(word)
    alone = options["--rotate-to"] or options["--move-to"]
    if (not options["--key"] or not rest or (alone and len(rest) != 1)
            or sum(bool(options[o]) for o in ("--rotate-to", "--move-to", "--create")) > 1):
        usage()
    if rest[0].endswith(".deb") or os.path.isfile(rest[0]):
        raise Refusal(f"{rest[0]} is a package, not a repository folder: give the repository's folder first, "
                      "then the packages")
    return options, rest[0].rstrip("/") or "/", rest[1:]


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
