"""The publish itself, its steps in order: the checks, each refusal before
anything is written; then, under both locks, the new state built in the
stage and committed; then the record and what the keeper is told."""

import os
import secrets
import shutil
import signal
import sys
import tempfile
import time

from .interruptions import SIGNALS
from .common import DISTS, KEYRING_PACKAGE, PACKAGE, POOL, Refusal, STAGE_PREFIX, date, digest_of, run
from .keys import check_expiry, check_key, check_passphrase, secret_key
from .share import SMALL, make_readable, share_bytes
from .packages import check_packages, fields
from .record import check_replay, write_record
from .state import SignedState, by_hash, check_pool, release_dates
from .keyring import address_of, gives, keyring_package, machine_files
from .indices import build, stale_top_files, top_file_warnings
from .commit import commit, tidy
from .move import check_new_address, moved_away
from .validity import check_clock, validity
from .locks import clear_left, drop_share_lock, local_lock, remove_left, share_lock, take_share_lock


def check_same(state, signed, shown):
    """Says to publish again when SIGNED, the repository's InRelease now, is
    not the one STATE judged: what this publish judged was no whole state."""
    if state.exists and (signed is None or digest_of(signed) != state.digest):
        raise Refusal(f"{shown} changed while this publish read it: publish again")


def check_unchanged(path, shown, state):
    """Refuses as busy when a publish has taken the repository's lock since
    this one looked, and says to publish again when its InRelease changed
    meanwhile."""
    share_lock(path, shown)
    check_same(state, share_bytes(path, f"{DISTS}/InRelease", shown, SMALL), shown)


def signing_keys(state, options):
    """The keys to sign with, each checked; and the warnings to give."""
    key = secret_key(options["--key"], list(state.named_keys().values()))
    rotate_to = secret_key(options["--rotate-to"], []) if options["--rotate-to"] else None
    signers = check_key(state, key, rotate_to)
    warnings = []
    for signer in signers:
        warnings += check_expiry(signer)
        check_passphrase(signer)
    return signers, warnings


def machine_address(state, options):
    """The address the machines are to use from now on."""
    if options["--move-to"]:
        moved = address_of(options["--move-to"])
        if moved == state.address:
            raise Refusal(f"{state.shown} sends the machines to {moved} already: give the new address")
        return moved
    if options["--create"]:
        if not options["--address"]:
            raise Refusal("a new repository needs the machines' address: give it with --address, as "
                          "file:/mnt/corpsquiz (the share as the machines mount it) or http://server/corpsquiz")
        return address_of(options["--address"])
    if options["--address"] and address_of(options["--address"]) != state.address:
        raise Refusal(f"{state.shown} sends the machines to {state.address}, not "
                      f"{address_of(options['--address'])}: to move them, publish with --move-to as "
                      "doc/keeper.md says")
    return state.address


def read_state(path, shown, options, scratch):
    """The repository's signed state, with the refusals of a folder that
    holds none and of --create where one is."""
    state = SignedState(path, shown, scratch)
    if options["--create"] and state.exists:
        raise Refusal(f"{shown} holds a repository already: publish without --create")
    if not options["--create"] and not state.exists:
        if os.path.isdir(path):
            raise Refusal(f"{shown} holds no repository: check the folder's name; to start a new "
                          "repository there, see \"A new repository\" in doc/keeper.md")
        raise Refusal(f"{shown}: no such folder: check the folder's name (a share that is not mounted?); to "
                      "start a new repository, see \"A new repository\" in doc/keeper.md")
    return state


def setting_up(address, fingerprints):
    """What the school's IT needs to set a machine up, or up again: the
    address and the fingerprints of the keys it is to trust, which it
    compares with the key it fetches before it trusts that key. No package
    file is installed by hand: apt takes them from the signed repository."""
    which = "fingerprints" if len(fingerprints) > 1 else "fingerprint"
    return (f"give the school's IT the address {address} and the {which} {' and '.join(fingerprints)}, with "
            "which it sets each such machine up again as doc/school-it.md says (Setting a machine up)")


