"""A move of the machines to another address, signed only when the new
address serves a state of this repository's already: its InRelease, read
as a share is (file:) or with the standard library (http:), within SMALL
and within WAIT seconds whatever the server sends."""

import os
import shlex
import threading
import urllib.parse

from .common import INRELEASE, Refusal, SMALL, digest_of
from .place import Place

WAIT = 10  # far more than a server takes to send a file of a few kilobytes


def fetched(url):
    """What the web address URL serves, at most SMALL bytes and one, or none;
    and why there is none. The server has WAIT seconds for all of it."""
    from urllib.request import Request, urlopen  # slow to load, and only an http: address needs it
    answer = []

    def fetch():
        try:
            with urlopen(Request(url, headers={"Cache-Control": "no-cache"}), timeout=WAIT) as served:
                answer.append((served.read(SMALL + 1), None))
        except Exception as error:  # an OSError, or http.client's own for a reply it cannot read
            answer.append((None, f"reading {url} failed: {getattr(error, 'reason', None) or error}"))

    worker = threading.Thread(target=fetch, daemon=True)
    worker.start()
    worker.join(WAIT)
    return answer[0] if answer else (None, f"{url} sent too little in {WAIT} seconds")


def folder_of(repository, address, data):
    """The folder that ADDRESS serves, as the keeper types it: the one of this
    machine that a file: address names, else the place of the repository's
    that holds the state DATA that the address serves (its InRelease, or
    None), else FOLDER, for the keeper to fill in."""
    if address.startswith("file:"):
        return shlex.quote(urllib.parse.unquote(address[len("file:"):]))
    state = digest_of(data) if data is not None else None
    return next((shlex.quote(place) for place, copied in sorted(repository.places.items()) if copied == state),
                "FOLDER")


def served(address):
    """The InRelease that ADDRESS serves, or none; and why there is none."""
    if address.startswith("file:"):
        folder = urllib.parse.unquote(address[len("file:"):])
        if not os.path.isdir(folder):
            return None, f"{folder} is no folder on this machine"
        place = Place(folder, folder)
        try:
            data = place.read(INRELEASE, SMALL)
        finally:
            place.close()
        return data, None if data is not None else f"{folder}/{INRELEASE} is missing, or no plain file"
    return fetched(f"{address}/{INRELEASE}")


def check_new_address(repository, address, key):
    """Refuses a move to ADDRESS unless it serves a state of the repository's,
    with the steps of a move, in order, for the key KEY."""
    data, why = served(address)
    if data is not None and digest_of(data) not in repository.states:
        why = "its InRelease is no state of your repository's"
    if why:
        raise Refusal(f"{address} serves no copy of your repository ({why}): publish to the folder that it serves "
                      f"first (tools/publish-release --key {key} {folder_of(repository, address, data)}), then with "
                      f"--move-to {address} again, then to that folder once more, as doc/keeper.md says (Moving the "
                      "machines to another address)")
