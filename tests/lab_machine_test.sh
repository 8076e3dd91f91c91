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
# source; the keyring package refuses to install beside a second source of
# its address typed by hand, then sets the lab up over the sources file of
# an earlier guide; the lab installs OLD, is never offered a package dropped
# into the share (which the publish refuses), takes a renewed key, refuses a
# repository tampered, unsigned or signed by another key, takes a change of
# keys to one that signs with a subkey, then NEW by apt-get upgrade; a
# renewal published after the key expired names the command that mends a
# machine that saw it expire, and the command does; removing the keyring
# package removes the source and the key. Then a second repository is
# served over http by nginx on 127.0.0.1, the downloaded keyring is compared
# with the fingerprint that the publish printed, and unattended-upgrade
# itself takes NEW. Everything that the
# lab, mmdebstrap and nginx make is inside SCRATCH, and undone on exit.
set -euo pipefail
shopt -s inherit_errexit
scratch=$1 old=$2 new=$3
publish=$(cd "$(dirname "$0")/.." && pwd)/tools/publish-release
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
    rm -rf "$lab"
}
trap cleanUp EXIT

. /etc/os-release
sources=$(find /etc/apt -maxdepth 2 \( -path /etc/apt/sources.list -o -path '/etc/apt/sources.list.d/*.list' \
    -o -path '/etc/apt/sources.list.d/*.sources' \) -size +0 | sort)
