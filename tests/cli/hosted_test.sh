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
set -euo pipefail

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
"$python" -c 'import tkinter' 2>/dev/null || { echo "FAIL: python3-tk missing"; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- the X server: a free display number of its own choosing -------------
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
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
start_host() {
  "$python" "$work/host.py" >"$work/host.out" 2>"$work/host.err" &
  host_pid=$!
  pids+=("$host_pid")
  for _ in $(seq 100); do [ -s "$work/host.out" ] && break; sleep 0.1; done
  host_id=$(head -1 "$work/host.out")
  [ -n "$host_id" ] || { echo "FAIL: host window did not start"; cat "$work/host.err"; exit 1; }
}
stop_host() {
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  rm -f "$work/host.out"
}

app_pid=""
start_app() {
  rm -f "$ini"
  "$app" "$@" >>"$work/app.out" 2>>"$work/app.err" &
  app_pid=$!
  pids+=("$app_pid")
}
# Waits up to $1 seconds for the program to end; sets rc to its exit status,
# or to "running".
rc=""
wait_app() {
  local seconds=$1
  rc=running
  for _ in $(seq $((seconds * 10))); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      rc=0
      wait "$app_pid" || rc=$?
      return
    fi
    sleep 0.1
  done
}
# The id of the visible window titled exactly $1, waiting for it.
find_window() {
  timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -1
}
# Focuses the visible window titled $1 and presses keys.
press_in() {
  local title=$1
  shift
  local w
  w=$(find_window "$title")
  [ -n "$w" ] || { fail "no window \"$title\" came up"; return 1; }
  xdotool windowfocus --sync "$w"
  sleep 0.2
  xdotool key "$@"
}
# Types a name into the file dialog and accepts it.
choose_file() {
  local w
  w=$(find_window "Archivo XML")
  [ -n "$w" ] || { fail "the file dialog did not come up"; return 1; }
  xdotool windowfocus --sync "$w"
  sleep 0.2
  xdotool type --delay 20 "$1"
  # A completion list may take the first Enter.
  for _ in 1 2 3; do
    xdotool key Return
    sleep 0.7
    xdotool search --onlyvisible --name '^Archivo XML$' >/dev/null 2>&1 || return 0
  done
  fail "the file dialog did not accept $1"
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

# --- 1. a completed export inside the host window --------------------------
start_host
start_app exportar "$host_id"
find_window "Archivo XML" >/dev/null
host_children | grep -qF "\"$caption\"" ||
  fail "completed export: main window not a child of the host: $(host_children)"
choose_file muestra
press_in TransVelmarSauce Return  # "Proceso finalizado"
wait_app 15
[ "$rc" = 0 ] || fail "completed export: program ended with '$rc'"
expect_ini 1 "completed export"
[ -f "$TRANSVELMAR_VTEMP/DIASHORAST.DBF" ] || fail "completed export: no DIASHORAST.DBF"
host_children | grep -qF "\"$caption\"" && fail "completed export: window left in the host"

# --- 2. a cancelled export (letter case of the direction ignored; Qt's own
#        options are not parameters) -----------------------------------------
start_app -platform xcb EXPORTAR "$host_id"
press_in "Archivo XML" Escape
press_in TransVelmarSauce Return  # "No existe archivo"
wait_app 15
[ "$rc" = 0 ] || fail "cancelled export: program ended with '$rc'"
expect_ini -1 "cancelled export"

# --- 3. no direction: the window waits, borderless, inside the host; -------
#        the host going away ends the program
start_app nada "$host_id"
child=""
for _ in $(seq 100); do
  child=$(host_children | grep -F "\"$caption\"" | grep -o '0x[0-9a-f]*' | head -1 || true)
  [ -n "$child" ] && xwininfo -id "$child" | grep -q IsViewable && break
  sleep 0.1
done
if [ -z "$child" ]; then
  fail "waiting window not inside the host: $(host_children)"
else
  xwininfo -id "$child" | grep -q IsViewable || fail "waiting window not shown"
  xwininfo -id "$child" | grep -q 'Width: 632' || fail "waiting window not 632 wide"
fi
stop_host
wait_app 10
[ "$rc" = 0 ] || fail "host destroyed: program ended with '$rc'"
expect_ini 0 "host destroyed"

# --- 4. an id that names no window: as for 0, no crash -------------------
start_app exportar 7FFFFFF0
press_in "Archivo XML" Escape
press_in TransVelmarSauce Return
wait_app 15
[ "$rc" = 0 ] || fail "unknown window id: program ended with '$rc'"
expect_ini -1 "unknown window id"

# The centre of window $1 (client area), as "X Y".
window_centre() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print int(x + w / 2), int(y + h / 2)}'
}

# --- 5. a bad id: error box, the run still starts, the window stays by hand
start_app exportar 0x1A2B
box=$(find_window TransVelmarSauce || true)
if [ -n "$box" ]; then
  read -r bx by < <(window_centre "$box")
  # The screen is 1024 x 768. Qt centres a dialog's frame, reckoning with a
  # frame of up to 10 x 40 pixels where no window manager draws one.
  [ $(( bx - 512 )) -le 2 ] && [ $(( 512 - bx )) -le 12 ] &&
    [ $(( by - 384 )) -le 2 ] && [ $(( 384 - by )) -le 42 ] ||
    fail "bad id: the error box is not centred on the screen (centre $bx, $by)"
