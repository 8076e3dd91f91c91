"""The new state moved from its stage folder into the repository by renames
alone, in the order that leaves a whole state there at every instant, and
the tidying after it (the files at the top, the by-hash files that no state
names any more). Every rename goes from a folder's descriptor to a folder's
descriptor, each folder entered without following a link (share_folder):
a folder of the share swapped for a link since the publish checked it is
refused by name, and no rename reaches outside the repository through it."""

import os
import stat

from .common import DISTS, KEYRING, OLD_CONF, POOL, SETUP
from .share import readable, share_folder


class Folders:
    """The folders of the repository TOP that a commit renames between, by
    their paths relative to TOP (a slash between parts, "" for TOP itself),
    each opened once and all closed together."""

    def __init__(self, top, shown):
        self.top, self.shown, self.opened = top, shown, {}

    def __call__(self, relative, make=True):
        """The descriptor of the folder RELATIVE, made when missing (or, unless
        MAKE, none then)."""
        if relative not in self.opened:
            found = share_folder(self.top, relative.split("/") if relative else [], self.shown, make=make)
            if found is None:
                return None
            self.opened[relative] = found
        return self.opened[relative]

    def __enter__(self):
        return self

    def __exit__(self, *_):
        for fd in self.opened.values():
            os.close(fd)


def plain_file(folder_fd, name):
    """Whether NAME in the folder FOLDER_FD is a plain file (a link is not)."""
    try:
        return stat.S_ISREG(os.stat(name, dir_fd=folder_fd, follow_symlinks=False).st_mode)
    except FileNotFoundError:
        return False


def present(folder_fd, name):
    """Whether the folder FOLDER_FD holds NAME, of whatever kind."""
    try:
        os.stat(name, dir_fd=folder_fd, follow_symlinks=False)
    except FileNotFoundError:
        return False
    return True


def install(source_fd, name, target_fd):
    """Renames the file NAME of the folder SOURCE_FD over NAME of the folder
    TARGET_FD, made readable by all first."""
    readable(name, dir_fd=source_fd)
    os.replace(name, name, src_dir_fd=source_fd, dst_dir_fd=target_fd)


def commit(path, shown, stage, keep):
    """Moves the new state from STAGE into the repository PATH (SHOWN as the
    keeper typed it) by renames alone, in the order that keeps a whole state
    there at every instant: the pool files and the indices by hash (KEEP, of
    the new state and the one before) under names no state uses yet, the
    plain indices, the Release file and its detached signature, then
    InRelease, which makes the new state the repository's. A commit that
    fails before its end removes the pool files it renamed in."""
    staged = os.path.basename(stage)
    installed = []
    with Folders(path, shown) as folder:
        try:
            for name in sorted(os.listdir(folder(f"{staged}/{POOL}"))):
                install(folder(f"{staged}/{POOL}"), name, folder(POOL))
                installed.append(name)
            for named in sorted(keep):
                within, _, name = named.rpartition("/")
                source = folder(f"{staged}/{DISTS}/{within}", make=False)
                if source is not None and plain_file(source, name) and not present(folder(f"{DISTS}/{within}"),
                                                                                   name):
                    install(source, name, folder(f"{DISTS}/{within}"))
            dists = folder(f"{staged}/{DISTS}")
            for within, _, files, within_fd in os.fwalk(".", dir_fd=dists):
                within = os.path.normpath(within)
                for name in files:
                    if "by-hash" not in within and name not in ("Release", "Release.gpg", "InRelease"):
                        install(within_fd, name, folder(DISTS if within == "." else f"{DISTS}/{within}"))
            for name in ("Release.gpg", "Release", "InRelease"):
                install(dists, name, folder(DISTS))
        except BaseException:
            for name in installed:
                os.unlink(name, dir_fd=folder(POOL))
            raise


def tidy(path, shown, stage, keep):
    """After a commit: the files at the top renamed in, an earlier publish's
    settings file removed, and the by-hash files that KEEP does not name."""
    with Folders(path, shown) as folder:
        staged = folder(os.path.basename(stage))
        for name in (SETUP, KEYRING):
            if plain_file(staged, name):
                install(staged, name, folder(""))
    if os.path.lexists(os.path.join(path, OLD_CONF)):
        os.remove(os.path.join(path, OLD_CONF))  # read by no publish now
    fd = share_folder(path, DISTS.split("/"), shown)
    if fd is None:
        return
    try:
        for folder, _, files, folder_fd in os.fwalk(".", dir_fd=fd):
            if os.path.basename(os.path.dirname(folder)) == "by-hash":
                for name in files:
                    if os.path.normpath(os.path.join(folder, name)) not in keep:
                        os.unlink(name, dir_fd=folder_fd)
    finally:
        os.close(fd)
