#!/usr/bin/env bash
# A cadet's machine made fresh, kept on its updates through the signed apt
# repository as doc/keeper.md tells the keeper and doc/school-it.md the school's IT:
#
#     tests/lab_machine_test.sh SCRATCH OLD.deb NEW.deb
#
# OLD.deb and NEW.deb are two releases of the package command, NEW.deb's
# holders all named Newholder. As root, it makes a Debian system of the
# machine's own release in SCRATCH/lab with mmdebstrap, from the mirrors of
# the machine's own apt sources; the machine's own apt and dpkg are never
# touched, and the lab's own apt knows no source but the keeper's.
#
# First the repository is a share, mounted in the lab at a path with a blank:
# the quiz installed from its pool file alone says that the machine has no
# source; the files at the share's top replaced by someone who may write
# there (a keyring with a second key, a keyring package with a preinst of
# its own) stop doc/school-it.md's commands in one line that names the
# second key, and the keeper's next publish names both files and writes
# them again; the guide's commands, with the fingerprint as gpg
# --fingerprint prints it, then set the lab up over the sources file of an
# earlier guide, the keyring package refusing to install beside a second
# source of its address typed by hand (file:///, as apt reads it) and
# installing beside a disabled one; set up from the share mounted at
# /media/corpsquiz, the keyring package names the folder of its address,
# where the share is then mounted; the lab installs OLD, is never
# offered a package dropped into the share (which the publish refuses),
# takes a renewed key, refuses a repository tampered, unsigned or signed by
# another key, takes a change of keys to one that signs with a subkey, then
# NEW by apt-get upgrade; a renewal published after the key expired names
# the address and fingerprint with which the guide's commands mend a
# machine that saw it expire, and they do; removing the keyring package
# removes the source and the key. Then a second repository is served over
# http by nginx on 127.0.0.1, beside a rogue server whose keyring holds a
# second key, which the guide's commands refuse; they set the lab up from
# the real one, and unattended-upgrade itself takes NEW. Everything that the
# lab, mmdebstrap and nginx make is inside SCRATCH, and undone on exit.
set -euo pipefail
shopt -s inherit_errexit
scratch=$1 old=$2 new=$3
publish=$(cd "$(dirname "$0")/.." && pwd)/tools/publish-release
guide=$(cd "$(dirname "$0")/.." && pwd)/doc/school-it.md
lab="$scratch/lab" share="$scratch/share" www="$scratch/www"
mounted="$lab/mnt/corps quiz"
# The keeper's keyring, and what the keeper's machine remembers of the
# repositories it publishes, are the test's own.
export GNUPGHOME="$scratch/lab-gnupg" XDG_STATE_HOME="$scratch/lab-state" DEBIAN_FRONTEND=noninteractive

fail() {
    echo "lab machine: $*" >&2
    exit 1
}
nginxPid=""
cleanUp() {
    [ -z "$nginxPid" ] || kill "$nginxPid" 2>/dev/null || true
    [ ! -d "$GNUPGHOME" ] || gpgconf --kill gpg-agent
    mountpoint -q "$mounted" 2>/dev/null && umount "$mounted"
    mountpoint -q "$lab/media/corpsquiz" 2>/dev/null && umount "$lab/media/corpsquiz"
    rm -rf "$lab"
}
trap cleanUp EXIT

. /etc/os-release
sources=$(find /etc/apt -maxdepth 2 \( -path /etc/apt/sources.list -o -path '/etc/apt/sources.list.d/*.list' \
    -o -path '/etc/apt/sources.list.d/*.sources' \) -size +0 | sort)
