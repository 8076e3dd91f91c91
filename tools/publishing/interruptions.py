"""Ctrl-C and the signals to stop (SIGINT, SIGTERM, SIGHUP), said in one
line whenever they come: before the publish runs, the process ends at once
with "stopped before it published", status 130; while it runs, the signal is
raised as Interrupted, which the command line turns into its line once the
publish has cleaned up, with what the stop left (PHASE: nothing changed, or
the copy to the share to finish). The publish blocks SIGNALS around the
steps that go through whole (the new state written into the keeper's
repository, the share's clock asked).

catch() is to be called before anything slow is imported: a stop is then
said in one line from the first instant. This module imports nothing else
of the publish's for that reason."""

import signal
import sys


class Interrupted(Exception):
    """Ctrl-C, or a signal to stop."""


def typed_share():
    """The share as the command line names it, before it is read."""
    words = iter(sys.argv[1:])
    for word in words:
        if word in ("--key", "--rotate-to", "--address", "--move-to", "--fingerprint"):
            next(words, None)
        elif not word.startswith("--"):
            return word.rstrip("/") or "/"
    return "the share"


# The share as the keeper typed it, for the messages of a stop.
SHOWN = [typed_share()]
STARTED = [False]  # whether publish() runs, which says a stop itself
PHASE = ["checking"]  # "copying" once the copy to the share begins


def stop(signum, _frame):
    if STARTED[0]:
        raise Interrupted()
    print(f"publish-release: stopped before it published: your repository and {SHOWN[0]} are as they were",
          file=sys.stderr)
    sys.exit(130)


SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def catch():
    """Says a stop in one line from now on."""
    for each in SIGNALS:
        signal.signal(each, stop)
