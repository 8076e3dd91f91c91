#!/usr/bin/env bash
# A cadet's machine made fresh, set up and kept on its updates through the
# keeper's signed apt repository, as doc/keeper.md tells the keeper and
# doc/school-it.md the school's IT:
#
#     tests/lab_machine_test.sh SCRATCH OLD.deb NEW.deb LATER.deb
#
# OLD.deb, NEW.deb and LATER.deb are three releases of the package command,
# NEW.deb's holders all named Newholder and LATER.deb's Laterholder. As
# root, it makes a Debian system of the machine's own release in SCRATCH/lab
# with mmdebstrap, from the mirrors of the machine's own apt sources; the
# machine's own apt and dpkg are never touched, and the lab's own apt knows
# no source but the keeper's. The keeper's keyring and repository folder
# (CORPSQUIZ_REPOSITORY) are the test's own.
#
# The keeper creates the repository and copies it to a share, which the lab
# mounts at a path with a blank. The quiz installed from its pool file alone
# says that the machine has no source. IT's lines of the guide, pasted with
# the keeper's address and fingerprint (as gpg --fingerprint prints it), set
# the lab up from a share whose top files someone replaced (a keyring with a
# second key, a keyring package with a preinst of its own, which never
# runs); with a keyring there of the second key alone apt refuses the
# repository, and the keeper's next publish names both files and writes them
# again. The keyring package refuses a second source of its address typed by
# hand beside an earlier guide's sources file (a disabled one counts for
# nothing), and a one-line source of its folder in sources.list; set up from
# the share mounted elsewhere, it names the folder of its address. The quiz
# recommends the keyring package, and says so when it is left out. The lab
# is never offered a package dropped into the share, takes a renewed key,
# refuses a repository tampered, unsigned or signed by another key, each
# written back by the keeper's next publish, and takes a change of keys to
# one that signs with a subkey and the release by the new key alone, by
# apt-get upgrade. By the keeper's three steps of a move, the lab moves to
# the repository served by nginx on 127.0.0.1, and unattended-upgrade takes
# the next release from there alone. IT's lines refuse a rogue server's
# keyring with a second key, which signs its InRelease, and set the lab up
# from the real one. Last, with the clocks faked ten months on, the lab sees
# the new key expire, and IT's lines with the address and fingerprint that
# the keeper's late renewal names mend it. Nothing secret is published, and
# apt fetches the indices by hash. Everything that the lab, mmdebstrap and
# nginx make is inside SCRATCH, and undone on exit.
set -euo pipefail
shopt -s inherit_errexit
scratch=$1 old=$2 new=$3 later=$4
project=$(cd "$(dirname "$0")/.." && pwd)
publish=$project/tools/publish-release guide=$project/doc/school-it.md
lab="$scratch/lab" share="$scratch/share" www="$scratch/www"
mounted="$lab/mnt/corps quiz" elsewhere="$lab/media/corpsquiz" shareAddress="file:/mnt/corps%20quiz"
export GNUPGHOME="$scratch/keeper-gnupg" CORPSQUIZ_REPOSITORY="$scratch/keeper-repository" DEBIAN_FRONTEND=noninteractive

fail() {
    echo "lab machine: $*" >&2
    exit 1
}
nginxPid=""
cleanUp() {
    [ -z "$nginxPid" ] || kill "$nginxPid" 2>/dev/null || true
    [ ! -d "$GNUPGHOME" ] || gpgconf --kill gpg-agent
    mountpoint -q "$mounted" 2>/dev/null && umount "$mounted"
    mountpoint -q "$elsewhere" 2>/dev/null && umount "$elsewhere"
    rm -rf "$lab"
}
trap cleanUp EXIT

. /etc/os-release
sources=$(find /etc/apt -maxdepth 2 \( -path /etc/apt/sources.list -o -path '/etc/apt/sources.list.d/*.list' \
    -o -path '/etc/apt/sources.list.d/*.sources' \) -size +0 | sort)
[ -n "$sources" ] || fail "this machine has no apt sources to take the lab's mirror from"
mapfile -t mirrors <<<"$sources"
# mawk is of every Debian installation (priority required), not of
# mmdebstrap's smallest system; faketime gives the lab's apt a clock ten
# months on, at the end.
mmdebstrap --quiet --mode=root --variant=apt --include=unattended-upgrades,gpg,mawk,faketime \
    "$VERSION_CODENAME" "$lab" "${mirrors[@]}"
