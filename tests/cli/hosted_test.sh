#!/usr/bin/env bash
# Hosted mode under a real X server (Xvfb): a host window of another process
# (a tiny Tk program) hands its id to TransVelmarSauce, as Tavoleno does.
# The dialogs are answered with xdotool, as a user would.
#
#   bash hosted_test.sh BUILD_DIR SOURCE_DIR
#
# Checks: the main window is a child of the host window (xwininfo -tree), a
# completed export writes 1 to Tavoleno.ini and ends the program, a cancelled
# one writes -1, destroying the host window ends a waiting program (0), an id
# that names no window behaves as 0, and a bad id keeps the window by hand
# (its error box centred on the screen). By hand: the window hints ask for no
# minimise or maximise box, the program ends with its window even while
# another program holds Qt's shared settings file, and under a window manager
# (Openbox) the time-frame dialog's frame measures 378 x 315 at 424, 285.
#
# Every step waits for what it needs to see (a window shown, managed or gone,
# a frame of the right size, the program's end), up to a minute each on a
# busy machine, and names what it waited for when it gives up; no step waits
# a fixed time instead. A key goes only to the window it is meant for, after
# that window has the input focus, and a step that closes a window waits until
# it is gone. On any failure the test prints what it saw (the windows with
# their titles and geometry, Openbox's log, the programs' stderr, the time of
# each step) and keeps its working folder.
set -uo pipefail

build_dir=$1
app="$build_dir/TransVelmarSauce"
if [ ! -x "$app" ]; then
  echo "SKIP: $app not built (TVS_BUILD_GUI off)"
  exit 0
fi
for tool in Xvfb xdotool xwininfo xprop openbox; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool missing (scripts/install-deps)"; exit 1; }
done
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import tkinter' 2>/dev/null || { echo "FAIL: python3-tk missing (scripts/install-deps)"; exit 1; }

# How long any one wait may last (seconds).
patience=60

work=$(mktemp -d "${TMPDIR:-/tmp}/tvs-hosted.XXXXXX")
pids=()
failures=0
started=$EPOCHREALTIME

# Seconds since the test started, to a tenth.
elapsed() { awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }
step() { echo "[$(elapsed) s] $*" >>"$work/steps.log"; }
fail() {
  echo "FAIL: $* (at $(elapsed) s)"
  step "FAIL: $*"
  # What the X server showed when the first failure was seen.
  [ "$failures" -gt 0 ] || xwininfo -root -tree >"$work/windows-at-first-failure.txt" 2>&1
  failures=$((failures + 1))
  # What follows a failure is looked at briefly: the first failure is the one
  # to read, and the test stays well inside its ctest timeout.
  [ "$patience" -le 15 ] || patience=15
}

# What the test saw, printed when it fails (also when it ends unexpectedly).
report() {
  echo "--- the steps, with the time since the test started:"
  cat "$work/steps.log"
  if [ -s "$work/windows-at-first-failure.txt" ]; then
    echo "--- the windows at the first failure (xwininfo -root -tree):"
    cat "$work/windows-at-first-failure.txt"
  fi
  if [ -n "${DISPLAY:-}" ]; then
    echo "--- the windows at the end (xwininfo -root -tree):"
    xwininfo -root -tree 2>&1
  fi
  local f
  for f in openbox.log app.err host.err xvfb.log; do
    [ -s "$work/$f" ] || continue
    echo "--- $f:"
    cat "$work/$f"
  done
  echo "--- working folder kept: $work"
}
cleanup() {
  local status=$? failed=no
  if [ "$failures" -gt 0 ] || [ "$status" -ne 0 ]; then
    failed=yes
    [ "$failures" -gt 0 ] || echo "FAIL: the test ended early (status $status) at $(elapsed) s"
    report
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ $failed = yes ] && exit 1
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until the command "$@" succeeds, up to $patience seconds; on giving up
# fails naming what it waited for ($what) and returns 1. Polling a state every
# tenth of a second is how a shell script waits for it; the steps never wait
# for a time instead of a state.
what=""
wait_until() {
  local deadline
  deadline=$(awk -v n="$EPOCHREALTIME" -v p="$patience" 'BEGIN { printf "%.3f", n + p }')
  while ! "$@"; do
    if awk -v n="$EPOCHREALTIME" -v d="$deadline" 'BEGIN { exit !(n > d) }'; then
      fail "gave up after ${patience} s waiting for $what"
      return 1
    fi
    sleep 0.1
  done
  step "seen: $what"
}

