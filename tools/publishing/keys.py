"""The keeper's keys, as gpg lists them: the secret key that --key names, the
part of it that signs, its expiry (refused once expired, warned of within
WARN_DAYS days, each with the command that renews it), a passphrase that
cannot be asked for, and whether the key is the repository's own. A listing
of the keeper's keyring is asked of gpg once per publish, since its keys do
not change while a publish runs."""

import functools
import os
import re
import subprocess
import sys
import tempfile
import time

from .common import Refusal, date, printable


WARN_DAYS = 180
RENEW_FOR = "2y"


def keyring_home():
    return os.environ.get("GNUPGHOME", "~/.gnupg")


def colons(*arguments):
    """gpg's machine-readable listing: a list of records, each a list of
    fields; none when gpg finds no such key. A listing of the keyring is
    asked of gpg once; one of a file (--show-keys) each time. REQUIRES: the
    caller changes no record of it."""
    return gpg_listing(*arguments) if "--show-keys" in arguments else keyring_listing(*arguments)


@functools.cache
def keyring_listing(*arguments):
    """A listing of the keeper's keyring: its keys do not change while a
    publish runs, so gpg is asked each once."""
    return gpg_listing(*arguments)


def gpg_listing(*arguments):
    """gpg's listing, asked of it now; a file's (--show-keys) in a home of its
    own, whatever the keeper's keyring is."""
    with tempfile.TemporaryDirectory() as home:
        done = subprocess.run(["gpg", "--batch", "--with-colons", "--fixed-list-mode", "--with-keygrip",
                               *(["--homedir", home] if "--show-keys" in arguments else []), *arguments],
                              capture_output=True)
    return [] if done.returncode != 0 else [
        line.split(":") for line in done.stdout.decode(errors="replace").splitlines()]


def unescaped(field):
    """A field of gpg's listing, with its \\xNN escapes undone."""
    return field.encode().decode("unicode_escape").encode("latin-1").decode(errors="replace")


class Key:
    """One primary key of a listing, with its subkeys: fingerprint, first
    user id, and for each (sub)key its fingerprint, keygrip, validity, expiry
    (0 for none), capabilities and whether its secret part is there."""

    def __init__(self):
        self.fingerprint = ""
        self.uid = ""
        self.parts = []

    @property
    def primary(self):
        return self.parts[0]

    def __str__(self):
        return f"{self.fingerprint} ({self.uid})" if self.uid else self.fingerprint


def keys(records):
    """The keys of a gpg listing, in its order."""
    found = []
    for record in records:
        kind = record[0]
        if kind in ("pub", "sec"):
            found.append(Key())
        if not found:
            continue
        key = found[-1]
        if kind in ("pub", "sec", "sub", "ssb"):
            key.parts.append({"validity": record[1], "created": int(record[5] or 0),
                              "expires": int(record[6] or 0), "usage": record[11],
                              "secret": kind in ("sec", "ssb") and record[14] not in ("#", ">"),
                              "fingerprint": "", "keygrip": ""})
        elif kind == "fpr" and key.parts:
            key.parts[-1]["fingerprint"] = record[9]
            if len(key.parts) == 1:
                key.fingerprint = record[9]
        elif kind == "grp" and key.parts:
            key.parts[-1]["keygrip"] = record[9]
        elif kind == "uid" and not key.uid:
            key.uid = unescaped(record[9])
    return found


def secret_key(name, known):
    """The one secret key that NAME names; an address names the key whose
    address it is, not every key whose address ends with it (keeper@ beside
    new-keeper@). KNOWN is the repository's keys, by fingerprint, as they
    are named when NAME names none."""
    home = keyring_home()
    if "GNUPGHOME" in os.environ and not os.path.isdir(home):
        raise Refusal(f"the keyring {home} that GNUPGHOME names does not exist: set GNUPGHOME to your keyring's "
                      "folder, or unset it for ~/.gnupg, then publish again")
    exact = "@" in name and not name.startswith("<")
    found = keys(colons("--list-secret-keys", "--", f"<{name}>" if exact else name))
    if not found:
        held = keys(colons("--list-secret-keys"))
        listed = ", ".join(str(key) for key in held) or "none"
        if not known and not held:
            raise Refusal(f'no secret key "{name}" in the keyring {home}: make one as doc/keeper.md says')
        if not known:
            raise Refusal(f'no secret key "{name}" in the keyring {home}, whose secret keys are: {listed}: give the '
                          "fingerprint of the one you mean, or make a new key as doc/keeper.md says")
        if not set(known) & {key.fingerprint for key in held}:
            raise Refusal(f'no secret key "{name}" in the keyring {home}, which holds none of your repository\'s '
                          f"keys ({' and '.join(known.values())}): import it from its backup (gpg --import "
                          "/media/usb/corpsquiz-keeper-key.asc, as doc/keeper.md writes it), then publish again")
        raise Refusal(f'no secret key "{name}" in the keyring {home}, whose secret keys are: {listed}; '
                      f"your repository is signed by {' and '.join(known.values())}: give --key with its fingerprint")
    if len(found) > 1:
        raise Refusal(f'"{name}" names more than one key: give the fingerprint of the one to sign with')
    return found[0]


