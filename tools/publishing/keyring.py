"""The keyring package, corpsquiz-archive-keyring, which sets a machine up
and brings it every new key and address: the files it gives a machine (the
keyring, the apt source, the line for unattended-upgrades), its preinst and
postinst, and the package itself, built with dpkg-deb; and the address that
the machines use, as its apt source writes it."""

import gzip
import hashlib
import os
import shutil
import textwrap
import time
import urllib.parse

from .common import COMPONENT, DISTS, KEYRING, KEYRING_PACKAGE, PACKAGE, POOL, Refusal, SUITE, run, write
from .packages import deb_member

# The project's folder, whose debian/copyright the keyring package carries.
PROJECT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def address_of(given):
    """The address that machines use, as the sources file writes it: file:
    with an absolute path, or http:// or https://; a blank goes as %20."""
    if any(ord(c) < 32 or ord(c) == 127 for c in given) or not (
            given.startswith("file:/") or given.startswith("http://") or given.startswith("https://")):
        raise Refusal(f'the address "{given}" is not one that apt reads: give a file: address with the '
                      "share's path as the machines mount it (file:/mnt/corpsquiz) or an http:// address")
    if given.startswith("file://") and not given.startswith("file:///"):
        host = given[len("file://"):].split("/")[0]
        raise Refusal(f'the address "{given}" names the host "{host}", which apt\'s file: method does not '
                      f"read: write the share's path after file: with one slash, file:/{given[len('file://'):]}")
    return given.rstrip("/").replace(" ", "%20")


SHARE = f"usr/share/{KEYRING_PACKAGE}"


def source(address):
    """The apt source of the repository at ADDRESS that the keyring package
    gives a machine."""
    return (f"Types: deb\nURIs: {address}\nSuites: {SUITE}\nComponents: {COMPONENT}\n"
            f"Signed-By: /usr/share/keyrings/{KEYRING}\n")


def machine_files(keyring, address):
    """What the keyring package gives a machine: its files, by path, with
    their bytes."""
    return {
        f"usr/share/keyrings/{KEYRING}": keyring,
        f"{SHARE}/{PACKAGE}.sources": source(address).encode(),
        f"{SHARE}/51{PACKAGE}": f'Unattended-Upgrade::Origins-Pattern:: "origin={PACKAGE}";\n'.encode(),
    }


def quoted(value):
    """VALUE as one word of the shell, in single quotes."""
    return "'" + value.replace("'", "'\\''") + "'"


def gives(deb, files):
    """Whether the package DEB gives a machine FILES, byte for byte."""
    return all(deb_member(deb, path) == data for path, data in files.items())