# --- the X server: a free display number of its own choosing. It must not
# reset when its last client goes (between the program's runs): a reset
# clears the root window's properties and drops clients connecting then.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
pids+=("$xvfb")
display_known() { [ -s "$work/display" ] || ! kill -0 "$xvfb" 2>/dev/null; }
what="Xvfb to tell its display number"
wait_until display_known || exit 1
[ -s "$work/display" ] || { fail "Xvfb ended before it started"; exit 1; }
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
step "Xvfb on $DISPLAY"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Qt's settings shared by the user's Qt programs (QtProject.conf): private.
export XDG_CONFIG_HOME="$work/config"
mkdir "$XDG_CONFIG_HOME"

# --- the working folder, with a document the export completes -------------
export TRANSVELMAR_VTEMP="$work/vtemp"
export TRANSVELMAR_INI_DIR="$work/ini"
mkdir -p "$TRANSVELMAR_VTEMP/Sauce" "$TRANSVELMAR_INI_DIR"
cat >"$TRANSVELMAR_VTEMP/Sauce/muestra.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<SERVICIO><SALIDAS>
 <listasal seq="JORNADAS"><listasal>
  <salida>M</salida><salida>Mañana</salida><salida>L-V</salida>
 </listasal></listasal>
 <listasal seq="INTERVALOS"><listasal>
  <salida dato="CODIGO_SAUCE">101</salida><salida dato="NOMBRE">Primera</salida>
  <salida dato="INICIO">8:00</salida><salida dato="FIN">8:55</salida>
  <salida dato="ORDEN">1</salida><salida dato="CLAVE_JORNADA">M</salida>
 </listasal></listasal>
</SALIDAS></SERVICIO>
EOF
ini="$TRANSVELMAR_INI_DIR/Tavoleno.ini"
caption="Exportar e importar datos entre Tavoleno y Sauce "

cat >"$work/host.py" <<'EOF'
import tkinter as tk
root = tk.Tk()
root.title("Anfitrion")
root.geometry("700x320+20+20")
root.update_idletasks()
print(format(root.winfo_id(), "X"), flush=True)  # hex digits, no prefix
root.mainloop()
EOF

host_pid=""
host_id=""
host_said_id() { [ -s "$work/host.out" ] || ! kill -0 "$host_pid" 2>/dev/null; }
start_host() {
  "$python" "$work/host.py" >"$work/host.out" 2>"$work/host.err" &
  host_pid=$!
  pids+=("$host_pid")
  what="the host window to print its id"
  wait_until host_said_id || exit 1
  host_id=$(head -1 "$work/host.out")
  [ -n "$host_id" ] || { fail "the host window did not start"; exit 1; }
  step "host window 0x$host_id"
}
stop_host() {
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  rm -f "$work/host.out"
  step "host window gone"
}

app_pid=""
start_app() {
  rm -f "$ini"
  echo "--- TransVelmarSauce $*" >>"$work/app.err"
  "$app" "$@" >>"$work/app.out" 2>>"$work/app.err" &
  app_pid=$!
  pids+=("$app_pid")
  step "started TransVelmarSauce $* (pid $app_pid)"
}
# Waits for the program to end; sets rc to its exit status, or to "running".
rc=""
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_app() {
  rc=running
  what="the program (pid $app_pid) to end"
  wait_until app_ended || return 0
  rc=0
  wait "$app_pid" || rc=$?
  step "the program ended with $rc"
}

