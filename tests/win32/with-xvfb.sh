#!/bin/sh
# Runs a command with a private X server (Xvfb on a free display), for the
# window programs' tests under Wine. The exit status is the command's.
#   with-xvfb.sh COMMAND [ARG...]
# With TVS_WINEPREFIX set, that prefix's Wine server is stopped before and
# after: Wine's desktop process, started with the server, must draw on this
# display, not on one that is gone.
set -u
stop_wine() {
  [ -n "${TVS_WINEPREFIX:-}" ] && [ -d "$TVS_WINEPREFIX" ] && WINEPREFIX=$TVS_WINEPREFIX wineserver -k 2>/dev/null
  return 0
}
stop_wine
fifo=$(mktemp -u)
mkfifo "$fifo"
# -noreset: with no client left (between two Wine programs) the server would
# reset, clearing its root window's properties and dropping the clients that
# connect meanwhile.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
DISPLAY=":$display" "$@"
status=$?
stop_wine
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