rm -f "$lab/etc/apt/sources.list" "$lab"/etc/apt/sources.list.d/*
# IT answers yes where apt asks.
echo 'APT::Get::Assume-Yes "true";' >"$lab/etc/apt/apt.conf.d/90it-says-yes"
# A command as root at the lab's console: none of this machine's environment
# (its TMPDIR, say, is no folder of the lab's). Ten minutes is far more than
# any of them takes on a busy machine; only a hang reaches it.
inLab() {
    timeout 600 chroot "$lab" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"
}
echo "a fresh $PRETTY_NAME in $lab"

mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'Test Keeper <keeper@example.org>' ed25519 sign 100d
gpg --batch --quiet --passphrase '' --quick-gen-key 'New Keeper <new@example.org>' ed25519 cert never
gpg --batch --quiet --passphrase '' --quick-gen-key 'Someone Else <else@example.org>' ed25519 sign never
fingerprint() { gpg --with-colons --list-keys "$1" | awk -F: '$1 == "fpr" { print $10; exit }'; }
keeper=$(fingerprint keeper@example.org) newKeeper=$(fingerprint new@example.org)
intruder=$(fingerprint else@example.org)
# The new key signs with a subkey, which expires before the state that it
# signs (valid for 400 days): the lab sees it expire, at the end.
gpg --batch --quiet --passphrase '' --quick-add-key "$newKeeper" ed25519 sign 300d

# Runs publish-release with $@, its standard output in $scratch/said.txt and
# its standard error in $scratch/warned.txt, both shown; fails unless its
# status is 0.
published() {
    "$publish" "$@" >"$scratch/said.txt" 2>"$scratch/warned.txt" ||
        fail "publish-release $* failed: $(cat "$scratch/warned.txt")"
    cat "$scratch/said.txt" "$scratch/warned.txt"
}
# The warning of each publish while the keeper's first key expires within
# 180 days, until it is renewed: a pattern of grep's.
expiring=""
# Fails unless the last publish said $1 on standard output and $2 (none by
# default) on standard error, whole, beside the warning $expiring.
publishSaid() {
    local warned
    warned=$(grep -vx "${expiring:-^$}" "$scratch/warned.txt" || true)
    [ "$(cat "$scratch/said.txt")" = "$1" ] || fail "the publish said: $(cat "$scratch/said.txt")"$'\n'"not: $1"
    [ "$warned" = "${2:-}" ] || fail "the publish warned: $(cat "$scratch/warned.txt")"$'\n'"not: ${2:-nothing}"
    [ -z "$expiring" ] || grep -qx "$expiring" "$scratch/warned.txt" || fail "no warning that the key expires: $(cat "$scratch/warned.txt")"
}
# The date of the state that the place $1 holds, as the publish names it.
stateDate() { date -u -d "$(sed -n 's/^Date: //p' "$1/dists/stable/Release")" +%F; }
# The publish's line for a place $1 in which it wrote its state over what
# it found there since its publish of $2 ($3..., each a finding).
wroteOver() {
    local place=$1 when=$2 findings
    shift 2
    findings=$(printf '%s; ' "$@")
    echo "publish-release: warning: $place was changed since your publish of $when there (${findings%; }): this publish wrote your repository's state over it"
}
# The publish's line for the machines' keyring of the keys $2... at the
# address $1.
keyringHolds() {
    local address=$1 keys
    shift
    keys=$(printf '%s and ' "$@")
    echo "the machines' keyring holds the $([ $# -eq 1 ] && echo key || echo keys) ${keys% and }: give the school's IT the address $address and the fingerprint ${!#}, with which it sets a machine up (doc/school-it.md)"
}
# The version of the package $1 installed in the lab, none unless it is
# installed whole.
labVersion() { inLab dpkg-query -W -f '${db:Status-Abbrev}${Version}' "$1" 2>/dev/null | sed -n 's/^ii *//p'; }
version() { dpkg-deb -f "$1" Version; }
# Plays the lab's quiz: a name, one wrong answer, "exit"; fails unless it
# ends with status 42 and its output has a line that matches $1.
labPlays() {
    local status=0
    printf 'Cadet\nNOBODY Nobody\nexit\n' | inLab /usr/games/corpsquiz >"$scratch/played.txt" || status=$?
    [ "$status" -eq 42 ] && grep -q "$1" "$scratch/played.txt" || fail "the lab's quiz played: $(cat "$scratch/played.txt")"
}
# The lab as a machine new to the repository: neither package (purged, and
# with them the source and the key) and no lists of it.
labFresh() {
    inLab apt-get purge -q corpsquiz-archive-keyring corpsquiz >/dev/null 2>&1 || fail "the lab's packages did not purge"
    find "$lab/var/lib/apt/lists" -maxdepth 1 -type f -delete
}
# Fails unless neither package is in the lab, whole or in part.
labHasNeither() {
    local package
    for package in corpsquiz corpsquiz-archive-keyring; do
        ! inLab dpkg-query -W -f '${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^[a-z][^n]' ||
            fail "$package is in the lab: $(inLab dpkg-query -W -f '${db:Status-Abbrev}${Version}' "$package")"
    done
}
# Runs apt-get update in the lab, its output in $scratch/update.txt; fails
# unless it passes with no warning or error.
labUpdated() {
    inLab "$@" apt-get update -q >"$scratch/update.txt" 2>&1 && ! grep -q '^[WE]:' "$scratch/update.txt" ||
        fail "apt-get update in the lab: $(cat "$scratch/update.txt")"
}
# Fails unless apt-get update in the lab fails with the line $1, from lists
# emptied first, as on a machine new to the repository; more words before
# apt-get ($2...) run it so.
labRefuses() {
    local line=$1
    shift
    find "$lab/var/lib/apt/lists" -maxdepth 1 -type f -delete
    ! inLab "$@" apt-get update -q >"$scratch/update.txt" 2>&1 || fail "apt-get update passed: $(cat "$scratch/update.txt")"
    grep -qxF "$line" "$scratch/update.txt" || fail "apt-get update did not say $line: $(cat "$scratch/update.txt")"
    echo "apt-get update refused: $line"
}
# Fails unless the lab's source is the keyring package's, naming the address
# $1, and its keyring the package's, holding the key $2 alone.
labSource() {
    local keyring=$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg
    [ "$(readlink "$lab/etc/apt/sources.list.d/corpsquiz.sources")" = /usr/share/corpsquiz-archive-keyring/corpsquiz.sources ] ||
        fail "the lab's source is not the keyring package's"
    grep -qxF "URIs: $1" "$lab/usr/share/corpsquiz-archive-keyring/corpsquiz.sources" ||
        fail "the lab's source does not name $1: $(cat "$lab/usr/share/corpsquiz-archive-keyring/corpsquiz.sources")"
    [ "$(inLab dpkg-query -S /usr/share/keyrings/corpsquiz-archive-keyring.gpg)" = \
        "corpsquiz-archive-keyring: /usr/share/keyrings/corpsquiz-archive-keyring.gpg" ] ||
        fail "the lab's keyring is not the keyring package's"
    [ "$(gpg --show-keys --with-colons "$keyring" | awk -F: '$1 == "fpr" { print $10; exit }')" = "$2" ] &&
        [ "$(gpg --show-keys --with-colons "$keyring" | grep -c '^pub:')" -eq 1 ] ||
        fail "the lab's keyring is not the key $2 alone: $(gpg --show-keys "$keyring")"
}

