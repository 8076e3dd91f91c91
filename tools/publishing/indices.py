"""The new state built whole in a stage folder: the pool files added, a
Packages index per architecture (the signed stanzas, then the new ones, by
apt-ftparchive), the Release file with the indices by hash, its
signatures (gpg), and the files at the top of the repository; and which of
those files at the top differ from the signed state."""

import os
import shutil

from .common import COMPONENT, DISTS, KEYRING, KEYRING_PACKAGE, PACKAGE, POOL, SETUP, SUITE, digest_of, run, write
from .share import differs
from .state import DESCRIPTION, stanzas
from .validity import VALID_DAYS


def build(state, stage, adding, keyring_deb, signers, keyring, identity):
    """Writes in STAGE the whole new state: the pool files added, the Packages
    index of each architecture (the signed stanzas, then the new ones), the
    Release file with the indices by hash, the repository's IDENTITY and the
    date until which the machines take it, its signatures by every key of
    SIGNERS, and the files at the top."""
    for pooled, path in adding.items():
        shutil.copyfile(path, os.path.join(stage, POOL, pooled))
    entries = [(found, found["text"]) for found in state.files.values()]
    if os.listdir(os.path.join(stage, POOL)):
        entries += stanzas(run("apt-ftparchive", "packages", POOL, cwd=stage).decode())
    architectures = sorted({found["Architecture"] for found, _ in entries} - {"all"})
    for architecture in architectures:
        folder = os.path.join(stage, DISTS, COMPONENT, f"binary-{architecture}")
        os.makedirs(folder)
        write(os.path.join(folder, "Packages"), "".join(
            text + "\n\n" for found, text in entries if found["Architecture"] in (architecture, "all")).encode())
    options = {"Origin": PACKAGE, "Label": PACKAGE, "Suite": SUITE, "Codename": SUITE,
               "Architectures": " ".join(architectures), "Components": COMPONENT,
               "Description": f"{DESCRIPTION} (repository {identity})", "ValidTime": str(VALID_DAYS * 86400)}
    command = ["apt-ftparchive", "-o", "APT::FTPArchive::DoByHash=true"]
    for name, value in options.items():
        command += ["-o", f"APT::FTPArchive::Release::{name}={value}"]
    write(os.path.join(stage, DISTS, "Release"), run(*command, "release", DISTS, cwd=stage))
    users = [option for signer in signers for option in ("--local-user", signer.fingerprint)]
    run("gpg", "--batch", "--yes", *users, "--clearsign", "--output",
        os.path.join(stage, DISTS, "InRelease"), os.path.join(stage, DISTS, "Release"))
    run("gpg", "--batch", "--yes", *users, "--armor", "--detach-sign", "--output",
        os.path.join(stage, DISTS, "Release.gpg"), os.path.join(stage, DISTS, "Release"))
    top_files(state, stage, keyring_deb, keyring)


def top_files(state, stage, keyring_deb, keyring):
    """Writes in STAGE the files at the top of the repository: the newest
    keyring package (KEYRING_DEB, else the signed state's own, checked by
    its hash) and KEYRING, the keyring it gives."""
    if keyring_deb:
        shutil.copyfile(keyring_deb, os.path.join(stage, SETUP))
    else:
        _, name = state.newest(KEYRING_PACKAGE)
        write(os.path.join(stage, SETUP), state.check_file(name))  # read again, and checked by its hash
    write(os.path.join(stage, KEYRING), keyring)


def stale_top_files(state):
    """The files at the top of the repository that differ from its signed
    state (its newest keyring package, and the keyring that package gives),
    by name, each "missing" or "replaced"."""
    _, name = state.newest(KEYRING_PACKAGE)
    found = {SETUP: differs(os.path.join(state.path, SETUP), int(state.files[name].get("Size", -1)),
                            state.files[name].get("SHA256")),
             KEYRING: differs(os.path.join(state.path, KEYRING), len(state.keyring),
                              digest_of(state.keyring))}
    return {name: how for name, how in found.items() if how}


def top_file_warnings(shown, stale):
    """A line for each file at the top that this publish writes again."""
    return [f"publish-release: warning: {shown}/{name} is not the file of the signed state: someone who may "
            "write to the share replaced it; this publish writes it again, and a machine set up from it "
            "meanwhile is to be set up afresh as doc/school-it.md says" if how == "replaced" else
            f"publish-release: note: {shown}/{name} is missing: this publish writes it again"
            for name, how in sorted(stale.items())]
