"""The publish itself, its steps in order: under the repository's lock, the
checks, each refusal before anything is written; the new state built in a
scratch folder and written into the keeper's repository; then the current
state copied to the place the keeper names, and what the keeper is told."""

import os
import shlex
import shutil
import signal
import sys
import tempfile
import time

from . import interruptions
from .common import DISTS, INRELEASE, KEYRING_PACKAGE, PACKAGE, POOL, Refusal, date, run
from .build import build
from .keyring import address_of, gives, keyring_package, machine_files
from .keys import check_copy, check_expiry, check_key, check_passphrase, secret_key
from .move import check_new_address, folder_of, served
from .packages import check_packages, fields
from .place import Place, write_state
from .repository import Repository, default_folder
from .share import judged
from .take import take
from .validity import behind, check_clock, release_dates, validity

TOOLS = (("apt-ftparchive", "apt-utils"), ("gpg", "gnupg"), ("gpgv", "gpgv"), ("gpg-connect-agent", "gnupg"),
         ("dpkg-deb", "dpkg"))


def signing_keys(repository, options):
    """The keys to sign with, each checked; and the warnings to give."""
    key = secret_key(options["--key"], repository.named_keys())
    rotate_to = secret_key(options["--rotate-to"], {}) if options["--rotate-to"] else None
    signers = check_key(repository, key, rotate_to)
    warnings = []
    for signer in signers:
        check_copy(signer, next((key for key in repository.named if key.fingerprint == signer.fingerprint), None))
        warnings += check_expiry(signer)
    return signers, warnings


def machine_address(repository, options):
    """The address the machines are to use from now on."""
    if options["--move-to"]:
        moved = address_of(options["--move-to"])
        if moved == repository.address:
            raise Refusal(f"your repository sends the machines to {moved} already: give the new address")
        return moved
    if options["--create"]:
        if not options["--address"]:
            raise Refusal("a new repository needs the machines' address: give it with --address, as "
                          "file:/mnt/corpsquiz (the share as the machines mount it) or http://server/corpsquiz")
        return address_of(options["--address"])
    if options["--address"] and address_of(options["--address"]) != repository.address:
        raise Refusal(f"your repository sends the machines to {repository.address}, not "
                      f"{address_of(options['--address'])}: to move them, publish with --move-to as doc/keeper.md "
                      "says")
    return repository.address


def check_repository(repository, path, options, given):
    """Refuses a repository that is missing, one that --create would make
    again, and a place within the repository's folder or around it."""
    if options["--create"] and repository.exists:
        raise Refusal(f"you have a repository already, in {repository.path}: publish without --create")
    if not options["--create"] and not repository.exists:
        named = " (which CORPSQUIZ_REPOSITORY names: check that name)" if "CORPSQUIZ_REPOSITORY" in os.environ else ""
        raise Refusal(f"no repository in {repository.path}{named}: take yours from the share with --take as "
                      "doc/keeper.md says (Your repository), or start a new one with --create")
    if not given and options["--create"]:
        raise Refusal("a new repository needs its first release: give the package that the package command wrote")
    place, own = os.path.realpath(path), os.path.realpath(repository.path)
    if os.path.commonpath([place, own]) in (place, own):
        raise Refusal(f"{path} is your repository's own folder, {repository.path}, or holds it: give the share that "
                      "the machines read")
    for other in repository.places:
        if other != place and os.path.commonpath([place, other]) in (place, other):
            within = "within" if os.path.commonpath([place, other]) == other else "around"
            raise Refusal(f"{path} is {within} {other}, where your repository is copied: give that folder itself")


def expired_before(repository):
    """What the machines' keyring said of each signing key that has expired by
    now: (key, date), the machines that updated since that date trusting
    nothing that it signs, this renewal included."""
    found = []
    for key in repository.named:
        ended = [part["expires"] for part in key.parts
                 if "s" in part["usage"].lower() and part["expires"] and part["expires"] <= time.time()]
        if ended:
            found.append((key, min(ended)))
    return found


