#!/usr/bin/env bash
# transvelmar.exe under Wine while another Windows program (hold_table.exe, a
# test helper) keeps a table open without sharing, as Tavoleno does:
#
#   cli_held_table_test.sh WINDOWS_BUILD SOURCE [LINUX_BUILD]
#
#   - an export with a working table held fails with status 4 and a message
#     naming that table, and every file of the working folder stays byte for
#     byte as it was, with none added;
#   - an import with SOLUC held fails the same way and writes no document;
#   - once the holder lets go, the same export succeeds.
# The holder says when it holds the file (a line on its stdout) and lets go
# when its stdin is closed: no step waits on a clock.
set -u
. "$(dirname "$0")/lib.sh"
holder_exe=$build/hold_table.exe
for f in "$exe" "$holder_exe"; do
  [ -f "$f" ] || { echo "FALLO: falta $f (scripts/build-windows)"; exit 1; }
done
work=$(mktemp -d "$build/cli-held-table.XXXXXX")

vtemp=$work/vtemp
docs="$work/Año escolar"
mkdir -p "$vtemp" "$docs"
cp "$source/examples/sauce-export.xml" "$docs/horario.xml"
xml=$(win "$docs/horario.xml")
wvtemp=$(win "$vtemp")

# The state of the folders: every file's name and checksum.
state() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r md5sum); }

# Starts the holder on a file and returns once it holds it; release ends it.
holder_pid=
hold() { # FILE
  coproc HOLDER { "$run" "$holder_exe" "$(win "$1")" 2>&1; }
  # shellcheck disable=SC2153  # set by coproc
  holder_pid=$HOLDER_PID
  exec {holder_in}>&"${HOLDER[1]}" {holder_out}<&"${HOLDER[0]}"
  local to=${HOLDER[1]} from=${HOLDER[0]}
  exec {to}>&- {from}<&-
  local line=
  # A bound only for a holder that never answers.
  read -r -t 120 -u "$holder_out" line
  [ "${line%$'\r'}" = retenido ] || { echo "FALLO: hold_table.exe no retuvo $1: $line"; release; exit 1; }
}
release() {
  [ -n "$holder_pid" ] || return 0
  exec {holder_in}>&- {holder_out}<&-
  wait "$holder_pid"
  local status=$?
  holder_pid=
  [ $status = 0 ] || fail "hold_table.exe terminó con el estado $status"
}
trap 'release; rm -rf "$work"' EXIT

# Runs transvelmar.exe, expecting status 4 and the pieces in its message.
expect_in_use() { # LABEL PIECE... -- ARGS...
  local label=$1 pieces=()
  shift
  while [ "$1" != -- ]; do pieces+=("$1"); shift; done
  shift
  # Without the holder's pipes: only the holder may keep them open.
  "$run" "$exe" "$@" >"$work/out" 2>"$work/err" {holder_in}>&- {holder_out}<&-
  local got=$? ok=1
  [ $got = 4 ] || { fail "$label: estado $got, se esperaba 4 (tabla en uso): $(cat "$work/err")"; ok=0; }
  for p in "${pieces[@]}"; do
    grep -qF -- "$p" "$work/err" || { fail "$label: «$p» no está en el mensaje: $(cat "$work/err")"; ok=0; }
  done
  [ $ok = 1 ] && echo "ok   $label: estado 4, $(tr -d '\r' <"$work/err" | head -n 1)"
}

"$run" "$exe" exportar "$xml" --vtemp "$wvtemp" --marcos JM01 >/dev/null ||
  { echo "FALLO: la primera exportación terminó con error"; exit 1; }
cp "$source/examples/SOLUC.DBF" "$vtemp/SOLUC.DBF"
# An export of another document would change every table.
/usr/bin/python3 "$source/bench/gen.py" 0.1 "$work/gen" --seed 4 >/dev/null ||
  { echo "FALLO: bench/gen.py no generó el documento"; exit 1; }
cp "$work/gen/sauce.xml" "$docs/otro.xml"
export_args=(exportar "$(win "$docs/otro.xml")" --vtemp "$wvtemp" --marcos "$(cat "$work/gen/marcos.txt")")

for table in PROFT ASIGT; do
  before_vtemp=$(state "$vtemp") before_docs=$(state "$docs")
  hold "$vtemp/$table.DBF"
  expect_in_use "exportar con $table retenida" "$table" "$wvtemp\\$table.DBF" "en uso por otro programa" -- "${export_args[@]}"
  release
  [ "$(state "$vtemp")" = "$before_vtemp" ] || fail "exportar con $table retenida cambió la carpeta de trabajo: $(state "$vtemp")"
  [ "$(state "$docs")" = "$before_docs" ] || fail "exportar con $table retenida cambió la carpeta del documento"
done

before_vtemp=$(state "$vtemp") before_docs=$(state "$docs")
hold "$vtemp/SOLUC.DBF"
expect_in_use "importar con SOLUC retenida" SOLUC "$wvtemp\\SOLUC.DBF" "en uso por otro programa" -- importar "$xml" --vtemp "$wvtemp"
release
[ "$(state "$vtemp")" = "$before_vtemp" ] || fail "importar con SOLUC retenida cambió la carpeta de trabajo"
[ "$(state "$docs")" = "$before_docs" ] || fail "importar con SOLUC retenida escribió en la carpeta del documento: $(ls "$docs")"

# Let go, the same export goes through and changes every table.
cp -r "$vtemp" "$work/antes"
if "$run" "$exe" "${export_args[@]}" >/dev/null 2>"$work/err"; then
  for t in ASIGNOMT ASIGNOMT2 PROFT AULAT CURSOST GRUPOST ASIGT DIASHORAST; do
    ! cmp -s "$work/antes/$t.DBF" "$vtemp/$t.DBF" || fail "la exportación del otro documento no cambió $t.DBF"
  done
  echo "ok   sin retener, la misma exportación termina bien y cambia las ocho tablas"
else
  fail "sin retener, la exportación terminó con error: $(cat "$work/err")"
fi

if [ "$failures" -ne 0 ]; then
  echo "cli_held_table_test: $failures fallos"
  exit 1
fi
echo "cli_held_table_test: correcto"
