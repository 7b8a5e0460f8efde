#!/bin/bash
# TransVelmarSauce.exe under Wine, started as Tavoleno starts it: a Windows
# host window (tavoleno_host.exe) runs it with its handle, answers its dialogs
# through window messages and reads the run result from Tavoleno.ini.
#
#   hosted_test.sh BUILD_DIR SOURCE_DIR [LINUX_BUILD_DIR]
#
# Runs under with-xvfb.sh (DISPLAY set). With a Linux build beside it (its
# transvelmar), the tables and the import document must equal the Linux
# build's, byte for byte.
set -u
build=$1
source=$2
linux=${3:-$source/build}
run="$build/wine-run"
work=$(mktemp -d "$build/hosted-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

win() { echo "Z:${1//\//\\}"; }  # a Linux path as Wine's drive Z: shows it

mkdir -p "$work/app" "$work/vtemp/sauce"
cp "$build/TransVelmarSauce.exe" "$work/app/"
[ -f "$build/SAUCE.chm" ] && cp "$build/SAUCE.chm" "$work/app/"
app=$(win "$work/app/TransVelmarSauce.exe")
export TRANSVELMAR_VTEMP
TRANSVELMAR_VTEMP=$(win "$work/vtemp")

sauce=$work/vtemp/sauce
cp "$source/examples/sauce-export.xml" "$sauce/sauce-export.xml"
# The example with a third frame, JN01 (one interval), for the dialog.
sed -e 's#^\(.*<listasal><salida>JT01</salida>.*\)$#\1\n      <listasal><salida>JN01</salida><salida>Jornada de noche</salida><salida>Martes</salida></listasal>#' \
    "$sauce/sauce-export.xml" >"$sauce/tres-marcos.xml"
grep -q JN01 "$sauce/tres-marcos.xml" || { echo "no third frame in the fixture"; exit 1; }
# The example with a time that is not one.
sed -e '0,/<salida dato="INICIO">8:15</s//<salida dato="INICIO">ocho</' \
    "$sauce/sauce-export.xml" >"$sauce/hora-mala.xml"
grep -q '>ocho<' "$sauce/hora-mala.xml" || { echo "no bad time in the fixture"; exit 1; }

host() {
  local name=$1
  shift
  if out=$("$run" "$build/tavoleno_host.exe" "$app" "$@" 2>&1); then
    echo "ok   $name"
  else
    echo "FAIL $name"
    echo "$out" | sed 's/^/     /'
    failures=$((failures + 1))
  fi
}

# The eight tables of the working folder against the Linux build's export of
# the same document with the same frames.
same_as_linux() {
  [ -x "$linux/transvelmar" ] || { echo "--   sin build de Linux ($linux): tablas no comparadas"; return; }
  rm -rf "$work/linux" && mkdir -p "$work/linux"
  "$linux/transvelmar" exportar --vtemp "$work/linux" --marcos "$2" "$3" >/dev/null
  local same=1 f
  for f in ASIGNOMT ASIGNOMT2 PROFT AULAT CURSOST GRUPOST ASIGT DIASHORAST; do
    cmp -s "$work/linux/$f.DBF" "$work/vtemp/$f.DBF" ||
      { echo "FAIL $f.DBF ($1) differs from the Linux build's"; same=0; failures=$((failures + 1)); }
  done
  [ $same = 1 ] && echo "ok   tablas iguales a las de Linux ($1)"
}

snapshot() { (cd "$work/vtemp" && for f in *.DBF; do [ -f "$f" ] && md5sum "$f"; done) 2>/dev/null; }

# The end of a run; the run report's line may follow.
done_message='starts:Proceso finalizado'
xml=$(win "$sauce/sauce-export.xml")
tres=$(win "$sauce/tres-marcos.xml")

# A hosted export through the time-frame dialog: none, then three, then two
# frames selected; the dialog comes back after each wrong choice.
host "exportar alojado: ninguno, tres y dos marcos" exportar host 1 embedded "file:$tres" \
  frames: "message:Debe al menos seleccionar 1 Marco Horario." \
  frames:0,1,2 "message:Demasiados Marcos Horarios seleccionados.
Como máximo puede seleccionar 2 Marcos Horarios" \
  frames:0,2 "$done_message"
[ -f "$work/vtemp/DIASHORAST.DBF" ] || { echo "FAIL no DIASHORAST.DBF"; failures=$((failures + 1)); }
same_as_linux "dos marcos" JM01,JN01 "$sauce/tres-marcos.xml"

# By hand: a framed window; BExportar, one frame; both run buttons disabled
# afterwards; "&Salir"; nothing written to Tavoleno.ini.
host "exportar a mano: un marco" exportar none absent framed click:101 "file:$xml" frames:1 \
  "$done_message" disabled:101 disabled:102 click:103
same_as_linux "un marco" JT01 "$sauce/sauce-export.xml"

# A failing export (a time that is not one): the error box, every table as
# it was, the window left open until the user closes it (0 written).
before=$(snapshot)
host "exportar con una hora mala" exportar host 0 embedded "file:$(win "$sauce/hora-mala.xml")" \
  frames:0 "error:La hora de inicio «ocho» del intervalo 1" click:103
[ "$before" = "$(snapshot)" ] && echo "ok   tablas intactas tras el fallo" ||
  { echo "FAIL the tables changed after a failed export"; failures=$((failures + 1)); }

# The import of the bundled solution, hosted.
cp "$source/examples/SOLUC.DBF" "$work/vtemp/"
host "importar alojado" importar host 1 embedded "file:$xml" "$done_message"
result="$sauce/ResultadoVelmarsauce-export.xml"
[ -f "$result" ] && echo "ok   $(basename "$result") escrito" ||
  { echo "FAIL no $(basename "$result")"; failures=$((failures + 1)); }
if [ -x "$linux/transvelmar" ] && [ -f "$result" ]; then
  mkdir -p "$work/linux-import"
  cp "$source/examples/sauce-export.xml" "$work/linux-import/"
  "$linux/transvelmar" importar --vtemp "$work/vtemp" "$work/linux-import/sauce-export.xml" >/dev/null
  cmp -s "$result" "$work/linux-import/ResultadoVelmarsauce-export.xml" &&
    echo "ok   documento de importación igual al de Linux" ||
    { echo "FAIL the import document differs from the Linux build's"; failures=$((failures + 1)); }
fi

# The run result table.
host "cancelar alojado: -1" exportar host -1 embedded cancel "message:No existe archivo"
host "archivo que no existe, alojado: -1" importar host -1 embedded "file:$(win "$sauce/no-existe.xml")" \
  "message:No existe archivo"
host "ninguna dirección: la ventana espera, Salir: 0" nada host 0 embedded click:103
host "ventana 0: sin borde y sin padre" exportar 0 -1 cancel toplevel "message:No existe archivo"
host "un número que no es una ventana" exportar 7FFF0001 -1 cancel toplevel "message:No existe archivo"
host "identificador mal escrito" exportar 0x1A2B absent framed \
  "error:no es un número hexadecimal válido" cancel "message:No existe archivo" click:103

[ "$failures" = 0 ] || { echo "$failures fallos"; exit 1; }
