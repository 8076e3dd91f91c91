"""The share read as a stranger's: how the publish reads, lists, stats and
makes readable what the repository holds before it trusts it. Nothing in the
repository is followed through a link (each folder on the way is entered by
its descriptor, with O_NOFOLLOW), a link or a special file where a file or
a folder is to be is refused by name, every read is bounded by the size
that the caller trusts, and a name read from the share is taken only as a
pool file's name of this project's own (POOL_NAME). A refusal names the
path as the keeper typed it, with what to do."""

import hashlib
import os
import re
import stat

from .common import KEYRING, KEYRING_PACKAGE, PACKAGE, POOL, Refusal, SETUP


def ours(name):
    """Whether a pool file's name is one of this project's packages'."""
    return name.endswith(".deb") and (name.startswith(f"{PACKAGE}_") or name.startswith(f"{KEYRING_PACKAGE}_"))


# A pool file's name as this tool writes it: a plain name, of a folder's
# own, that no name read from the share may go beyond.
POOL_NAME = re.compile(rf"({re.escape(PACKAGE)}|{re.escape(KEYRING_PACKAGE)})_[A-Za-z0-9.+~-]+_[a-z0-9-]+\.deb")


def pool_names(names, where, todo):
    """NAMES, read from the share's file WHERE, as a set; refuses a name that
    is no pool file's name of this project's (POOL_NAME), shown with its
    unprintable characters as "?", with TODO."""
    for name in names:
        if not POOL_NAME.fullmatch(name):
            shown_name = "".join(c if c.isprintable() else "?" for c in name)
            raise Refusal(f'{where} names "{shown_name}", which is no file of the repository\'s pool: {todo}')
    return set(names)


# What the share holds is a stranger's: nothing in the repository is
# followed through a link, a file that is no plain file (or a folder that
# is none) is refused by name, and every read is bounded.
SMALL = 1 << 20  # InRelease and the lock's owner file: far more than a publish writes
UNTRUSTED = "the share was changed; see \"When the publish does not trust the share\" in doc/keeper.md"
KINDS = ((stat.S_ISLNK, "a symbolic link"), (stat.S_ISFIFO, "a FIFO"), (stat.S_ISCHR, "a device"),
         (stat.S_ISBLK, "a device"), (stat.S_ISSOCK, "a socket"), (stat.S_ISDIR, "a folder"),
         (stat.S_ISREG, "a file"))


def not_plain(shown, mode, wanted, todo):
    """The refusal of SHOWN, which lstat says is MODE, where a WANTED is."""
    kind = next((what for test, what in KINDS if test(mode)), "a special file")
    return Refusal(f"{shown}: it is {kind}, not a {wanted}: {todo}")


def share_folder(top, parts, shown, todo=UNTRUSTED):
    """A descriptor of the folder PARTS of the repository TOP, each part
    entered without following a link, or none when one is missing; refuses
    a part that is no folder, naming it from SHOWN. REQUIRES: the caller
    closes it."""
    try:
        fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    except (FileNotFoundError, NotADirectoryError):
        return None
    walked = shown
    try:
        for part in parts:
            walked += "/" + part
            if part in ("", ".", "..") or "\0" in part:
                raise Refusal(f"{walked}: it is not a folder of the repository: {todo}")
            try:
                facts = os.stat(part, dir_fd=fd, follow_symlinks=False)
            except FileNotFoundError:
                os.close(fd)
                fd = None
                return None
            if not stat.S_ISDIR(facts.st_mode):
                raise not_plain(walked, facts.st_mode, "folder", todo)
            inner = os.open(part, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=fd)
            os.close(fd)
            fd = inner
    except BaseException:
        if fd is not None:
            os.close(fd)
        raise
    return fd


def share_stat(top, relative, shown, todo=UNTRUSTED):
    """What lstat says of RELATIVE (a path with slashes) in the repository
    TOP, reached without following a link, or none when it is missing."""
    folder, _, name = relative.rpartition("/")
    fd = share_folder(top, folder.split("/") if folder else [], shown, todo)
    if fd is None:
        return None
    try:
        return os.stat(name, dir_fd=fd, follow_symlinks=False)
    except FileNotFoundError:
        return None
    finally:
        os.close(fd)


