"""A state of the repository written into a place: a share (or a web
server's folder) that others may write to, whose every name, link, special
file and size is a stranger's. The place's folder is opened without following a
link, and every folder in it through its parent's descriptor, with
O_NOFOLLOW; a file is read only when it is a plain file, never more than
its expected size and a byte; every file is written under a name of its own
and renamed over its place, so that no write goes through a link. The
files go in the order that keeps every machine on a whole old or a whole
new state: the pool files, the indices by hash, the plain indices, then
Release.gpg, Release and InRelease, then the files at the top; last, what
the repository's own folders hold that this state does not is removed:
named when the keeper never published it, quietly when it is an older
state's or a killed write's."""

import contextlib
import errno
import hashlib
import os
import secrets
import shlex
import stat

from .common import INRELEASE, KEYRING, Refusal, SETUP, SMALL, digest_of, printable

TEMPORARY = ".publish-release-"  # a name that this publish writes under, then renames
OWN = ("pool", "dists")  # the repository's own folders: nothing else is to be there
DEEPEST = 8  # far below the deepest folder of a state (dists/stable/main/binary-all/by-hash/SHA256)
LAST = ("dists/stable/Release.gpg", "dists/stable/Release", INRELEASE)
KINDS = ((stat.S_ISLNK, "a symbolic link"), (stat.S_ISFIFO, "a FIFO"), (stat.S_ISCHR, "a device"),
         (stat.S_ISBLK, "a device"), (stat.S_ISSOCK, "a socket"), (stat.S_ISDIR, "a folder"))
FOLDER = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW


def kind(mode):
    """What a file of MODE is, as the keeper is told, or none for a plain file."""
    return next((what for test, what in KINDS if test(mode)), None if stat.S_ISREG(mode) else "a special file")


def order(path):
    """Where PATH comes in the writing of a state."""
    if path.startswith("pool/"):
        return 0, path
    if "/by-hash/" in path:
        return 1, path
    if path in LAST:
        return 3 + LAST.index(path), path
    return (2 if path.startswith("dists/") else 6), path