[ -n "$sources" ] || fail "this machine has no apt sources to take the lab's mirror from"
mapfile -t mirrors <<<"$sources"
# mawk is of every Debian installation (priority required), not of
# mmdebstrap's smallest system.
mmdebstrap --quiet --mode=root --variant=apt --include=unattended-upgrades,gpg,mawk "$VERSION_CODENAME" "$lab" "${mirrors[@]}"
rm -f "$lab/etc/apt/sources.list" "$lab"/etc/apt/sources.list.d/*
# IT answers yes where apt asks.
echo 'APT::Get::Assume-Yes "true";' >"$lab/etc/apt/apt.conf.d/90it-says-yes"
# A command as root at the lab's console: none of this machine's environment
# (its TMPDIR, say, is no folder of the lab's).
inLab() { chroot "$lab" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
echo "a fresh $PRETTY_NAME in $lab"

mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'Test Keeper <keeper@example.org>' ed25519 sign 100d
gpg --batch --quiet --passphrase '' --quick-gen-key 'New Keeper <new@example.org>' ed25519 cert never
gpg --batch --quiet --passphrase '' --quick-gen-key 'Someone Else <else@example.org>' ed25519 sign never
fingerprint() { gpg --with-colons --list-keys "$1" | awk -F: '$1 == "fpr" { print $10; exit }'; }
keeper=$(fingerprint keeper@example.org) newKeeper=$(fingerprint new@example.org)
intruder=$(fingerprint else@example.org)
gpg --batch --quiet --passphrase '' --quick-add-key "$newKeeper" ed25519 sign 2y

# Runs publish-release with $@, its standard output in $scratch/said.txt and
# its standard error in $scratch/warned.txt; fails unless its status is 0.
published() {
    "$publish" "$@" >"$scratch/said.txt" 2>"$scratch/warned.txt" ||
        fail "publish-release $* failed: $(cat "$scratch/warned.txt")"
    cat "$scratch/said.txt" "$scratch/warned.txt"
}
# The version of the package $1 installed in the lab.
labVersion() { inLab dpkg-query -W -f '${Version}' "$1" 2>/dev/null || true; }
# Plays the lab's quiz: a name, one wrong answer, "exit"; fails unless it
# ends with status 42 and its output has a line that matches $1.
labPlays() {
    local status=0
    printf 'Cadet\nNOBODY Nobody\nexit\n' | inLab /usr/games/corpsquiz >"$scratch/played.txt" || status=$?
    [ "$status" -eq 42 ] && grep -q "$1" "$scratch/played.txt"
}
# Fails unless apt-get update in the lab fails, naming what was refused ($1);
# the lab's lists are emptied first, as on a machine new to the repository.
labRefuses() {
    find "$lab/var/lib/apt/lists" -maxdepth 1 -type f -delete
    if inLab apt-get update -q >"$scratch/update.txt" 2>&1; then
        fail "apt-get update took $1: $(cat "$scratch/update.txt")"
    fi
    echo "apt-get update refused $1: $(grep -m 1 '^E:' "$scratch/update.txt")"
}
expiry() { gpg --show-keys --with-colons "$1" | awk -F: '$1 == "pub" { print $7; exit }'; }
# The Nth block of commands under doc/school-it.md's "Setting a machine up".
guideBlock() {
    awk -v n="$1" '/^### / { on = $0 == "### Setting a machine up"; next }
        on && /^    / { if (!inside) count++; inside = 1; if (count == n) print substr($0, 5); next }
        { inside = 0 }' "$guide"
}
# Runs in the lab, as IT pastes them, the guide's first commands for
# setting a machine up with the address $1 and the fingerprints $2; their
# output in $scratch/setup.txt; their status is the function's.
labKeySetUp() {
    local commands
    commands=$(guideBlock 1)
    [ "$(sed -n '1s/=.*//p; 2s/=.*//p' <<<"$commands" | tr '\n' ' ')" = "address fingerprints " ] ||
        fail "doc/school-it.md's commands no longer begin with the address and the fingerprints"
    commands="address='$1'"$'\n'"fingerprints='$2'"$'\n'$(sed 1,2d <<<"$commands")
    inLab sh -c "$commands" >"$scratch/setup.txt" 2>&1
}
# The whole of the guide's set-up: its key's commands, then its apt command.
labSetUp() {
    labKeySetUp "$@" || fail "the guide's set-up refused: $(cat "$scratch/setup.txt")"
    grep -qx "the keeper's key" "$scratch/setup.txt" || fail "the guide's check said: $(cat "$scratch/setup.txt")"
    [ "$(guideBlock 2)" = "apt-get update && apt-get install corpsquiz-archive-keyring corpsquiz" ] ||
        fail "doc/school-it.md's apt command is not the one the lab runs: $(guideBlock 2)"
    inLab sh -c "$(guideBlock 2)" >"$scratch/setup.txt" 2>&1 || fail "the guide's apt command failed: $(cat "$scratch/setup.txt")"
}
# Fails unless the guide's key commands refused (the address $1, the
# fingerprints $2) in one line that names the key $3, and trusted nothing.
labKeyRefused() {
    ! labKeySetUp "$1" "$2" || fail "the guide's check took a keyring with the key $3: $(cat "$scratch/setup.txt")"
    # Beside it, only apt's lines of the download and gpg's own.
    grep -v '^\(Get:\|Fetched \|gpg: \)' "$scratch/setup.txt" >"$scratch/refused.txt" || true
    grep -qx "NOT the keeper's key: the keyring holds the key $3, which the keeper did not give you: do not trust it, and tell the keeper" \
        "$scratch/refused.txt" && [ "$(wc -l <"$scratch/refused.txt")" -eq 1 ] ||
        fail "the guide's check did not refuse the key $3 in one line: $(cat "$scratch/setup.txt")"
    cat "$scratch/refused.txt"
}