def share_bytes(top, relative, shown, limit, todo=UNTRUSTED):
    """The bytes of the plain file RELATIVE in the repository TOP, at most
    LIMIT + 1 of them, or none when it is missing. A link, a FIFO, a device
    or a folder there or on the way is refused, named as SHOWN/RELATIVE,
    with TODO; none is opened through a link, and none is read."""
    folder, _, name = relative.rpartition("/")
    fd = share_folder(top, folder.split("/") if folder else [], shown, todo)
    if fd is None:
        return None
    try:
        try:
            facts = os.stat(name, dir_fd=fd, follow_symlinks=False)
        except FileNotFoundError:
            return None
        if not stat.S_ISREG(facts.st_mode):
            raise not_plain(f"{shown}/{relative}", facts.st_mode, "file", todo)
        file = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY, dir_fd=fd)
    finally:
        os.close(fd)
    with os.fdopen(file, "rb") as data:
        facts = os.fstat(file)
        if not stat.S_ISREG(facts.st_mode):  # put there since lstat looked
            raise not_plain(f"{shown}/{relative}", facts.st_mode, "file", todo)
        return data.read(limit + 1)


def listing(top, relative, shown):
    """The names in the folder RELATIVE of the repository TOP, with what
    lstat says of each; none when it is missing."""
    fd = share_folder(top, relative.split("/"), shown)
    if fd is None:
        return {}
    try:
        return {entry.name: entry.stat(follow_symlinks=False) for entry in os.scandir(fd)}
    finally:
        os.close(fd)


def check_tree(top, shown):
    """Refuses a link or a special file where a publish reads, makes readable
    or removes: the files at the top, the pool's files of this project's
    names, and everything in dists."""
    for name in (SETUP, KEYRING):
        facts = share_stat(top, name, shown)
        if facts and not stat.S_ISREG(facts.st_mode):
            raise not_plain(f"{shown}/{name}", facts.st_mode, "file", UNTRUSTED)
    for name, facts in sorted(listing(top, POOL, shown).items()):
        if ours(name) and not stat.S_ISREG(facts.st_mode):
            raise not_plain(f"{shown}/{POOL}/{name}", facts.st_mode, "file", UNTRUSTED)
    folders = ["dists"]
    while folders:
        folder = folders.pop()
        for name, facts in sorted(listing(top, folder, shown).items()):
            if stat.S_ISDIR(facts.st_mode):
                folders.append(f"{folder}/{name}")
            elif not stat.S_ISREG(facts.st_mode):
                raise not_plain(f"{shown}/{folder}/{name}", facts.st_mode, "file", UNTRUSTED)


def differs(path, size, digest):
    """How the file PATH differs from a regular file of SIZE bytes whose
    SHA-256 is DIGEST: "missing", "replaced", or none when it does not. A
    link is not followed, and no more than SIZE bytes and one are read."""
    try:
        facts = os.lstat(path)
    except FileNotFoundError:
        return "missing"
    if not stat.S_ISREG(facts.st_mode) or facts.st_size != size:
        return "replaced"
    with os.fdopen(os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK), "rb") as data:
        same = (stat.S_ISREG(os.fstat(data.fileno()).st_mode)
                and hashlib.sha256(data.read(size + 1)).hexdigest() == digest)
    return None if same else "replaced"


def readable(path, dir_fd=None, follow=False):
    """Makes the file or folder PATH readable by all, and a folder enterable
    by all; a link (unless FOLLOW) and a special file are left as they are,
    never changed through."""
    if not follow:
        facts = os.stat(path, dir_fd=dir_fd, follow_symlinks=False)
        if not (stat.S_ISREG(facts.st_mode) or stat.S_ISDIR(facts.st_mode)):
            return
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | (0 if follow else os.O_NOFOLLOW), dir_fd=dir_fd)
    try:
        facts = os.fstat(fd)
        if stat.S_ISREG(facts.st_mode) or stat.S_ISDIR(facts.st_mode):
            os.fchmod(fd, facts.st_mode | (0o555 if stat.S_ISDIR(facts.st_mode) else 0o444))
    finally:
        os.close(fd)


def make_readable(path):
    """Every folder and file of this repository's made readable by all, as a
    web server and the machines' apt need; a repository made under umask 077
    by an earlier tool included."""
    for top in (POOL, "dists"):
        fd = share_folder(path, top.split("/"), path)
        if fd is None:
            continue
        try:
            # Neither os.fwalk nor readable follows a link.
            for _, _, files, folder_fd in os.fwalk(".", dir_fd=fd):
                readable(".", dir_fd=folder_fd)
                for name in files:
                    if ours(name) or top == "dists":
                        readable(name, dir_fd=folder_fd)
        finally:
            os.close(fd)
    for name in ("pool", SETUP, KEYRING):
        if os.path.lexists(os.path.join(path, name)):
            readable(os.path.join(path, name))
    readable(path, follow=True)  # the folder the keeper named
