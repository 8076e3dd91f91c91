"""The keeper's Debian packages, read with dpkg's own tools: their control
fields (dpkg-deb -f, read by python3-debian's deb822), a file of their data
(dpkg-deb --fsys-tarfile), the modes of their members; Debian's order of
versions (python3-debian's, which is dpkg's); and the check of the packages
given to a publish. Each package is asked of dpkg-deb once."""

import functools
import hashlib
import io
import os
import subprocess
import tarfile

from .common import PACKAGE, Refusal, run


def fields(path):
    """A Debian package's Package, Version, Architecture and Maintainer, or
    none when the file is not a Debian package. dpkg-deb reads each package
    once. REQUIRES: the caller changes none of them."""
    return control_fields(os.path.abspath(path))


@functools.cache
def control_fields(path):
    done = subprocess.run(["dpkg-deb", "-f", "--", path, "Package", "Version", "Architecture", "Maintainer"],
                          capture_output=True)
    from debian import deb822
    return None if done.returncode != 0 else dict(deb822.Deb822(done.stdout.decode(errors="replace")))


def newer(version, than):
    """Whether VERSION is higher than THAN in Debian's order. REQUIRES: both
    are versions that dpkg-deb read (it refuses a package whose version is
    not written as Debian's are)."""
    from debian.debian_support import Version
    return Version(version) > Version(than)


def chunks(path):
    """The bytes of the keeper's file PATH, a piece at a time."""
    with open(path, "rb") as data:
        while piece := data.read(1 << 16):
            yield piece


def sha256(path):
    digest = hashlib.sha256()
    for piece in chunks(path):
        digest.update(piece)
    return digest.hexdigest()


def same_file(a, b):
    return os.path.getsize(a) == os.path.getsize(b) and sha256(a) == sha256(b)


def deb_member(deb, member):
    """A file of a Debian package's data, or none; as tar -xO gives it: the
    bytes of each regular member of that name, none of a link's. Each
    package's data is extracted once."""
    data, entries = package_data(os.path.abspath(deb))
    named = [entry for entry in entries if entry.name.removeprefix("./") == member]
    return b"".join(data.extractfile(entry).read() for entry in named if entry.isreg()) if named else None


@functools.cache
def package_data(path):
    """The data of the package PATH: the tar archive that dpkg-deb extracted,
    and its members (none when tar could not read it)."""
    tar = io.BytesIO(run("dpkg-deb", "--fsys-tarfile", "--", path))
    try:
        data = tarfile.open(fileobj=tar)
        return data, data.getmembers()
    except tarfile.TarError:
        return None, []


def check_modes(path):
    """Refuses a package with a file or folder that a cadet could not read
    once installed (one made under umask 077, say)."""
    for line in run("dpkg-deb", "--contents", "--", os.path.abspath(path)).decode(errors="replace").splitlines():
        modes, member = line.split()[0], line.split()[-1]
        others = modes[7:10]  # drwxr-xr-x: a folder must be r-x for all, a file r
        readable_by_all = others[0] == "r" and (others[2] == "x" or not modes.startswith("d"))
        if not modes.startswith("l") and not readable_by_all:
            raise Refusal(f"{path}: {member} is not readable by all in the package ({modes}): make the "
                          "package again with the package command, as doc/keeper.md says")


def check_maintainer(path, maintainer):
    """Refuses a package whose Maintainer holds a name that the release's
    check refuses (one made before it did, or by hand)."""
    from releaserules.names import name_problem  # the release's own rule, read only when a package is given
    problem = name_problem(maintainer.rpartition("<")[0].strip() if "<" in maintainer else maintainer.strip())
    if problem:
        raise Refusal(f"{path}: in its Maintainer field, {problem}: do not publish it; mend the name in the newest "
                      "entry of debian/changelog (tools/releasecheck names its line), then make the package again")


def check_packages(repository, given):
    """Refuses a file that is no corpsquiz package, a version lower than the
    newest published, and a version published already with other contents;
    returns the files to add, by their names in the pool."""
    newest, _ = repository.newest(PACKAGE)
    adding = {}
    for path in given:
        if not os.path.isfile(path):
            raise Refusal(f"{path}: no such file: give the .deb that the package command wrote (its last line "
                          "names it)")
        found = fields(path)
        if found is None:
            raise Refusal(f"{path}: not a Debian package: publish the .deb files that the package command writes")
        if found.get("Package") != PACKAGE:
            raise Refusal(f"{path}: the package {found.get('Package')} is not {PACKAGE}: "
                          "publish only this project's packages")
        check_maintainer(path, found.get("Maintainer", ""))
        check_modes(path)
        version, architecture = found["Version"], found["Architecture"]
        if architecture == "all":
            raise Refusal(f"{path}: it is made for all architectures, and corpsquiz is made for each kind of machine: "
                          "publish the packages that the package command wrote")
        pooled = f"{PACKAGE}_{version.partition(':')[2] or version}_{architecture}.deb"
        published = pooled in repository.files
        if published and sha256(path) == repository.files[pooled].get("SHA256"):
            continue
        if newest is not None and newer(newest, version):
            raise Refusal(f"{path}: version {version} is lower than {newest}, the newest in your repository: "
                          "release a new changelog entry with a higher version")
        if published:
            raise Refusal(f"{path}: version {version} for {architecture} is in your repository already, "
                          "with other contents: release a new changelog entry with a higher version")
        if pooled in adding and not same_file(path, adding[pooled]):
            raise Refusal(f"{path}: version {version} for {architecture} is given twice, with other contents")
        adding[pooled] = path
    return adding