# Under a window manager a window counts as shown once the manager has framed
# it (it then carries _NET_FRAME_EXTENTS); before one runs, once it is mapped.
wm_running=no
# Facts about window $1 as "viewable override managed", from one look.
window_state() {
  local info viewable=no override=no managed=no
  info=$(xwininfo -id "$1" 2>/dev/null) || { echo "gone"; return; }
  [[ $info == *"Map State: IsViewable"* ]] && viewable=yes
  [[ $info == *"Override Redirect State: yes"* ]] && override=yes
  [[ $(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null) == *" = "* ]] && managed=yes
  echo "$viewable $override $managed"
}
# The shown window titled exactly $1 (not a pop-up list), in $found.
found=""
title_shown() {
  local w state
  found=""
  for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    state=$(window_state "$w")
    case "$wm_running $state" in
      "no yes no "* | "yes yes no yes") found=$w; return 0 ;;
    esac
  done
  return 1
}
find_window() {
  what="a window titled \"$1\"$([ $wm_running = yes ] && echo ", framed by the window manager")"
  wait_until title_shown "$1" || return 1
  step "  (window $found)"
}
window_gone() { [[ $(window_state "$1") != yes* ]]; }
# Gives window $1 the input focus; true once the X server reports it there.
focus() {
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(( $1 ))" ] && return 0
  xdotool windowfocus "$1" >/dev/null 2>&1
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(( $1 ))" ]
}
# Presses keys in the window titled $1, then waits until that window is gone
# (every key pressed here closes its window).
press_in() {
  local title=$1
  shift
  find_window "$title" || return 1
  local w=$found
  what="the input focus on \"$title\" ($w)"
  wait_until focus "$w" || return 1
  xdotool key "$@"
  step "pressed $* in \"$title\""
  what="\"$title\" ($w) to close after $*"
  wait_until window_gone "$w"
}
# Types a name into the file dialog and accepts it. The name may bring up the
# dialog's completion list, now or once the folder has been read: Tab closes
# it (and keeps it closed: the line loses the focus) and keeps the name, and
# then Return accepts the dialog whichever way the list was.
choose_file() {
  find_window "Archivo XML" || { fail "the file dialog did not come up"; return 1; }
  local w=$found
  what="the input focus on the file dialog ($w)"
  wait_until focus "$w" || return 1
  xdotool type --delay 20 "$1"
  xdotool key Tab Return
  step "typed $1, Tab, Return in the file dialog"
  what="the file dialog ($w) to accept $1"
  wait_until window_gone "$w"
}
expect_ini() {
  local want=$1 got
  if [ "$want" = none ]; then
    [ ! -e "$ini" ] || fail "$2: Tavoleno.ini written: $(od -c "$ini" | head -2)"
    return
  fi
  got=$(od -An -c "$ini" 2>/dev/null | tr -s ' \n' ' ')
  local expected
  expected=$(printf '[Transformadores]\r\nTransformado=%s\r\n' "$want" | od -An -c | tr -s ' \n' ' ')
  [ "$got" = "$expected" ] || fail "$2: Tavoleno.ini holds '$got', expected '$expected'"
}
# The child windows of the host, as the X server reports them.
host_children() { xwininfo -tree -id "0x$host_id" 2>/dev/null; }
in_host() { [[ $(host_children) == *"\"$caption\""* ]]; }

# --- 1. a completed export inside the host window --------------------------
step "1. a completed export inside the host window"
start_host
start_app exportar "$host_id"
find_window "Archivo XML"
in_host || fail "completed export: main window not a child of the host: $(host_children)"
choose_file muestra
press_in TransVelmarSauce Return  # "Proceso finalizado"
wait_app
[ "$rc" = 0 ] || fail "completed export: program ended with '$rc'"
expect_ini 1 "completed export"
[ -f "$TRANSVELMAR_VTEMP/DIASHORAST.DBF" ] || fail "completed export: no DIASHORAST.DBF"
in_host && fail "completed export: window left in the host"

# --- 2. a cancelled export (letter case of the direction ignored; Qt's own
#        options are not parameters) -----------------------------------------
step "2. a cancelled export"
start_app -platform xcb EXPORTAR "$host_id"
press_in "Archivo XML" Escape
press_in TransVelmarSauce Return  # "No existe archivo"
wait_app
[ "$rc" = 0 ] || fail "cancelled export: program ended with '$rc'"
expect_ini -1 "cancelled export"