echo "== a share mounted at /mnt/corps quiz, the address file:/mnt/corps quiz"
mkdir -p "$share" "$mounted"
mount --bind "$share" "$mounted"
published --key keeper@example.org --create --address "file:/mnt/corps quiz" "$mounted" "$old"
grep -qx "publish-release: warning: the key $keeper (Test Keeper <keeper@example.org>) expires on .*, in 9[89] days, and the machines refuse what it signs from then on: renew it now with gpg --quick-set-expire $keeper 2y, then publish again" \
    "$scratch/warned.txt" || fail "no warning that the key expires within 180 days"

echo "== the quiz installed from the pool file alone: the machine is told that it has no source"
pooled="corpsquiz_$(dpkg-deb -f "$old" Version)_$(dpkg-deb -f "$old" Architecture).deb"
inLab apt-get install -y -q "/mnt/corps quiz/pool/main/$pooled" >"$scratch/alone.txt" 2>&1 ||
    fail "the quiz did not install from its pool file: $(cat "$scratch/alone.txt")"
grep -qxF "corpsquiz: this machine has no apt source for corpsquiz, so it never takes a new release: set it up from the keeper's address and fingerprint as the school's IT guide says (Setting a machine up)" \
    "$scratch/alone.txt" || fail "the install did not say that the machine has no source: $(cat "$scratch/alone.txt")"
inLab apt-get purge -y -q corpsquiz >/dev/null

echo "== the files at the share's top replaced: the guide's commands refuse in one line, the publish names them"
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
labKeyRefused "file:/mnt/corps%20quiz" "$grouped" "$intruder"
for file in usr/share/keyrings/corpsquiz-archive-keyring.gpg etc/apt/sources.list.d/corpsquiz.sources; do
    [ ! -e "$lab/$file" ] || fail "the refused keyring left /$file"
done
published --key keeper@example.org "$mounted"
for name in corpsquiz-archive-keyring.deb corpsquiz-archive-keyring.gpg; do
    grep -qxF "publish-release: warning: $mounted/$name is not the file of the signed state: someone who may write to the share replaced it; this publish writes it again, and a machine set up from it meanwhile is to be set up afresh as doc/school-it.md says" \
        "$scratch/warned.txt" || fail "the publish did not name $name: $(cat "$scratch/warned.txt")"
    grep -qxF "wrote $name in $mounted again, as its signed state has it" "$scratch/said.txt" ||
        fail "the publish did not write $name again: $(cat "$scratch/said.txt")"
done
cmp "$share/corpsquiz-archive-keyring.deb" "$share/pool/main/corpsquiz-archive-keyring_1_all.deb" ||
    fail "the replaced keyring package is still at the share's top"
[ "$(gpg --show-keys --with-colons "$share/corpsquiz-archive-keyring.gpg" | grep -c '^pub:')" -eq 1 ] ||
    fail "the keyring with the second key is still at the share's top"

echo "== doc/school-it.md's set-up, over the sources file of an earlier guide, beside other sources of the share"
# The machine was set up by hand before, as an earlier guide said; the
# keyring package takes the place of its files. A disabled source of the
# share stays and is ignored, as apt ignores it; a second source of the share
# typed by hand, as file:/// with no key, stops the package before it
# installs, and apt still works. The fingerprint is typed in small letters.
install -D -m 644 "$mounted/corpsquiz-archive-keyring.gpg" "$lab/etc/apt/keyrings/corpsquiz-archive-keyring.gpg"
printf '%s\n' "Types: deb" "URIs: file:/mnt/corps%20quiz" "Suites: stable" "Components: main" \
    "Signed-By: /etc/apt/keyrings/corpsquiz-archive-keyring.gpg" >"$lab/etc/apt/sources.list.d/corpsquiz.sources"
