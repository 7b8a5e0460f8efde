#!/usr/bin/env bash
# The notices of the command-line tool: --informe writes them as a CSV file a
# Spanish spreadsheet opens right by a double click (';', UTF-8 with a byte
# order mark, rows ending in CR LF) and changes none of the bytes the run
# writes; `revisar` lists them and leaves
# the working folder and the temporary folder as they were.
#
#   bash informe_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
example="$source_dir/examples/sauce-export.xml"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
header='tipo;lista;entrada;campo;valor;detalle'
# A report file: the byte order mark and the header row first, every row
# ended by CR LF.
check_report() {
  [ "$(head -n1 "$1")" = $'\xEF\xBB\xBF'"$header"$'\r' ] || fail "$1 does not start with the BOM and the header row"
  [ "$(grep -c $'\r$' "$1")" = "$(wc -l < "$1")" ] || fail "$1 has rows not ended by CR LF"
  [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$1 does not end its last row in CR LF"
}

# Export: the same tables with and without the report.
"$cli" exportar "$example" --vtemp "$work/plain" --marcos JM01 > "$work/plain.out"
"$cli" exportar "$example" --vtemp "$work/report" --marcos JM01 --informe "$work/export.csv" > "$work/report.out"
diff -r "$work/plain" "$work/report" || fail "the tables differ with --informe"
check_report "$work/export.csv"
rows=$(($(wc -l < "$work/export.csv") - 1))
[ "$rows" -gt 0 ] || fail "the example's report is empty"
grep -q $'^codigo_cambiado;PROFESORES;7;PROFT.ABREV;LMS;el código corto es «LMS1».*\r$' "$work/export.csv" ||
  fail "LMS1 not reported"
grep -q '^intervalo_no_elegido;INTERVALOS;' "$work/export.csv" || fail "the afternoon frame not reported"
# The summary: "Proceso finalizado", then the count, then one line per kind.
sed -n '/^Proceso finalizado$/,$p' "$work/report.out" > "$work/summary"
[ "$(sed -n 2p "$work/summary")" = "Avisos: $rows" ] || fail "summary count: $(cat "$work/summary")"
grep -q '^  Códigos cortos distintos de su origen: ' "$work/summary" || fail "no count per kind"
grep -q "^Avisos: $rows$" "$work/plain.out" || fail "no summary without --informe"

# Import: the same document with and without the report.
for run in plain report; do
  mkdir -p "$work/imp-$run"
  cp "$example" "$work/imp-$run/HORARIO.XML"
  cp "$source_dir/examples/SOLUC.DBF" "$work/$run/"
done
"$cli" importar "$work/imp-plain/HORARIO.XML" --vtemp "$work/plain" > /dev/null
"$cli" importar "$work/imp-report/HORARIO.XML" --vtemp "$work/report" --informe "$work/import.csv" > "$work/import.out"
cmp "$work/imp-plain/ResultadoVelmarHORARIO.XML" "$work/imp-report/ResultadoVelmarHORARIO.XML" ||
  fail "the import document differs with --informe"
check_report "$work/import.csv"
grep -q '^Proceso finalizado$' "$work/import.out" || fail "no end of import"

# revisar: neither the working folder nor the temporary folder changes.
mkdir -p "$work/vtemp" "$work/tmp"
cp "$work/plain/PROFT.DBF" "$work/vtemp/"
before=$(ls -l --time-style=full-iso "$work/vtemp"; md5sum "$work/vtemp"/*)
TRANSVELMAR_VTEMP="$work/vtemp" TMPDIR="$work/tmp" "$cli" revisar "$example" --marcos JM01 > "$work/revisar.out"
after=$(ls -l --time-style=full-iso "$work/vtemp"; md5sum "$work/vtemp"/*)
[ "$before" = "$after" ] || fail "revisar changed the working folder"
[ -z "$(ls -A "$work/tmp")" ] || fail "revisar left $(ls -A "$work/tmp")"
grep -q '^Códigos cortos distintos de su origen (' "$work/revisar.out" || fail "revisar lists no renamed code"
grep -q 'PROFESORES, entrada 7, PROFT.ABREV «LMS»: el código corto es «LMS1»' "$work/revisar.out" ||
  fail "revisar does not say LMS becomes LMS1"
# Without --marcos on a document of two frames it fails as the export does.
if TMPDIR="$work/tmp" "$cli" revisar "$example" > /dev/null 2>&1; then fail "revisar chose a frame itself"; fi
[ -z "$(ls -A "$work/tmp")" ] || fail "a failed revisar left $(ls -A "$work/tmp")"

# A clean document: no notice, a report of its header alone.
cat > "$work/clean.xml" <<'XML'
<SERVICIO><SALIDAS>
<listasal seq="PROFESORES"><listasal><salida>E1</salida><salida>2020</salida><salida>Ana</salida><salida>ANA</salida></listasal></listasal>
<listasal seq="JORNADAS"><listasal><salida>JM</salida><salida>Mañana</salida></listasal></listasal>
<listasal seq="INTERVALOS"><listasal><salida dato="CODIGO_SAUCE">I1</salida><salida dato="INICIO">08:00</salida><salida dato="FIN">09:00</salida><salida dato="ORDEN">1</salida><salida dato="CLAVE_JORNADA">JM</salida></listasal></listasal>
</SALIDAS></SERVICIO>
XML
TMPDIR="$work/tmp" "$cli" revisar "$work/clean.xml" | grep -q 'no cambiaría ni perdería nada' ||
  fail "the clean document gave notices"
"$cli" exportar "$work/clean.xml" --vtemp "$work/clean" --informe "$work/clean.csv" > "$work/clean.out"
[ "$(cat "$work/clean.csv")" = $'\xEF\xBB\xBF'"$header"$'\r' ] || fail "the clean report holds more than its header"
grep -q '^Avisos' "$work/clean.out" && fail "a count of notices for the clean document"

# A generated document: its colliding codes and unknown lessons are listed.
if /usr/bin/python3 -c 'import dbf' 2> /dev/null; then
  /usr/bin/python3 "$source_dir/bench/gen.py" 1 "$work/gen" --seed 7 > /dev/null
  marcos=$(cat "$work/gen/marcos.txt")
  TMPDIR="$work/tmp" "$cli" revisar "$work/gen/sauce.xml" --marcos "$marcos" > "$work/gen.out"
  grep -q '^Códigos cortos distintos de su origen (' "$work/gen.out" || fail "generated: no renamed code"
  "$cli" exportar "$work/gen/sauce.xml" --vtemp "$work/genv" --marcos "$marcos" > /dev/null
  cp "$work/gen/SOLUC.DBF" "$work/genv/"
  cp "$work/gen/sauce.xml" "$work/gen/HORARIO.XML"
  "$cli" importar "$work/gen/HORARIO.XML" --vtemp "$work/genv" --informe "$work/gen-import.csv" > /dev/null
  for kind in profesor_desconocido valor_no_encontrado dia_cero; do
    grep -q "^$kind;SOLUC;" "$work/gen-import.csv" || fail "generated import: no $kind"
  done
fi
# A report that cannot be written fails the run before it changes anything:
# no table replaced, no document written, no word of success.
snapshot() { (cd "$1" && find . -type f | LC_ALL=C sort | xargs md5sum); }
for order in exportar importar; do
  rm -rf "$work/nr"
  mkdir -p "$work/nr"
  "$cli" exportar "$example" --vtemp "$work/nr/vtemp" --marcos JM01 > /dev/null
  cp "$source_dir/examples/SOLUC.DBF" "$work/nr/vtemp/"
  cp "$example" "$work/nr/HORARIO.XML"
  before=$(snapshot "$work/nr")
  case $order in
    exportar) args=(exportar "$example" --vtemp "$work/nr/vtemp" --marcos JM01,JT01) ;;
    importar) args=(importar "$work/nr/HORARIO.XML" --vtemp "$work/nr/vtemp") ;;
  esac
  status=0
  "$cli" "${args[@]}" --informe "$work/no/such/r.csv" > "$work/nr.out" 2>&1 || status=$?
  [ "$status" -eq 6 ] || fail "$order with an unwritable report: status $status: $(cat "$work/nr.out")"
  if grep -q 'Exportación terminada\|Documento escrito\|Proceso finalizado' "$work/nr.out"; then
    fail "$order with an unwritable report claims success: $(cat "$work/nr.out")"
  fi
  grep -qF "$work/no/such/r.csv" "$work/nr.out" || fail "$order: the message names no report: $(cat "$work/nr.out")"
  [ "$before" = "$(snapshot "$work/nr")" ] || fail "$order with an unwritable report changed the files"
  [ ! -e "$work/no" ] || fail "$order made the report's folder"
done

# A SOLUC with no records imports (status 0) with a notice in the report
# and in the summary.
rm -rf "$work/empty"
mkdir -p "$work/empty"
"$cli" exportar "$example" --vtemp "$work/empty/vtemp" --marcos JM01 > /dev/null
"$python" -c '
import sys
b = bytearray(open(sys.argv[1], "rb").read())
header = b[8] | b[9] << 8
b[4:8] = (0).to_bytes(4, "little")  # no records
open(sys.argv[2], "wb").write(bytes(b[:header]) + b"\x1a")
' "$source_dir/examples/SOLUC.DBF" "$work/empty/vtemp/SOLUC.DBF"
cp "$example" "$work/empty/HORARIO.XML"
"$cli" importar "$work/empty/HORARIO.XML" --vtemp "$work/empty/vtemp" --informe "$work/empty.csv" \
  > "$work/empty.out" || fail "an empty SOLUC: status $?"
grep -q '^soluc_vacia;SOLUC;' "$work/empty.csv" || fail "an empty SOLUC: no notice in the report"
grep -q '^  Tabla SOLUC sin registros (ninguna sesión escrita): 1$' "$work/empty.out" ||
  fail "an empty SOLUC: no notice in the summary: $(cat "$work/empty.out")"
echo "PASS"