def new_state(repository, scratch, options, given, place):
    """Builds and signs the new state where one is due, and writes it into
    the keeper's repository; returns what the keeper is to be told of it."""
    renew, validity_line = validity(repository)
    renew = behind(repository, options["--overwrite"]) or renew
    signers, warnings = signing_keys(repository, options)
    address = machine_address(repository, options)
    if options["--move-to"]:
        check_new_address(repository, address, options["--key"])
    adding = check_packages(repository, given)
    keyring = b"".join(run("gpg", "--batch", "--export", "--export-options", "export-minimal", signer.fingerprint)
                       for signer in signers)
    files = machine_files(keyring, address)
    keyring_version, keyring_name = repository.newest(KEYRING_PACKAGE)
    new_keyring = keyring_version is None or not gives(repository.pool(keyring_name), files)
    for line in warnings + ([validity_line] if validity_line else []):
        print(line, file=sys.stderr)
    told = {"signers": signers, "address": address, "was": repository.address, "renew": renew, "keyring_deb": None,
            "late": expired_before(repository) if new_keyring else []}
    if not adding and not new_keyring and not renew:
        return told
    for signer in signers:
        check_passphrase(signer)  # asked of gpg's agent only when the publish is to sign
    if not repository.exists:
        repository.lock()  # a new repository's folder made only now that nothing refuses it
    check_clock(place)
    if new_keyring:
        _, newest = repository.newest(PACKAGE)
        maintainer = (fields(next(iter(adding.values()))) if adding else repository.files[newest])["Maintainer"]
        told["keyring_deb"] = keyring_package(scratch, int(keyring_version or 0) + 1, files, address, maintainer,
                                              signers)
    state = build(repository, scratch, adding, told["keyring_deb"], signers, keyring)
    with open(os.path.join(scratch, DISTS, "Release"), "rb") as release:
        told["seconds"], told["valid_until"] = release_dates(release.read())
    # Written whole into the keeper's repository: a stop waits for the end.
    signal.pthread_sigmask(signal.SIG_BLOCK, interruptions.SIGNALS)
    try:
        repository.commit(state[INRELEASE][1], told["seconds"], state, lambda path: os.path.join(scratch, path)
                          if os.path.exists(os.path.join(scratch, path)) else repository.object(path))
        interruptions.PHASE[0] = "copying"
    finally:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, interruptions.SIGNALS)
    return told


def copy(repository, place, path, before):
    """Copies the repository's current state to PLACE (the folder PATH); returns
    what PLACE held that the keeper did not publish there."""
    interruptions.PHASE[0] = "copying"
    state = repository.manifest(repository.current)[1]
    found = write_state(place, state, repository.object, before)
    repository.copied(place.real, repository.current)
    return found


def publish(options, shown, given):
    """Publishes GIVEN, the packages, to the place SHOWN as OPTIONS say."""
    path = os.path.abspath(shown)
    given = list(dict.fromkeys(given))  # a package given twice, published once
    os.umask(0o022)
    for tool, package in TOOLS:
        if shutil.which(tool) is None:
            raise Refusal(f"{tool} is missing: install it with apt-get install {package}")
    repository = Repository(default_folder())
    if options["--take"]:
        return take(repository, path, shown, options["--fingerprint"])
    check_repository(repository, path, options, given)
    if repository.exists:
        repository.lock()
    earlier = dict(repository.places)
    keys_before = repository.named_keys()
    place = Place(path, shown)
    try:
        with tempfile.TemporaryDirectory() as scratch:
            before, findings = judged(repository, place, path, options)
            told = new_state(repository, scratch, options, given, place)
        repository = Repository(repository.path)
        findings += copy(repository, place, path, before)
    finally:
        place.close()
    tell(repository, shown, path, given, before, findings, told, earlier, keys_before, options)


def tell(repository, shown, path, given, before, findings, told, earlier, keys_before, options):
    """Says what the publish did, and what the keeper is to do next."""
    recorded = earlier.get(os.path.realpath(path))
    warn_of(repository, shown, recorded, findings)
    tell_packages(repository, shown, given, before, findings, told)
    if told["keyring_deb"]:
        tell_keyring(repository, shown, told, options)
    tell_keys(repository, told["signers"], keys_before)
    tell_places(repository, shown, os.path.realpath(path), earlier, options)


def warn_of(repository, shown, recorded, findings):
    """The one line of what the share held that the keeper did not publish
    there (FINDINGS, the first ten and a count)."""
    if findings:
        findings = findings[:10] + ([f"and {len(findings) - 10} more"] if len(findings) > 10 else [])
        since = (f"was changed since your publish of {date(repository.states[recorded])} there" if recorded in
                 repository.states else "held what you did not publish there")
        print(f"publish-release: warning: {shown} {since} ({'; '.join(findings)}): this publish wrote your "
              "repository's state over it", file=sys.stderr)