printf '%s\n' "Types: deb" "URIs: file:/mnt/corps%20quiz" "Suites: stable" "Components: main" "Enabled: no" \
    >"$lab/etc/apt/sources.list.d/corps-off.sources"
printf '%s\n' "Types: deb" "URIs: file:///mnt/corps%20quiz/" "Suites: stable" "Components: main" \
    >"$lab/etc/apt/sources.list.d/corps-typed.sources"
labKeySetUp "file:/mnt/corps%20quiz" "$(tr A-F a-f <<<"$keeper")" ||
    fail "the guide's check refused the keeper's key: $(cat "$scratch/setup.txt")"
! inLab sh -c "$(guideBlock 2)" >"$scratch/typed.txt" 2>&1 ||
    fail "the keyring package installed beside a second source of its address"
grep -qxF "corpsquiz-archive-keyring: /etc/apt/sources.list.d/corps-typed.sources names file:/mnt/corps%20quiz too, and apt warns on every update while a repository has two sources: remove that file (or its lines for file:/mnt/corps%20quiz), then install corpsquiz-archive-keyring again" \
    "$scratch/typed.txt" || fail "the keyring package did not name the second source: $(cat "$scratch/typed.txt")"
! grep -q corps-off "$scratch/typed.txt" || fail "the keyring package named the disabled source: $(cat "$scratch/typed.txt")"
inLab apt-get update -q >"$scratch/update.txt" 2>&1 || fail "apt is broken after the refusal: $(cat "$scratch/update.txt")"
rm "$lab/etc/apt/sources.list.d/corps-typed.sources"

echo "== the share mounted elsewhere than its address: the keyring package names the folder, and mounted there apt takes it"
# IT mounted the share at /media/corpsquiz and set the machine up from
# there; the keyring package's source names the keeper's address.
umount "$mounted"
mkdir -p "$lab/media/corpsquiz"
mount --bind "$share" "$lab/media/corpsquiz"
labSetUp "file:/media/corpsquiz" "$keeper"
umount "$lab/media/corpsquiz"
grep -qxF "corpsquiz-archive-keyring: this machine's source names file:/mnt/corps%20quiz, but /mnt/corps quiz holds no corpsquiz repository, so apt finds no Release there: mount the share at /mnt/corps quiz (in /etc/fstab, for every start), then run apt-get update" \
    "$scratch/setup.txt" || fail "the keyring package did not name the folder: $(cat "$scratch/setup.txt")"
! inLab apt-get update -q >"$scratch/update.txt" 2>&1 || fail "apt-get update took a share that is not mounted"
mount --bind "$share" "$mounted"
[ "$(readlink "$lab/etc/apt/sources.list.d/corpsquiz.sources")" = /usr/share/corpsquiz-archive-keyring/corpsquiz.sources ] ||
    fail "the keyring package did not take the place of the sources file made by hand"
[ "$(inLab dpkg-query -S /usr/share/keyrings/corpsquiz-archive-keyring.gpg)" = \
    "corpsquiz-archive-keyring: /usr/share/keyrings/corpsquiz-archive-keyring.gpg" ] ||
    fail "the keyring package did not take over the key put there by hand"
inLab apt-get update -q >"$scratch/update.txt" 2>&1 && ! grep -q "^[WE]:" "$scratch/update.txt" ||
    fail "apt-get update complains after the set-up: $(cat "$scratch/update.txt")"
[ ! -e "$lab/rogue-was-here" ] || fail "the replaced keyring package ran on the lab"
[ "$(labVersion corpsquiz)" = "$(dpkg-deb -f "$old" Version)" ] || fail "the lab did not install the release"
labPlays '^YOU ARE WRONG Cadet$' || fail "the lab's quiz does not play"
inLab apt-cache policy corpsquiz | grep -q '^ *500 file:/mnt/corps%20quiz stable/main ' ||
    fail "apt-cache policy corpsquiz does not name the share: $(inLab apt-cache policy corpsquiz)"
inLab apt-cache policy | grep -q '^ *release o=corpsquiz,a=stable,n=stable,l=corpsquiz,c=main' ||
    fail "apt-cache policy does not name the keeper's origin: $(inLab apt-cache policy)"