# --- 3. no direction: the window waits, borderless, inside the host; -------
#        the host going away ends the program
step "3. no direction: the window waits inside the host"
start_app nada "$host_id"
child=""
child_shown() {
  child=$(host_children | grep -F "\"$caption\"" | grep -o '0x[0-9a-f]*' | sed -n 1p)
  [ -n "$child" ] && [[ $(xwininfo -id "$child" 2>/dev/null) == *IsViewable* ]]
}
what="the waiting window shown inside the host"
if wait_until child_shown; then
  [[ $(xwininfo -id "$child") == *"Width: 632"* ]] || fail "waiting window not 632 wide"
else
  fail "waiting window not inside the host: $(host_children)"
fi
stop_host
wait_app
[ "$rc" = 0 ] || fail "host destroyed: program ended with '$rc'"
expect_ini 0 "host destroyed"

# --- 4. an id that names no window: as for 0, no crash -------------------
step "4. an id that names no window"
start_app exportar 7FFFFFF0
press_in "Archivo XML" Escape
press_in TransVelmarSauce Return
wait_app
[ "$rc" = 0 ] || fail "unknown window id: program ended with '$rc'"
expect_ini -1 "unknown window id"

# The centre of window $1 (client area), as "X Y".
window_centre() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print int(x + w / 2), int(y + h / 2)}'
}

# --- 5. a bad id: error box, the run still starts, the window stays by hand
step "5. a bad id"
start_app exportar 0x1A2B
if find_window TransVelmarSauce; then
  read -r bx by < <(window_centre "$found")
  # The screen is 1024 x 768. Qt centres a dialog's frame, reckoning with a
  # frame of up to 10 x 40 pixels where no window manager draws one.
  [ $(( bx - 512 )) -le 2 ] && [ $(( 512 - bx )) -le 12 ] &&
    [ $(( by - 384 )) -le 2 ] && [ $(( 384 - by )) -le 42 ] ||
    fail "bad id: the error box is not centred on the screen (centre $bx, $by)"
fi
press_in TransVelmarSauce Return  # the error box naming 0x1A2B
press_in "Archivo XML" Escape
press_in TransVelmarSauce Return  # "No existe archivo"
# The window stays: it is there to be closed by hand once the message is gone.
if ! find_window "$caption"; then
  fail "bad id: the main window did not come up"
else
  [[ $(xwininfo -children -id "$found") == *"Parent window id: "*"(the root window)"* ]] ||
    fail "bad id: main window not top-level"
  press_in "$caption" alt+s || fail "bad id: the main window did not stay to be closed by hand"  # "&Salir"
fi
wait_app
[ "$rc" = 0 ] || fail "bad id: program ended with '$rc'"
expect_ini none "bad id"

# --- 6. by hand: the window hints of a fixed dialog border ---------------
# _MOTIF_WM_HINTS = flags, functions, decorations, ...: neither the minimise
# (functions 0x8, decorations 0x20) nor the maximise (0x10, 0x40) of Motif.
motif_ok() {
  local hints
  hints=$(xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ' ')
  [ -n "$hints" ] || { echo "no _MOTIF_WM_HINTS"; return 1; }
  IFS=, read -r flags functions decorations _ <<<"$hints"
  if (( flags & 1 )) && (( functions & 0x18 )); then echo "functions $functions"; return 1; fi
  if (( flags & 2 )) && (( decorations & 0x60 )); then echo "decorations $decorations"; return 1; fi
  (( flags & 3 )) || { echo "no functions or decorations given: $hints"; return 1; }
  return 0
}
step "6. by hand: the window hints"
start_app
if ! find_window "$caption"; then
  fail "by hand: the main window did not come up"
else
  main=$found
  why=$(motif_ok "$main") || fail "main window offers minimise or maximise: $why"
  hints=$(xprop -id "$main" WM_NORMAL_HINTS)
  [[ $hints == *"minimum size: 632 by 266"* && $hints == *"maximum size: 632 by 266"* ]] ||
    fail "main window not of fixed size: $hints"

  # --- 7. the program ends with its window, even while another program holds
  #        Qt's shared settings file (QtProject.conf) locked. Qt's own teardown
  #        would wait for that lock (up to half a minute for one it takes for
  #        stale); the program must not.
  step "7. settings file locked by another program"
  sleep 600 &  # a live process of another program, named in the lock file
  holder=$!
  pids+=("$holder")
  printf '%s\n%s\n%s\n' "$holder" "$(readlink -f "/proc/$holder/exe")" "$(hostname)" \
    >"$XDG_CONFIG_HOME/QtProject.conf.lock"
  press_in "$caption" alt+s  # "&Salir"
  # The program's end, bounded below Qt's half minute.
  patience=25 wait_app
  [ "$rc" = 0 ] || fail "settings locked: the program did not end with its window ('$rc')"
  [ "$rc" = running ] && wait_app
  kill "$holder" 2>/dev/null || true
  rm -f "$XDG_CONFIG_HOME/QtProject.conf.lock"
