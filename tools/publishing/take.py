"""The keeper's repository started from a share, on a machine that has none
yet (a new keeper's, or the keeper's after a lost disk): the share's signed
state, checked with the keys of the fingerprints that the keeper gives (from
the keeper's keyring, or from the keyring at the share's top, of which only
those keys count), is the only thing taken. The folder is written as a
publish writes it, its InRelease last, so a stop leaves none."""

import os
import shlex
import tempfile

from .common import DISTS, INRELEASE, KEYRING, POOL, Refusal, SETUP, SMALL, date, digest_of, run, write
from .keys import fingerprint_of
from .place import Place
from .repository import listed
from .signed import UNTRUSTED, SignedState, armoured, gpgv
from .validity import release_dates


def taken_files(state, tree):
    """Writes in the folder TREE the files of the signed state STATE; returns
    them, {path: (size, sha256)}."""
    release = state.release.decode("utf-8")
    files = {INRELEASE: state.inrelease, f"{DISTS}/Release": state.release}
    for algorithm, digest, _, index in listed(release):
        if index in state.indices:
            files[f"{DISTS}/{index}"] = state.indices[index]
            if algorithm in ("SHA256", "SHA512") and "Acquire-By-Hash: yes" in release:
                files[f"{DISTS}/{os.path.dirname(index)}/by-hash/{algorithm}/{digest}"] = state.indices[index]
    for name in state.files:
        files[f"{POOL}/{name}"] = state.pool_file(name)
    name, _ = state.newest_keyring()
    files[SETUP], files[KEYRING] = files[f"{POOL}/{name}"], state.keyring()
    for path, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
        write(os.path.join(tree, path), data)
    return {path: (len(data), digest_of(data)) for path, data in files.items()}


def detached(place, tree, keyrings, accepted):
    """Takes the share's Release.gpg when it is a signature alone, by a key of
    ACCEPTED, of the Release taken; refuses it otherwise."""
    data = place.read(f"{DISTS}/Release.gpg", SMALL) or b""
    signature = os.path.join(tree, DISTS, "Release.gpg")
    write(signature, data)
    status = gpgv(keyrings, signature, os.path.join(tree, DISTS, "Release")) if armoured(
        data, "SIGNATURE", "SIGNATURE") else []
    if not {words[-1] for words in status if words[1] == "VALIDSIG"} & set(accepted):
        raise Refusal(f"{place.shown}/{DISTS}/Release.gpg is not a signature of its Release by "
                      f"{' or '.join(accepted)}: {UNTRUSTED}")
    return len(data), digest_of(data)


def take(repository, path, shown, given):
    """Starts the keeper's repository from the share PATH (SHOWN as typed),
    trusting the keys of the fingerprints GIVEN."""
    if repository.exists:
        raise Refusal(f"you have a repository already, in {repository.path}: publish with --key as doc/keeper.md "
                      "says; to take another from the share, move that folder away first")
    accepted = [fingerprint_of(text) for text in given]
    with tempfile.TemporaryDirectory() as scratch:
        place = Place(path, shown)
        try:
            # The keeper's own copies of the keys, and the share's keyring, of
            # which only the keys of the fingerprints count.
            keyrings = [os.path.join(scratch, "own.gpg"), os.path.join(scratch, "share.gpg")]
            write(keyrings[0], run("gpg", "--batch", "--export", *accepted))
            write(keyrings[1], (place.read(KEYRING, SMALL) or b"")[:SMALL])
            state = SignedState(place, keyrings, accepted, scratch)
            tree = os.path.join(scratch, "tree")
            files = taken_files(state, tree)
            files[f"{DISTS}/Release.gpg"] = detached(place, tree, keyrings, accepted)
        finally:
            place.close()
        seconds = release_dates(state.release)[0] or 0
        repository.lock()  # the folder made only now that nothing refuses the share's state
        repository.commit(files[INRELEASE][1], seconds, files, lambda name: os.path.join(tree, name))
    repository.copied(os.path.realpath(path), files[INRELEASE][1])
    print(f"took the signed state of {date(seconds)} from {shown} into your repository, {repository.path}: "
          f"publish with tools/publish-release --key {accepted[0]} {shlex.quote(shown)} from now on")
