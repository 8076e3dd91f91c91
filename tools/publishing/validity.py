"""How long the machines take a signed state, and the clock it is dated by:
each state is valid for VALID_DAYS days from its date, more than a year, so
that a yearly release renews it in time and a share that nobody publishes
any more shows on the machines as expired; a publish warns and signs the
state anew when fewer than VALID_WARN_DAYS are left. Nothing is signed
while this machine's clock is behind the last state's date (but at the
keeper's word, when it was ahead then), or differs from the share's by more
than CLOCK_TOLERANCE seconds."""

import contextlib
import email.utils
import os
import secrets
import signal
import time

from .common import Refusal, date, run
from .interruptions import SIGNALS
from .place import TEMPORARY

VALID_DAYS = 400
VALID_WARN_DAYS = 30
CLOCK_TOLERANCE = 300


def release_dates(release):
    """The Date and the Valid-Until of the Release text RELEASE, in seconds
    since the epoch; none for a field it lacks or cannot be read."""
    from debian import deb822
    fields = deb822.Release(release)
    found = []
    for name in ("Date", "Valid-Until"):
        try:
            found.append(email.utils.parsedate_to_datetime(fields[name]).timestamp())
        except (KeyError, TypeError, ValueError, IndexError):
            found.append(None)
    return tuple(found)


def validity(repository):
    """Whether the current state is to be signed anew whatever else a publish
    does, as fewer than VALID_WARN_DAYS of its validity are left; and the
    line that says so."""
    if not repository.exists:
        return False, None
    valid_until = release_dates(repository.release)[1] or 0
    left = valid_until - time.time()
    if left >= VALID_WARN_DAYS * 86400:
        return False, None
    when = (f"in {int(left // 86400)} days, and the machines refuse it from then on" if left > 0 else
            f"{int(-left // 86400)} days ago, and the machines refuse it since then")
    return True, (f"publish-release: warning: your repository's signed state is valid until {date(valid_until)}, "
                  f"{when} (apt says its Release file is expired): this "
                  f"publish signs it anew, valid for {VALID_DAYS} days; publish at least once a year")


def stamp(seconds):
    return time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(seconds))


def behind(repository, overwrite):
    """Whether this machine's clock is behind the date of the repository's
    last state, which it signed, and the keeper says (OVERWRITE) that it is
    right now, so that state, dated ahead, is to be signed anew; refuses it
    without the keeper's word."""
    now, last = time.time(), max(repository.states.values(), default=0)
    if now < last - CLOCK_TOLERANCE and not overwrite:
        raise Refusal(f"this machine's clock says {stamp(now)}, before {stamp(last)}, when it signed your "
                      "repository's last state: set this machine's clock right (timedatectl shows it), then publish "
                      "again; if it is right now, and was ahead then, publish again with --overwrite, which signs "
                      "that state anew")
    return now < last - CLOCK_TOLERANCE


def check_clock(place):
    """Refuses to sign when this machine's clock differs by more than
    CLOCK_TOLERANCE seconds from the time that PLACE gives a file written
    just now there: the machines would take the state as not valid yet, or
    for too short a time. The command PUBLISH_RELEASE_PROBE_HOOK, if set, is
    run on that file first, with its path as $1: a test that fakes this
    machine's clock gives the file the faked time so."""
    now = time.time()
    name, times = TEMPORARY + secrets.token_hex(8), os.fstat(place.fd)
    signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)  # the probe goes whole, and leaves the folder as it was
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o644, dir_fd=place.fd)
    try:
        os.write(fd, b"\n")
        os.fsync(fd)  # the time is the share's, not a cache's
        hook = os.environ.get("PUBLISH_RELEASE_PROBE_HOOK")
        if hook:
            run("sh", "-c", hook, "sh", os.path.join(place.top, name))
        # The time of its change, which the share's clock gives and nobody
        # sets; the hook sets the time of its data.
        written = os.fstat(fd).st_mtime if hook else os.fstat(fd).st_ctime
    finally:
        os.close(fd)
        os.unlink(name, dir_fd=place.fd)
        with contextlib.suppress(PermissionError):  # another's folder: its owner's times stay
            os.utime(place.fd, ns=(times.st_atime_ns, times.st_mtime_ns))
        signal.pthread_sigmask(signal.SIG_UNBLOCK, SIGNALS)
    if abs(now - written) > CLOCK_TOLERANCE:
        raise Refusal(f"this machine's clock says {stamp(now)}, but {place.shown} gave a file written just now the "
                      f"time {stamp(written)}: set the wrong clock right (this machine's, which timedatectl shows, "
                      "or the share's server's), then publish again; a state signed so is not valid yet, or "
                      "expires early, on the machines")
