"""The new state moved from its stage folder into the repository by renames
alone, in the order that leaves a whole state there at every instant, and
the tidying after it (the files at the top, the by-hash files that no state
names any more)."""

import os

from .common import DISTS, KEYRING, OLD_CONF, POOL, SETUP
from .share import readable, share_folder


def install(source, target):
    """Renames SOURCE over TARGET, making TARGET's folders first."""
    folder = os.path.dirname(target)
    if not os.path.isdir(folder):
        os.makedirs(folder)
    readable(source)
    os.replace(source, target)


def commit(path, stage, installed, keep):
    """Moves the new state from STAGE into the repository by renames alone,
    in the order that keeps a whole state there at every instant: the pool
    files and the indices by hash (KEEP, of the new state and the one
    before) under names no state uses yet, the plain indices, the Release
    file and its detached signature, then InRelease, which makes the new
    state the repository's. INSTALLED gets each pool file as it is renamed
    in."""
    at = lambda *parts: os.path.join(path, *parts)
    for name in sorted(os.listdir(os.path.join(stage, POOL))):
        install(os.path.join(stage, POOL, name), at(POOL, name))
        installed.append(at(POOL, name))
    for named in sorted(keep):
        if os.path.isfile(os.path.join(stage, DISTS, named)) and not os.path.exists(at(DISTS, named)):
            install(os.path.join(stage, DISTS, named), at(DISTS, named))
    for folder, _, files in os.walk(os.path.join(stage, DISTS)):
        for name in files:
            if "by-hash" not in folder and name not in ("Release", "Release.gpg", "InRelease"):
                within = os.path.relpath(os.path.join(folder, name), os.path.join(stage, DISTS))
                install(os.path.join(folder, name), at(DISTS, within))
    for name in ("Release.gpg", "Release", "InRelease"):
        install(os.path.join(stage, DISTS, name), at(DISTS, name))


def tidy(path, stage, keep):
    """After a commit: the files at the top renamed in, an earlier publish's
    settings file removed, and the by-hash files that KEEP does not name."""
    at = lambda *parts: os.path.join(path, *parts)
    for name in (SETUP, KEYRING):
        if os.path.isfile(os.path.join(stage, name)):
            install(os.path.join(stage, name), at(name))
    if os.path.lexists(at(OLD_CONF)):
        os.remove(at(OLD_CONF))  # read by no publish now
    fd = share_folder(path, DISTS.split("/"), path)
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