echo "== a package dropped into the share by someone who may write there: never offered, refused by name"
dropped="$scratch/dropped"
dpkg-deb -R "$new" "$dropped"
sed -i 's/^Version: .*/Version: 9.9.9/' "$dropped/DEBIAN/control"
dpkg-deb --root-owner-group -b "$dropped" "$share/pool/main/corpsquiz_9.9.9_amd64.deb" >/dev/null
inLab apt-get update -q >/dev/null
! inLab apt-cache madison corpsquiz | grep -q 9.9.9 || fail "the lab was offered the dropped package"
! "$publish" --key keeper@example.org "$mounted" 2>"$scratch/refused.txt" || fail "the dropped package was published"
grep -qx "publish-release: $mounted/pool/main/corpsquiz_9.9.9_amd64.deb: no signed index of the repository names it, so nobody published it there: move it out of the share as doc/keeper.md says, then publish again" \
    "$scratch/refused.txt" || fail "the refusal does not name the dropped package: $(cat "$scratch/refused.txt")"
mv "$share/pool/main/corpsquiz_9.9.9_amd64.deb" "$scratch/"
echo "the lab never saw corpsquiz 9.9.9, and the publish named the file"

echo "== the key renewed: the machine takes it with apt-get upgrade"
oldExpiry=$(expiry "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg")
cp "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg" "$scratch/keyring-before-renewal.gpg"
gpg --batch --quick-set-expire "$keeper" 2y
published --key keeper@example.org "$mounted"
grep -qx "published corpsquiz-archive-keyring_2_all.deb in $mounted: .*" "$scratch/said.txt" ||
    fail "the renewed key was not published as corpsquiz-archive-keyring 2"
inLab apt-get update -q && inLab apt-get upgrade -y -q
[ "$(labVersion corpsquiz-archive-keyring)" = 2 ] || fail "the lab did not upgrade its keyring"
[ "$(expiry "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg")" -gt "$oldExpiry" ] ||
    fail "the lab's keyring still expires when the old key did"
# A day after the old expiry, the signature is good by the lab's keyring,
# and expired by the one it had before the renewal, which apt refuses.
after=$(date -u -d "@$((oldExpiry + 86400))" '+%Y-%m-%d %H:%M:%S')
verdict() {
    faketime -f "@$after" gpgv --status-fd 1 --keyring "$1" "$mounted/dists/stable/InRelease" 2>/dev/null |
        awk '$2 == "GOODSIG" || $2 == "EXPKEYSIG" { print $2 }'
}
[ "$(verdict "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg")" = GOODSIG ] ||
    fail "the renewed keyring does not outlast the old expiry"
[ "$(verdict "$scratch/keyring-before-renewal.gpg")" = EXPKEYSIG ] || fail "the old keyring outlasts its expiry"

echo "== another key's publish is refused; tampered, unsigned and foreign-signed repositories too"
! "$publish" --key else@example.org "$mounted" "$new" 2>"$scratch/refused.txt" || fail "another key published"
cat "$scratch/refused.txt"
grep -qx "publish-release: the key [0-9A-F]* (Someone Else <else@example.org>) is not the key of $mounted, $keeper (Test Keeper <keeper@example.org>): give --key $keeper, or change keys with --rotate-to as doc/keeper.md says" \
    "$scratch/refused.txt" || fail "the refusal does not name both keys"