def check_copy(key, theirs):
    """Refuses KEY when the machines' copy of it (THEIRS, a Key of their
    keyring, or none) expires later: a backup from before a renewal, which
    would undo the renewal on the machines."""
    ours, later = key.primary["expires"], theirs.primary["expires"] if theirs else 0
    if theirs and ours and (not later or later > ours):
        raise Refusal(f"your keyring's copy of the key {key} expires on {date(ours)}, before the machines' copy "
                      f"({date(later) if later else 'never'}), from a renewal since: renew it again with gpg "
                      f"--quick-set-expire {key.fingerprint} {RENEW_FOR}, then publish again")


def signing_part(key):
    """The part of KEY that gpg signs with: its newest usable signing subkey
    with a secret part, else the primary key."""
    usable = [part for part in key.parts[1:]
              if "s" in part["usage"] and part["secret"] and part["validity"] not in ("e", "r", "d", "i")
              and not (part["expires"] and part["expires"] <= time.time())]
    return max(usable, key=lambda part: part["created"]) if usable else key.primary


def check_expiry(key):
    """Refuses KEY when it or the subkey it signs with has expired; returns a
    warning for each that expires within WARN_DAYS days; each with the
    command that renews it."""
    renew = f"gpg --quick-set-expire {key.fingerprint} {RENEW_FOR}"
    pieces = [(key.primary, f"the key {key}", renew)]
    part = signing_part(key)
    if part is key.primary and "s" not in part["usage"]:
        signing = [piece for piece in key.parts[1:] if "s" in piece["usage"] and piece["secret"]]
        if not signing:
            raise Refusal(f"the key {key} has no secret part that signs: give --key a key made as doc/keeper.md says")
        part = max(signing, key=lambda piece: piece["created"])
    if part is not key.primary:
        pieces.append((part, f"the signing subkey {part['fingerprint']} of the key {key}",
                       f"{renew} {part['fingerprint']}"))
    now = time.time()
    for piece, what, command in pieces:
        if piece["expires"] and piece["expires"] <= now:
            raise Refusal(f"{what} expired on {date(piece['expires'])}, and the machines refuse what it signs: "
                          f"renew it with {command}, then publish again")
    return [f"publish-release: warning: {what} expires on {date(piece['expires'])}, in "
            f"{int((piece['expires'] - now) // 86400)} days, and the machines refuse what it signs from "
            f"then on: renew it now with {command}, then publish again"
            for piece, what, command in pieces
            if piece["expires"] and piece["expires"] - now < WARN_DAYS * 86400]


def check_passphrase(key):
    """Refuses KEY when signing would ask for a passphrase with no terminal to
    type it in; gpg's own message for that is about an ioctl."""
    grip = signing_part(key)["keygrip"]
    info = subprocess.run(["gpg-connect-agent", f"KEYINFO {grip}", "/bye"],
                          capture_output=True).stdout.decode(errors="replace").split()
    # S KEYINFO <keygrip> <type> <serial> <idstr> <cached> <protection> ...
    asks = len(info) > 7 and info[0] == "S" and info[7] == "P" and info[6] != "1"
    if not asks:
        return
    if not sys.stdin.isatty():
        raise Refusal(f"the key {key} asks for its passphrase, and there is no terminal to type it in: "
                      "run publish-release in a terminal")
    os.environ["GPG_TTY"] = os.ttyname(0)


def fingerprint_of(text):
    """The fingerprint that TEXT gives, in a form that gpg prints: whole, in
    groups of four, in capitals or small letters, after 0x or not; refuses a
    key id, which names no key surely, and what is no fingerprint."""
    if not text.strip():
        raise Refusal("--fingerprint is given no value: give the fingerprint (an empty variable?)")
    digits = re.sub(r"\s", "", text).upper()
    digits = digits[2:] if digits.startswith("0X") else digits
    if re.fullmatch(r"[0-9A-F]{40}|[0-9A-F]{64}", digits):
        return digits
    if re.fullmatch(r"[0-9A-F]{8}|[0-9A-F]{16}", digits):
        raise Refusal(f'"{text}" is a key id, not a fingerprint: give the whole fingerprint, as gpg --fingerprint '
                      "prints it")
    raise Refusal(f'"{printable(text)}" is not a fingerprint: give it as gpg --fingerprint prints it')


def check_key(repository, key, rotate_to):
    """Refuses KEY unless it is the repository's own; returns the keys to sign
    with, the old one first during a change of keys."""
    own = repository.keys[0] if repository.keys else None
    coming = repository.keys[1] if len(repository.keys) > 1 else None
    named = repository.named_keys()
    name = lambda fpr: named.get(fpr, fpr)
    if rotate_to:
        if key.fingerprint != own:
            raise Refusal(f"the key {key} is not your repository's key, {name(own)}: give --key {own} with "
                          "--rotate-to")
        if rotate_to.fingerprint == own:
            raise Refusal(f"--rotate-to names the key {key} that signs your repository already: give the new "
                          "key's fingerprint")
        return [key, rotate_to]
    if coming and key.fingerprint == own:
        raise Refusal(f"your repository is changing its key from {name(own)} to {name(coming)}: give --key "
                      f"{coming}")
    if own and key.fingerprint not in (own, coming):
        raise Refusal(f"the key {key} is not your repository's key, {name(own)}: give --key {own}, or change "
                      "keys with --rotate-to as doc/keeper.md says")
    return [key]
