#!/usr/bin/env bash
# usage: on-display.sh WIDTHxHEIGHT -- COMMAND [ARGUMENT...]
#
# Runs a command on an X server of its own (Xvfb, on the first free display)
# with a window manager (openbox), as a Windows program under Wine's X11
# driver needs one to be activated, moved and maximised as on a desktop; then
# ends both, by their ids, and answers with the command's status. Ended by
# TERM, as CTest ends a test at its timeout, it hands TERM on to the command
# first, so that the Wine wrapper can end its own wineserver. The desktop is
# the tests' harness's (tests/harness/openbox.py), as every test's is.
set -euo pipefail
[[ $# -ge 3 && $2 == -- ]] || { echo "usage: $0 WIDTHxHEIGHT -- COMMAND [ARGUMENT...]" >&2; exit 2; }
screen=$1
shift 2
tests=$(dirname "$(realpath "$0")")/..
PYTHONPATH=$tests PYTHONDONTWRITEBYTECODE=1 exec python3 -m harness.openbox --screen "$screen" -- "$@"
