#!/bin/sh
# Stands in for grim where it cannot copy the screen at all, as on a system
# without /dev/shm: it writes no picture and says why on its error output.
echo 'grim failed: failed to copy output HEADLESS-1' >&2
exit 1
