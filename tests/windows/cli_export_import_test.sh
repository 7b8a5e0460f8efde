#!/usr/bin/env bash
# The Linux and the Windows command-line tools side by side, the Windows one
# under Wine:
#
#   cli_export_import_test.sh WINDOWS_BUILD SOURCE LINUX_BUILD
#
#   - both export the bundled example and a generated document (bench/gen.py:
#     accented names, three time frames, colliding short codes) from a folder
#     with accents in its name into working folders of their own: the eight
#     tables must be byte for byte equal but the header's date (bytes 1-3);
#   - their reports of notices (--informe) are byte for byte equal;
#   - both then import with the same SOLUC: the two documents must be byte
#     for byte equal;
#   - failing runs of transvelmar.exe end with the documented exit status,
#     the same as the Linux tool's, and a Spanish message in UTF-8, "Error: "
#     and what is wrong, naming the file or folder by its Windows path and the
#     nearest right word for a mistyped order or option;
#   - `tabla --csv` writes the rows the Linux tool writes, separated by ';'.
set -u
. "$(dirname "$0")/lib.sh"
linux=$3
tool=$linux/transvelmar
if [ ! -x "$tool" ]; then
  echo "FALLO: falta el transvelmar de Linux ($tool), con el que se compara el de Windows."
  echo "       Lo compila la primera pasada de scripts/test (o: cmake --preset release &&"
  echo "       cmake --build build --target transvelmar); otra carpeta: -DTVS_LINUX_BUILD=…"
  exit 1
fi
[ -f "$exe" ] || { echo "FALLO: falta $exe (scripts/build-windows transvelmar)"; exit 1; }
work=$(mktemp -d "$build/cli-export-import.XXXXXX")
trap 'rm -rf "$work"' EXIT

TABLES=(ASIGNOMT ASIGNOMT2 PROFT AULAT CURSOST GRUPOST ASIGT DIASHORAST)

# A table without its header date: byte 0, then from byte 4 on.
dateless() { head -c 1 "$1"; tail -c +5 "$1"; }

# The documents, in a folder with accents: name, source document, SOLUC, frames.
docs="$work/Año escolar"
mkdir -p "$docs"
/usr/bin/python3 "$source/bench/gen.py" 0.2 "$work/gen" --seed 15 >/dev/null ||
  { echo "FALLO: bench/gen.py no generó el documento"; exit 1; }
cp "$source/examples/sauce-export.xml" "$docs/ejemplo.xml"
cp "$work/gen/sauce.xml" "$docs/generado ñandú.xml"
documents=(
  "ejemplo|$docs/ejemplo.xml|$source/examples/SOLUC.DBF|JM01,JT01"
  "generado ñandú|$docs/generado ñandú.xml|$work/gen/SOLUC.DBF|$(cat "$work/gen/marcos.txt")"
)

