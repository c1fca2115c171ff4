#!/bin/sh
# Stands in for PipeWire in the GNOME test's harness check: it runs, but
# nothing answers where GNOME's screen cast looks for PipeWire, so no input
# session can be had.
exec sleep 600
