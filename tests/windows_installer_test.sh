#!/usr/bin/env bash
# The Windows Installer packages as a school's IT meets them, under wine with
# a prefix of its own (a fresh Windows), with the commands of doc/school-it.md:
#
#     tests/windows_installer_test.sh WINE WINESERVER OLD.msi NEW.msi SURNAME
#
# OLD.msi is installed silently and plays; NEW.msi, a later release whose
# holders are all named SURNAME, replaces it in place (one product in the
# installed programs, at its version, asking SURNAME); OLD.msi again is
# refused and NEW stays; uninstalling with OLD.msi fails and removes
# nothing; NEW is uninstalled by the product code of its entry in the
# installed programs, and after installing it again by NEW.msi, and each time
# its folder, its Start-menu entry and its entry in the installed programs
# are gone. Each wine command
# has a time limit, so nothing hangs; the prefix is removed on every exit.
set -euo pipefail
shopt -s inherit_errexit
[ "$#" -eq 5 ] || { echo "usage: $0 WINE WINESERVER OLD.msi NEW.msi SURNAME" >&2; exit 2; }
wine=$1 wineServer=$2 old=$3 new=$4 surname=$5

export WINEDEBUG=-all WINEPREFIX
WINEPREFIX=$(mktemp -d)
# wine would otherwise copy each Start-menu entry into this machine's own
# desktop menus.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
cleanUp() {
    "$wineServer" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanUp EXIT
timeout 300 "$wine" wineboot --init >/dev/null 2>&1
# The server kept running between the commands: one that wine starts by
# itself stops soon after its last program, and a command started while it
# stops fails before it does anything. The first start's own is waited out,
# as a second server for the same folder refuses to start.
"$wineServer" -w
"$wineServer" -p

fail() { echo "windows installer test: $*" >&2; exit 1; }
msiexec() { timeout 120 "$wine" msiexec "$@" </dev/null; }
windowsPath() { printf 'Z:%s' "$(realpath "$1")" | tr / '\\'; }
installed="$WINEPREFIX/drive_c/Program Files/corpsquiz"
uninstallKey='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# The entries of the installed programs named corpsquiz, one line each:
# "DisplayVersion ProductCode Publisher", the product code being the name of
# the entry's key.
products() {
    local key
    for key in $(timeout 60 "$wine" reg query "$uninstallKey" 2>/dev/null | tr -d '\r' | grep '{'); do
        local values
        values=$(timeout 60 "$wine" reg query "$key" 2>/dev/null | tr -d '\r')
        if grep -Eq '^ +DisplayName +REG_SZ +corpsquiz$' <<<"$values"; then
            printf '%s %s %s\n' "$(sed -n 's/^ *DisplayVersion *REG_SZ *//p' <<<"$values")" "${key##*\\}" \
                "$(sed -n 's/^ *Publisher *REG_SZ *//p' <<<"$values")"
        fi
    done
}

# The Start-menu entries named corpsquiz (wine puts a per-machine one in the
# user's menu).
startMenuEntries() {
    find "$WINEPREFIX/drive_c" -path '*/Start Menu/*' -name 'corpsquiz.lnk' | wc -l
}

# Plays the installed quiz through a pipe, as .ci/run plays every other one:
# a name, one wrong answer and "exit"; writes what the quiz said of the
# holders.
playInstalled() {
    local status=0 out
    out=$(printf 'Cadet\nNOBODY Nobody\nexit\n' |
        timeout 60 "$wine" 'C:\Program Files\corpsquiz\corpsquiz.exe' 2>&1) || status=$?
    [ "$status" -eq 42 ] || fail "the installed quiz ended with status $status: $out"
    [ "$(grep -c $'^YOU ARE WRONG Cadet\r$' <<<"$out")" -eq 2 ] || fail "the installed quiz did not grade both turns: $out"
    sed -n 's/^THE CORRECT ANSWER IS - //p' <<<"$out" | tr -d '\r'
}

oldVersion=$(msiinfo export "$old" Property | sed -n 's/^ProductVersion\t//p' | tr -d '\r')
newVersion=$(msiinfo export "$new" Property | sed -n 's/^ProductVersion\t//p' | tr -d '\r')

echo "-- msiexec /i $(basename "$old") /qn"
msiexec /i "$(windowsPath "$old")" /qn || fail "installing $old failed with status $?"
for file in corpsquiz.exe LICENSE.txt how-to-play.txt; do
    [ -f "$installed/$file" ] || fail "not installed: Program Files\\corpsquiz\\$file"
done
[ "$(startMenuEntries)" -eq 1 ] || fail "no Start-menu entry corpsquiz"
[ "$(products | wc -l)" -eq 1 ] && [ "$(products | cut -d' ' -f1)" = "$oldVersion" ] ||
    fail "the installed programs do not show corpsquiz $oldVersion once: $(products)"
playInstalled >/dev/null

echo "-- msiexec /i $(basename "$new") /qn"
msiexec /i "$(windowsPath "$new")" /qn || fail "installing $new failed with status $?"
[ "$(products | wc -l)" -eq 1 ] && [ "$(products | cut -d' ' -f1)" = "$newVersion" ] ||
    fail "after the upgrade the installed programs show: $(products)"
asked=$(playInstalled)
grep -q " $surname\$" <<<"$asked" || fail "the upgraded quiz does not ask $surname: $asked"

echo "-- msiexec /i $(basename "$old") /qn, an older release"
log="$WINEPREFIX/drive_c/downgrade.log"
status=0
msiexec /i "$(windowsPath "$old")" /qn /l*v 'C:\downgrade.log' || status=$?
# 1603, a fatal error, of which the exit status keeps the low byte.
[ "$status" -eq $((1603 % 256)) ] || fail "installing the older release ended with status $status"
grep -aq 'WIX_DOWNGRADE_DETECTED = {' "$log" || fail "the log does not show the newer release found"
[ "$(products | wc -l)" -eq 1 ] && [ "$(products | cut -d' ' -f1)" = "$newVersion" ] ||
    fail "after the refused downgrade the installed programs show: $(products)"
asked=$(playInstalled)
grep -q " $surname\$" <<<"$asked" || fail "after the refused downgrade the quiz does not ask $surname"

echo "-- msiexec /x $(basename "$old") /qn, the release that the upgrade replaced"
# Another product: it fails, and removes nothing.
status=0
msiexec /x "$(windowsPath "$old")" /qn || status=$?
[ "$status" -ne 0 ] || fail "uninstalling with the replaced release's installer said nothing"
[ -f "$installed/corpsquiz.exe" ] && [ "$(startMenuEntries)" -eq 1 ] &&
    [ "$(products | cut -d' ' -f1)" = "$newVersion" ] || fail "the replaced release's installer removed something"

# Uninstalls with msiexec /x $1 /qn; fails unless the folder, the Start-menu
# entry and the entry in the installed programs are gone.
uninstalled() {
    msiexec /x "$@" /qn || fail "uninstalling with $* failed with status $?"
    [ ! -e "$installed" ] || fail "Program Files\\corpsquiz is still there"
    [ "$(startMenuEntries)" -eq 0 ] || fail "the Start-menu entry is still there"
    [ -z "$(products)" ] || fail "the installed programs still show corpsquiz: $(products)"
}
code=$(products | cut -d' ' -f2)
[[ $code =~ ^\{[0-9A-F-]{36}\}$ ]] || fail "the installed programs' entry is not named by a product code: $code"
echo "-- msiexec /x $code /qn, the product code of the installed programs' entry"
uninstalled "$code"
echo "-- msiexec /i $(basename "$new") /qn, then msiexec /x $(basename "$new") /qn"
msiexec /i "$(windowsPath "$new")" /qn || fail "installing $new again failed with status $?"
uninstalled "$(windowsPath "$new")"
echo "windows installer test: installed, upgraded, refused the downgrade, uninstalled"
