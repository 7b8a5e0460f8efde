#!/usr/bin/env bash
# transvelmar.exe's text as a user sees it in a console window, under Wine:
#
#   cli_console_test.sh WINDOWS_BUILD SOURCE [LINUX_BUILD]
#
# console_capture.exe (a test helper of the Windows build) starts
# transvelmar.exe in a console of its own and reads back, character by
# character, what that console shows. For each case the console must show
# exactly the text the same command writes when its output is redirected to a
# file (UTF-8 bytes, read as UTF-8), and that text must hold the case's
# accented words: written as UTF-8 bytes to the console they would show as
# "cÃ³digo".
#
#   - --help on standard output ("Órdenes", "exportación");
#   - an export's summary on standard output, table lines included, in order;
#   - a message on standard error naming a document in "Año escolar".
#
# Wine's console needs a display: the test runs under a private X server.
set -u
if [ -z "${TVS_CONSOLE_TEST_XVFB:-}" ]; then
  TVS_CONSOLE_TEST_XVFB=1 exec xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
capture_exe=$build/console_capture.exe
for f in "$exe" "$capture_exe"; do
  [ -f "$f" ] || { echo "FALLO: falta $f (scripts/build-windows)"; exit 1; }
done
# A prefix of its own, whose Wine server starts here, on this test's display:
# in the build's shared prefix a server started by another test without a
# display gives console programs no console window to show.
export TVS_WINEPREFIX="$build/wineprefix-console"
work=$(mktemp -d "$build/cli-console.XXXXXX")
trap 'WINEPREFIX="$TVS_WINEPREFIX" wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

docs="$work/Año escolar"
mkdir -p "$docs" "$work/vtemp-redirected" "$work/vtemp-console"
cp "$source/examples/sauce-export.xml" "$docs/horario.xml"

# Text as a console shows it: CR removed, trailing blanks of each line
# removed, trailing empty lines removed.
shown() { tr -d '\r' | sed -e 's/[[:space:]]*$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# Runs one case both ways. STREAM (out or err) is the stream the case writes;
# the other must stay empty when redirected. Each run gets its own VTEMP
# folder name in place of @VTEMP@, so that both exports start from nothing.
check() { # LABEL STREAM STATUS WORD... -- ARGS...
  local label=$1 stream=$2 want_status=$3 words=()
  shift 3
  while [ "$1" != -- ]; do words+=("$1"); shift; done
  shift
  local redirected_args=() console_args=() a
  for a in "$@"; do
    redirected_args+=("${a//@VTEMP@/$(win "$work/vtemp-redirected")}")
    console_args+=("${a//@VTEMP@/$(win "$work/vtemp-console")}")
  done
  "$run" "$exe" "${redirected_args[@]}" >"$work/out" 2>"$work/err"
  local status=$?
  "$run" "$capture_exe" "$(win "$work/console.txt")" "$(win "$exe")" "${console_args[@]}"
  local console_status=$?
  local ok=1
  [ $status = "$want_status" ] || { fail "$label: estado $status redirigido, se esperaba $want_status"; ok=0; }
  [ $console_status = "$want_status" ] || { fail "$label: estado $console_status en la consola, se esperaba $want_status"; ok=0; }
  local other=out
  [ "$stream" = out ] && other=err
  [ ! -s "$work/$other" ] || { fail "$label: salida inesperada en std$other: $(cat "$work/$other")"; ok=0; }
  local expected shown_text
  expected=$(shown <"$work/$stream" | sed "s|$(win "$work/vtemp-redirected" | sed 's/\\/\\\\/g')|@VTEMP@|g")
  shown_text=$(shown <"$work/console.txt" | sed "s|$(win "$work/vtemp-console" | sed 's/\\/\\\\/g')|@VTEMP@|g")
  if [ "$shown_text" != "$expected" ]; then
    fail "$label: la consola no muestra lo que se escribe redirigido"
    diff <(echo "$expected") <(echo "$shown_text") | head -n 20
    ok=0
  fi
  for w in "${words[@]}"; do
    grep -qF -- "$w" <<<"$shown_text" || { fail "$label: «$w» no se ve en la consola"; ok=0; }
  done
  [ $ok = 1 ] && echo "ok   $label: $(head -n 1 <<<"$shown_text")"
}

check "--help" out 0 "Órdenes" "exportación" -- --help
check "exportación" out 0 "Exportación terminada" "ASIGNOMT.DBF" "Marcos elegidos: JM01" -- \
  exportar "$(win "$docs/horario.xml")" --vtemp @VTEMP@ --marcos JM01
check "mensaje de error" err 2 "Año escolar" -- marcos "$(win "$docs/no-existe.xml")"

if [ "$failures" -ne 0 ]; then
  echo "cli_console_test: $failures fallos"
  exit 1
fi
echo "cli_console_test: correcto"
