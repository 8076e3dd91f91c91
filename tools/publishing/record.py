"""What this machine keeps of each repository it publishes, in a folder of
its own (XDG_STATE_HOME): the record of the last signed state seen or
signed there, by address, which refuses an older state put back and a
state signed by a key that its machines do not trust (or no longer trust,
since a change of keys retired it). The record is read only as this module
writes it; a line it did not write is refused with its file and line."""

import hashlib
import os
import re

from .common import DISTS, Refusal, date
from .keys import check_expiry, colons, keys


def state_folder():
    """Where this machine keeps what it knows of the repositories it
    publishes: the last state seen in each, and the local locks."""
    base = os.environ.get("XDG_STATE_HOME") or os.path.join(os.path.expanduser("~"), ".local", "state")
    folder = os.path.join(base, "corpsquiz-publish-release")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    return folder


def record_path(address):
    return os.path.join(state_folder(), "state-" + hashlib.sha256(address.encode()).hexdigest()[:32])


# What the record of a repository holds, each line "Name: value" as
# write_record writes it: the address, the date of the last signed state
# seen or signed there, its InRelease's hash, the keys that its machines
# trust, and the keys they trusted once and no longer do.
RECORD_FIELDS = {
    "Address": lambda value: bool(value),
    "Date": lambda value: bool(re.fullmatch(r"[0-9]{1,11}(\.[0-9]+)?", value)),
    "InRelease-SHA256": lambda value: bool(re.fullmatch(r"[0-9a-f]{64}", value)),
    "Keys": lambda value: all(re.fullmatch(r"[0-9A-F]{40}|[0-9A-F]{64}", key) for key in value.split()),
    "Retired": lambda value: all(re.fullmatch(r"[0-9A-F]{40}|[0-9A-F]{64}", key) for key in value.split()),
}


def parse_record(path):
    """The fields of the record at PATH, or none when there is none. Refuses
    a record that this tool did not write so (an edit, a damaged disk): a
    date it cannot hold, such as 1e20 or nan, would turn the checks off."""
    try:
        with open(path, "rb") as record:
            data = record.read(1 << 16)
    except FileNotFoundError:
        return None
    found = {}
    try:
        lines = data.decode("utf-8").splitlines()
    except UnicodeDecodeError:
        lines = None
    for number, line in enumerate(lines or [""], 1):
        name, _, value = line.partition(": ")
        if lines is None or name not in RECORD_FIELDS or name in found or not RECORD_FIELDS[name](value):
            raise Refusal(f'{path}:{number}: "{line[:80]}" is not a line that publish-release writes: put back '
                          "what you changed there, or delete the file and check the share as doc/keeper.md says "
                          "(The record)")
        found[name] = value
    if "Date" not in found or "InRelease-SHA256" not in found:
        raise Refusal(f"{path}: it lacks its Date or InRelease-SHA256 line: put back what you changed there, or "
                      "delete the file and check the share as doc/keeper.md says (The record)")
    return found


def read_record(address):
    """What this machine recorded for ADDRESS: the date and InRelease hash
    of the state it saw there last, the keys its machines trust (none in a
    record of an earlier publish) and the keys retired from it; or none."""
    found = parse_record(record_path(address))
    if found is None:
        return None
    return (float(found["Date"]), found["InRelease-SHA256"], found.get("Keys", "").split(),
            found.get("Retired", "").split())


def retired_keys():
    """Every key that the machines of any repository published from this
    machine no longer trust, since a change of keys retired it."""
    folder = state_folder()
    retired = set()
    for name in sorted(os.listdir(folder)):
        if name.startswith("state-") and not name.endswith(".new"):
            retired.update((parse_record(os.path.join(folder, name)) or {}).get("Retired", "").split())
    return retired


def write_record(address, seconds, digest, trusted, before):
    """Records for ADDRESS the state of SECONDS and DIGEST, whose machines
    trust the keys TRUSTED; of BEFORE, the keys that they trusted before it,
    each one not in TRUSTED is retired, with the keys the record retired
    already. Returns the keys that this state retires."""
    path = record_path(address)
    try:
        known = read_record(address)
    except Refusal:
        known = None  # written over: what it said could not be read
    retired = [key for key in before if key not in trusted]
    kept = [key for key in (known[3] if known else []) if key not in trusted and key not in retired]
    with open(path + ".new", "w", encoding="utf-8") as record:
        record.write(f"Address: {address}\nDate: {seconds}\nInRelease-SHA256: {digest}\n"
                     f"Keys: {' '.join(trusted)}\n" + (f"Retired: {' '.join(kept + retired)}\n"
                                                         if kept or retired else ""))
    os.replace(path + ".new", path)
    return retired


def check_replay(state):
    """Refuses a signed state older than the one this machine last saw or
    signed in the repository; returns a note when it has seen none yet."""
    known = read_record(state.address)
    check_trusted(state, known[2] if known else [])
    if known is None:
        return (f"publish-release: note: this machine has no record of {state.shown} yet: from now on it "
                "refuses an older signed state put back there")
    seconds, digest = known[:2]
    if digest != state.digest and state.date <= seconds:
        raise Refusal(f"{state.shown} holds a signed state of {date(state.date)}, older than the one of "
                      f"{date(seconds)} that this machine saw there last: someone put an old state back; "
                      "restore the share from your backup, then publish again")
    return None


def check_signers(state, trusted, retired):
    """Refuses the signed state when a key that signs it is revoked, or
    retired (RETIRED) and not among the keys that the record says its
    machines trust (TRUSTED); before any other check of its keys, whose
    advice would be to sign it. Such a state was made with a key that
    someone else may hold: the way out is the keeper's backup, never a new
    signature over it."""
    named = state.named_keys()
    for fingerprint, verdict in sorted(state.signers.items()):
        key = named.get(fingerprint, fingerprint)
        if verdict == "REVKEYSIG":
            raise Refusal(f"{state.shown}/{DISTS}/InRelease is signed by {key}, a key revoked in your keyring, "
                          f"which nobody is to trust: {RESTORE}; if you revoked it, see \"A key revoked or lost\" "
                          "in doc/keeper.md")
        if fingerprint in retired and fingerprint not in trusted:
            raise Refusal(f"{state.shown}/{DISTS}/InRelease is signed by {key}, a key retired by a change of keys, "
                          "which the machines no longer trust: someone who holds it made this state; delete that "
                          f"secret key with gpg --delete-secret-keys {fingerprint}, {RESTORE}")


RESTORE = "restore the share from your backup (it is not your state), then publish again"


def check_trusted(state, trusted):
    """Refuses the signed state when none of the keys that the record says
    its machines trust (TRUSTED, none without a record) signs it, and when
    only keys that have expired by now sign it, which the machines refuse."""
    if trusted and not set(state.signers) & set(trusted):
        raise Refusal(f"{state.shown}/{DISTS}/InRelease is signed by {' and '.join(sorted(state.signers))}, not "
                      f"by {' or '.join(trusted)}, which its machines trust as this machine recorded: if you "
                      f"changed keys on another machine, delete {record_path(state.address)}, then publish again; "
                      f"if not, someone made this state with another key of yours: {RESTORE}")
    if "GOODSIG" not in state.signers.values():
        # The key's own refusal says how to renew it.
        for fingerprint in sorted(state.signers):
            for key in keys(colons("--list-secret-keys", "--", fingerprint)):
                check_expiry(key)
