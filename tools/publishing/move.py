"""A move of the machines to another address: signed only when the new
address serves this repository, read as the share is (file:) or with the
standard library (http:), within a small size; and whether the move left a
place of its own, so that a publish there is told where to publish."""

import os
import urllib.parse

from .common import DISTS, Refusal, digest_of
from .share import SMALL, share_bytes
from .state import identity_of, own_signatures


MOVE_STEPS = ("copy {shown} to the place that {address} serves, then publish with --move-to {address} again, then "
              "copy {shown} there once more, as doc/keeper.md says (Moving the machines to another address)")


def served_inrelease(address):
    """The InRelease that ADDRESS serves (at most SMALL bytes and one), or
    none; and why there is none. A file: address is read as the share is,
    following no link; an http: one with the standard library."""
    if address.startswith("file:"):
        folder = urllib.parse.unquote(address[len("file:"):])
        data = share_bytes(folder, f"{DISTS}/InRelease", folder, SMALL)
        return data, None if data is not None else f"{folder}/{DISTS}/InRelease is missing"
    from urllib.request import Request, urlopen  # slow to load, and only an http: address needs it
    url = f"{address}/{DISTS}/InRelease"
    try:
        request = Request(url, headers={"Cache-Control": "no-cache"})
        with urlopen(request, timeout=60) as answer:
            return answer.read(SMALL + 1), None
    except (OSError, ValueError) as error:  # urllib's errors are OSErrors
        return None, f"reading {url} failed: {getattr(error, 'reason', None) or error}"


def check_new_address(state, address, scratch):
    """Refuses a move to ADDRESS unless it serves this repository: an
    InRelease of its identity (without one, the very state the repository
    holds), signed by a key that the machines trust; with the steps of a
    move, in order."""
    data, why = served_inrelease(address)
    if data is not None and len(data) > SMALL:
        why = f"its InRelease is larger than {SMALL} bytes"
    elif data is not None:
        copy = os.path.join(scratch, "served-InRelease")
        with open(copy, "wb") as out:
            out.write(data)
        verified = own_signatures(copy, scratch)
        trusted = [key for key in state.keys if verified and verified[1].get(key) == "GOODSIG"]
        if not trusted:
            why = f"its InRelease is not signed by {' or '.join(state.keys)}, the repository's key"
        elif (identity_of(verified[0]) != state.identity if state.identity else digest_of(data) != state.digest):
            why = f"its InRelease is another repository's, not the one in {state.shown}"
    if why:
        raise Refusal(f"{address} serves no copy of this repository ({why}): "
                      + MOVE_STEPS.format(shown=state.shown, address=address))


def moved_away(address, path, seconds, digest):
    """After a move to ADDRESS, the record's fields of the move when ADDRESS
    still serves another state than the one just published in PATH (of
    SECONDS and DIGEST), so that PATH is a place the repository left; none
    when ADDRESS serves PATH itself, or cannot be read."""
    try:
        data, _ = served_inrelease(address)
    except Refusal:
        return None  # a link or a special file there now: no move is told
    if data is None or len(data) > SMALL or digest_of(data) == digest:
        return None
    return {"Moved-To": address, "Moved-On": str(seconds), "Moved-State": digest,
            "Moved-From": os.path.realpath(path)}