fi
press_in TransVelmarSauce Return  # the error box naming 0x1A2B
press_in "Archivo XML" Escape
press_in TransVelmarSauce Return  # "No existe archivo"
main=$(find_window "$caption")
if [ -z "$main" ]; then
  fail "bad id: the main window did not come up"
else
  xwininfo -children -id "$main" | grep -q 'Parent window id: .*(the root window)' ||
    fail "bad id: main window not top-level"
  wait_app 1
  [ "$rc" = running ] || fail "bad id: program closed itself"
  press_in "$caption" alt+s  # "&Salir"
fi
wait_app 15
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
start_app
main=$(find_window "$caption" || true)
if [ -z "$main" ]; then
  fail "by hand: the main window did not come up"
else
  why=$(motif_ok "$main") || fail "main window offers minimise or maximise: $why"
  xprop -id "$main" WM_NORMAL_HINTS | grep -q 'minimum size: 632 by 266' &&
    xprop -id "$main" WM_NORMAL_HINTS | grep -q 'maximum size: 632 by 266' ||
    fail "main window not of fixed size: $(xprop -id "$main" WM_NORMAL_HINTS)"

  # --- 7. the program ends with its window, even while another program holds
  #        Qt's shared settings file (QtProject.conf) locked. Qt's own teardown
  #        would wait for that lock (up to half a minute for one it takes for
  #        stale); the program must not.
  sleep 120 &
  holder=$!
  pids+=("$holder")
  printf '%s\n%s\n%s\n' "$holder" "$(readlink -f "/proc/$holder/exe")" "$(hostname)" \
    >"$XDG_CONFIG_HOME/QtProject.conf.lock"
  press_in "$caption" alt+s  # "&Salir"
  wait_app 10
  [ "$rc" = 0 ] || fail "settings locked: the program did not end with its window ('$rc')"
  kill "$holder" 2>/dev/null || true
  rm -f "$XDG_CONFIG_HOME/QtProject.conf.lock"
fi

# --- 8. under a window manager: the time-frame dialog's outer size ----------
HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
pids+=("$wm")
# A bounded wait for the window manager to announce itself (slow on a loaded
# machine); the test below needs it managing the windows.
for _ in $(seq 300); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; then
  start_app
  main=$(find_window "$caption" || true)
  if [ -z "$main" ]; then
    fail "openbox: the main window did not come up"
  else
    xwininfo -id "$main" | grep -q 'Width: 632' && xwininfo -id "$main" | grep -q 'Height: 266' ||
      fail "openbox: the main window's client area is not 632 x 266"
    # "Aceptar" of the export panel (1 + 96, 120 on the window; 89 x 25).
    xdotool mousemove --window "$main" $((1 + 96 + 44)) $((120 + 12)) click 1
    # A copy: a run leaves its report of notices beside the document it read.
    cp "$2/examples/sauce-export.xml" "$work/sauce-export.xml"
    choose_file "$work/sauce-export.xml"
    frames=$(find_window "Planillas, Marcos o Jornadas Horarias" || true)
    if [ -z "$frames" ]; then
      fail "openbox: the time-frame dialog did not come up"
    else
      why=$(motif_ok "$frames") || fail "time-frame dialog offers minimise or maximise: $why"
      # The frame arrives after the window is mapped; the dialog then fits
      # itself into it.
      outer=""
      for _ in $(seq 300); do
        extents=$(xprop -id "$frames" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
        if [ -n "$extents" ]; then
          IFS=, read -r l r t b <<<"$extents"
          read -r x y w h < <(xwininfo -id "$frames" | awk '/Absolute upper-left X/ {x=$NF}
            /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')
          outer="$((x - l)),$((y - t)) $((w + l + r))x$((h + t + b))"
          [ "$outer" = "424,285 378x315" ] && break
        fi
        sleep 0.1
      done
      [ "$outer" = "424,285 378x315" ] ||
        fail "openbox: the time-frame dialog's frame is '$outer', expected '424,285 378x315'"
      # A frame chosen, "Continuar", then "Proceso finalizado".
      xdotool mousemove --window "$frames" $((16 + 30)) $((103 + 7)) click 1
      press_in "Planillas, Marcos o Jornadas Horarias" Return
      press_in TransVelmarSauce Return
    fi
    press_in "$caption" alt+s
  fi
  wait_app 15
  [ "$rc" = 0 ] || fail "openbox: program ended with '$rc'"
else
  # Seen on a loaded machine: openbox sometimes never announces itself.
  echo "NOTE: openbox did not start ($(tr "\n" " " <"$work/openbox.log")); window-manager checks skipped"
fi
kill "$wm" 2>/dev/null || true

# Dialogs of the hosted window must be windows of their own: Qt refuses a
# window inside another program's window as their transient parent.
if grep -q "must be a top level window" "$work/app.err"; then
  fail "a dialog was given the hosted window as its parent"
fi
if [ -s "$work/app.err" ]; then
  echo "--- the programs' stderr:"
  cat "$work/app.err"
fi
if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "hosted mode: all checks passed"