for entry in "${documents[@]}"; do
  IFS='|' read -r name xml soluc marcos <<<"$entry"
  # Each tool its own working folder and its own copy of the document (the
  # import writes beside it).
  for side in linux windows; do
    mkdir -p "$work/$side/$name/vtemp"
    cp "$xml" "$work/$side/$name/$name.xml"
  done
  lin=$work/linux/$name
  wnd=$work/windows/$name

  if ! out=$("$tool" exportar "$lin/$name.xml" --vtemp "$lin/vtemp" --marcos "$marcos" --informe "$lin/avisos.csv" 2>&1); then
    fail "$name: la exportación de Linux terminó con error: $out"
    continue
  fi
  if ! out=$("$run" "$exe" exportar "$(win "$wnd/$name.xml")" --vtemp "$(win "$wnd/vtemp")" --marcos "$marcos" \
              --informe "$(win "$wnd/avisos.csv")" 2>&1); then
    fail "$name: la exportación de transvelmar.exe terminó con error: $out"
    continue
  fi
  same=1
  for t in "${TABLES[@]}"; do
    if [ ! -f "$wnd/vtemp/$t.DBF" ]; then
      fail "$name: transvelmar.exe no escribió $t.DBF"; same=0; continue
    fi
    cmp -s <(dateless "$lin/vtemp/$t.DBF") <(dateless "$wnd/vtemp/$t.DBF") ||
      { fail "$name: $t.DBF difiere de la de Linux: $(cmp <(dateless "$lin/vtemp/$t.DBF") <(dateless "$wnd/vtemp/$t.DBF") 2>&1)"; same=0; }
    # The date Windows wrote is a date: year since 1900, month, day.
    read -r yy mm dd < <(od -An -tu1 -j1 -N3 "$wnd/vtemp/$t.DBF")
    { [ "$yy" -ge 100 ] && [ "$mm" -ge 1 ] && [ "$mm" -le 12 ] && [ "$dd" -ge 1 ] && [ "$dd" -le 31 ]; } ||
      { fail "$name: $t.DBF de Windows tiene la fecha $yy $mm $dd"; same=0; }
  done
  listing_lin=$(cd "$lin/vtemp" && LC_ALL=C ls -A)
  listing_wnd=$(cd "$wnd/vtemp" && LC_ALL=C ls -A)
  [ "$listing_lin" = "$listing_wnd" ] ||
    { fail "$name: las carpetas de trabajo no tienen los mismos archivos: [$listing_lin] y [$listing_wnd]"; same=0; }
  [ $same = 1 ] && echo "ok   $name: las ocho tablas de transvelmar.exe son las de Linux (salvo la fecha)"
  # The report of notices: the same bytes (BOM, ';', CR LF) from both tools.
  if cmp -s "$lin/avisos.csv" "$wnd/avisos.csv"; then
    echo "ok   $name: el informe de avisos de transvelmar.exe es el de Linux ($(stat -c %s "$wnd/avisos.csv") bytes)"
  else
    fail "$name: el informe de avisos de transvelmar.exe difiere del de Linux: $(cmp "$lin/avisos.csv" "$wnd/avisos.csv" 2>&1)"
  fi

  cp "$soluc" "$lin/vtemp/SOLUC.DBF"
  cp "$soluc" "$wnd/vtemp/SOLUC.DBF"
  out=$("$tool" importar "$lin/$name.xml" --vtemp "$lin/vtemp" 2>&1) ||
    { fail "$name: la importación de Linux terminó con error: $out"; continue; }
  out=$("$run" "$exe" importar "$(win "$wnd/$name.xml")" --vtemp "$(win "$wnd/vtemp")" 2>&1) ||
    { fail "$name: la importación de transvelmar.exe terminó con error: $out"; continue; }
  result="ResultadoVelmar$name.xml"
  if [ ! -f "$wnd/$result" ]; then
    fail "$name: transvelmar.exe no escribió $result"
  elif cmp -s "$lin/$result" "$wnd/$result"; then
    echo "ok   $name: el documento importado por transvelmar.exe es el de Linux ($(stat -c %s "$wnd/$result") bytes)"
  else
    fail "$name: $result difiere del de Linux: $(cmp "$lin/$result" "$wnd/$result" 2>&1)"
  fi
done

# --- Exit statuses and messages --------------------------------------------------
# A scene of its own for the failing runs: the example, exported, beside a
# document that is not XML and a SOLUC cut short.
fails=$work/fallos
mkdir -p "$fails/vtemp" "$fails/Año escolar"
cp "$source/examples/sauce-export.xml" "$fails/Año escolar/horario.xml"
printf 'Horario provisional: lunes 8:15 matemáticas\n' >"$fails/Año escolar/notas de año.xml"
"$tool" exportar "$fails/Año escolar/horario.xml" --vtemp "$fails/vtemp" --marcos JM01 >/dev/null
head -c 20 "$source/examples/SOLUC.DBF" >"$fails/vtemp/SOLUC.DBF"
wdocs=$(win "$fails/Año escolar")
wvtemp=$(win "$fails/vtemp")