# The apt command that ends the set-up of doc/school-it.md.
install="apt-get update && apt-get install --reinstall corpsquiz-archive-keyring && apt-get install corpsquiz"
# The commands of doc/school-it.md's "Setting a machine up", as IT pastes
# them, with the address $1 and the fingerprint $2 in their first two lines,
# and their apt command in their last line $3 when given.
guideCommands() {
    local block
    block=$(awk '/^### / { on = $0 == "### Setting a machine up"; next }
        on && /^    / { print substr($0, 5); found = 1; next } found { exit }' "$guide")
    [ "$(sed -n '1s/=.*//p; 2s/=.*//p' <<<"$block" | tr '\n' ' ')" = "address fingerprint " ] ||
        fail "doc/school-it.md's commands no longer begin with the address and the fingerprint"
    grep -qxF "  $install" <<<"$block" || fail "doc/school-it.md's commands no longer install with $install"
    printf "address='%s'\nfingerprint='%s'\n" "$1" "$2"
    block=$(sed 1,2d <<<"$block")
    printf '%s\n' "${block/"  $install"/"  ${3:-$install}"}"
}
# Runs in the lab the guide's commands for the address $1 and the
# fingerprint $2 (as guideCommands), with more words before sh ($4...);
# their output in $scratch/setup.txt; their status is the function's.
labSetUp() {
    local commands
    commands=$(guideCommands "$1" "$2" "${3:-}")
    shift 3 || shift $#
    inLab "$@" sh -c "$commands" >"$scratch/setup.txt" 2>&1
}
# The guide's set-up, which must pass, installing both packages.
labSetsUp() {
    labSetUp "$@" || fail "the guide's set-up failed: $(cat "$scratch/setup.txt")"
    [ -n "$(labVersion corpsquiz)" ] && [ -n "$(labVersion corpsquiz-archive-keyring)" ] ||
        fail "the guide's set-up did not install both packages: $(cat "$scratch/setup.txt")"
}
# Fails unless the guide's set-up failed with the line $1, leaving nothing
# installed.
labSetUpRefused() {
    local line=$1
    shift
    ! labSetUp "$@" || fail "the guide's set-up passed: $(cat "$scratch/setup.txt")"
    grep -qxF "$line" "$scratch/setup.txt" || fail "the guide's set-up did not say $line: $(cat "$scratch/setup.txt")"
    labHasNeither
    echo "the guide's set-up refused: $line"
}

echo "== a share mounted at /mnt/corps quiz, the address file:/mnt/corps quiz; the repository in a folder of the keeper's"
mkdir -p "$share" "$mounted"
mount --bind "$share" "$mounted"
published --key keeper@example.org --create --address "file:/mnt/corps quiz" "$share" "$old"
expiring="publish-release: warning: the key $keeper (Test Keeper <keeper@example.org>) expires on .*, in 9[0-9] days, and the machines refuse what it signs from then on: renew it now with gpg --quick-set-expire $keeper 2y, then publish again"
publishSaid "published corpsquiz_$(version "$old")_$(dpkg-deb -f "$old" Architecture).deb in $share
published corpsquiz-archive-keyring_1_all.deb in $share: the machines take its keys and address with their next upgrade
$(keyringHolds "$shareAddress" "$keeper")"
[ -f "$CORPSQUIZ_REPOSITORY/current" ] || fail "the repository is not in $CORPSQUIZ_REPOSITORY"

echo "== the quiz installed from the pool file alone: the machine is told that it has no source"
pooled="corpsquiz_$(version "$old")_$(dpkg-deb -f "$old" Architecture).deb"
inLab apt-get install -y -q "/mnt/corps quiz/pool/main/$pooled" >"$scratch/alone.txt" 2>&1 ||
    fail "the quiz did not install from its pool file: $(cat "$scratch/alone.txt")"
grep -qxF "corpsquiz: this machine has no apt source for corpsquiz, so it never takes a new release: set it up from the keeper's address and fingerprint as the school's IT guide says (Setting a machine up)" \
    "$scratch/alone.txt" || fail "the install did not say that the machine has no source: $(cat "$scratch/alone.txt")"
[ "$(inLab apt-cache policy corpsquiz | awk '$1 ~ /^[0-9]+$/ && NF == 2 { print $1, $2 }')" = "100 /var/lib/dpkg/status" ] ||
    fail "apt-cache policy shows a source: $(inLab apt-cache policy corpsquiz)"
# The guide's lines, next, set it up.

echo "== the files at the share's top replaced: the guide's lines take the signed package, and the publish writes them again"
# Someone who may write to the share puts there a keyring with a second key,
# and a keyring package that carries it, with a preinst of its own.
rogue="$scratch/rogue"
dpkg-deb -R "$share/corpsquiz-archive-keyring.deb" "$rogue"
gpg --export "$keeper" "$intruder" >"$rogue/usr/share/keyrings/corpsquiz-archive-keyring.gpg"
printf '#!/bin/sh\ntouch /rogue-was-here\n' >"$rogue/DEBIAN/preinst"
dpkg-deb --root-owner-group -b "$rogue" "$share/corpsquiz-archive-keyring.deb" >/dev/null
cp "$rogue/usr/share/keyrings/corpsquiz-archive-keyring.gpg" "$share/corpsquiz-archive-keyring.gpg"
# The fingerprint as gpg --fingerprint prints it, in groups of four.
grouped=$(gpg --fingerprint "$keeper" | sed -n '2s/^ *//p')
[ "$(tr -d ' ' <<<"$grouped")" = "$keeper" ] || fail "gpg --fingerprint printed $grouped"
labSetsUp "$shareAddress" "$grouped"
inLab apt-cache policy corpsquiz | grep -q "^ *500 $shareAddress stable/main " ||
    fail "apt-cache policy corpsquiz does not name the share: $(inLab apt-cache policy corpsquiz)"
[ ! -e "$lab/rogue-was-here" ] || fail "the replaced keyring package ran on the lab"
[ "$(labVersion corpsquiz-archive-keyring)" = 1 ] || fail "the lab did not install the signed keyring package"
labSource "$shareAddress" "$keeper"
echo "the second key's keyring set the lab up on the keeper's fingerprint alone, and its package never ran"
# A keyring of the second key alone: apt trusts nothing on the share.
labFresh
gpg --export "$intruder" >"$share/corpsquiz-archive-keyring.gpg"
labSetUpRefused "E: The repository '$shareAddress stable InRelease' is not signed." "$shareAddress" "$grouped"
grep -q "NO_PUBKEY ${keeper:24}" "$scratch/setup.txt" || fail "apt did not say NO_PUBKEY: $(cat "$scratch/setup.txt")"
when=$(stateDate "$share")
published --key keeper@example.org "$share"
publishSaid "$share holds your repository's state of $when now" \
    "$(wroteOver "$share" "$when" "corpsquiz-archive-keyring.deb changed" "corpsquiz-archive-keyring.gpg changed")"
cmp "$share/corpsquiz-archive-keyring.deb" "$share/pool/main/corpsquiz-archive-keyring_1_all.deb" ||
    fail "the replaced keyring package is still at the share's top"
# The guide's fix for apt's line: the machine set up again.
labSetsUp "$shareAddress" "$grouped"
labSource "$shareAddress" "$keeper"
cmp "$share/corpsquiz-archive-keyring.gpg" "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg" ||
    fail "the keyring at the share's top is not the keeper's"
labFresh

echo "== the guide's set-up over the sources file of an earlier guide, beside other sources of the share"
# The machine was set up by hand before, as an earlier guide said; the
# keyring package takes the place of its files. A disabled source of the
# share stays and is ignored, as apt ignores it. Two sources of the share
# typed by hand, with no key: a one-line one in sources.list, whose %20 apt
# reads as a blank (file:/mnt/corps quiz), fails apt's update; a second
# source of the address (as file:///) stops the keyring package before it
# installs, and apt still works. The fingerprint is typed in small letters.
install -D -m 644 "$share/corpsquiz-archive-keyring.gpg" "$lab/etc/apt/keyrings/corpsquiz-archive-keyring.gpg"
printf '%s\n' "Types: deb" "URIs: $shareAddress" "Suites: stable" "Components: main" \
    "Signed-By: /etc/apt/keyrings/corpsquiz-archive-keyring.gpg" >"$lab/etc/apt/sources.list.d/corpsquiz.sources"
printf '%s\n' "Types: deb" "URIs: $shareAddress" "Suites: stable" "Components: main" "Enabled: no" \
    >"$lab/etc/apt/sources.list.d/corps-off.sources"
printf '%s\n' "Types: deb" "URIs: file:///mnt/corps%20quiz/" "Suites: stable" "Components: main" \
    >"$lab/etc/apt/sources.list.d/corps-typed.sources"
oneLine="deb file:///mnt/corps%20quiz stable main"
echo "$oneLine" >"$lab/etc/apt/sources.list"
small=$(tr A-F a-f <<<"$keeper")
labSetUpRefused "E: The repository 'file:/mnt/corps quiz stable InRelease' is not signed." "$shareAddress" "$small"
# The guide's fix for that line: the line removed, then the set-up again.
rm "$lab/etc/apt/sources.list"
! labSetUp "$shareAddress" "$small" || fail "the keyring package installed beside a second source of its address"
refusal=$(grep '^corpsquiz-archive-keyring: ' "$scratch/setup.txt") || fail "the keyring package said nothing: $(cat "$scratch/setup.txt")"
[ "$refusal" = "corpsquiz-archive-keyring: /etc/apt/sources.list.d/corps-typed.sources names $shareAddress too, and apt warns on every update while a repository has two sources: remove that file (or its lines for $shareAddress), then install corpsquiz-archive-keyring again" ] ||
    fail "the keyring package did not name the second source in its line: $refusal"
[ -z "$(labVersion corpsquiz-archive-keyring)" ] || fail "the keyring package is installed"
inLab apt-get update -q >"$scratch/update.txt" 2>&1 || fail "apt is broken after the refusal: $(cat "$scratch/update.txt")"
# The line's fix, as typed; the quiz, which apt unpacked before the refusal,
# is set up with it.
rm "$lab/etc/apt/sources.list.d/corps-typed.sources"
inLab apt-get install -q corpsquiz-archive-keyring >"$scratch/fixed.txt" 2>&1 ||
    fail "the keyring package did not install once the second source was removed: $(cat "$scratch/fixed.txt")"
[ "$(labVersion corpsquiz)" = "$(version "$old")" ] || fail "the quiz is not installed whole after the fix"
labSource "$shareAddress" "$keeper"
rm "$lab/etc/apt/keyrings/corpsquiz-archive-keyring.gpg"
labUpdated
echo "the disabled source is ignored, and the earlier guide's files are taken over"
# The one-line source typed again, on the machine set up: apt's update
# fails for it, and the keyring package refuses it when it installs again.
echo "$oneLine" >"$lab/etc/apt/sources.list"
labRefuses "E: The repository 'file:/mnt/corps quiz stable InRelease' is not signed."
! inLab apt-get install -q --reinstall corpsquiz-archive-keyring >"$scratch/typed.txt" 2>&1 ||
    fail "the keyring package installed beside a one-line source of its folder"
grep -qxF "corpsquiz-archive-keyring: /etc/apt/sources.list names $shareAddress too, as another source of its folder, and apt fails, warns or reads the repository twice on every update while the folder has two sources: remove that file (or its lines for $shareAddress), then install corpsquiz-archive-keyring again" \
    "$scratch/typed.txt" || fail "the keyring package did not name sources.list: $(cat "$scratch/typed.txt")"
rm "$lab/etc/apt/sources.list"
inLab apt-get install -q --reinstall corpsquiz-archive-keyring >"$scratch/fixed.txt" 2>&1 ||
    fail "the keyring package did not install once sources.list was removed: $(cat "$scratch/fixed.txt")"
labUpdated
labFresh

echo "== the share mounted elsewhere than its address: the keyring package names the folder, and mounted there apt takes it"
# IT mounted the share at /media/corpsquiz and set the machine up from
# there; the keyring package's source names the keeper's address.
umount "$mounted"
mkdir -p "$elsewhere"
mount --bind "$share" "$elsewhere"
labSetsUp "file:/media/corpsquiz" "$keeper"
grep -qxF "corpsquiz-archive-keyring: this machine's source names $shareAddress, but /mnt/corps quiz holds no corpsquiz repository, so apt finds no Release there: mount the share at /mnt/corps quiz (in /etc/fstab, for every start), then run apt-get update" \
    "$scratch/setup.txt" || fail "the keyring package did not name the folder: $(cat "$scratch/setup.txt")"
umount "$elsewhere"
labRefuses "E: The repository '$shareAddress stable Release' does not have a Release file."
# The line's fix, as typed.
mount --bind "$share" "$mounted"
labUpdated
labSource "$shareAddress" "$keeper"
[ "$(labVersion corpsquiz)" = "$(version "$old")" ] || fail "the lab did not install the release"
labPlays '^YOU ARE WRONG Cadet$'
inLab apt-cache policy corpsquiz | grep -q "^ *500 $shareAddress stable/main " ||
    fail "apt-cache policy corpsquiz does not name the share: $(inLab apt-cache policy corpsquiz)"
inLab apt-cache policy | grep -q '^ *release o=corpsquiz,a=stable,n=stable,l=corpsquiz,c=main' ||
    fail "apt-cache policy does not name the keeper's origin: $(inLab apt-cache policy)"

echo "== the quiz installed without the keyring package: apt brings it, and when it is left out the quiz says how to install it"
# IT's source written, as the guide's lines write it, and updated; the
# keyring package not installed.
labFresh
labSetUp "$shareAddress" "$keeper" "apt-get update" || fail "the guide's source did not update: $(cat "$scratch/setup.txt")"
inLab apt-get install -q corpsquiz >"$scratch/recommended.txt" 2>&1 || fail "the quiz did not install: $(cat "$scratch/recommended.txt")"
[ "$(labVersion corpsquiz-archive-keyring)" = 1 ] || fail "apt did not install the keyring package that the quiz recommends"
! grep -q '^corpsquiz: ' "$scratch/recommended.txt" || fail "the quiz said: $(cat "$scratch/recommended.txt")"
labFresh
labSetUp "$shareAddress" "$keeper" "apt-get update" || fail "the guide's source did not update: $(cat "$scratch/setup.txt")"
inLab apt-get install -q --no-install-recommends corpsquiz >"$scratch/alone.txt" 2>&1 ||
    fail "the quiz did not install: $(cat "$scratch/alone.txt")"
fix=$(sed -n "s/^corpsquiz: this machine lacks corpsquiz-archive-keyring, which brings it each new key and address of the keeper's repository: install it with //p" \
    "$scratch/alone.txt")
[ "$fix" = "apt-get install corpsquiz-archive-keyring" ] || fail "the quiz did not say how to install the keyring package: $(cat "$scratch/alone.txt")"
# shellcheck disable=SC2086  # the fix as typed, a word each
inLab $fix >"$scratch/fixed.txt" 2>&1 || fail "$fix failed: $(cat "$scratch/fixed.txt")"
labSource "$shareAddress" "$keeper"
labUpdated

echo "== a package dropped into the share by someone who may write there: never offered, and removed by the next publish"
dropped="$scratch/dropped"
dpkg-deb -R "$new" "$dropped"
sed -i 's/^Version: .*/Version: 9.9.9/' "$dropped/DEBIAN/control"
dpkg-deb --root-owner-group -b "$dropped" "$share/pool/main/corpsquiz_9.9.9_amd64.deb" >/dev/null
labUpdated
! inLab apt-cache madison corpsquiz | grep -q 9.9.9 || fail "the lab was offered the dropped package"
when=$(stateDate "$share")
published --key keeper@example.org "$share"
publishSaid "$share holds your repository's state of $when now" \
    "$(wroteOver "$share" "$when" "pool/main/corpsquiz_9.9.9_amd64.deb, which you did not publish, removed")"
[ ! -e "$share/pool/main/corpsquiz_9.9.9_amd64.deb" ] || fail "the dropped package is still in the share"
echo "the lab never saw corpsquiz 9.9.9, and the publish removed it"

echo "== the key renewed: the machine takes it with apt-get upgrade"
expiry() { gpg --show-keys --with-colons "$1" | awk -F: '$1 == "pub" { print $7; exit }'; }
oldExpiry=$(expiry "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg")
cp "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg" "$scratch/keyring-before-renewal.gpg"
gpg --batch --quick-set-expire "$keeper" 2y
expiring=""
published --key keeper@example.org "$share"
publishSaid "published corpsquiz-archive-keyring_2_all.deb in $share: the machines take its keys and address with their next upgrade
$(keyringHolds "$shareAddress" "$keeper")"
labUpdated
inLab apt-get upgrade -q >/dev/null
[ "$(labVersion corpsquiz-archive-keyring)" = 2 ] || fail "the lab did not upgrade its keyring"
[ "$(expiry "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg")" -gt "$oldExpiry" ] ||
    fail "the lab's keyring still expires when the old key did"
# A day after the old expiry, the signature is good by the lab's keyring,
# and expired by the one it had before the renewal, which apt refuses.
after=$(date -u -d "@$((oldExpiry + 86400))" '+%Y-%m-%d %H:%M:%S')
verdict() {
    faketime -f "@$after" gpgv --status-fd 1 --keyring "$1" "$share/dists/stable/InRelease" 2>/dev/null |
        awk '$2 == "GOODSIG" || $2 == "EXPKEYSIG" { print $2 }'
}
[ "$(verdict "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg")" = GOODSIG ] ||
    fail "the renewed keyring does not outlast the old expiry"
[ "$(verdict "$scratch/keyring-before-renewal.gpg")" = EXPKEYSIG ] || fail "the old keyring outlasts its expiry"

echo "== another key's publish refused; a repository tampered, unsigned or signed by another key refused by apt, and written back by the next publish"
! "$publish" --key else@example.org "$share" "$new" 2>"$scratch/refused.txt" || fail "another key published"
[ "$(cat "$scratch/refused.txt")" = "publish-release: the key $intruder (Someone Else <else@example.org>) is not your repository's key, $keeper (Test Keeper <keeper@example.org>): give --key $keeper, or change keys with --rotate-to as doc/keeper.md says" ] ||
    fail "the refusal does not name both keys: $(cat "$scratch/refused.txt")"
# Writes the keeper's state back over the share, which must name the
# findings $@; then apt takes it again.
writtenBack() {
    local when
    when=$(stateDate "$share")
    published --key keeper@example.org "$share"
    publishSaid "$share holds your repository's state of $when now" "$(wroteOver "$share" "$when" "$@")"
    labUpdated
}
# The index, by name and by hash, changed as a tamperer would.
index=dists/stable/main/binary-$(dpkg-deb -f "$old" Architecture)/Packages
byHash() { awk -v wanted="${index#dists/stable/}" -v algorithm="$1:" '
    /^[A-Za-z0-9]+:/ { on = $1 == algorithm; next } on && $3 == wanted { print $1 }' "$share/dists/stable/Release"; }
tampered=("$index" "${index%/*}/by-hash/SHA256/$(byHash SHA256)" "${index%/*}/by-hash/SHA512/$(byHash SHA512)")
for file in "${tampered[@]}"; do
    sed -i '0,/^Description: /s//Description: X/' "$share/$file"
done
# apt fetches the index by its strongest hash.
labRefuses "E: Failed to fetch file:/mnt/corps quiz/${tampered[2]}  Hash Sum mismatch"
writtenBack "${tampered[0]} changed" "${tampered[1]} changed" "${tampered[2]} changed"
rm "$share/dists/stable/InRelease" "$share/dists/stable/Release.gpg"
labRefuses "E: The repository '$shareAddress stable Release' is not signed."
writtenBack "dists/stable/InRelease removed" "dists/stable/Release.gpg removed"
gpg --batch --yes --local-user else@example.org --clearsign \
    --output "$share/dists/stable/InRelease" "$share/dists/stable/Release"
gpg --batch --yes --local-user else@example.org --armor --detach-sign \
    --output "$share/dists/stable/Release.gpg" "$share/dists/stable/Release"
labRefuses "E: The repository '$shareAddress stable InRelease' is not signed."
writtenBack "a state of $(stateDate "$share") signed by no key that the machines trust" "dists/stable/Release.gpg changed"

echo "== a change of keys, to one that signs with a subkey; then the release signed by the new key alone"
published --key keeper@example.org --rotate-to new@example.org "$share"
publishSaid "published corpsquiz-archive-keyring_3_all.deb in $share: the machines take its keys and address with their next upgrade
$(keyringHolds "$shareAddress" "$keeper" "$newKeeper")
your repository is signed by $keeper and $newKeeper now: once every machine has upgraded, publish with --key $newKeeper"
labUpdated
inLab apt-get upgrade -q >/dev/null
[ "$(labVersion corpsquiz-archive-keyring)" = 3 ] || fail "the lab did not take the keyring with both keys"
published --key new@example.org "$share" "$new"
grep -qxF "the change of keys is done: the machines trust $newKeeper alone from their next upgrade, and the key $keeper (Test Keeper <keeper@example.org>) is retired: delete its secret key with gpg --delete-secret-keys $keeper (and its backup), so that nobody signs with it again" \
    "$scratch/said.txt" || fail "the end of the change of keys does not say how to delete the retired key"
labUpdated
inLab apt-get upgrade -q >/dev/null
[ "$(labVersion corpsquiz)" = "$(version "$new")" ] || fail "the lab did not upgrade to the release"
[ "$(labVersion corpsquiz-archive-keyring)" = 4 ] || fail "the lab did not take the keyring with the new key alone"
labSource "$shareAddress" "$newKeeper"
labPlays "^THE CORRECT ANSWER IS - [^ ]* Newholder$"

echo "== a move, by the keeper's three steps: the lab takes the web server's address with apt-get upgrade, then a release from there alone"
freePort() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(freePort) roguePort=$(freePort)
mkdir -p "$www" "$scratch/nginx" "$scratch/rogue-www"
cat >"$scratch/nginx/nginx.conf" <<NGINX
daemon off;
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/error.log;
events {}
http {
    client_body_temp_path $scratch/nginx;
    proxy_temp_path $scratch/nginx;
    fastcgi_temp_path $scratch/nginx;
    uwsgi_temp_path $scratch/nginx;
    scgi_temp_path $scratch/nginx;
    server {
        listen 127.0.0.1:$port;
        root $www;
        access_log $scratch/nginx/access.log;
    }
    server {
        listen 127.0.0.1:$roguePort;
        root $scratch/rogue-www;
        access_log $scratch/nginx/rogue-access.log;
    }
}
NGINX
# nginx's workers run as nobody, who must reach the folder as on a school's
# server: each folder above it is made searchable by all where it is not.
for folder in "$www" "$scratch/rogue-www"; do
    while [ "$folder" != / ]; do
        [ -n "$(find "$folder" -maxdepth 0 -perm -o=x)" ] || chmod o+x "$folder"
        folder=$(dirname "$folder")
    done
done
nginx -c "$scratch/nginx/nginx.conf" -p "$scratch/nginx" &
nginxPid=$!
address="http://127.0.0.1:$port/corpsquiz"
# nginx may take a moment to listen: a connection tried for up to ten
# seconds, to each of its ports.
for listening in "$port" "$roguePort"; do
    for try in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$listening") 2>/dev/null && break
        [ "$try" -lt 100 ] || fail "nginx does not listen on $listening: $(tail -n 1 "$scratch/nginx/error.log")"
        sleep 0.1
    done
done
# 1. The repository copied into the web server's folder, which the keeper
# makes as the refusal says.
! "$publish" --key new@example.org "$www/corpsquiz" 2>"$scratch/refused.txt" || fail "a missing folder was published to"
fix=$(sed -n "s|^publish-release: $www/corpsquiz: no such folder: check its name (a share that is not mounted?); to copy the repository to a new folder, make it first: ||p" \
    "$scratch/refused.txt")
[ "$fix" = "mkdir $www/corpsquiz" ] || fail "the publish did not say to make the folder: $(cat "$scratch/refused.txt")"
# shellcheck disable=SC2086  # the fix as typed, a word each
$fix
published --key new@example.org "$www/corpsquiz"
publishSaid "$www/corpsquiz holds your repository's state of $(stateDate "$share") now" \
    "publish-release: note: your repository was not copied to $www/corpsquiz before; it was copied to $(realpath "$share"): if the machines read that one, publish there too: tools/publish-release --key new@example.org $(realpath "$share")"
# 2. The new address published into the old share.
published --key new@example.org --move-to "$address" "$share"
publishSaid "published corpsquiz-archive-keyring_5_all.deb in $share: the machines move from $shareAddress to $address with their next upgrade; keep $shareAddress served until every machine has upgraded
now publish to the folder that $address serves once more, so that it holds this state too, and there from now on: tools/publish-release --key new@example.org FOLDER
$(keyringHolds "$address" "$newKeeper")"
# 3. That line's command, with the web server's folder for FOLDER.
again=$(sed -n 's/^now publish to the folder that .* and there from now on: //p' "$scratch/said.txt")
(cd "$project" && sh -c "${again% FOLDER} $www/corpsquiz") >"$scratch/said.txt" 2>"$scratch/warned.txt" ||
    fail "$again failed: $(cat "$scratch/warned.txt")"
publishSaid "$www/corpsquiz holds your repository's state of $(stateDate "$share") now"
cmp "$share/dists/stable/InRelease" "$www/corpsquiz/dists/stable/InRelease" || fail "the web server's folder lacks the move"
labUpdated
inLab apt-get upgrade -q >/dev/null
[ "$(labVersion corpsquiz-archive-keyring)" = 5 ] || fail "the lab did not take the keyring of the move"
labSource "$address" "$newKeeper"
# The old share no longer read.
umount "$mounted"
labUpdated
inLab apt-cache policy corpsquiz | grep -q "^ *500 $address stable/main $(dpkg-deb -f "$old" Architecture) Packages$" ||
    fail "apt-cache policy corpsquiz does not name the web server: $(inLab apt-cache policy corpsquiz)"
published --key new@example.org "$www/corpsquiz" "$later"
publishSaid "published corpsquiz_$(version "$later")_$(dpkg-deb -f "$later" Architecture).deb in $www/corpsquiz"
labUpdated
inLab unattended-upgrade -v >"$scratch/unattended.txt" 2>&1 || fail "unattended-upgrade failed: $(cat "$scratch/unattended.txt")"
[ "$(labVersion corpsquiz)" = "$(version "$later")" ] || fail "unattended-upgrade did not take the release: $(cat "$scratch/unattended.txt")"
labPlays "^THE CORRECT ANSWER IS - [^ ]* Laterholder$"
grep -q "GET /corpsquiz/dists/stable/main/binary-[a-z0-9]*/by-hash/SHA[0-9]*/" "$scratch/nginx/access.log" ||
    fail "the lab did not fetch the indices by hash"

echo "== a rogue web server whose keyring holds a second key, which signs its InRelease: the guide's lines refuse it, and set the lab up from the real one"
# Removing the keyring package removes the source and the key.
inLab apt-get remove -q corpsquiz-archive-keyring >/dev/null
for file in etc/apt/sources.list.d/corpsquiz.sources etc/apt/apt.conf.d/51corpsquiz \
    usr/share/keyrings/corpsquiz-archive-keyring.gpg; do
    [ ! -e "$lab/$file" ] && [ ! -L "$lab/$file" ] || fail "removing the keyring package left /$file"
done
labUpdated
labFresh
# In the way between the machines and the keeper's server, or serving a
# copy under another address.
cp -a "$www/corpsquiz" "$scratch/rogue-www/"
gpg --export "$newKeeper" "$intruder" >"$scratch/rogue-www/corpsquiz/corpsquiz-archive-keyring.gpg"
gpg --batch --yes --local-user else@example.org --clearsign \
    --output "$scratch/rogue-www/corpsquiz/dists/stable/InRelease" "$scratch/rogue-www/corpsquiz/dists/stable/Release"
rogueAddress="http://127.0.0.1:$roguePort/corpsquiz"
labSetUpRefused "E: The repository '$rogueAddress stable InRelease' is not signed." "$rogueAddress" "$newKeeper"
grep -q "GET /corpsquiz/corpsquiz-archive-keyring.gpg" "$scratch/nginx/rogue-access.log" || fail "the rogue server was not asked"
labSetsUp "$address" "$newKeeper"
[ "$(labVersion corpsquiz)" = "$(version "$later")" ] && [ "$(labVersion corpsquiz-archive-keyring)" = 5 ] ||
    fail "the lab did not install the keeper's packages from the web server"
labSource "$address" "$newKeeper"
labUpdated

echo "== a renewal published after the key expired: the guide's lines, with what the publish names, mend the machine"
# The clocks of the keeper's machine and of the lab, faked a day and two
# days after the new signing key's expiry, as if the keeper renewed it late;
# nothing after this step runs at the true time.
subkey=$(gpg --with-colons --list-keys "$newKeeper" | awk -F: '$1 == "sub" && $12 ~ /s/ { getline; print $10; exit }')
subExpiry=$(gpg --with-colons --list-keys "$newKeeper" | awk -F: '$1 == "sub" && $12 ~ /s/ { print $7; exit }')
dayAfter="@$((subExpiry + 86400))" twoDaysAfter="@$((subExpiry + 2 * 86400))"
# The faked clock does not reach the lab's apt methods where they run as
# the user _apt, so they run as root.
echo 'APT::Sandbox::User "root";' >"$lab/etc/apt/apt.conf.d/90faked-clock"
labRefuses "E: The repository '$address stable InRelease' is not signed." faketime "$dayAfter"
grep -q "^W: GPG error: $address stable InRelease: The following signatures were invalid: EXPKEYSIG " "$scratch/update.txt" ||
    fail "apt did not say EXPKEYSIG: $(cat "$scratch/update.txt")"
faketime "$dayAfter" gpg --batch --quick-set-expire "$newKeeper" 2y "$subkey"
# The web server's folder gives the probe of the publish's clock check the
# faked time too.
PUBLISH_RELEASE_PROBE_HOOK='touch -d "@$(date +%s)" "$1"' faketime "$dayAfter" "$publish" --key new@example.org "$www/corpsquiz" \
    >"$scratch/said.txt" 2>"$scratch/warned.txt" || fail "the late renewal was not published: $(cat "$scratch/warned.txt")"
cat "$scratch/said.txt" "$scratch/warned.txt"
publishSaid "published corpsquiz-archive-keyring_6_all.deb in $www/corpsquiz: the machines take its keys and address with their next upgrade
$(keyringHolds "$address" "$newKeeper")" "$(cat "$scratch/warned.txt")"
told=$(sed -n "s/^publish-release: warning: the key $newKeeper (New Keeper <new@example.org>) had expired on .*, before this renewal: every machine that updated since then refuses the repository (apt says EXPKEYSIG) and cannot take this keyring: give the school's IT the address \([^ ]*\) and the fingerprint \([0-9A-F]*\), with which it sets each such machine up again as doc\/school-it.md says (Setting a machine up)$/\1 \2/p" "$scratch/warned.txt")
[ "$told" = "$address $newKeeper" ] && [ "$(wc -l <"$scratch/warned.txt")" -eq 1 ] ||
    fail "the late renewal's warning does not give the address and the fingerprint: $(cat "$scratch/warned.txt")"
labRefuses "E: The repository '$address stable InRelease' is not signed." faketime "$twoDaysAfter"
grep -q "EXPKEYSIG" "$scratch/update.txt" || fail "apt did not say EXPKEYSIG: $(cat "$scratch/update.txt")"
labSetUp "${told% *}" "${told#* }" "" faketime "$twoDaysAfter" || fail "the guide's lines did not mend the lab: $(cat "$scratch/setup.txt")"
[ "$(labVersion corpsquiz-archive-keyring)" = 6 ] || fail "the lab did not take the renewed keyring"
labUpdated faketime "$twoDaysAfter"
echo "the lab that saw the key expire took the renewal by the guide's lines"

echo "== no secret key material published"
for repository in "$share" "$www/corpsquiz"; do
    ! grep -rl "PRIVATE KEY" "$repository" || fail "secret key material in $repository"
    packets=$(gpg --list-packets "$repository/corpsquiz-archive-keyring.gpg")
    grep -q "^:public key packet:" <<<"$packets" && ! grep -q "secret" <<<"$packets" ||
        fail "the keyring of $repository is not public keys alone"
done
echo "the lab machine took every release and key, over file: and http"