[ -n "$sources" ] || fail "this machine has no apt sources to take the lab's mirror from"
mapfile -t mirrors <<<"$sources"
mmdebstrap --quiet --mode=root --variant=apt --include=unattended-upgrades,gpg "$VERSION_CODENAME" "$lab" "${mirrors[@]}"
rm -f "$lab/etc/apt/sources.list" "$lab"/etc/apt/sources.list.d/*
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
grep -qxF "corpsquiz: this machine has no apt source for corpsquiz, so it never takes a new release: install corpsquiz-archive-keyring.deb from the keeper's share or web address (the school's IT guide, Setting a machine up)" \
    "$scratch/alone.txt" || fail "the install did not say that the machine has no source: $(cat "$scratch/alone.txt")"
inLab apt-get purge -y -q corpsquiz >/dev/null

echo "== doc/school-it.md's set-up: the keyring package from the share, then the quiz"
# The machine was set up by hand before, as an earlier guide said; the
# keyring package takes the place of its sources file. A second source
# typed by hand for the same share, which apt would refuse beside the
# package's own, stops the package before it installs, and apt still works.
install -D -m 644 "$mounted/corpsquiz-archive-keyring.gpg" "$lab/etc/apt/keyrings/corpsquiz-archive-keyring.gpg"
printf '%s\n' "Types: deb" "URIs: file:/mnt/corps%20quiz" "Suites: stable" "Components: main" \
    "Signed-By: /etc/apt/keyrings/corpsquiz-archive-keyring.gpg" >"$lab/etc/apt/sources.list.d/corpsquiz.sources"
echo "deb [signed-by=/etc/apt/keyrings/corpsquiz-archive-keyring.gpg] file:/mnt/corps%20quiz/ stable main" \
    >"$lab/etc/apt/sources.list.d/corps-typed.list"
! inLab apt-get install -y -q "/mnt/corps quiz/corpsquiz-archive-keyring.deb" >"$scratch/typed.txt" 2>&1 ||
    fail "the keyring package installed beside a second source of its address"
grep -qxF "corpsquiz-archive-keyring: /etc/apt/sources.list.d/corps-typed.list names file:/mnt/corps%20quiz too, and apt refuses two sources of one address with other keys: remove that file (or its lines for file:/mnt/corps%20quiz), then install corpsquiz-archive-keyring again" \
    "$scratch/typed.txt" || fail "the keyring package did not name the second source: $(cat "$scratch/typed.txt")"
inLab apt-get update -q >"$scratch/update.txt" 2>&1 || fail "apt is broken after the refusal: $(cat "$scratch/update.txt")"
rm "$lab/etc/apt/sources.list.d/corps-typed.list"
inLab apt-get install -y -q "/mnt/corps quiz/corpsquiz-archive-keyring.deb"
[ "$(readlink "$lab/etc/apt/sources.list.d/corpsquiz.sources")" = /usr/share/corpsquiz-archive-keyring/corpsquiz.sources ] ||
    fail "the keyring package did not take the place of the sources file made by hand"
inLab apt-get update -q && inLab apt-get install -y -q corpsquiz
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
inLab apt-get update -q && inLab apt-get upgrade -y -q
[ "$(labVersion corpsquiz)" = "$(dpkg-deb -f "$new" Version)" ] || fail "the lab did not upgrade to the release"
[ "$(labVersion corpsquiz-archive-keyring)" = 4 ] || fail "the lab did not take the keyring with the new key alone"
[ "$(gpg --show-keys --with-colons "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg" |
    awk -F: '$1 == "pub"' | wc -l)" -eq 1 ] || fail "the old key is still trusted"
labPlays "^THE CORRECT ANSWER IS - [^ ]* Newholder$" || fail "the upgraded quiz does not ask the new holders"

echo "== a renewal published after the key expired: the publish names the machines' command, which mends them"
# At the new signing key's expiry and a day after, as if the keeper renewed
# it late. Each step's clock is faked; nothing after this step verifies the
# repository.
subExpiry=$(gpg --with-colons --list-keys "$newKeeper" | awk -F: '$1 == "sub" && $12 ~ /s/ { print $7; exit }')
late="@$((subExpiry + 86400))" later="@$((subExpiry + 2 * 86400))"
cp "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg" "$scratch/keyring-before-late-renewal.gpg"
faketime "$late" gpg --batch --quick-set-expire "$newKeeper" 2y \
    "$(gpg --with-colons --list-keys "$newKeeper" | awk -F: '$1 == "sub" { getline; print $10; exit }')"
faketime "$late" "$publish" --key new@example.org "$mounted" >"$scratch/said.txt" 2>"$scratch/warned.txt" ||
    fail "the late renewal was not published: $(cat "$scratch/warned.txt")"
cat "$scratch/said.txt" "$scratch/warned.txt"
command=$(sed -n 's/^publish-release: warning: the key .* had expired on .*, before this renewal: every machine that updated since then refuses the repository (apt says EXPKEYSIG) and cannot take this keyring; on each, as root: //p' "$scratch/warned.txt")
[ "$command" = "apt-get install '/mnt/corps quiz/corpsquiz-archive-keyring.deb'" ] ||
    fail "the late renewal's warning does not give the machines' command: $(cat "$scratch/warned.txt")"
lateVerdict() {
    faketime "$later" gpgv --status-fd 1 --keyring "$1" "$mounted/dists/stable/InRelease" 2>/dev/null |
        awk '$2 == "GOODSIG" || $2 == "EXPKEYSIG" { print $2 }'
}
[ "$(lateVerdict "$scratch/keyring-before-late-renewal.gpg")" = EXPKEYSIG ] ||
    fail "a machine that saw the key expire takes the late renewal"
inLab sh -c "$command"
[ "$(lateVerdict "$lab/usr/share/keyrings/corpsquiz-archive-keyring.gpg")" = GOODSIG ] ||
    fail "the warning's command did not mend the machine"
echo "the machine that saw the key expire took the renewal by the warning's command"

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
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$www" "$scratch/nginx"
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
}
NGINX
# nginx's workers run as nobody, who must reach the folder as on a school's
# server: each folder above it is made searchable by all where it is not.
folder=$www
while [ "$folder" != / ]; do
    [ -n "$(find "$folder" -maxdepth 0 -perm -o=x)" ] || chmod o+x "$folder"
    folder=$(dirname "$folder")
done
nginx -c "$scratch/nginx/nginx.conf" -p "$scratch/nginx" &
nginxPid=$!
address="http://127.0.0.1:$port/corpsquiz"
published --key new@example.org --create --address "$address" "$www/corpsquiz" "$old"
# nginx may take a moment to listen: doc/school-it.md's download, tried for up to
# ten seconds.
for try in $(seq 100); do
    inLab /usr/lib/apt/apt-helper download-file "$address/corpsquiz-archive-keyring.deb" \
        /tmp/corpsquiz-archive-keyring.deb >"$scratch/download.txt" 2>&1 && break
    [ "$try" -lt 100 ] ||
        fail "no download from nginx: $(tail -n 1 "$scratch/download.txt") $(tail -n 1 "$scratch/nginx/error.log")"
    sleep 0.1
done
# The fingerprint that the publish printed, compared with the downloaded
# keyring's as doc/school-it.md has IT do it.
printed=$(sed -n "s/^the machines' keyring holds the key \([0-9A-F]*\): give the school's IT this fingerprint, .*/\1/p" "$scratch/said.txt")
[ "$printed" = "$newKeeper" ] || fail "the publish did not print the key's fingerprint: $(cat "$scratch/said.txt")"
compared=$(inLab sh -c "dpkg-deb --fsys-tarfile /tmp/corpsquiz-archive-keyring.deb | tar -xO ./usr/share/keyrings/corpsquiz-archive-keyring.gpg | gpg --show-keys --with-colons | grep -qx 'fpr:::::::::$printed:' && echo \"the keeper's key\" || echo \"NOT the keeper's key: do not install it\"")
[ "$compared" = "the keeper's key" ] || fail "the fingerprint's comparison said: $compared"
compared=$(inLab sh -c "dpkg-deb --fsys-tarfile /tmp/corpsquiz-archive-keyring.deb | tar -xO ./usr/share/keyrings/corpsquiz-archive-keyring.gpg | gpg --show-keys --with-colons | grep -qx 'fpr:::::::::$keeper:' && echo \"the keeper's key\" || echo \"NOT the keeper's key: do not install it\"")
[ "$compared" = "NOT the keeper's key: do not install it" ] || fail "another fingerprint compared as the keeper's"
inLab apt-get install -y -q /tmp/corpsquiz-archive-keyring.deb
inLab apt-get update -q && inLab apt-get install -y -q corpsquiz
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