def preinst(address):
    """The keyring package's preinst: it stops before installing while another
    apt source names the repository's address, as apt reads the sources: apt
    then refuses every command ("Conflicting values set for option
    Signed-By"), warns on every update of a repository named twice, or,
    where another source reaches the repository's folder by an address that
    apt reads as another (file:///mnt/corps%20quiz in a one-line source,
    file://localhost/mnt/corpsquiz, file:/mnt/./corpsquiz, another suite),
    fails, warns or reads the repository twice on every update. Each of apt's
    sources files is read by apt itself, alone and beside this package's
    source, so that a disabled source counts for nothing and an address
    counts as apt reads it; the folder that an address reaches is the one
    that apt's methods open: its %-escapes decoded, its dots, doubled
    slashes and links resolved. The sources file at the package's own path,
    which a machine set up by hand has, it takes over."""
    return f"""#!/bin/sh
set -e
address={quoted(address)}
sources={quoted(source(address))}
name={quoted(f"{PACKAGE}.sources")}
say() {{
    echo "{KEYRING_PACKAGE}: $*" >&2
}}
# Writes in $scratch/read, for each index target that apt reads from the
# sources list $1 and the sources folder $2, its repository's address and
# the address of its Release's folder, a line each; apt's errors in
# $scratch/errors.
targets() {{
    apt-get -o Dir::Etc::sourcelist="$1" -o Dir::Etc::sourceparts="$2" \\
        indextargets --no-release-info --format '$(REPO_URI)
$(BASE_URI)' >"$scratch/read" 2>"$scratch/errors"
}}
counted() {{
    wc -l <"$scratch/read"
}}
# Prints $1 with each %-escape decoded once, as apt's methods decode an
# address.
decoded() {{
    encoded=$1 plain=
    while :; do
        case $encoded in
        *%[0-9A-Fa-f][0-9A-Fa-f]*) ;;
        *) break ;;
        esac
        before=${{encoded%%%[0-9A-Fa-f][0-9A-Fa-f]*}}
        encoded=${{encoded#"$before"%}}
        byte=$(printf "\\\\$(printf %o "0x${{encoded%"${{encoded#??}}"}}")_")
        plain=$plain$before${{byte%_}}
        encoded=${{encoded#??}}
    done
    printf '%s\\n' "$plain$encoded"
}}
# Prints the place that apt fetches from at the address $1 as apt reads it.
# For file: and copy: with no host or localhost, file: and the folder that
# the kernel opens at the address's path decoded (its dots, doubled slashes
# and links resolved); for http: and https:, the scheme, the host in small
# letters (without a user) and its port unless it is the scheme's own, and
# the path (at least /) decoded, with its dots and doubled slashes resolved
# as a web server does. Nothing for another host's file: address, which
# apt does not fetch, or for another scheme.
place() {{
    scheme=${{1%%:*}} rest=${{1#*:}}
    case $scheme in
    file|copy)
        case $rest in
        //*)
            host=${{rest#//}}
            host=${{host%%/*}}
            rest=${{rest#//"$host"}}
            case $host in
            ""|[Ll][Oo][Cc][Aa][Ll][Hh][Oo][Ss][Tt]) ;;
            *) return 0 ;;
            esac
            ;;
        esac
        folder=$(decoded "$rest")
        printf 'file:%s\\n' "$(realpath -m -- "$folder")"
        ;;
    http|https)
        rest=${{rest#//}}
        host=${{rest%%/*}}
        folder=$(decoded "/${{rest#"$host"}}")
        host=$(printf '%s\\n' "${{host##*@}}" | tr '[:upper:]' '[:lower:]')
        case $scheme:$host in
        http:*:80|https:*:443) host=${{host%:*}} ;;
        esac
        printf '%s://%s%s\\n' "$scheme" "$host" "$(realpath -m -s -- "$folder")"
        ;;
    esac
}}
# Writes in $scratch/places the places of the addresses in $scratch/read.
places() {{
    sort -u "$scratch/read" | while IFS= read -r read_address; do
        place "$read_address"
    done >"$scratch/places"
}}
# Stops unless apt reads $file (the sources list $1 and the sources folder
# $2, which holds at most a copy of it) alone, and beside this package's
# source with every target of both, and $file reaches none of the places
# that this package's source reaches.
check() {{
    if ! targets "$1" "$2"; then
        # Read again where it is, for apt's line to name it.
        targets "$file" "$scratch/none" || true
        say "apt cannot read $file: $(sed -n 's/^E: //p' "$scratch/errors" | head -n 1): mend that file, then install {KEYRING_PACKAGE} again"
        exit 1
    fi
    alone=$(counted)
    places
    printf %s "$sources" >"$2/$name"
    if ! targets "$1" "$2"; then
        say "$file names $address too, and apt refuses two sources of one address with other keys: remove that file (or its lines for $address), then install {KEYRING_PACKAGE} again"
        exit 1
    fi
    if [ "$(counted)" -ne $((alone + ours)) ]; then
        say "$file names $address too, and apt warns on every update while a repository has two sources: remove that file (or its lines for $address), then install {KEYRING_PACKAGE} again"
        exit 1
    fi
    if grep -qxFf "$scratch/ours" "$scratch/places"; then
        say "$file names $address too, as another source of its folder, and apt fails, warns or reads the repository twice on every update while the folder has two sources: remove that file (or its lines for $address), then install {KEYRING_PACKAGE} again"
        exit 1
    fi
    find "$2" -mindepth 1 -delete
}}
case "$1" in
install|upgrade)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir "$scratch/parts" "$scratch/none"
    : >"$scratch/none.list"
    printf %s "$sources" >"$scratch/parts/$name"
    if ! settings=$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d 2>"$scratch/errors") ||
        ! targets "$scratch/none.list" "$scratch/parts"; then
        say "apt cannot read this machine's configuration: $(sed 's/^E: //' "$scratch/errors" | head -n 1): mend what it names, then install {KEYRING_PACKAGE} again"
        exit 1
    fi
    eval "$settings"
    parts=${{parts%/}}
    ours=$(counted)
    places
    mv "$scratch/places" "$scratch/ours"
    find "$scratch/parts" -mindepth 1 -delete
    if [ -f "$list" ]; then
        file=$list
        check "$list" "$scratch/parts"
    fi
    # Each file of the folder copied alone into a folder of the same
    # reading, where apt passes over the names it does not read.
    for file in "$parts"/*; do
        [ -f "$file" ] && [ "$file" != "$parts/$name" ] || continue
        cp "$file" "$scratch/parts/"
        check "$scratch/none.list" "$scratch/parts"
    done
    ;;
esac
""".encode()