class Place:
    """The folder TOP, SHOWN as the keeper typed it, opened without following
    a link. REQUIRES: close() when done."""

    def __init__(self, top, shown):
        self.top, self.shown, self.opened, self.real = top, shown, {}, os.path.realpath(top)
        try:
            self.fd = os.open(top, FOLDER)
        except FileNotFoundError:
            raise Refusal(f"{shown}: no such folder: check its name (a share that is not mounted?); to copy "
                          f"the repository to a new folder, make it first: mkdir {shlex.quote(shown)}") from None
        except OSError:
            facts = os.lstat(top)
            if stat.S_ISDIR(facts.st_mode):
                raise  # a folder that cannot be opened: the line of the error says why
            what = (kind(facts.st_mode) or "a file") + (f" to {printable(os.readlink(top))}"
                                                        if stat.S_ISLNK(facts.st_mode) else "")
            raise Refusal(f"{shown}: it is {what}, not a folder: give the folder itself; if someone put it there, "
                          f"remove it (rm {shlex.quote(shown)}), then publish again") from None
        self.opened[""] = self.fd

    def close(self):
        for fd in self.opened.values():
            os.close(fd)
        self.opened = {}

    def reopen(self):
        """Forgets every folder opened within the place, so that each is entered
        afresh from the place's own: one moved away since is not written into.
        Refuses when the place's folder itself is no longer the one opened."""
        for relative in [relative for relative in self.opened if relative]:
            os.close(self.opened.pop(relative))
        facts, opened = os.stat(self.top, follow_symlinks=False), os.fstat(self.fd)
        if (facts.st_dev, facts.st_ino) != (opened.st_dev, opened.st_ino):
            raise Refusal(f"{self.shown} changed while this publish wrote there (moved away, or another folder put "
                          "in its place): check it, then publish again")

    @contextlib.contextmanager
    def at(self, path):
        """Names PATH of the place, as the keeper typed it, in an OSError of what
        is done with it."""
        try:
            yield
        except OSError as error:
            error.filename = f"{self.shown}/{path}"
            raise

    def folder(self, relative, make=False):
        """The descriptor of the folder RELATIVE ("" for the place itself),
        entered part by part without following a link; none when a part is
        missing, unless MAKE: then it is made, and whatever else stands in its
        place is removed first."""
        if relative in self.opened:
            return self.opened[relative]
        parent, _, name = relative.rpartition("/")
        top = self.folder(parent, make)
        if top is None:
            return None
        facts = self.facts(top, name)
        if facts is None or not stat.S_ISDIR(facts.st_mode):
            if not make:
                return None
            if facts is not None:
                self.remove(top, name)
            os.mkdir(name, 0o755, dir_fd=top)
        try:
            fd = os.open(name, FOLDER, dir_fd=top)
        except OSError as error:
            if error.errno not in (errno.ELOOP, errno.ENOTDIR, errno.ENOENT):
                error.filename = f"{self.shown}/{relative}"
                raise
            raise Refusal(f"{self.shown}/{relative} changed while this publish wrote there: publish again") from None
        self.opened[relative] = fd
        if make:
            self.readable(fd)
        return fd

    @staticmethod
    def readable(fd):
        """Makes the folder FD readable and enterable by all, as a web server and
        the machines' apt need, where it is not."""
        mode = os.fstat(fd).st_mode & 0o7777
        if mode & 0o755 != 0o755:
            with contextlib.suppress(PermissionError):  # another's folder: its owner keeps its mode
                os.fchmod(fd, mode | 0o755)

    @staticmethod
    def facts(folder_fd, name):
        try:
            return os.stat(name, dir_fd=folder_fd, follow_symlinks=False)
        except FileNotFoundError:
            return None

    def survey(self):
        """Every entry of the repository's own folders and its files at the top,
        by path, with what lstat says of it; no folder deeper than DEEPEST is
        entered, and none through a link."""
        found, pending = {}, [""]
        while pending:
            relative = pending.pop()
            fd = self.folder(relative)
            if fd is None:
                continue
            with os.scandir(fd) as entries:
                for entry in entries:
                    if not relative and entry.name not in (*OWN, SETUP, KEYRING) and \
                            not entry.name.startswith(TEMPORARY):
                        continue  # the place's own, not the repository's
                    path = f"{relative}/{entry.name}" if relative else entry.name
                    found[path] = entry.stat(follow_symlinks=False)
                    if stat.S_ISDIR(found[path].st_mode) and path.count("/") < DEEPEST:
                        pending.append(path)
        return found

    def read(self, path, limit):
        """The bytes of the plain file PATH, at most LIMIT and one, or none when
        it is missing or is no plain file."""
        folder, _, name = path.rpartition("/")
        fd = self.folder(folder)
        try:
            if fd is None:
                return None
            file = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY, dir_fd=fd)
        except OSError:
            return None  # missing, or a link
        with os.fdopen(file, "rb") as data:
            return data.read(limit + 1) if stat.S_ISREG(os.fstat(file).st_mode) else None

    def put(self, path, source):
        """Writes the keeper's file SOURCE as PATH, readable by all, by a rename
        over whatever stands there."""
        folder, _, name = path.rpartition("/")
        fd = self.folder(folder, make=True)
        temporary = TEMPORARY + secrets.token_hex(8)
        with open(source, "rb") as data, os.fdopen(os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL |
                                                            os.O_NOFOLLOW, 0o644, dir_fd=fd), "wb") as out:
            while piece := data.read(1 << 20):
                out.write(piece)
            os.fchmod(out.fileno(), 0o644)
        facts = self.facts(fd, name)
        if facts is not None and stat.S_ISDIR(facts.st_mode):
            self.remove(fd, name)
        os.replace(temporary, name, src_dir_fd=fd, dst_dir_fd=fd)

    def remove(self, folder_fd, name):
        """Removes NAME of the folder FOLDER_FD, a folder whole, however deep,
        never through a link: each folder's entries are moved up beside it
        under names of this publish's own, then it is removed, and so on."""
        pending = [name]
        while pending:
            name = pending.pop()
            try:
                os.unlink(name, dir_fd=folder_fd)
                continue
            except FileNotFoundError:
                continue
            except (IsADirectoryError, PermissionError):
                if not stat.S_ISDIR(os.stat(name, dir_fd=folder_fd, follow_symlinks=False).st_mode):
                    raise
            inner = os.open(name, FOLDER, dir_fd=folder_fd)
            try:
                for entry in os.listdir(inner):
                    moved = TEMPORARY + secrets.token_hex(8)
                    os.rename(entry, moved, src_dir_fd=inner, dst_dir_fd=folder_fd)
                    pending.append(moved)
            finally:
                os.close(inner)
            os.rmdir(name, dir_fd=folder_fd)

    def remove_path(self, path):
        folder, _, name = path.rpartition("/")
        fd = self.folder(folder)
        if fd is not None:
            self.remove(fd, name)