# status|pieces of the Windows message (separated by ;)|arguments (separated by |), ARGS with
# @DOCS@ and @VTEMP@ for the folders (Linux or Windows paths by the tool's side).
CASES=(
  "0|JM01|marcos|@DOCS@/horario.xml"
  "2|Error: Falta el argumento archivo;Escriba «transvelmar exportar --help»|exportar"
  "2|Error: No existe la orden «exporta». ¿Quería decir exportar?|exporta|@DOCS@/horario.xml"
  "2|Error: La orden exportar no tiene la opción --marco. ¿Quería decir --marcos?|exportar|@DOCS@/horario.xml|--marco|JM01"
  "2|Error: No existe archivo: $wdocs\\no existe.xml|exportar|@DOCS@/no existe.xml|--vtemp|@VTEMP@|--marcos|JM01"
  "2|Error: No existe la carpeta de trabajo $wdocs\\No hay|importar|@DOCS@/horario.xml|--vtemp|@DOCS@/No hay"
  "1|Error: El archivo «$wdocs\\notas de año.xml» no es un documento XML válido|exportar|@DOCS@/notas de año.xml|--vtemp|@VTEMP@"
  "1|Error: El documento «$wdocs\\horario.xml» tiene 2 marcos horarios (JM01, JT01);--marcos|exportar|@DOCS@/horario.xml|--vtemp|@VTEMP@"
  "3|Error: La tabla SOLUC está dañada ($wvtemp\\SOLUC.DBF): la cabecera está incompleta|importar|@DOCS@/horario.xml|--vtemp|@VTEMP@"
  "3|Error: El archivo «$wdocs\\notas de año.xml» no es una tabla dBase|tabla|@DOCS@/notas de año.xml"
)
for c in "${CASES[@]}"; do
  IFS='|' read -r -a f <<<"$c"
  want=${f[0]}
  IFS=';' read -r -a pieces <<<"${f[1]}"
  args_lin=() args_wnd=()
  for a in "${f[@]:2}"; do
    l=${a//@DOCS@/$fails/Año escolar}
    args_lin+=("${l//@VTEMP@/$fails/vtemp}")
    w=${a//@DOCS@/$wdocs}
    w=${w//@VTEMP@/$wvtemp}
    args_wnd+=("${w//\//\\}")
  done
  "$tool" "${args_lin[@]}" >/dev/null 2>&1
  got_lin=$?
  "$run" "$exe" "${args_wnd[@]}" >"$work/out" 2>"$work/err"
  got=$?
  label="transvelmar.exe ${args_wnd[*]}"
  ok=1
  [ "$got" = "$want" ] || { fail "$label: estado $got, se esperaba $want: $(cat "$work/err")"; ok=0; }
  [ "$got_lin" = "$want" ] || { fail "transvelmar ${args_lin[*]}: estado $got_lin en Linux, se esperaba $want"; ok=0; }
  iconv -f UTF-8 -t UTF-8 "$work/err" >/dev/null 2>&1 || { fail "$label: el mensaje no es UTF-8"; ok=0; }
  # A failure's message goes to stderr, a success's output to stdout.
  [ "$want" = 0 ] && said=$work/out || said=$work/err
  for p in "${pieces[@]}"; do
    grep -qF -- "$p" "$said" || { fail "$label: «$p» no está en lo que escribió: $(cat "$said")"; ok=0; }
  done
  [ $ok = 1 ] && echo "ok   estado $got: $label"
done

# --- tabla --csv ------------------------------------------------------------------
# The same rows as the Linux tool's, ';' between fields, no byte order mark.
"$tool" tabla PROFT --vtemp "$fails/vtemp" --csv >"$work/csv-linux"
if ! "$run" "$exe" tabla PROFT --vtemp "$wvtemp" --csv >"$work/csv-windows" 2>"$work/err"; then
  fail "transvelmar.exe tabla PROFT --csv terminó con error: $(cat "$work/err")"
elif ! cmp -s <(tr -d '\r' <"$work/csv-windows") "$work/csv-linux"; then
  fail "tabla PROFT --csv de transvelmar.exe difiere de la de Linux: $(diff <(tr -d '\r' <"$work/csv-windows") "$work/csv-linux" | head -5)"
elif [ "$(head -c 3 "$work/csv-windows" | od -An -tx1 | tr -d ' ')" = efbbbf ]; then
  fail "tabla PROFT --csv de transvelmar.exe empieza con la marca de orden de bytes"
elif ! head -n1 "$work/csv-windows" | grep -q '^ABREV;'; then
  fail "tabla PROFT --csv de transvelmar.exe no separa con ';': $(head -n1 "$work/csv-windows")"
else
  echo "ok   tabla PROFT --csv: las filas de Linux, separadas por ';', sin marca de orden de bytes"
fi

if [ "$failures" -ne 0 ]; then
  echo "cli_export_import_test: $failures fallos"
  exit 1
fi
echo "cli_export_import_test: correcto"
