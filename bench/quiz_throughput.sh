#!/usr/bin/env bash
# Times the quiz against its plain C peer on the same piped input: a name, N
# wrong answers and "exit" (N = 100000 unless given). Reports turns per
# second for both (median of alternating runs) and, from strace -c -f, the
# quiz's write calls per turn and read calls per KiB of input, each beyond
# what a run with no turns but the "exit" one makes.
#
# usage: bench/quiz_throughput.sh [N] [RUNS]   (from the project's root)
set -euo pipefail
cd "$(dirname "$0")/.."
turns=${1:-100000}
runs=${2:-7}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCORPSQUIZ_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target corpsquiz quizpeer >/dev/null
quiz=build-bench/corpsquiz
peer=build-bench/bench/quizpeer

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$turns" "$work" <<'PY'
import sys
turns, work = int(sys.argv[1]), sys.argv[2]
open(work + "/input", "w").write("Cadet\n" + "NOBODY Nobody\n" * turns + "exit\n")
open(work + "/empty", "w").write("Cadet\nexit\n")
PY

# Seconds that one run of $1 takes on the input piped in.
seconds() {
    local start end status
    start=$(date +%s%N)
    status=0
    cat "$work/input" | "$1" >/dev/null || status=$?
    end=$(date +%s%N)
    [ "$status" -eq 42 ] || { echo "$1 ended with status $status" >&2; exit 1; }
    echo "scale=6; ($end - $start) / 1000000000" | bc
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/quiz.times"
: >"$work/peer.times"
for ((run = 0; run < runs; run++)); do
    seconds "$quiz" >>"$work/quiz.times"
    seconds "$peer" >>"$work/peer.times"
done
quizTime=$(median <"$work/quiz.times")
peerTime=$(median <"$work/peer.times")

# System calls of one run: "calls" column of strace -c for read and write.
calls() {
    cat "$2" | strace -f -c -o "$work/strace" "$1" >/dev/null || true
    awk -v name="$3" '$NF == name { print $4 }' "$work/strace"
}
writes=$(( $(calls "$quiz" "$work/input" write) - $(calls "$quiz" "$work/empty" write) ))
reads=$(( $(calls "$quiz" "$work/input" read) - $(calls "$quiz" "$work/empty" read) ))
extraKiB=$(echo "scale=3; ($(stat -c %s "$work/input") - $(stat -c %s "$work/empty")) / 1024" | bc)

printf '%-22s %12s %12s\n' "" quiz peer
printf '%-22s %12.0f %12.0f\n' "turns per second" "$(echo "$turns / $quizTime" | bc -l)" \
    "$(echo "$turns / $peerTime" | bc -l)"
printf '%-22s %12.3f %12.3f\n' "median seconds" "$quizTime" "$peerTime"
printf 'quiz / peer wall time: %.3f\n' "$(echo "$quizTime / $peerTime" | bc -l)"
printf 'quiz write calls per wrong turn: %.3f\n' "$(echo "$writes / $turns" | bc -l)"
printf 'quiz read calls per KiB of input: %.3f\n' "$(echo "$reads / $extraKiB" | bc -l)"