def postinst(address):
    """The keyring package's postinst for a file: address: it says so when
    the address's folder holds no repository, as where the share is mounted
    elsewhere, since apt then finds no Release there."""
    folder = urllib.parse.unquote(address[len("file:"):])
    return f"""#!/bin/sh
set -e
address={quoted(address)}
folder={quoted(folder)}
if [ "$1" = configure ] && [ ! -f "$folder/{DISTS}/InRelease" ]; then
    echo "{KEYRING_PACKAGE}: this machine's source names $address, but $folder holds no {PACKAGE} repository, so apt finds no Release there: mount the share at $folder (in /etc/fstab, for every start), then run apt-get update" >&2
fi
""".encode()


def keyring_package(scratch, version, files, address, maintainer, signers):
    """Builds corpsquiz-archive-keyring VERSION in SCRATCH with dpkg-deb, giving
    FILES; returns its path."""
    root = os.path.join(scratch, "keyring")
    doc = f"usr/share/doc/{KEYRING_PACKAGE}"
    os.makedirs(os.path.join(scratch, POOL), exist_ok=True)
    for folder in ("DEBIAN", "usr/share/keyrings", SHARE, doc, "etc/apt/sources.list.d", "etc/apt/apt.conf.d"):
        os.makedirs(os.path.join(root, folder), mode=0o755, exist_ok=True)
    for path, data in files.items():
        write(os.path.join(root, path), data)
    # Links, not conffiles: removing the package removes the source with the
    # key, and a machine set up again gets them back.
    os.symlink(f"/{SHARE}/{PACKAGE}.sources", os.path.join(root, f"etc/apt/sources.list.d/{PACKAGE}.sources"))
    os.symlink(f"/{SHARE}/51{PACKAGE}", os.path.join(root, f"etc/apt/apt.conf.d/51{PACKAGE}"))
    with open(os.path.join(PROJECT, "debian", "copyright"), "rb") as copyright_file:
        write(os.path.join(root, doc, "copyright"), copyright_file.read())
    stamp = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime())
    change = textwrap.fill(f"Signed by {' and '.join(k.fingerprint for k in signers)}; the machines take the "
                           f"repository from {address}.", 76, initial_indent="  * ", subsequent_indent="    ",
                           break_long_words=False, break_on_hyphens=False)
    changelog = (f"{KEYRING_PACKAGE} ({version}) {SUITE}; urgency=medium\n\n{change}\n\n"
                 f" -- {maintainer}  {stamp}\n").encode()
    write(os.path.join(root, doc, "changelog.gz"), gzip.compress(changelog, 9, mtime=0))
    sums = []
    for folder, _, names in os.walk(os.path.join(root, "usr")):
        for name in sorted(names):
            with open(os.path.join(folder, name), "rb") as data:
                sums.append(f"{hashlib.md5(data.read()).hexdigest()}  "
                            f"{os.path.relpath(os.path.join(folder, name), root)}\n")
    write(os.path.join(root, "DEBIAN", "md5sums"), "".join(sorted(sums)).encode())
    scripts = {"preinst": preinst(address)}
    if address.startswith("file:"):
        scripts["postinst"] = postinst(address)
    for name, script in scripts.items():
        write(os.path.join(root, "DEBIAN", name), script)
        os.chmod(os.path.join(root, "DEBIAN", name), 0o755)
    write(os.path.join(root, "DEBIAN", "control"), (
        f"Package: {KEYRING_PACKAGE}\nVersion: {version}\nArchitecture: all\nMaintainer: {maintainer}\n"
        "Section: misc\nPriority: optional\nMulti-Arch: foreign\n"
        "Description: corpsquiz's apt repository, set up for this machine\n"
        " The public key that signs corpsquiz's apt repository, the apt source that\n"
        " names the repository's address, and the line that lets unattended-upgrades\n"
        " take corpsquiz's releases. New keys and a new address come as upgrades of\n"
        " this package; removing it removes the source and the key.\n").encode())
    out = os.path.join(scratch, POOL, f"{KEYRING_PACKAGE}_{version}_all.deb")
    run("dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, out)
    shutil.rmtree(root)
    return out
