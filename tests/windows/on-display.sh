#!/usr/bin/env bash
# usage: on-display.sh WIDTHxHEIGHT -- COMMAND [ARGUMENT...]
#
# Runs a command on an X server of its own (Xvfb, on the first free display)
# with a window manager (openbox), as a Windows program under Wine's X11
# driver needs one to be activated, moved and maximised as on a desktop; then
# ends both, by their ids, and answers with the command's status. Ended by
# TERM, as CTest ends a test at its timeout, it hands TERM on to the command
# first, so that the Wine wrapper can end its own wineserver.
set -euo pipefail
[[ $# -ge 3 && $2 == -- ]] || { echo "usage: $0 WIDTHxHEIGHT -- COMMAND [ARGUMENT...]" >&2; exit 2; }
screen=$1
shift 2

work=$(mktemp -d)
server=
manager=
command=
end() {
    if [[ -n $command ]] && kill -TERM "$command" 2>/dev/null; then
        wait "$command" 2>/dev/null || true
    fi
    [[ -n $manager ]] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
    [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap end EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Xvfb names the display it took once it listens, so that runs side by side
# never race for one.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
read -r -t 20 number <"$work/display" || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=:$number
openbox >"$work/openbox.log" 2>&1 &
manager=$!
# The window manager owns its selection once it manages windows.
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
# In the background, so that a TERM reaches the trap at once rather than
# once the command has ended.
"$@" &
command=$!
status=0
wait "$command" || status=$?
command=
exit "$status"