cp -a "$share/." "$scratch/share-kept"
restore() { rm -rf "${share:?}"/*; cp -a "$scratch/share-kept/." "$share/"; }
# Every copy of the index changed, by hash and by name, as a tamperer would.
find "$share/dists/stable/main" -type f -exec sed -i '0,/^Description: /s//Description: X/' {} +
labRefuses "a Packages index with one byte changed"
restore
rm "$share/dists/stable/InRelease" "$share/dists/stable/Release.gpg"
labRefuses "a repository without its signatures"
restore
gpg --batch --yes --local-user else@example.org --clearsign \
    --output "$share/dists/stable/InRelease" "$share/dists/stable/Release"
gpg --batch --yes --local-user else@example.org --armor --detach-sign \
    --output "$share/dists/stable/Release.gpg" "$share/dists/stable/Release"
labRefuses "a repository signed by another key"
restore
inLab apt-get update -q >/dev/null

echo "== a change of keys, to one that signs with a subkey; then the release signed by the new key alone"
published --key keeper@example.org --rotate-to new@example.org "$mounted"
inLab apt-get update -q && inLab apt-get upgrade -y -q
[ "$(labVersion corpsquiz-archive-keyring)" = 3 ] || fail "the lab did not take the keyring with both keys"
published --key new@example.org "$mounted" "$new"
grep -qxF "the change of keys is done: the machines trust $newKeeper alone from their next upgrade, and the key $keeper (Test Keeper <keeper@example.org>) is retired: delete its secret key with gpg --delete-secret-keys $keeper (and its backup), so that nobody signs with it again" \
    "$scratch/said.txt" || fail "the end of the change of keys does not say how to delete the retired key"
inLab apt-get update -q && inLab apt-get upgrade -y -q
[ "$(labVersion corpsquiz)" = "$(dpkg-deb -f "$new" Version)" ] || fail "the lab did not upgrade to the release"
[ "$(labVersion corpsquiz-archive-keyring)" = 4 ] || fail "the lab did not take the keyring with the new key alone"
[ "$(gpg --show-keys --with-colons "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg" |
    awk -F: '$1 == "pub"' | wc -l)" -eq 1 ] || fail "the old key is still trusted"
labPlays "^THE CORRECT ANSWER IS - [^ ]* Newholder$" || fail "the upgraded quiz does not ask the new holders"

echo "== a renewal published after the key expired: the guide's commands, with what the publish names, mend the machines"
# At the new signing key's expiry and a day after, as if the keeper renewed
# it late. Each step's clock is faked; nothing after this step verifies the
# repository.
subExpiry=$(gpg --with-colons --list-keys "$newKeeper" | awk -F: '$1 == "sub" && $12 ~ /s/ { print $7; exit }')
late="@$((subExpiry + 86400))" later="@$((subExpiry + 2 * 86400))"
cp "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg" "$scratch/keyring-before-late-renewal.gpg"
faketime "$late" gpg --batch --quick-set-expire "$newKeeper" 2y \
    "$(gpg --with-colons --list-keys "$newKeeper" | awk -F: '$1 == "sub" { getline; print $10; exit }')"
# The share gives the probe of the publish's clock check the faked time too.
PUBLISH_RELEASE_PROBE_HOOK='touch -d "@$(date +%s)" "$1"' \
    faketime "$late" "$publish" --key new@example.org "$mounted" >"$scratch/said.txt" 2>"$scratch/warned.txt" ||
    fail "the late renewal was not published: $(cat "$scratch/warned.txt")"
cat "$scratch/said.txt" "$scratch/warned.txt"
told=$(sed -n "s/^publish-release: warning: the key .* had expired on .*, before this renewal: every machine that updated since then refuses the repository (apt says EXPKEYSIG) and cannot take this keyring: give the school's IT the address \([^ ]*\) and the fingerprint \([0-9A-F]*\), with which it sets each such machine up again as doc\/school-it.md says (Setting a machine up)$/\1 \2/p" "$scratch/warned.txt")
[ "$told" = "file:/mnt/corps%20quiz $newKeeper" ] ||
    fail "the late renewal's warning does not give the address and the fingerprint: $(cat "$scratch/warned.txt")"
lateVerdict() {
    faketime "$later" gpgv --status-fd 1 --keyring "$1" "$mounted/dists/stable/InRelease" 2>/dev/null |
        awk '$2 == "GOODSIG" || $2 == "EXPKEYSIG" { print $2 }'
}
[ "$(lateVerdict "$scratch/keyring-before-late-renewal.gpg")" = EXPKEYSIG ] ||
    fail "a machine that saw the key expire takes the late renewal"
# The guide's commands for the key (apt-get update would need the faked clock).
labKeySetUp $told && grep -qx "the keeper's key" "$scratch/setup.txt" ||
    fail "the guide's commands refused the renewed key: $(cat "$scratch/setup.txt")"
[ "$(lateVerdict "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg")" = GOODSIG ] ||
    fail "the guide's commands did not mend the machine"
echo "the machine that saw the key expire took the renewal by the guide's commands"

echo "== removing the keyring package removes the source and the key"
inLab apt-get remove -y -q corpsquiz-archive-keyring
for file in etc/apt/sources.list.d/corpsquiz.sources etc/apt/apt.conf.d/51corpsquiz \
    usr/share/keyrings/corpsquiz-archive-keyring.gpg; do
    [ ! -e "$lab/$file" ] && [ ! -L "$lab/$file" ] || fail "removing the keyring package left /$file"
done
inLab apt-get update -q >"$scratch/update.txt" 2>&1 || fail "apt-get update fails without the source: $(cat "$scratch/update.txt")"
inLab apt-get purge -y -q corpsquiz
umount "$mounted"

echo "== a repository served by nginx on 127.0.0.1; unattended-upgrade takes the release"
freePort() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(freePort) roguePort=$(freePort)
mkdir -p "$www" "$scratch/nginx" "$scratch/rogue-www"
cat >"$scratch/nginx/nginx.conf" <<NGINX
daemon off;
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/error.log;
events {}
http {
    access_log $scratch/nginx/access.log;
    client_body_temp_path $scratch/nginx;
    proxy_temp_path $scratch/nginx;
    fastcgi_temp_path $scratch/nginx;
    uwsgi_temp_path $scratch/nginx;
    scgi_temp_path $scratch/nginx;
    server {
        listen 127.0.0.1:$port;
        root $www;
    }
    server {
        listen 127.0.0.1:$roguePort;
        root $scratch/rogue-www;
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
published --key new@example.org --create --address "$address" "$www/corpsquiz" "$old"
# A rogue server, in the way between the machines and the keeper's (or
# serving a copy under another address), whose keyring holds a second key.
cp -a "$www/corpsquiz" "$scratch/rogue-www/"
gpg --export "$newKeeper" "$intruder" >"$scratch/rogue-www/corpsquiz/corpsquiz-archive-keyring.gpg"
# nginx may take a moment to listen: a download tried for up to ten seconds.
for try in $(seq 100); do
    inLab /usr/lib/apt/apt-helper download-file "$address/corpsquiz-archive-keyring.gpg" /tmp/nginx-listens \
        >"$scratch/download.txt" 2>&1 && break
    [ "$try" -lt 100 ] ||
        fail "no download from nginx: $(tail -n 1 "$scratch/download.txt") $(tail -n 1 "$scratch/nginx/error.log")"
    sleep 0.1
done
# The fingerprint that the publish printed, as IT sets it in the guide's
# commands.
printed=$(sed -n "s/^the machines' keyring holds the key \([0-9A-F]*\): give the school's IT this fingerprint, .*/\1/p" "$scratch/said.txt")
[ "$printed" = "$newKeeper" ] || fail "the publish did not print the key's fingerprint: $(cat "$scratch/said.txt")"
labKeyRefused "http://127.0.0.1:$roguePort/corpsquiz" "$printed" "$intruder"
grep -q "GET /corpsquiz/corpsquiz-archive-keyring.gpg" "$scratch/nginx/access.log" || fail "the rogue server was not asked"
# The right keyring, and another fingerprint than the keeper's.
labKeyRefused "$address" "$keeper" "$newKeeper"
for file in usr/share/keyrings/corpsquiz-archive-keyring.gpg etc/apt/sources.list.d/corpsquiz.sources; do
    [ ! -e "$lab/$file" ] || fail "a refused keyring left /$file"
done
labSetUp "$address" "$printed"
[ "$(labVersion corpsquiz)" = "$(dpkg-deb -f "$old" Version)" ] || fail "the lab did not install over http"
published --key new@example.org "$www/corpsquiz" "$new"
inLab apt-get update -q
inLab unattended-upgrade -v
[ "$(labVersion corpsquiz)" = "$(dpkg-deb -f "$new" Version)" ] || fail "unattended-upgrade did not take the release"
labPlays "^THE CORRECT ANSWER IS - [^ ]* Newholder$" ||
    fail "the quiz that unattended-upgrade installed does not ask the new holders"
grep -q "GET /corpsquiz/dists/stable/main/binary-[a-z0-9]*/by-hash/SHA[0-9]*/" "$scratch/nginx/access.log" ||
    fail "the lab did not fetch the indices by hash"
# No secret key material is published: no armoured secret key, and the
# keyrings hold public key packets only.
for repository in "$share" "$www/corpsquiz"; do
    ! grep -rl "PRIVATE KEY" "$repository" || fail "secret key material in $repository"
    packets=$(gpg --list-packets "$repository/corpsquiz-archive-keyring.gpg")
    grep -q "^:public key packet:" <<<"$packets" && ! grep -q "secret" <<<"$packets" ||
        fail "the keyring of $repository is not public keys alone"
done
echo "the lab machine took every release and key, over file: and http"
