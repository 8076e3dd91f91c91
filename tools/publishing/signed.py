"""A place's signed state, read as a stranger's: its InRelease (a plain file,
within SMALL) checked by gpgv against a keyring, taken only when a key of the
fingerprints given signs it; the Release that it signs; the indices that
names by hash, and the pool files that those name by hash, each read from
the place within its signed size and refused when it differs. Only those
bytes are taken; nothing else of the place is read."""

import os
import resource
import subprocess

from .common import DISTS, INRELEASE, KEYRING, KEYRING_PACKAGE, PACKAGE, POOL, Refusal, SMALL, digest_of
from .repository import listed, stanzas
from .packages import deb_member, newer

UNTRUSTED = ("the share was changed, or it is not your repository's; see \"When the share holds what you did "
             "not publish\" in doc/keeper.md")


def armoured(data, begin, end):
    """Whether DATA is one armoured block from BEGIN to END and nothing else,
    as apt takes an InRelease (one clearsigned message) or a Release.gpg."""
    return (data.startswith(f"-----BEGIN PGP {begin}-----\n".encode()) and data.count(b"-----BEGIN PGP ") ==
            (2 if begin == "SIGNED MESSAGE" else 1) and data.endswith(f"-----END PGP {end}-----\n".encode())
            and data.count(b"-----END PGP ") == 1)


def gpgv(keyrings, *files):
    """gpgv's status lines, split, for FILES checked with each keyring file of
    KEYRINGS; what it writes is held to 4 MiB and its time to a minute."""
    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (4 * SMALL, 4 * SMALL))

    try:
        done = subprocess.run(["gpgv", "--status-fd", "1", *(word for keyring in keyrings for word in
                                                                ("--keyring", keyring)), *files],
                              capture_output=True, text=True, timeout=60, preexec_fn=limited)
    except subprocess.TimeoutExpired:
        return []
    return [line.split() for line in done.stdout.splitlines() if line.startswith("[GNUPG:] ")]


def signatures(inrelease, keyrings, out):
    """The primary keys whose good signatures the file INRELEASE carries, as
    gpgv checks them with the keyring files KEYRINGS, by fingerprint, and the
    keys of the signatures it could not check; the signed text written to
    OUT. A file that is no clearsigned message alone (a compressed one, or
    one with bytes after its signature) has none."""
    with open(inrelease, "rb") as data:
        if not armoured(data.read(), "SIGNED MESSAGE", "SIGNATURE"):
            return set(), set()
    status = gpgv(keyrings, "--output", out, inrelease)
    good = {words[-1] for words in status if words[1] == "VALIDSIG"}
    unknown = {words[-1] if len(words) > 8 else words[2] for words in status if words[1] == "ERRSIG"}
    return (set() if any(words[1] == "BADSIG" for words in status) else good), unknown


class SignedState:
    """The signed state that PLACE (SHOWN as the keeper typed it) holds, signed
    by a key of ACCEPTED that the keyring files KEYRINGS hold: its InRelease,
    the Release it signs, its signers, and its pool files' fields by name."""

    def __init__(self, place, keyrings, accepted, scratch):
        self.place, self.shown, self.scratch = place, place.shown, scratch
        self.inrelease = place.read(INRELEASE, SMALL)
        if self.inrelease is None and not any(place.facts(place.fd, name) for name in ("pool", "dists")):
            raise Refusal(f"{self.shown} holds no repository: check the share's name (a share that is not mounted? "
                          "mount it)")
        if self.inrelease is None or len(self.inrelease) > SMALL:
            raise Refusal(f"{self.shown}/{INRELEASE}: it is missing, or no file of a repository's: {UNTRUSTED}")
        if not armoured(self.inrelease, "SIGNED MESSAGE", "SIGNATURE"):
            raise Refusal(f"{self.shown}/{INRELEASE}: it is no clearsigned message alone, as apt takes an InRelease: "
                          f"{UNTRUSTED}")
        copy, text = os.path.join(scratch, "InRelease"), os.path.join(scratch, "Release")
        with open(copy, "wb") as out:
            out.write(self.inrelease)
        self.signers, _ = signatures(copy, keyrings, text)
        if not self.signers & set(accepted):
            raise Refusal(f"{self.shown}/{INRELEASE} is not signed by the key {' or '.join(sorted(accepted))} that "
                          "you gave: check that fingerprint against your key's (gpg --fingerprint shows it); if it is "
                          f"right, {UNTRUSTED}")
        with open(text, "rb") as release:
            self.release = release.read()
        self.indices, self.files = {}, {}
        for algorithm, digest, size, index in listed(self.release):
            if algorithm == "SHA256" and os.path.basename(index) == "Packages":
                self.indices[index] = self.signed(f"{DISTS}/{index}", size, digest, by_hash=True)
                for found, stanza in stanzas(self.indices[index].decode("utf-8")):
                    if found.get("Package") in (PACKAGE, KEYRING_PACKAGE):
                        self.files[os.path.basename(found["Filename"])] = dict(found, text=stanza)

    def signed(self, path, size, digest, by_hash=False):
        """The bytes of PATH as the signed state names them (SIZE, DIGEST),
        from its copy by hash where BY_HASH allows; refuses them otherwise."""
        folder, _, name = path.rpartition("/")
        for candidate in ([f"{folder}/by-hash/SHA256/{digest}"] if by_hash else []) + [path]:
            data = self.place.read(candidate, size)
            if data is not None and len(data) == size and digest_of(data) == digest:
                return data
        raise Refusal(f"{self.shown}/{path}: it is missing, or not the file that {INRELEASE} signs: {UNTRUSTED}")

    def pool_file(self, name):
        found = self.files[name]
        size = int(found["Size"]) if found.get("Size", "").isdigit() else -1
        return self.signed(f"{POOL}/{name}", size, found.get("SHA256", ""))

    def newest_keyring(self):
        """The name of the newest keyring package of the state, and a copy of it
        in the scratch folder."""
        names = [name for name, found in self.files.items() if found["Package"] == KEYRING_PACKAGE]
        if not names:
            raise Refusal(f"{self.shown}: its signed state has no {KEYRING_PACKAGE}: {UNTRUSTED}")
        name = names[0]
        for other in names[1:]:
            name = other if newer(self.files[other]["Version"], self.files[name]["Version"]) else name
        copy = os.path.join(self.scratch, name)
        with open(copy, "wb") as out:
            out.write(self.pool_file(name))
        return name, copy

    def address(self):
        _, copy = self.newest_keyring()
        sources = deb_member(copy, f"usr/share/{KEYRING_PACKAGE}/{PACKAGE}.sources") or b""
        return next((line[len("URIs: "):] for line in sources.decode(errors="replace").splitlines()
                     if line.startswith("URIs: ")), "no address")

    def keyring(self):
        _, copy = self.newest_keyring()
        return deb_member(copy, f"usr/share/keyrings/{KEYRING}") or b""
