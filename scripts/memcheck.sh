#!/usr/bin/env bash
# Plays the scripted game (tests/race/tst_scriptedgame) under valgrind's
# memcheck on Qt's offscreen platform. Fails on any memory error or definite or
# possible leak that tests/suppressions/valgrind.supp does not name, and when
# the scripted game itself fails.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default
cmake --build --preset default --target tst_scriptedgame

log=build/default/memcheck.log
echo "Running the scripted game under valgrind (full log: $log)"
status=0
QT_QPA_PLATFORM=offscreen valgrind --tool=memcheck --error-exitcode=1 \
    --leak-check=full --errors-for-leak-kinds=definite,possible \
    --suppressions=tests/suppressions/valgrind.supp --num-callers=40 \
    --log-file="$log" build/default/tests/tst_scriptedgame </dev/null || status=$?

if ((status != 0)); then
    cat "$log"
    echo
    echo "memcheck failed (exit $status): the reports above are in $log"
    exit 1
fi
sed -n '/HEAP SUMMARY/,$p' "$log"