def expired_before(state):
    """What the machines' keyring of the signed state said of each signing
    key that has expired by now: (key, date), the machines that updated since
    that date trusting nothing that it signs, this renewal included."""
    now = time.time()
    found = []
    for key in state.named if state.exists else []:
        ended = [part["expires"] for part in key.parts
                 if "s" in part["usage"].lower() and part["expires"] and part["expires"] <= now]
        if ended:
            found.append((key, min(ended)))
    return found


def publish(options, shown, given):
    """Publishes GIVEN, the packages, in the repository SHOWN as OPTIONS say."""
    path = os.path.abspath(shown)
    os.umask(0o022)
    for tool, package in (("apt-ftparchive", "apt-utils"), ("gpg", "gnupg"), ("gpgv", "gpgv"),
                          ("gpg-connect-agent", "gnupg"), ("dpkg-deb", "dpkg")):
        if shutil.which(tool) is None:
            raise Refusal(f"{tool} is missing: install it with apt-get install {package}")
    lock = local_lock(path, shown)
    left = share_lock(path, shown) if os.path.isdir(path) else None
    with tempfile.TemporaryDirectory() as scratch:
        state = read_state(path, shown, options, scratch)
        note = check_replay(state, options["--accept-state"]) if state.exists else None
        renew, validity_line = validity(state)
        signers, warnings = signing_keys(state, options)
        address = machine_address(state, options)
        if options["--move-to"]:
            check_new_address(state, address, scratch)
        identity = state.identity or secrets.token_hex(16)
        if not given and not state.exists:
            raise Refusal("a new repository needs its first release: give the package that the package "
                          "command wrote")
        adding = check_packages(state, given)
        keyring = b"".join(run("gpg", "--batch", "--export", "--export-options", "export-minimal", signer.fingerprint)
                           for signer in signers)
        files = machine_files(keyring, address)
        keyring_version, keyring_name = state.newest(KEYRING_PACKAGE)
        new_keyring = keyring_version is None or not gives(state.copy_of(keyring_name), files)
        late = expired_before(state) if new_keyring else []
        next_keyring = f"{KEYRING_PACKAGE}_{int(keyring_version or 0) + 1}_all.deb"
        try:
            check_pool(state, set(adding) | ({next_keyring} if new_keyring else set()) | (left or set()))
        except Refusal:
            check_unchanged(path, shown, state)  # a publish of another host's, not a stranger?
            raise
        stale = stale_top_files(state) if state.exists else {}
    for line in warnings + [line for line in (note, validity_line) if line] + top_file_warnings(shown, stale):
        print(line, file=sys.stderr)
    if not adding and not new_keyring and not stale and not renew:
        if left is not None:
            clear_left(path, shown, left, state)
        what = (f"{', '.join(given)} {'is' if len(given) == 1 else 'are'} published there already" if given
                else "its keys and address are published already")
        print(f"nothing changed in {shown}: {what}")
        write_record(state.address, state.identity, state.date, state.digest, state.keys, state.keys)
        return

    os.makedirs(path, exist_ok=True)
    before = os.stat(path)
    committed, locked = False, False
    # The lock is taken whole or not at all: a signal to stop waits for it.
    signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)
    try:
        take_share_lock(path, shown, left, [*adding, *([next_keyring] if new_keyring else [])])
        locked = True
        signal.pthread_sigmask(signal.SIG_UNBLOCK, SIGNALS)
        remove_left(path, shown, left or set(), state)
        old_release = share_bytes(path, f"{DISTS}/InRelease", shown, SMALL) if state.exists else b""
        check_same(state, old_release, shown)
        make_readable(path)
        stage = tempfile.mkdtemp(prefix=STAGE_PREFIX, dir=path)
        check_clock(stage, shown)
        os.makedirs(os.path.join(stage, POOL))
        keyring_deb = None
        if new_keyring:
            _, newest_name = state.newest(PACKAGE)
            maintainer = (fields(next(iter(adding.values()))) if adding else state.files[newest_name])["Maintainer"]
            keyring_deb = keyring_package(stage, int(keyring_version or 0) + 1, files, address, maintainer,
                                          signers)
        build(state, stage, adding, keyring_deb, signers, keyring, identity)
        # The renames go through whole: a signal to stop waits for their end,
        # and then there is nothing left to stop.
        signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)
        with open(os.path.join(stage, DISTS, "InRelease"), "rb") as signed:
            new_digest = digest_of(signed.read())
        with open(os.path.join(stage, DISTS, "Release"), "rb") as release:
            written = release.read()
        seconds, valid_until = release_dates(written)
        keep = by_hash(written) | by_hash(old_release)
        commit(path, shown, stage, keep)
        committed = True
        for signum in SIGNALS:
            signal.signal(signum, signal.SIG_IGN)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, SIGNALS)
        try:
            tidy(path, shown, stage, keep)
        except (OSError, Refusal) as error:
            print(f"publish-release: warning: published, but the files at the top of {shown} were not all "
                  f"written ({error}): publish again", file=sys.stderr)
    finally:
        # The clean-up goes through whole too; a stop waits for its end.
        signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)
        if locked:
            for name in os.listdir(path):
                if name.startswith(STAGE_PREFIX):
                    shutil.rmtree(os.path.join(path, name), ignore_errors=True)
            drop_share_lock(path)
            if not committed:
                os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))  # the folder's time, as it was
    retired, moved = [], None
    try:
        moved = moved_away(address, path, seconds, new_digest) if options["--move-to"] else None
        retired = write_record(address, identity, seconds, new_digest, [signer.fingerprint for signer in signers],
                               state.keys, moved)
    except OSError as error:
        print(f"publish-release: warning: this machine could not record the state it published: {error}",
              file=sys.stderr)
    lock.close()
    for pooled in adding:
        print(f"published {pooled} in {shown}")
    for name in sorted(stale) if not new_keyring else ():
        print(f"wrote {name} in {shown} again, as its signed state has it")
    if renew:
        print(f"signed {shown} anew: the machines take it until {date(valid_until)}")
    if keyring_deb:
        if address != state.address and state.exists:
            print(f"published {os.path.basename(keyring_deb)} in {shown}: the machines move from "
                  f"{state.address} to {address} with their next upgrade; keep {state.address} served until "
                  "every machine has upgraded")
            if moved:
                print(f"now copy {shown} to the place that {address} serves once more, so that it holds this "
                      "state too, and publish there from now on")
        else:
            print(f"published {os.path.basename(keyring_deb)} in {shown}: the machines take its keys and "
                  "address with their next upgrade")
        fingerprints = [signer.fingerprint for signer in signers]
        print(f"the machines' keyring holds the {'keys' if len(signers) > 1 else 'key'} "
              f"{' and '.join(fingerprints)}: give the school's IT "
              f"{'these fingerprints' if len(signers) > 1 else 'this fingerprint'}, which it compares "
              "before it sets a machine up (doc/school-it.md)")
        for key, ended in late:
            print(f"publish-release: warning: the key {key} had expired on {date(ended)}, before this "
                  f"renewal: every machine that updated since then refuses the repository (apt says "
                  f"EXPKEYSIG) and cannot take this keyring: {setting_up(address, fingerprints)}",
                  file=sys.stderr)
    if len(signers) > 1:
        print(f"{shown} is signed by {signers[0].fingerprint} and {signers[1].fingerprint} now: once every "
              f"machine has upgraded, publish with --key {signers[1].fingerprint}")
    named = state.named_keys()
    for fingerprint in retired:
        print(f"the change of keys is done: the machines trust {signers[0].fingerprint} alone from their next "
              f"upgrade, and the key {named.get(fingerprint, fingerprint)} is retired: delete its secret key "
              f"with gpg --delete-secret-keys {fingerprint} (and its backup), so that nobody signs with it again")
