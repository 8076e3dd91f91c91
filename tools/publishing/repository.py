"""The keeper's repository: a folder on the keeper's machine, beside the key,
which every publish builds on and every place it is served from only
receives a copy of. CORPSQUIZ_REPOSITORY names it; by default it is
~/.local/share/corpsquiz-repository. It holds every file of every state that
the repository signed (the pool files, the signed indices, the newest
keyring package and the keyring it gives, at the top), each once, named by
its SHA-256, in files/; in states/, what each state held, by path; in
current, the state that the machines are to have; in places, the state last
copied to each place. A new state's files go in first, then its record, then
current is renamed over it: a stop at any instant leaves the current state
whole. One publish at a time holds its lock. What the folder holds is the
keeper's own, read as it was written."""

import fcntl
import functools
import json
import os
import re
import shutil
import tempfile

from .common import DISTS, KEYRING, KEYRING_PACKAGE, PACKAGE, POOL, Refusal
from .keys import colons, keys
from .packages import deb_member, newer


def default_folder():
    return os.environ.get("CORPSQUIZ_REPOSITORY") or os.path.join(
        os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share"),
        "corpsquiz-repository")


def stanzas(text):
    """The stanzas of a Packages index, each as its fields (as deb822 reads
    them) with its own text, which a new index copies byte for byte."""
    from debian import deb822
    return [(dict(deb822.Packages(stanza)), stanza.strip("\n")) for stanza in text.split("\n\n") if stanza.strip()]


def listed(release):
    """The files that a Release text names: (algorithm, digest, size, path)
    each."""
    from debian import deb822
    fields = deb822.Release(release)
    return [(algorithm, entry[algorithm.lower()], int(entry["size"]), entry["name"])
            for algorithm in ("MD5Sum", "SHA1", "SHA256", "SHA512") for entry in fields.get(algorithm, [])]


TEMPORARY = ".tmp-"  # a file of the folder's being written, which a stop may leave


def replace(path, text):
    """Writes the keeper's file PATH whole or not at all."""
    with tempfile.NamedTemporaryFile("w", dir=os.path.dirname(path), prefix=TEMPORARY, delete=False,
                                     encoding="utf-8") as out:
        out.write(text)
    os.replace(out.name, path)


