"""The repository's signed state: its InRelease checked by gpgv with the
public parts of the keeper's own secret keys, never with a key that the
share supplies; the Release text it signs, the Packages indices that names
by hash, the pool files those name by hash, and from the newest keyring
package, the machines' keys and address. Everything is read through the
share module, within the sizes that the signed state gives; python3-debian's
deb822 reads the fields of those bytes, never a file of the share."""

import email.utils
import os
import re
import subprocess

from debian import deb822

from .common import DISTS, KEYRING, KEYRING_PACKAGE, PACKAGE, POOL, Refusal, digest_of
from .keys import colons, keyring_home, keys, own_public_keys
from .share import SMALL, UNTRUSTED, check_tree, listing, ours, share_bytes
from .packages import deb_member, newer
from .record import check_signers, read_record, retired_keys


DESCRIPTION = "corpsquiz, the roster quiz of the corps"
# The repository's identity, chosen when it is made and carried in every
# signed Release's Description, wherever the repository is served.
IDENTITY = re.compile(r"\(repository ([0-9a-f]{32})\)")


def stanzas(text):
    """The stanzas of a Packages index, each as its fields (as deb822 reads
    them) with its own text, which a new index copies byte for byte."""
    found = []
    for stanza in text.split("\n\n"):
        if stanza.strip():
            found.append((dict(deb822.Packages(stanza)), stanza.strip("\n")))
    return found


def listed(release):
    """The files that a Release file (or its InRelease) names: (algorithm,
    digest, size, path) each."""
    fields = deb822.Release(release)
    return [(algorithm, entry[algorithm.lower()], int(entry["size"]), entry["name"])
            for algorithm in ("MD5Sum", "SHA1", "SHA256", "SHA512") for entry in fields.get(algorithm, [])]


def by_hash(release):
    """The by-hash files that a Release file names, relative to its folder."""
    return {os.path.join(os.path.dirname(path), "by-hash", algorithm, digest)
            for algorithm, digest, _, path in listed(release)}


def release_dates(release):
    """The Date and the Valid-Until of the Release text RELEASE, in seconds
    since the epoch; none for a field it lacks."""
    fields = deb822.Release(release)
    return tuple(email.utils.parsedate_to_datetime(fields[name]).timestamp() if fields.get(name) else None
                 for name in ("Date", "Valid-Until"))


def identity_of(release):
    """The repository's identity that the Release text RELEASE carries, or
    none."""
    found = IDENTITY.search(deb822.Release(release).get("Description", ""))
    return found.group(1) if found else None


def own_signatures(inrelease, scratch):
    """The Release text that the file INRELEASE signs, and the primary keys
    whose good signatures it carries, as the keeper's own keys check them:
    by fingerprint, what gpgv said of the key that made each (GOODSIG, or
    EXPKEYSIG or REVKEYSIG for a key expired or revoked by now); none when
    no key of the keeper's signs it."""
    out = os.path.join(scratch, "Release")
    if os.path.exists(out):
        os.remove(out)
    done = subprocess.run(["gpgv", "--status-fd", "1", "--keyring", own_public_keys(scratch), "--output",
                           out, inrelease], capture_output=True, text=True)
    status = [line.split() for line in done.stdout.splitlines() if line.startswith("[GNUPG:] ")]
    signers, verdict = {}, None
    for words in status:
        if words[1] == "NEWSIG":
            verdict = None  # each signature's lines begin so
        elif words[1] in ("GOODSIG", "EXPKEYSIG", "REVKEYSIG"):
            verdict = words[1]
        elif words[1] == "VALIDSIG" and len(words) > 2:
            signers[words[-1]] = verdict or "GOODSIG"
    if not signers or any(words[1] == "BADSIG" for words in status) or not os.path.isfile(out):
        return None
    with open(out, "rb") as release:
        return release.read(), signers


