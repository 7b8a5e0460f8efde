#!/bin/sh
# Runs a Windows program under Wine as on a screen of DPI dots per inch: sets
# the prefix's LogPixels (the resolution Wine reports; a program reads it as
# it starts), then runs the program.
#   at-dpi.sh DPI WINE_RUN PROGRAM [ARG...]
set -eu
dpi=$1
wine_run=$2
shift 2
"$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
exec "$wine_run" "$@"