def tell_packages(repository, shown, given, before, findings, told):
    """The packages GIVEN that the share holds now and did not before, or
    that nothing changed there, or the state it holds now."""
    state = repository.manifest(repository.current)[1]
    pooled = [f"{fields(deb)['Package']}_{fields(deb)['Version'].partition(':')[2] or fields(deb)['Version']}_"
              f"{fields(deb)['Architecture']}.deb" for deb in given]
    fresh = [name for name in pooled if not (before and f"{POOL}/{name}" in before)]
    for name in fresh:
        print(f"published {name} in {shown}")
    if before == state and not findings:
        what = (f"{', '.join(given)} {'is' if len(given) == 1 else 'are'} published there already" if given
                else "its keys and address are published already")
        print(f"nothing changed in {shown}: {what}")
    elif not fresh and not told["keyring_deb"] and not told["renew"]:
        print(f"{shown} holds your repository's state of {date(repository.states[repository.current])} now")
    if told["renew"]:
        print(f"signed {shown} anew: the machines take it until {date(told['valid_until'])}")


def tell_keyring(repository, shown, told, options):
    """The new keyring package: a move's steps, or the keys and address it
    gives the machines, and what the school's IT is to be given."""
    name, fingerprints = os.path.basename(told["keyring_deb"]), [signer.fingerprint for signer in told["signers"]]
    if options["--move-to"]:
        print(f"published {name} in {shown}: the machines move from {told['was']} to {told['address']} with "
              f"their next upgrade; keep {told['was']} served until every machine has upgraded")
        try:
            serves = served(told["address"])[0]
        except Refusal:
            serves = None  # a link or a special file there now: the folder is still to be written
        with open(repository.object(INRELEASE), "rb") as signed:
            if serves != signed.read():
                print(f"now publish to the folder that {told['address']} serves once more, so that it holds this "
                      f"state too, and there from now on: tools/publish-release --key {options['--key']} "
                      f"{folder_of(repository, told['address'], serves)}")
    else:
        print(f"published {name} in {shown}: the machines take its keys and address with their next upgrade")
    print(f"the machines' keyring holds the {'keys' if len(fingerprints) > 1 else 'key'} {' and '.join(fingerprints)}: "
          f"give the school's IT the address {told['address']} and the fingerprint {fingerprints[-1]}, with "
          "which it sets a machine up (doc/school-it.md)")
    for key, ended in told["late"]:
        print(f"publish-release: warning: the key {key} had expired on {date(ended)}, before this renewal: every "
              "machine that updated since then refuses the repository (apt says EXPKEYSIG) and cannot take this "
              f"keyring: give the school's IT the address {told['address']} and the fingerprint "
              f"{fingerprints[-1]}, with which it sets each such machine up again as doc/school-it.md says "
              "(Setting a machine up)", file=sys.stderr)


def tell_keys(repository, signers, keys_before):
    """A change of keys under way, or ended (the keys of KEYS_BEFORE that the
    machines trust no longer)."""
    fingerprints = [signer.fingerprint for signer in signers]
    if len(signers) > 1:
        print(f"your repository is signed by {fingerprints[0]} and {fingerprints[1]} now: once every machine has "
              f"upgraded, publish with --key {fingerprints[1]}")
    for fingerprint in sorted(set(keys_before) - set(repository.keys)):
        print(f"the change of keys is done: the machines trust {fingerprints[0]} alone from their next upgrade, and "
              f"the key {keys_before[fingerprint]} is retired: delete its secret key with gpg --delete-secret-keys "
              f"{fingerprint} (and its backup), so that nobody signs with it again")


def tell_places(repository, shown, place, earlier, options):
    """The other places of the repository (EARLIER, the state copied to each
    before this publish): the last one copied to, when PLACE is new, or
    each that holds an older state now."""
    others = sorted((other for other in earlier if other != place and earlier[other] in repository.states),
                    key=lambda other: repository.record(earlier[other])[1])
    if place not in earlier and others:
        print(f"publish-release: note: your repository was not copied to {shown} before; it was copied to "
              f"{others[-1]}: if the machines read that one, publish there too: tools/publish-release --key "
              f"{options['--key']} {shlex.quote(others[-1])}", file=sys.stderr)
    elif place in earlier:
        for other in (other for other in others if earlier[other] != repository.current):
            print(f"publish-release: note: {other} holds an older state of your repository, of "
                  f"{date(repository.states[earlier[other]])}: if the machines read it too, publish there too: "
                  f"tools/publish-release --key {options['--key']} {shlex.quote(other)}", file=sys.stderr)
