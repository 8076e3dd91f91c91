"""A new state of the keeper's repository, built whole in a scratch folder of
its own: the pool files added, a Packages index per architecture (the
current state's stanzas byte for byte, then the new ones, by
apt-ftparchive), the Release with the indices by hash and the date until
which the machines take it (apt-ftparchive), its signatures (gpg), and the
files at the top; and what the new state holds, file by file, the current
state's indices by hash among them, for a machine that read its InRelease
just before."""

import os
import shutil

from .common import (COMPONENT, DISTS, KEYRING, KEYRING_PACKAGE, PACKAGE, POOL, SETUP, SUITE, Refusal, digest_of,
                     run, write)
from .repository import listed, stanzas
from .validity import VALID_DAYS

DESCRIPTION = "corpsquiz, the roster quiz of the corps"


def indices(scratch, entries):
    """Writes in SCRATCH the Packages index of each architecture of ENTRIES,
    the Release that names them, and its signatures."""
    architectures = sorted({found["Architecture"] for found, _ in entries} - {"all"})
    for architecture in architectures:
        folder = os.path.join(scratch, DISTS, COMPONENT, f"binary-{architecture}")
        os.makedirs(folder)
        write(os.path.join(folder, "Packages"), "".join(
            text + "\n\n" for found, text in entries if found["Architecture"] in (architecture, "all")).encode())
    options = {"Origin": PACKAGE, "Label": PACKAGE, "Suite": SUITE, "Codename": SUITE,
               "Architectures": " ".join(architectures), "Components": COMPONENT, "Description": DESCRIPTION,
               "ValidTime": str(VALID_DAYS * 86400)}
    command = ["apt-ftparchive", "-o", "APT::FTPArchive::DoByHash=true"]
    for name, value in options.items():
        command += ["-o", f"APT::FTPArchive::Release::{name}={value}"]
    write(os.path.join(scratch, DISTS, "Release"), run(*command, "release", DISTS, cwd=scratch))


def sign(scratch, signers):
    """InRelease and Release.gpg in SCRATCH, signed by every key of SIGNERS."""
    users = [option for signer in signers for option in ("--local-user", signer.fingerprint)]
    release = os.path.join(scratch, DISTS, "Release")
    try:
        run("gpg", "--batch", "--yes", *users, "--clearsign", "--output", os.path.join(scratch, DISTS, "InRelease"),
            release)
        run("gpg", "--batch", "--yes", *users, "--armor", "--detach-sign", "--output", release + ".gpg", release)
    except Refusal as refusal:
        if "Bad passphrase" not in str(refusal):
            raise
        raise Refusal("the passphrase typed was not the key's: publish again, and type it as you set it") from None


def build(repository, scratch, adding, keyring_deb, signers, keyring):
    """Builds in SCRATCH the new state: the current state's packages and
    ADDING ({pool name: the keeper's file}), KEYRING_DEB (a new keyring
    package in SCRATCH's pool, or none), signed by SIGNERS, with KEYRING,
    the keyring it gives, at the top. Returns what it holds, {path: (size,
    sha256)}."""
    os.makedirs(os.path.join(scratch, POOL), exist_ok=True)
    for pooled, path in adding.items():
        shutil.copyfile(path, os.path.join(scratch, POOL, pooled))
    entries = [(found, found["text"]) for found in repository.files.values()]
    if os.listdir(os.path.join(scratch, POOL)):
        entries += stanzas(run("apt-ftparchive", "packages", POOL, cwd=scratch).decode())
    indices(scratch, entries)
    sign(scratch, signers)
    _, newest = repository.newest(KEYRING_PACKAGE)
    shutil.copyfile(keyring_deb or repository.pool(newest), os.path.join(scratch, SETUP))
    write(os.path.join(scratch, KEYRING), keyring)
    files = {}
    if repository.exists:
        _, current = repository.manifest(repository.current)
        named = {digest for _, digest, _, _ in listed(repository.release)}
        files = {path: entry for path, entry in current.items()
                 if path.startswith("pool/") or ("/by-hash/" in path and path.rpartition("/")[2] in named)}
    for folder, _, names in os.walk(scratch):
        for name in names:
            with open(os.path.join(folder, name), "rb") as data:
                content = data.read()
            files[os.path.relpath(os.path.join(folder, name), scratch)] = (len(content), digest_of(content))
    return files
