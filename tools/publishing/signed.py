"""A place's signed state, read as a stranger's: its InRelease (a plain file,
within SMALL) checked by gpgv against a keyring, taken only when a key of the
fingerprints given signs it; the Release that it signs; the indices that
names by hash, and the pool files that those name by hash, each read from
the place within its signed size and refused when it differs. Only those
bytes are taken; nothing else of the place is read."""

import os
import subprocess

from .common import DISTS, INRELEASE, KEYRING, KEYRING_PACKAGE, PACKAGE, POOL, Refusal, SMALL, digest_of
from .repository import listed, stanzas
from .packages import deb_member, newer

UNTRUSTED = ("the share was changed, or it is not your repository's; see \"When the share holds what you did "
             "not publish\" in doc/keeper.md")


def signatures(inrelease, keyring, out):
    """The primary keys whose good signatures the file INRELEASE carries, as
    gpgv checks them with KEYRING, by fingerprint, and the keys of the
    signatures it could not check; the signed text written to OUT."""
    done = subprocess.run(["gpgv", "--status-fd", "1", "--keyring", keyring, "--output", out, inrelease],
                          capture_output=True, text=True)
    status = [line.split() for line in done.stdout.splitlines() if line.startswith("[GNUPG:] ")]
    good = {words[-1] for words in status if words[1] == "VALIDSIG"}
    unknown = {words[-1] if len(words) > 8 else words[2] for words in status if words[1] == "ERRSIG"}
    return (set() if any(words[1] == "BADSIG" for words in status) else good), unknown


class SignedState:
    """The signed state that PLACE (SHOWN as the keeper typed it) holds, signed
    by a key of ACCEPTED that the keyring file KEYRING holds: its InRelease,
    the Release it signs, its signers, and its pool files' fields by name."""

    def __init__(self, place, keyring, accepted, scratch):
        self.place, self.shown, self.scratch = place, place.shown, scratch
        self.inrelease = place.read(INRELEASE, SMALL)
        if self.inrelease is None and not any(place.facts(place.fd, name) for name in ("pool", "dists")):
            raise Refusal(f"{self.shown} holds no repository: check the share's name (a share that is not mounted? "
                          "mount it)")
        if self.inrelease is None or len(self.inrelease) > SMALL:
            raise Refusal(f"{self.shown}/{INRELEASE}: it is missing, or no file of a repository's: {UNTRUSTED}")
        copy, text = os.path.join(scratch, "InRelease"), os.path.join(scratch, "Release")
        with open(copy, "wb") as out:
            out.write(self.inrelease)
        self.signers, _ = signatures(copy, keyring, text)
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
