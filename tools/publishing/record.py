"""What this machine keeps of each repository it publishes, in a folder of
its own (XDG_STATE_HOME): the record of the last signed state seen or
signed of each repository, by its identity wherever it is served, which
refuses an older state put back (unless the keeper accepts it by its
hash), the place a move left, and a state signed by a key that its
machines do not trust (or no longer trust, since a change of keys retired
it). The record is read only as this module writes it; a line it did not
write is refused with its file and line."""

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


def record_path(address, identity=None):
    """The record of the repository IDENTITY, wherever it is served; without
    one, the record that an earlier publish kept of the repository at
    ADDRESS."""
    name = identity or hashlib.sha256(address.encode()).hexdigest()[:32]
    return os.path.join(state_folder(), "state-" + name)


NUMBER = re.compile(r"[0-9]{1,11}(\.[0-9]+)?")
MOVED = ("Moved-To", "Moved-On", "Moved-State", "Moved-From")

# What the record of a repository holds, each line "Name: value" as
# write_record writes it: the repository's identity, its address, the date
# of the last signed state seen or signed there, its InRelease's hash, the
# keys that its machines trust, and the keys they trusted once and no
# longer do; after a move to another place, the new address, the move's
# date, its state's InRelease hash and the folder it was published in. A
# record of an earlier publish's, kept by address, names the identity that
# its repository took since.
RECORD_FIELDS = {
    "Repository": lambda value: bool(re.fullmatch(r"[0-9a-f]{32}", value)),
    "Address": lambda value: bool(value),
    "Moved-To": lambda value: bool(value),
    "Moved-On": lambda value: bool(NUMBER.fullmatch(value)),
    "Moved-State": lambda value: bool(re.fullmatch(r"[0-9a-f]{64}", value)),
    "Moved-From": lambda value: value.startswith("/"),
    "Date": lambda value: bool(NUMBER.fullmatch(value)),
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
    if any(name in found for name in MOVED) and not all(name in found for name in MOVED):
        raise Refusal(f"{path}: it lacks one of its {', '.join(MOVED)} lines: put back what you changed there, or "
                      "delete the file and check the share as doc/keeper.md says (The record)")
    return found


def record_file(address, identity):
    """The file of the record that read_record reads."""
    for path in (record_path(address, identity), record_path(address)):
        if os.path.exists(path):
            return path
    return newest_record_path(address) or record_path(address, identity)


def record_fields(address, identity):
    """The fields of the record of the repository IDENTITY served at
    ADDRESS: its own, else (before its first publish from this machine)
    the one an earlier publish kept of ADDRESS, unless that one went to
    another repository, else the newest record of another repository at
    ADDRESS, whose machines this one's meets there. A state without an
    identity is read against the record of the identity that its
    address's record names, if any: it is older than that identity."""
    if identity:
        found = parse_record(record_path(address, identity))
        if found is None:
            found = parse_record(record_path(address))
            if found is not None and found.get("Repository", identity) != identity:
                found = None
        return found or newest_record_at(address)
    found = parse_record(record_path(address))
    if found is not None and "Repository" in found:
        return parse_record(record_path(address, found["Repository"])) or found
    return found


def newest_record_path(address):
    """The newest record of a repository at ADDRESS, or none."""
    folder = state_folder()
    paths = [os.path.join(folder, name) for name in sorted(os.listdir(folder))
             if name.startswith("state-") and not name.endswith(".new")]
    here = [(float(fields["Date"]), path) for path, fields in ((path, parse_record(path)) for path in paths)
            if fields and fields.get("Address") == address]
    return max(here)[1] if here else None


def newest_record_at(address):
    path = newest_record_path(address)
    return parse_record(path) if path else None


def read_record(address, identity=None):
    """What this machine recorded of the repository IDENTITY at ADDRESS:
    the date and InRelease hash of the state it saw last, the keys its
    machines trust (none in a record of an earlier publish), the keys
    retired from it, and the record's fields; or none."""
    found = record_fields(address, identity)
    if found is None:
        return None
    return (float(found["Date"]), found["InRelease-SHA256"], found.get("Keys", "").split(),
            found.get("Retired", "").split(), found)


def retired_keys():
    """Every key that the machines of any repository published from this
    machine no longer trust, since a change of keys retired it."""
    folder = state_folder()
    retired = set()
    for name in sorted(os.listdir(folder)):
        if name.startswith("state-") and not name.endswith(".new"):
            retired.update((parse_record(os.path.join(folder, name)) or {}).get("Retired", "").split())
    return retired


def replace_record(path, text):
    with open(path + ".new", "w", encoding="utf-8") as record:
        record.write(text)
    os.replace(path + ".new", path)


def write_record(address, identity, seconds, digest, trusted, before, moved=None):
    """Records for the repository IDENTITY, now at ADDRESS, the state of
    SECONDS and DIGEST, whose machines trust the keys TRUSTED; of BEFORE,
    the keys that they trusted before it, each one not in TRUSTED is
    retired, with the keys the record retired already. MOVED, the fields
    of a move to another place, replaces the record's own. An earlier
    publish's record of ADDRESS is carried over, and names IDENTITY from
    then on. Returns the keys that this state retires."""
    try:
        known = read_record(address, identity)
    except Refusal:
        known = None  # written over: what it said could not be read
    retired = [key for key in before if key not in trusted]
    kept = [key for key in (known[3] if known else []) if key not in trusted and key not in retired]
    own = known[4] if known and known[4].get("Repository", identity) == identity else {}
    moves = moved or {name: value for name, value in own.items() if name in MOVED}
    replace_record(record_path(address, identity), (f"Repository: {identity}\n" if identity else "") + (
        f"Address: {address}\nDate: {seconds}\nInRelease-SHA256: {digest}\nKeys: {' '.join(trusted)}\n"
        + (f"Retired: {' '.join(kept + retired)}\n" if kept or retired else "")
        + "".join(f"{name}: {moves[name]}\n" for name in MOVED if name in moves)))
    earlier = record_path(address)
    try:
        found = parse_record(earlier) if identity else None
    except Refusal:
        found = None
    if found is not None and "Repository" not in found:
        with open(earlier, encoding="utf-8") as record:
            replace_record(earlier, record.read() + f"Repository: {identity}\n")
    return retired


def check_replay(state, accepted=None):
    """Refuses a signed state older than the one this machine last saw or
    signed of the repository, wherever it was served, unless its InRelease
    hash is ACCEPTED; and a folder that the repository moved away from.
    Returns a note when this machine has seen none yet."""
    known = read_record(state.address, state.identity)
    check_trusted(state, known[2] if known else [])
    if accepted is not None and accepted != state.digest:
        raise Refusal(f"--accept-state names {accepted}, but {state.shown}/{DISTS}/InRelease has the SHA-256 "
                      f"{state.digest}: give the hash that the refusal of its state printed")
    if known is None:
        return (f"publish-release: note: this machine has no record of {state.shown} yet: from now on it "
                "refuses an older signed state put back there")
    seconds, digest, _, _, found = known
    check_moved(state, digest, found)
    if digest != state.digest and state.date <= seconds and accepted is None:
        raise Refusal(f"{state.shown} holds a signed state of {date(state.date)}, older than the one of "
                      f"{date(seconds)} that this machine saw of this repository last: someone put an old state "
                      "back; restore the share from your backup, then publish again; if it is a state you know "
                      f"(you published a copy of the share), accept it with --accept-state {state.digest}")
    return None


def check_moved(state, digest, found):
    """Refuses the state that a move to another place left in the old one
    (the record's DIGEST is a later one), and the folder the move was
    published in."""
    if found.get("Moved-State") != state.digest:
        return
    if digest != state.digest or os.path.realpath(state.path) == found["Moved-From"]:
        raise Refusal(f"{state.shown} is where the repository was: it moved to {found['Moved-To']} on "
                      f"{date(float(found['Moved-On']))}: publish there, in the folder that it serves")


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
                      f"changed keys on another machine, delete {record_file(state.address, state.identity)}, then publish again; "
                      f"if not, someone made this state with another key of yours: {RESTORE}")
    if "GOODSIG" not in state.signers.values():
        # The key's own refusal says how to renew it.
        for fingerprint in sorted(state.signers):
            for key in keys(colons("--list-secret-keys", "--", fingerprint)):
                check_expiry(key)