class Repository:
    """The keeper's repository in the folder PATH: whether it holds one, and
    its current state (what it holds, its Packages stanzas, its keys and the
    machines' address)."""

    def __init__(self, path):
        self.path = path
        self.exists = os.path.isfile(self.file("current"))

    def lock(self):
        """Takes the repository's lock, for the life of the process; refuses
        while another publish holds it."""
        os.makedirs(self.path, mode=0o700, exist_ok=True)
        self.held = open(self.file("lock"), "a")
        try:
            fcntl.flock(self.held, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            raise Refusal(f"another publish of your repository ({self.path}) runs: wait for its end, then "
                          "publish again") from None
        for folder in ("", "files", "states"):  # what a stop left half written
            for name in os.listdir(self.file(folder)) if os.path.isdir(self.file(folder)) else ():
                if name.startswith(TEMPORARY):
                    os.remove(self.file(os.path.join(folder, name)))

    def file(self, path):
        return os.path.join(self.path, path)

    @functools.cached_property
    def current(self):
        """The id of the current state: its InRelease's SHA-256."""
        with open(self.file("current"), encoding="utf-8") as current:
            return current.read().strip()

    def manifest(self, state):
        """What the state STATE held: its date, and {path: (size, sha256)}."""
        return self.record(state)[0], self.record(state)[2]

    @functools.lru_cache(maxsize=None)
    def record(self, state):
        """The date of the state STATE, its number (one more than that of the
        state it followed), and what it held."""
        try:
            with open(self.file(f"states/{state}"), encoding="utf-8") as record:
                found = json.load(record)
            return found["date"], found["number"], {path: tuple(entry) for path, entry in found["files"].items()}
        except (OSError, ValueError, KeyError, TypeError) as error:
            raise Refusal(f"{self.file('states/' + state)}: {getattr(error, 'strerror', None) or 'damaged'}: put "
                          "your repository's folder back from its backup as doc/keeper.md says (Your "
                          "repository)") from None

    def commit(self, state, seconds, files, source):
        """Makes the state STATE, of SECONDS, which holds FILES ({path: (size,
        sha256)}), the current one: each file that the folder lacks is copied
        from SOURCE(path) first. REQUIRES: the lock."""
        number = self.record(self.current)[1] + 1 if self.exists else 0
        for folder in ("files", "states"):
            os.makedirs(self.file(folder), exist_ok=True)
        for path, (_, sha) in files.items():
            if not os.path.exists(self.file(f"files/{sha}")):
                with tempfile.NamedTemporaryFile(dir=self.file("files"), prefix=TEMPORARY, delete=False) as out:
                    with open(source(path), "rb") as data:
                        shutil.copyfileobj(data, out)
                os.replace(out.name, self.file(f"files/{sha}"))
        replace(self.file(f"states/{state}"), json.dumps({"date": seconds, "number": number, "files": files},
                                                         sort_keys=True))
        replace(self.file("current"), state + "\n")

    def object(self, path, state=None):
        """The keeper's copy of the file PATH of the state STATE (the current
        one by default)."""
        return self.file(f"files/{self.manifest(state or self.current)[1][path][1]}")

    @functools.cached_property
    def states(self):
        """Every state the repository signed, by id, with its date."""
        return {state: self.manifest(state)[0] for state in os.listdir(self.file("states"))
                if re.fullmatch("[0-9a-f]{64}", state)} if self.exists else {}

    @functools.cached_property
    def places(self):
        """The state last copied to each place, by the place's real path."""
        try:
            with open(self.file("places"), encoding="utf-8") as record:
                return json.load(record)
        except FileNotFoundError:
            return {}

    def copied(self, place, state):
        """Records that the folder PLACE (its real path) holds STATE now."""
        if self.places.get(place) != state:
            self.places[place] = state
            replace(self.file("places"), json.dumps(self.places, sort_keys=True, indent=0))

    @functools.cached_property
    def release(self):
        with open(self.object(f"{DISTS}/Release"), "rb") as text:
            return text.read()

    @functools.cached_property
    def files(self):
        """The current state's pool files, by name, each its Packages fields
        with its stanza's text."""
        found = {}
        for _, _, _, index in listed(self.release) if self.exists else []:
            if os.path.basename(index) == "Packages":
                with open(self.object(f"{DISTS}/{index}"), encoding="utf-8") as text:
                    for fields, stanza in stanzas(text.read()):
                        found[os.path.basename(fields["Filename"])] = dict(fields, text=stanza)
        return found

    def newest(self, package):
        """The highest version of PACKAGE in the current state, and its file's
        name."""
        best = (None, None)
        for name, found in self.files.items():
            if found["Package"] == package and (best[0] is None or newer(found["Version"], best[0])):
                best = (found["Version"], name)
        return best

    def pool(self, name):
        return self.object(f"{POOL}/{name}")

    @functools.cached_property
    def named(self):
        """The machines' keys of the current state (the repository's key first,
        the key it is changing to second), as gpg lists them."""
        return keys(colons("--show-keys", self.object(KEYRING))) if self.exists else []

    @property
    def keys(self):
        return [key.fingerprint for key in self.named]

    def named_keys(self):
        return {key.fingerprint: str(key) for key in self.named}

    @functools.cached_property
    def address(self):
        """The machines' address, as the newest keyring package's source has it."""
        _, name = self.newest(KEYRING_PACKAGE)
        sources = deb_member(self.pool(name), f"usr/share/{KEYRING_PACKAGE}/{PACKAGE}.sources") if name else None
        from debian import deb822
        return deb822.Deb822((sources or b"").decode()).get("URIs")

    def every_key(self, scratch):
        """A keyring file in SCRATCH of every key that any of the repository's
        keyring packages gave the machines, retired ones too."""
        path = os.path.join(scratch, "every.gpg")
        with open(path, "wb") as out:
            for name, found in sorted(self.files.items()):
                if found["Package"] == KEYRING_PACKAGE:
                    out.write(deb_member(self.pool(name), f"usr/share/keyrings/{KEYRING}") or b"")
        return path