fi

# --- 8. under a window manager: the time-frame dialog's outer size ----------
# Openbox runs its --startup command once it manages windows (it names itself
# on the root window earlier, while it is still loading its theme).
step "8. under a window manager (Openbox)"
HOME="$work" openbox --sm-disable --startup "touch $work/openbox-ready" >"$work/openbox.log" 2>&1 &
wm=$!
pids+=("$wm")
openbox_ready() { [ -e "$work/openbox-ready" ] || ! kill -0 "$wm" 2>/dev/null; }
what="Openbox to run its --startup command (or to end)"
if ! wait_until openbox_ready; then
  fail "openbox: did not start managing windows"
elif [ ! -e "$work/openbox-ready" ]; then
  status=0
  wait "$wm" || status=$?
  fail "openbox: ended with status $status before it managed any window: $(tr '\n' ' ' <"$work/openbox.log")"
elif ! [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]]; then
  fail "openbox: running, but does not name itself on the root window"
else
  wm_running=yes
  start_app
  if ! find_window "$caption"; then
    fail "openbox: the main window did not come up"
  else
    main=$found
    size=$(xwininfo -id "$main")
    [[ $size == *"Width: 632"* && $size == *"Height: 266"* ]] ||
      fail "openbox: the main window's client area is not 632 x 266"
    # "Aceptar" of the export panel (1 + 96, 120 on the window; 89 x 25).
    xdotool mousemove --window "$main" $((1 + 96 + 44)) $((120 + 12)) click 1
    step "clicked Aceptar"
    # A copy: a run leaves its report of notices beside the document it read.
    cp "$2/examples/sauce-export.xml" "$work/sauce-export.xml"
    choose_file "$work/sauce-export.xml"
    if ! find_window "Planillas, Marcos o Jornadas Horarias"; then
      fail "openbox: the time-frame dialog did not come up"
    else
      frames=$found
      why=$(motif_ok "$frames") || fail "time-frame dialog offers minimise or maximise: $why"
      # The frame arrives after the window is mapped; the dialog then fits
      # itself into it.
      outer=""
      frame_fits() {
        local extents l r t b x y w h
        extents=$(xprop -id "$frames" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
        [ -n "$extents" ] || { outer="no _NET_FRAME_EXTENTS"; return 1; }
        IFS=, read -r l r t b <<<"$extents"
        read -r x y w h < <(xwininfo -id "$frames" | awk '/Absolute upper-left X/ {x=$NF}
          /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
        outer="$((x - l)),$((y - t)) $((w + l + r))x$((h + t + b))"
        [ "$outer" = "424,285 378x315" ]
      }
      what="the time-frame dialog's frame to measure 424,285 378x315"
      wait_until frame_fits ||
        fail "openbox: the time-frame dialog's frame is '$outer', expected '424,285 378x315'"
      # A frame chosen, "Continuar", then "Proceso finalizado".
      xdotool mousemove --window "$frames" $((16 + 30)) $((103 + 7)) click 1
      step "clicked the first time frame"
      press_in "Planillas, Marcos o Jornadas Horarias" Return
      press_in TransVelmarSauce Return
    fi
    press_in "$caption" alt+s
  fi
  wait_app
  [ "$rc" = 0 ] || fail "openbox: program ended with '$rc'"
fi

# Dialogs of the hosted window must be windows of their own: Qt refuses a
# window inside another program's window as their transient parent.
if grep "must be a top level window" "$work/app.err" >/dev/null; then
  fail "a dialog was given the hosted window as its parent"
fi
if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "hosted mode: all checks passed in $(elapsed) s"
