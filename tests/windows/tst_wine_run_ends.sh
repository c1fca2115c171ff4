#!/usr/bin/env bash
# usage: tst_wine_run_ends.sh WRAPPER [ITS OPTIONS...] --
#
# The Wine harness itself: a Windows program that never ends on its own (a
# notepad asked for a file that is not there waits for an answer no one can
# give), run through the wrapper and ended as CTest ends a test at its
# timeout, with TERM. The wrapper must end at once with the status of TERM,
# and leave neither a process of its Wine prefix nor the prefix itself.
set -euo pipefail

marker=never-ends-$$-$RANDOM.txt
"$@" 'C:\windows\system32\notepad.exe' "$marker" &
wrapper=$!
prefix=

# What runs under a prefix carries it in its environment.
of_prefix() {
    local proc
    for proc in /proc/[0-9]*; do
        tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qxF "WINEPREFIX=$1" && echo "${proc#/proc/}"
    done
    return 0
}

fail() {
    echo "FAIL: $*"
    kill -KILL "$wrapper" 2>/dev/null || true
    if [[ -n $prefix ]]; then
        WINEPREFIX=$prefix wineserver --kill 2>/dev/null || true
    fi
    exit 1
}
trap 'fail "the test itself was ended"' TERM INT

# The first run of a build tree makes the template prefix first, which takes
# seconds.
for ((i = 0; i < 600; i++)); do
    for proc in /proc/[0-9]*; do
        tr '\0' ' ' 2>/dev/null <"$proc/cmdline" | grep -qF "$marker" || continue
        prefix=$(tr '\0' '\n' 2>/dev/null <"$proc/environ" | sed -n 's/^WINEPREFIX=//p')
        [[ -n $prefix ]] && break 2
    done
    kill -0 "$wrapper" 2>/dev/null || fail "the wrapper ended before the program started"
    sleep 0.1
done
[[ -n $prefix ]] || fail "the program did not start within 60 s"
echo "PASS: the program runs in a prefix of its own, $prefix"
# Long enough for the program to settle into its wait.
sleep 2
kill -0 "$wrapper" 2>/dev/null || fail "the program ended on its own"

kill -TERM "$wrapper"
for ((i = 0; i < 300; i++)); do
    kill -0 "$wrapper" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$wrapper" 2>/dev/null && fail "the wrapper was still running 30 s after TERM"
status=0
wait "$wrapper" || status=$?
[[ $status -eq 143 ]] || fail "the wrapper ended with status $status, not 143 (TERM)"
echo "PASS: TERM ended the wrapper"

left=$(of_prefix "$prefix")
[[ -z $left ]] || fail "left running in its prefix: $(for pid in $left; do tr '\0' ' ' <"/proc/$pid/cmdline"; echo; done)"
echo "PASS: nothing of its prefix is left running"
[[ ! -e $prefix ]] || fail "its prefix $prefix is left behind"
echo "PASS: its prefix is removed"