def held(place, path, facts, candidates):
    """The SHA-256 of the plain file PATH when it is one of CANDIDATES
    ({sha256: size}), read no further than the largest, or when it is a file
    by hash that holds what its name says (an index of an older state's);
    none otherwise."""
    folder, _, name = path.rpartition("/")
    algorithm = folder.rpartition("/by-hash/")[2].lower() if "/by-hash/" in folder else None
    if kind(facts.st_mode) or not (candidates or algorithm):
        return None
    data = place.read(path, max([*candidates.values(), SMALL if algorithm else 0]))
    if data is None:
        return None
    if algorithm in ("sha256", "sha512") and hashlib.new(algorithm, data).hexdigest() == name:
        return digest_of(data)
    return digest_of(data) if candidates.get(digest_of(data)) == len(data) else None


def compared(place, found, files, before):
    """What the place holds (FOUND, by path) against FILES, the state to write,
    and BEFORE, the state it held as the keeper published it, or none: the
    paths that hold their file already, the paths to remove, and what the
    keeper is to be told of what neither accounts for."""
    folders = {path.rpartition("/")[0] for path in files}
    folders |= {folder[:at] for folder in folders for at in range(len(folder)) if folder[at] == "/"}
    right, extra, findings = set(), [], []
    for path, facts in sorted(found.items()):
        within, _, name = path.rpartition("/")
        if (path in folders and stat.S_ISDIR(facts.st_mode)) or (within and within not in folders):
            continue  # a folder on the way, or within a folder that goes whole
        ours = {entry[1]: entry[0] for entry in (files.get(path), (before or {}).get(path)) if entry}
        found_sha = None if name.startswith(TEMPORARY) else held(place, path, facts, ours)
        what = kind(facts.st_mode)
        if path in files and found_sha == files[path][1]:
            right.add(path)
        elif path in files or path in folders:
            if not found_sha and path != INRELEASE:  # what the place's InRelease is, is judged before
                findings.append(f"{printable(path)} {'was ' + what if what else 'changed'}")
        else:
            extra.append(path)
            if not found_sha and not name.startswith(TEMPORARY):
                findings.append(f"{printable(path)}, {what + ', ' if what else ''}which you did not publish, "
                                "removed")
    broken = {path for path in folders & set(found) if not stat.S_ISDIR(found[path].st_mode)}
    if before and not found:
        findings.append("all its files removed")
    for path in sorted(set(before or ()) & set(files) - set(found)) if found else ():
        if not any(path.startswith(folder + "/") for folder in broken):
            findings.append(f"{path} removed")
    return right, extra, findings


def write_state(place, files, source, before):
    """Writes FILES ({path: (size, sha256)}) into PLACE, each file read from
    SOURCE(path), the keeper's copy, and only where the place does not hold
    it yet. BEFORE is the state that the place held as the keeper published
    it ({path: (size, sha256)}), or none. Returns what the place held that
    neither accounts for: a short text each."""
    place.reopen()
    right, extra, findings = compared(place, place.survey(), files, before)
    place.readable(place.fd)
    for path in sorted(set(files) - right, key=order):
        with place.at(path):
            place.put(path, source(path))
    for path in sorted(extra, reverse=True):
        with place.at(path):
            place.remove_path(path)
    place.reopen()
    if digest_of(place.read(INRELEASE, SMALL) or b"") != files[INRELEASE][1]:
        raise Refusal(f"{place.shown}/{INRELEASE} changed while this publish wrote it: publish again")
    return findings
