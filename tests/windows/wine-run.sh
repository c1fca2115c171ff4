#!/usr/bin/env bash
# usage: wine-run.sh --dlls DIR[:DIR...] --template DIR [--display] -- PROGRAM.exe [ARGUMENT...]
#
# Runs one Qt Test program of the Windows build under Wine, as CTest's
# emulator (cmake/windows/MinGW.cmake names it), and answers with its output
# and exit status.
#
# Each run gets a Wine prefix of its own, cloned from a template that the
# first run of a build tree makes (--template), and ends its own wineserver,
# which ends every Windows process of that prefix and nothing else. So runs
# side by side under ctest --parallel cannot end or disturb each other, and
# a test that hangs, ended by CTest at its timeout with TERM, leaves no Wine
# process behind.
#
# Wine hands Windows programs the Unix environment except for a few names,
# QT_* among them (Unix Qt settings would upset a Windows Qt); it hands on
# WINEQT_* as QT_* instead. So every QT_* variable here, CTest's ENVIRONMENT
# properties included, goes in under that name, and the arguments go in as
# they are, without a shell or cmd in between to quote them for.
#
# With --display the program draws on the X server DISPLAY names, through
# Wine's own X11 driver, as on Windows' own desktop: for the tests that run on
# Qt's windows platform. Such a template is made for that and kept apart.
set -euo pipefail

usage() {
    echo "usage: $0 --dlls DIR[:DIR...] --template DIR [--display] -- PROGRAM.exe [ARGUMENT...]" >&2
    exit 2
}

dlls=
template=
display=
while [[ $# -gt 0 ]]; do
    case $1 in
        --dlls) dlls=${2:?}; shift 2 ;;
        --template) template=${2:?}; shift 2 ;;
        --display) display=1; shift ;;
        --) shift; break ;;
        *) usage ;;
    esac
done
[[ $# -ge 1 && -n $template ]] || usage
if [[ -n $display && -z ${DISPLAY:-} ]]; then
    echo "$0: --display needs an X server named by DISPLAY" >&2
    exit 2
fi
program=$1
shift

# A Unix path as Windows programs see it: Wine's drive Z: is /.
windows_path() {
    local path
    path=$(realpath -m "$1")
    echo "Z:${path//\//\\}"
}

# Wine's environment for the tests, and the priority of the test programs,
# come from the tests' harness (tests/harness/wine.py): every Wine command
# here goes through it.
harness=$(dirname "$(realpath "$0")")/..
in_wine_env() {
    PYTHONPATH=$harness PYTHONDONTWRITEBYTECODE=1 python3 -m harness.wine "$@"
}

# Wine's desktop for --display: room for the help window at 200 % with its
# frame, inside the X server's 2560 x 2048 screen (WineTests.cmake).
desktop_size=2400x1900

# The template, made once per build tree: wineboot takes seconds, a clone of
# hard links a fraction of one. The lock keeps two first runs from making it
# together; a half-made one is never in place, as it is made beside it.
make_template() {
    local partial=$template.partial.$$
    rm -rf "$partial"
    mkdir -p "$partial"
    WINEPREFIX=$partial in_wine_env -- wineboot --init >/dev/null 2>&1
    # The null display driver: offscreen tests need no display, and Wine
    # then opens none, whatever DISPLAY says.
    if [[ -z $display ]]; then
        WINEPREFIX=$partial in_wine_env -- wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    else
        # Wine's own desktop, one X window that holds every window of the
        # program: Wine then activates and focuses them itself, as Windows
        # does. With each a window of the X server's, the window manager
        # has a say too, and after a window closes it moves the X focus
        # away and back a few milliseconds after Wine has activated the
        # next: a key pressed in between lost its click.
        WINEPREFIX=$partial in_wine_env -- wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
        WINEPREFIX=$partial in_wine_env -- wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$desktop_size" /f >/dev/null 2>&1
    fi
    WINEPREFIX=$partial wineserver --wait
    mv -T "$partial" "$template"
}
mkdir -p "$(dirname "$template")"
(
    flock 9
    [[ -d $template ]] || make_template
) 9>"$template.lock"

# Beside the template, so that its hard links stay on one file system.
prefix=$(mktemp -d "$template.run.XXXXXX")
# Qt Test's own output does not reach a Unix pipe through Wine; a file does.
# It writes each line as it goes, so a run ended at its timeout still shows
# the function it was in.
log=$prefix/output.txt
show_log() {
    [[ -f $log ]] && tr -d '\r' <"$log"
    return 0
}
ended=
end_prefix() {
    [[ -n $ended ]] && return
    ended=1
    WINEPREFIX=$prefix wineserver --kill 2>/dev/null || true
    WINEPREFIX=$prefix wineserver --wait 2>/dev/null || true
    rm -rf "$prefix"
}
trap end_prefix EXIT
trap 'show_log; echo "$0: ended by TERM, as at a timeout"; end_prefix; exit 143' TERM
trap 'end_prefix; exit 130' INT

# The Windows files are shared as hard links, which no test writes to; the
# registry is the prefix's own, as Wine rewrites it.
cp -al "$template/." "$prefix/"
for hive in "$prefix"/*.reg; do
    cp --remove-destination "$template/${hive##*/}" "$hive"
done
export WINEPREFIX=$prefix
# Its own runtime folder, as Wine's Wayland driver looks for one.
export XDG_RUNTIME_DIR=$prefix/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The DLLs the program loads: Windows looks for them on its PATH.
winepath=
IFS=: read -r -a dll_folders <<<"$dlls"
for folder in "${dll_folders[@]}"; do
    winepath+="${winepath:+;}$(windows_path "$folder")"
done
export WINEPATH=$winepath

# The offscreen platform on Windows finds fonts only in QT_QPA_FONTDIR or
# Qt's own lib/fonts; the run group's Liberation fonts are those the layout
# is measured against on Linux too. Debian 13 moved them from liberation2
# (now an empty package that brings them) to liberation.
if [[ -z ${QT_QPA_FONTDIR:-} ]]; then
    for fonts in /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/liberation; do
        if [[ -f $fonts/LiberationSans-Regular.ttf ]]; then
            export QT_QPA_FONTDIR=$(windows_path "$fonts")
            break
        fi
    done
fi
while IFS= read -r name; do
    export "WINE$name=${!name}"
done < <(compgen -e | grep '^QT_' || true)

# Ahead of other work, as the Windows kernel is (see the harness for why).
# The program's exit status is the one Windows reports, through start /wait,
# which the wineserver hands the waiter as soon as the program's last thread
# has ended. The program's own Unix process then has about a second to go
# before the wineserver kills it; in a CI run on a busy machine one took
# longer, and its Unix status was the kill's, 137, after every test had
# passed.
status=0
in_wine_env --ahead -- wine start /wait /b /unix "$program" "$@" -o "$(windows_path "$log"),txt" &
wait $! || status=$?
show_log
exit "$status"
