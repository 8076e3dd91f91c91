"""How long the machines take a signed state, and the clock it is dated by:
each state is valid for VALID_DAYS days from its date, more than a year, so
that a yearly release renews it in time and a share that nobody publishes
any more shows on the machines as expired; a publish warns and signs the
state anew when fewer than VALID_WARN_DAYS are left. Nothing is signed
while this machine's clock and the share's differ by more than
CLOCK_TOLERANCE seconds."""

import os
import time

from .common import Refusal, date, run

VALID_DAYS = 400
VALID_WARN_DAYS = 30
CLOCK_TOLERANCE = 300


def validity(state):
    """Whether the signed state is to be signed anew whatever else a publish
    does: it lacks the repository's identity or the date until which it is
    valid (an earlier publish made it), or fewer than VALID_WARN_DAYS of
    its validity are left; and the line that says so."""
    if not state.exists:
        return False, None
    if state.identity is None or state.valid_until is None:
        return True, (f"publish-release: note: {state.shown} holds a state of an earlier publish, without the "
                      "repository's identity or the date until which the machines take it: this publish signs "
                      f"it anew with them, valid for {VALID_DAYS} days")
    left = state.valid_until - time.time()
    if left >= VALID_WARN_DAYS * 86400:
        return False, None
    when = f"in {int(left // 86400)} days" if left > 0 else f"{int(-left // 86400)} days ago"
    return True, (f"publish-release: warning: the signed state of {state.shown} is valid until "
                  f"{date(state.valid_until)}, {when}, and the machines refuse it from then on (apt says its "
                  f"Release file is expired): this publish signs it anew, valid for {VALID_DAYS} days; publish "
                  "at least once a year")


def check_clock(stage, shown):
    """Refuses to sign when this machine's clock and the share's differ by
    more than CLOCK_TOLERANCE seconds, as the time of a file just written
    in STAGE shows: the machines would take the state as not valid yet, or
    for too short a time. The command PUBLISH_RELEASE_PROBE_HOOK, if set,
    is run on that file first, with its path as $1: a test that fakes
    this machine's clock gives the file the faked time so."""
    probe = os.path.join(stage, "clock")
    with open(probe, "wb") as out:
        out.write(b"\n")
        out.flush()
        os.fsync(out.fileno())  # the time is the share's, not a cache's
    hook = os.environ.get("PUBLISH_RELEASE_PROBE_HOOK")
    if hook:
        run("sh", "-c", hook, "sh", probe)
    written = os.stat(probe).st_mtime
    now = time.time()
    os.remove(probe)
    if abs(now - written) > CLOCK_TOLERANCE:
        stamp = lambda seconds: time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(seconds))
        raise Refusal(f"this machine's clock says {stamp(now)}, but {shown} gave a file written just now the time "
                      f"{stamp(written)}: set the wrong clock right (this machine's, or the share's server's), then "
                      "publish again; a state signed so is not valid yet, or expires early, on the machines")
