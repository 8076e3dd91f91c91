"""What a place holds, judged against the keeper's repository before
anything is written there. Its InRelease, read as a stranger's, is a state
that the repository signed (perhaps an older one put back), or one signed
by a retired key of the repository's or by no key that the machines trust,
which the copy writes over and names; or a state that the repository never
signed but that the machines trust (another of the keeper's repositories
copied over the share, or a second keeper's), or one newer than every state
of the repository's, signed by a key that it never gave the machines (a
second keeper's after a change of keys on their machine): those two are
written over only at the keeper's word (--overwrite)."""

import email.utils
import os
import shlex
import tempfile

from .common import DISTS, INRELEASE, Refusal, SMALL, date, digest_of, printable
from .keys import secret_key
from .place import kind
from .signed import SignedState, signatures

WORD = "publish again with --overwrite"


def judged(repository, place, path, options):
    """What the place PLACE (the folder PATH) holds: the state of the
    repository's that it holds, or else the one last copied there
    ({path: (size, sha256)}, or none), and what the keeper is to be told of
    its InRelease. A new repository (OPTIONS --create) is written over a
    share's only at the keeper's word."""
    overwrite = options["--overwrite"]
    recorded = repository.places.get(os.path.realpath(path))
    last = repository.manifest(recorded) if recorded in repository.states else (0, None)
    if recorded and not overwrite and not any(place.facts(place.fd, name) for name in ("pool", "dists")):
        raise Refusal(f"{place.shown} holds nothing of your repository, which you published there on "
                      f"{date(last[0])}: if the share is not mounted, mount it; if it was emptied, {WORD}")
    folder = place.folder(INRELEASE.rpartition("/")[0])
    facts = place.facts(folder, "InRelease") if folder is not None else None
    data = place.read(INRELEASE, SMALL)
    if data is None or len(data) > SMALL:
        return last[1], [f"{INRELEASE} was {kind(facts.st_mode) or 'larger than a publish writes'}"] if facts else []
    if not repository.exists and not overwrite:
        raise Refusal(f"{place.shown} holds a repository already: to publish there, take it into your repository "
                      f"first with tools/publish-release --take --fingerprint "
                      f"{secret_key(options['--key'], {}).fingerprint} {shlex.quote(place.shown)}; to start a new "
                      f"one over it, {WORD}")
    if not repository.exists:
        return None, ["a repository's state, written over at your word"]
    state = digest_of(data)
    if state in repository.states:
        seconds, number, files = repository.record(state)
        older = recorded in repository.states and number < repository.record(recorded)[1]
        return files, [f"an older state of your repository, of {date(seconds)}, put back"] if older else []
    with tempfile.TemporaryDirectory() as scratch:
        files, finding = foreign(repository, place, data, overwrite, scratch)
        return files or last[1], [finding]


def foreign(repository, place, data, overwrite, scratch):
    """What the keeper is told of the InRelease DATA of PLACE, which is none of
    the repository's: a state of the repository's whose InRelease changed
    only outside what it signs (and that state's files), or another state;
    refuses to write over it without the keeper's word when the machines
    trust it, or when it is newer than the repository's every state and
    signed by a key unknown to it."""
    keyring = repository.every_key(scratch)
    copy, text = os.path.join(scratch, "InRelease"), os.path.join(scratch, "Release")
    with open(copy, "wb") as out:
        out.write(data)
    good, unknown = signatures(copy, [keyring], text)
    if good:
        with open(text, "rb") as signed:
            release = digest_of(signed.read())
        for state in repository.states:
            files = repository.manifest(state)[1]
            if files.get(f"{DISTS}/Release", (0, None))[1] == release:
                return files, f"{INRELEASE} changed outside what its signature signs"
    from debian import deb822
    stamp = deb822.Release(data.decode(errors="replace")).get("Date", "")
    try:
        seconds = email.utils.parsedate_to_datetime(stamp).timestamp()
        when = date(seconds)
    except (TypeError, ValueError, IndexError):
        seconds, when = 0, "no date"
    trusted = sorted(good & set(repository.keys))
    newer = seconds > max(repository.states.values(), default=0)
    if trusted and not overwrite:
        address = SignedState(place, [keyring], trusted, scratch).address()
        if address != repository.address:
            whose = "another repository's; give the share of your repository, or"
        elif newer:
            whose = (f"a newer state of your repository than your folder has (one put back from an old copy?): take "
                     f"the share's into a new folder (mv {shlex.quote(repository.path)} "
                     f"{shlex.quote(repository.path + '.old')}, then tools/publish-release --take --fingerprint "
                     f"{trusted[0]} {shlex.quote(place.shown)}); if another keeper publishes it now, leave it to them; "
                     "or")
        else:
            whose = "another keeper's state of your repository's address? if another keeper publishes it now, leave it to them; or"
        raise Refusal(f"{place.shown} holds a state of {when} that your repository did not sign, signed by "
                      f"{repository.named_keys()[trusted[0]]} for the machines at {printable(address)}: {whose} to "
                      f"write yours over it, {WORD}")
    if trusted:
        return None, f"a state of {when} that your repository did not sign, signed by {trusted[0]}, written over at your word"
    if good:
        return None, f"a state of {when} signed by {sorted(good)[0]}, a key retired by a change of keys"
    signer = printable(" and ".join(sorted(unknown)) or "no key")
    if newer and unknown and not overwrite:
        raise Refusal(f"{place.shown} holds a state of {when}, newer than your last publish, signed by {signer}, "
                      "which your repository never gave the machines: if another keeper publishes it now (keys "
                      f"changed on their machine), leave it to them; if not, {WORD}")
    return None, f"a state of {when} signed by {signer}, which your repository never gave the machines"