class SignedState:
    """A repository's state as its InRelease signs it, checked with the
    keeper's own keys: its Release date, the keys whose signatures it
    carries (signers, with gpgv's verdict on each), the pool files by name
    (each with its index stanza), and from its newest keyring package, the
    keyring's bytes, its keys (the repository's key first, the key it is
    changing to second) and the machines' address; its identity and the
    date until which it is valid, none in a state of an earlier publish. A
    folder without InRelease has no state (exists is false)."""

    def __init__(self, path, shown, scratch):
        self.path, self.shown, self.scratch, self.copies = path, shown, scratch, {}
        self.inrelease = os.path.join(path, DISTS, "InRelease")
        signed = share_bytes(path, f"{DISTS}/InRelease", shown, SMALL)
        self.exists = signed is not None
        self.files, self.keys, self.address, self.date, self.digest = {}, [], None, 0, None
        self.signers, self.keyring = {}, b""
        self.identity, self.valid_until = None, None
        if not self.exists:
            return
        if len(signed) > SMALL:
            raise Refusal(f"{shown}/{DISTS}/InRelease: it is larger than {SMALL} bytes, far more than a publish "
                          f"writes: {UNTRUSTED}")
        self.digest = digest_of(signed)
        # Checked and read as this copy, which nobody changes meanwhile.
        self.inrelease = os.path.join(scratch, "InRelease")
        with open(self.inrelease, "wb") as copy:
            copy.write(signed)
        release, signers = self.verified(scratch)
        self.signers = signers
        date, self.valid_until = release_dates(release)
        self.date = date or 0
        self.identity = identity_of(release)
        for algorithm, digest, size, index in listed(release):
            if algorithm == "SHA256" and os.path.basename(index) == "Packages":
                for found, text in stanzas(self.index(index, digest, size)):
                    if found.get("Package") in (PACKAGE, KEYRING_PACKAGE):
                        self.files[os.path.basename(found["Filename"])] = dict(found, text=text)
        _, name = self.newest(KEYRING_PACKAGE)
        if name is None:
            raise Refusal(f"{shown}: its signed state has no {KEYRING_PACKAGE}, so it was not made by "
                          "publish-release: start a new repository as doc/keeper.md says")
        keyring = os.path.join(scratch, "published.gpg")
        self.keyring = deb_member(self.copy_of(name), f"usr/share/keyrings/{KEYRING}") or b""
        with open(keyring, "wb") as out:
            out.write(self.keyring)
        self.named = keys(colons("--show-keys", keyring))
        self.keys = [key.fingerprint for key in self.named]
        sources = (deb_member(self.copy_of(name), f"usr/share/{KEYRING_PACKAGE}/{PACKAGE}.sources") or b"").decode()
        self.address = deb822.Deb822(sources).get("URIs")
        known = read_record(self.address, self.identity) if self.address else None
        check_signers(self, known[2] if known else [], retired_keys())
        own = {key.fingerprint for key in keys(colons("--list-secret-keys"))}
        for fingerprint in self.keys:
            if fingerprint not in signers and fingerprint in own:
                raise Refusal(f"{shown}/{DISTS}/InRelease is not signed by {fingerprint}, the repository's "
                              "key: the share was changed; see \"When the publish does not trust the share\" "
                              "in doc/keeper.md")
            if fingerprint not in signers:
                raise Refusal(f"{shown}/{DISTS}/InRelease is signed by {fingerprint}, a key of the repository "
                              f"whose secret part your keyring {keyring_home()} lacks: import it from its "
                              "backup, then publish again")

    def verified(self, scratch):
        """What own_signatures says of InRelease; refuses one that no key of
        the keeper's signs."""
        verified = own_signatures(self.inrelease, scratch)
        if verified is None:
            raise Refusal(f"{self.shown}/{DISTS}/InRelease is not signed by any key of yours (your keyring "
                          f"{keyring_home()}): the share was changed, or it is not your repository; see "
                          "\"When the publish does not trust the share\" in doc/keeper.md")
        return verified

    def index(self, index, digest, size):
        """The text of the index that InRelease names with DIGEST and SIZE:
        its copy by hash, else the plain file if it has that hash."""
        plain = f"{DISTS}/{index}"
        for candidate in (f"{os.path.dirname(plain)}/by-hash/SHA256/{digest}", plain):
            data = share_bytes(self.path, candidate, self.shown, size)
            if data is not None and len(data) == size and digest_of(data) == digest:
                return data.decode("utf-8")
        raise Refusal(f"{self.shown}/{DISTS}/{index}: it is not the index that InRelease signs: the share was "
                      "changed; see \"When the publish does not trust the share\" in doc/keeper.md")

    def pool(self, name):
        return os.path.join(self.path, POOL, name)

    def check_file(self, name):
        """The bytes of the signed pool file NAME; refuses it when it is
        missing or differs."""
        shown = f"{self.shown}/{POOL}/{name}"
        size = self.files[name].get("Size", "")
        size = int(size) if size.isascii() and size.isdigit() else 0
        data = share_bytes(self.path, f"{POOL}/{name}", self.shown, size)
        if data is None:
            raise Refusal(f"{shown}: the repository's signed index names it, but it is missing: copy the "
                          "released file back there as doc/keeper.md says, then publish again")
        if len(data) != size or digest_of(data) != self.files[name].get("SHA256"):
            raise Refusal(f"{shown}: it is not the file that the repository's signed index names: copy the "
                          "released file back over it as doc/keeper.md says, then publish again")
        return data

    def copy_of(self, name):
        """A copy, in the scratch folder, of the signed pool file NAME as
        check_file reads it, for the tools that read a file by its name."""
        if name not in self.copies:
            self.copies[name] = os.path.join(self.scratch, name)
            with open(self.copies[name], "wb") as copy:
                copy.write(self.check_file(name))
        return self.copies[name]

    def newest(self, package):
        """The highest version of PACKAGE in this state, and its file's name."""
        best = (None, None)
        for name, found in self.files.items():
            if found["Package"] == package and (best[0] is None or newer(found["Version"], best[0])):
                best = (found["Version"], name)
        return best

    def named_keys(self):
        """The repository's keys, by fingerprint, each as messages name it."""
        return {key.fingerprint: str(key) for key in getattr(self, "named", [])}


def check_pool(state, tolerated):
    """Refuses a signed pool file that is missing or differs, and a file of
    this project's names that no signed index names, unless this publish
    writes it over (TOLERATED)."""
    for name in sorted(state.files):
        state.check_file(name)
    for name in sorted(listing(state.path, POOL, state.shown)):
        if ours(name) and name not in state.files and name not in tolerated:
            raise Refusal(f"{state.shown}/{POOL}/{name}: no signed index of the repository names it, so "
                          "nobody published it there: move it out of the share as doc/keeper.md says, then "
                          "publish again")
    check_tree(state.path, state.shown)
