#!/usr/bin/env bash
# The Windows installer and the portable zip, tried under Wine.
#
#   tests/windows/installer_test.sh SETUP.exe ZIP
#
# (the two paths scripts/package-windows prints). Runs in a private Wine prefix
# inside the installer's build folder, offline, under a private X server.
#
#   zip      one folder holding exactly the four files; its transvelmar.exe runs
#   case 0   a silent install into a folder that cannot be written fails with
#            status 2 and leaves no uninstall entry and no shortcut
#   case 1   silent install into a folder with blanks and accents (neither it
#            nor its parent exists yet) while C:\VTEMP is missing: the installed
#            set, the program's icon on installer and uninstaller, the working
#            folder created, the Start-menu entries, the uninstall entry; the
#            installed transvelmar.exe exports the bundled example (rows read
#            back by an independent dBase reader); the installed
#            TransVelmarSauce.exe, started by the test host as Tavoleno starts
#            it, exports and writes Tavoleno.ini beside itself; the silent
#            uninstall run in place with _?= has finished when it returns and
#            keeps Tavoleno.ini (and its own file, which the reinstall replaces)
#   case 2   reinstall over that folder: Tavoleno.ini and the working tables
#            untouched; with TransVelmarSauce.exe open, a silent install and a
#            silent uninstall end with status 3 and change nothing; then the
#            uninstall entry's own command with /BORRAR_INI removes the folder
#            and the parent the first install created
#   case 3   install into the default folder with a file of the user's there:
#            the uninstaller leaves that file and removes the rest
#   case 4   install below a folder of the user's, through the installer's
#            pages (the last one names the folder); a copy of the uninstaller
#            run from the temporary folder with _?= has removed the program's
#            folder and the one the install created when it returns, and left
#            the user's folder
# The working tables must come through every install and uninstall unchanged.
#
# An NSIS uninstaller started without _?= copies itself to %TEMP%, starts the
# copy and returns at once; `wineserver -w` then waits until every process of
# the prefix has ended (with a generous bound, so that a dialog waiting for an
# answer fails the test instead of hanging it).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "Uso: $0 TransVelmarSauce-<v>-setup.exe TransVelmarSauce-<v>-win64.zip" >&2
  exit 2
fi
setup=$(realpath "$1")
zip=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)

# A private X server for the whole test: Wine's windows, if any, go there.
# The whole test runs without address-space randomization, as wine-run runs
# the build's programs: a randomized layout now and then leaves Wine unable to
# start a program.
if [ -z "${TVS_INSTALLER_TEST_XVFB:-}" ]; then
  TVS_INSTALLER_TEST_XVFB=1 exec setarch "$(uname -m)" -R xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(dirname "$setup")/installer-test
export WINEPREFIX=$work/wineprefix
# Offline (no Mono, no Gecko) and quiet; winemenubuilder would copy the
# Start-menu entries into this machine's own desktop menu.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDEBUG=-all
# Wine turns the arguments into UTF-16 from the locale's character set.
export LC_ALL=C.UTF-8

failures=0
fail() { echo "FALLO: $*" >&2; failures=$((failures + 1)); }
fatal() { echo "FALLO: $*" >&2; wineserver -k 2>/dev/null || true; exit 1; }
step() { echo "--- $*"; }

# Waits for every process of the prefix, bounded.
wine_wait() {
  timeout 300 wineserver -w || fatal "los procesos de Wine no terminaron en 300 s (¿un diálogo esperando?)"
}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  step "Creando el prefijo de Wine $WINEPREFIX"
  mkdir -p "$work"
  wineboot -i >/dev/null 2>&1 || fatal "wineboot no pudo crear $WINEPREFIX"
  wine_wait
fi
wineserver -k 2>/dev/null || true
drive_c=$WINEPREFIX/drive_c
vtemp=$drive_c/VTEMP

programs=(TransVelmarSauce.exe transvelmar.exe SAUCE.chm LEAME.txt)
installed_set=$(printf '%s\n' "${programs[@]}" Desinstalar.exe | LC_ALL=C sort)
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TransVelmarSauce'
product_key='HKCU\Software\TransVelmarSauce'

# The names in a folder, one a line, sorted.
listing() { (cd "$1" && LC_ALL=C ls -A | LC_ALL=C sort); }

# Reads a registry key into the file $work/key.txt as NAME=value lines, values
# unescaped (empty when the key is missing); reg_get NAME prints one value.
reg_read() { # KEY
  local file=$work/key.reg
  rm -f "$file"
  : > "$work/key.txt"
  wine reg export "$1" "$(winepath -w "$file")" /y >/dev/null 2>&1 || return 0
  python3 - "$file" > "$work/key.txt" <<'EOF'
import re, sys
text = open(sys.argv[1], "rb").read().decode("utf-16")
for line in text.splitlines():
    m = re.fullmatch(r'"(.*?)"="(.*)"', line)
    if m:
        print(m.group(1) + "=" + re.sub(r'\\(.)', r'\1', m.group(2)))
EOF
}
reg_get() { sed -n "s/^$1=//p" "$work/key.txt"; }
key_exists() { wine reg query "$1" >/dev/null 2>&1; }

# A fingerprint of the working folder: every file's path and checksum.
vtemp_state() { (cd "$vtemp" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r md5sum); }

# The Windows user's profile folder (Wine names it after the Unix user).
profile=$(find "$drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
[ -n "$profile" ] || fatal "no hay carpeta de usuario en $drive_c/users"
start_menu=$profile/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/TransVelmarSauce
start_entries=$(printf '%s\n' "Ayuda de TransVelmarSauce.lnk" "Desinstalar TransVelmarSauce.lnk" \
  "TransVelmarSauce.lnk" | LC_ALL=C sort)

# Installs silently (into the Windows folder $1, or the default one when empty),
# or with "páginas" as $2 through its pages as a user would (installer_pages.exe
# presses each page's button and keeps the last page's texts in
# $work/finish.txt); checks what every install must leave, and sets dir to the
# install folder (Unix) and location to its Windows name.
install_into() { # WINDOWS_FOLDER [páginas]
  if [ "${2:-}" = páginas ]; then
    rm -f "$work/finish.txt"
    timeout 300 wine "$pages_exe" "$(winepath -w "$work/finish.txt")" "$(winepath -w "$setup")" "$1" >&2 ||
      fatal "la instalación por sus páginas en '$1' terminó con error"
  else
    local args=(/S)
    # /D= must reach the installer unquoted, blanks and all: each word of the
    # folder's name is passed as an argument of its own, and Wine joins them
    # with single blanks into the command line.
    # shellcheck disable=SC2206
    [ -n "$1" ] && args+=(/D=$1)
    timeout 300 wine "$setup" "${args[@]}" >&2 || fatal "la instalación en '${1:-carpeta por omisión}' terminó con error"
  fi
  reg_read "$uninstall_key"
  location=$(reg_get InstallLocation)
  [ -n "$location" ] || fatal "no hay entrada de desinstalación $uninstall_key"
  [ -z "$1" ] || [ "$location" = "$1" ] || fail "InstallLocation es '$location', se esperaba '$1'"
  dir=$(realpath -m "$(winepath -u "$location" 2>/dev/null)")
  [ -d "$dir" ] || fatal "no existe la carpeta instalada $location ($dir)"
  for f in "${programs[@]}"; do
    cmp -s "$dir/$f" "$unzipped/$f" || fail "$location\\$f no es el archivo del zip"
  done
  [ -f "$dir/Desinstalar.exe" ] || fail "falta $location\\Desinstalar.exe"
  [ "$(listing "$start_menu")" = "$start_entries" ] ||
    fail "el menú Inicio tiene: $(listing "$start_menu" | tr '\n' ' ')"
  [ "$(reg_get UninstallString)" = "\"$location\\Desinstalar.exe\"" ] ||
    fail "UninstallString no nombra $location\\Desinstalar.exe"
  [ "$(reg_get DisplayVersion)" = "$version" ] || fail "DisplayVersion no es $version"
  [ -d "$vtemp/sauce" ] || fail "falta la carpeta de trabajo C:\\VTEMP\\sauce"
}

# What every uninstall must leave: no Start-menu folder, no uninstall entry;
# the product key (the folder to install into next, and the folders the
# install created) only while the program's folder stays.
check_uninstalled() {
  [ ! -e "$start_menu" ] || fail "quedó la carpeta del menú Inicio: $(listing "$start_menu" | tr '\n' ' ')"
  ! key_exists "$uninstall_key" || fail "quedó la entrada de desinstalación $uninstall_key"
  if [ -e "$dir" ]; then
    reg_read "$product_key"
    [ "$(reg_get InstallDir)" = "$location" ] || fail "$product_key no recuerda la carpeta $location que queda"
  else
    ! key_exists "$product_key" || fail "quedó la clave $product_key"
  fi
}

# Runs the uninstaller silently with the extra arguments and checks what every
# uninstall must remove.
uninstall_with() { # COMMAND_LINE (Windows, as in the uninstall entry)
  # The program as one argument (Wine quotes it again), the rest word by word.
  local program rest
  if [[ $1 == \"* ]]; then
    program=${1#\"}; rest=${program#*\"}; program=${program%%\"*}
  else
    program=${1%% *}; rest=${1#"$program"}
  fi
  # shellcheck disable=SC2086
  timeout 300 wine "$program" $rest >&2 || fatal "el desinstalador terminó con error: $1"
  wine_wait
  check_uninstalled
}

# Runs the Windows program $1 with the words after it, then `_?=` and the
# folder $2 (word by word, as /D=), and prints its exit status. With _?= an
# uninstaller runs where it is and returns when it has finished: nothing is
# waited for here.
status_of_in_place() { # PROGRAM FOLDER [ARGUMENT...]
  local program=$1 folder=$2 status=0
  shift 2
  # shellcheck disable=SC2206
  local words=(_?=$folder)
  timeout 300 wine "$program" "$@" "${words[@]}" >&2 || status=$?
  echo "$status"
}

# Every image of the program's icon is in the Windows program $1's resources.
has_program_icon() { # EXE
  /usr/bin/python3 - "$root/src/win32/TransVelmarSauce.ico" "$1" <<'EOF'
import struct, sys
ico = open(sys.argv[1], "rb").read()
exe = open(sys.argv[2], "rb").read()
count = struct.unpack_from("<HHH", ico)[2]
images = [struct.unpack_from("<II", ico, 6 + 16 * i + 8) for i in range(count)]
sys.exit(0 if count and all(ico[off:off + size] in exe for size, off in images) else 1)
EOF
}

# The install folder's files with their checksums, one a line.
folder_state() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r md5sum); }

# The stand-in for Tavoleno, a test program of the Windows build.
host_exe=$(dirname "$setup")/tavoleno_host.exe
[ -f "$host_exe" ] || fatal "falta $host_exe (la ventana de prueba que hace de Tavoleno)"
# The test helper that goes through the installer's pages.
pages_exe=$(dirname "$setup")/installer_pages.exe
[ -f "$pages_exe" ] || fatal "falta $pages_exe (scripts/build-windows)"

version=$(basename "$setup" | sed -n 's/^TransVelmarSauce-\(.*\)-setup\.exe$/\1/p')
[ -n "$version" ] || fatal "el instalador $setup no se llama TransVelmarSauce-<versión>-setup.exe"

# --- Leftovers of an earlier run ------------------------------------------------

rm -rf "$vtemp" "$drive_c/Programas de la Ñandú" "$drive_c/Horarios" "$start_menu" \
       "$profile/AppData/Local/Programs/TransVelmarSauce" "$work/zip"
wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
wine reg delete "$product_key" /f >/dev/null 2>&1 || true

# --- The portable zip -----------------------------------------------------------

step "Zip portátil: $(basename "$zip")"
mkdir -p "$work/zip"
unzip -q "$zip" -d "$work/zip"
folder=TransVelmarSauce-$version-win64
[ "$(listing "$work/zip")" = "$folder" ] || fatal "el zip no guarda una sola carpeta $folder: $(listing "$work/zip" | tr '\n' ' ')"
unzipped=$work/zip/$folder
[ "$(listing "$unzipped")" = "$(printf '%s\n' "${programs[@]}" | LC_ALL=C sort)" ] ||
  fail "la carpeta del zip tiene: $(listing "$unzipped" | tr '\n' ' ')"
head -c 3 "$unzipped/LEAME.txt" | cmp -s - <(printf '\xef\xbb\xbf') || fail "LEAME.txt no empieza con la marca UTF-8"
grep -q $'\r$' "$unzipped/LEAME.txt" || fail "LEAME.txt no tiene finales de línea CR LF"
grep -q "TransVelmarSauce $version" "$unzipped/LEAME.txt" || fail "LEAME.txt no nombra la versión $version"
timeout 120 wine "$unzipped/transvelmar.exe" --help >/dev/null || fail "transvelmar.exe --help del zip no terminó bien"

# --- Case 0: a folder that cannot be written -------------------------------------

step "Caso 0: instalación silenciosa en Z:\\proc\\tvs, donde no se puede escribir"
status=0
timeout 300 wine "$setup" /S '/D=Z:\proc\tvs' >&2 || status=$?
[ "$status" -eq 2 ] || fail "la instalación imposible terminó con $status, se esperaba 2"
! key_exists "$uninstall_key" || fail "la instalación imposible dejó la entrada $uninstall_key"
[ ! -e "$start_menu" ] || fail "la instalación imposible dejó accesos en el menú Inicio: $(listing "$start_menu" | tr '\n' ' ')"
wine reg delete "$product_key" /f >/dev/null 2>&1 || true

# --- Case 1: a folder with blanks and accents, no working folder yet -------------

target='C:\Programas de la Ñandú\TVS'
step "Caso 1: instalación silenciosa en $target, sin C:\\VTEMP"
install_into "$target"
[ "$(listing "$dir")" = "$installed_set" ] || fail "$target tiene: $(listing "$dir" | tr '\n' ' ')"
[ -z "$(listing "$vtemp/sauce")" ] || fail "C:\\VTEMP\\sauce no está vacía tras crearla"
has_program_icon "$setup" || fail "el instalador no lleva el icono del programa"
has_program_icon "$dir/Desinstalar.exe" || fail "el desinstalador no lleva el icono del programa"

step "Caso 1: exportación del ejemplo con el transvelmar.exe instalado"
cp "$root/examples/sauce-export.xml" "$vtemp/sauce/HORARIO.xml"
# The default working folder (C:\VTEMP), the morning frame of the example.
timeout 300 wine "$target\\transvelmar.exe" exportar 'C:\VTEMP\sauce\HORARIO.xml' --marcos JM01 ||
  fail "la exportación con $target\\transvelmar.exe terminó con error"
/usr/bin/python3 "$root/tests/export/compare_dbf_json.py" "$vtemp" "$root/examples/expected" \
    ASIGNOMT ASIGNOMT2 PROFT AULAT CURSOST GRUPOST ASIGT ||
  fail "las tablas exportadas por el programa instalado no son las esperadas"
[ -f "$vtemp/DIASHORAST.DBF" ] || fail "la exportación no dejó DIASHORAST.DBF"

step "Caso 1: el TransVelmarSauce.exe instalado, iniciado por la ventana de prueba como Tavoleno"
# The stand-in for Tavoleno starts it with its window handle, answers the file
# dialog and the time-frame dialog (the first frame, JM01) and checks that the
# run result 1 is in Tavoleno.ini beside the installed program.
rm -f "$vtemp"/*.DBF
timeout 300 wine "$host_exe" "$target\\TransVelmarSauce.exe" exportar host 1 embedded \
    'file:C:\VTEMP\sauce\HORARIO.xml' frames:0 'starts:Proceso finalizado' ||
  fail "la exportación alojada con $target\\TransVelmarSauce.exe no fue la esperada"
[ "$(listing "$dir")" = "$(printf '%s\n' "$installed_set" Tavoleno.ini | LC_ALL=C sort)" ] ||
  fail "tras la exportación alojada, $target tiene: $(listing "$dir" | tr '\n' ' ')"
tr -d '\r' < "$dir/Tavoleno.ini" 2>/dev/null | grep -qx 'Transformado=1' ||
  fail "Tavoleno.ini junto al programa instalado no dice Transformado=1"
/usr/bin/python3 "$root/tests/export/compare_dbf_json.py" "$vtemp" "$root/examples/expected" \
    ASIGNOMT ASIGNOMT2 PROFT AULAT CURSOST GRUPOST ASIGT ||
  fail "las tablas de la exportación alojada no son las esperadas"

step "Caso 1: desinstalación silenciosa con _?=, terminada al volver (conserva Tavoleno.ini)"
ini_before=$(md5sum < "$dir/Tavoleno.ini")
tables_before=$(vtemp_state)
status=$(status_of_in_place "$target\\Desinstalar.exe" "$target" /S)
[ "$status" -eq 0 ] || fail "la desinstalación con _?= terminó con $status"
# Checked at once, without waiting for any other process: the uninstaller
# itself stays (it was running), and the reinstall replaces it.
[ "$(listing "$dir")" = "$(printf '%s\n' Desinstalar.exe Tavoleno.ini)" ] ||
  fail "al volver la desinstalación con _?=, $target tiene: $(listing "$dir" | tr '\n' ' ')"
check_uninstalled
[ "$(vtemp_state)" = "$tables_before" ] || fail "la desinstalación cambió C:\\VTEMP"

# --- Case 2: over the kept folder, then removing Tavoleno.ini too ----------------

step "Caso 2: reinstalación en $target con Tavoleno.ini y tablas presentes"
install_into "$target"
[ "$(listing "$dir")" = "$(printf '%s\n' "$installed_set" Tavoleno.ini | LC_ALL=C sort)" ] ||
  fail "$target tiene: $(listing "$dir" | tr '\n' ' ')"
[ "$(md5sum < "$dir/Tavoleno.ini")" = "$ini_before" ] || fail "la instalación cambió Tavoleno.ini"
[ "$(vtemp_state)" = "$tables_before" ] || fail "la instalación cambió C:\\VTEMP"

step "Caso 2: con TransVelmarSauce.exe abierto, instalar y desinstalar no cambian nada"
installed_before=$(folder_state "$dir")
wine "$target\\TransVelmarSauce.exe" >/dev/null 2>&1 &
program_pid=$!
# Its main window on the X server: the program is running.
timeout 120 xdotool search --sync --name "Exportar e importar datos entre Tavoleno y Sauce" >/dev/null ||
  fatal "la ventana de $target\\TransVelmarSauce.exe no apareció"
status=0
# shellcheck disable=SC2206
timeout 300 wine "$setup" /S /D=$target >&2 || status=$?
[ "$status" -eq 3 ] || fail "la instalación con el programa abierto terminó con $status, se esperaba 3"
status=$(status_of_in_place "$target\\Desinstalar.exe" "$target" /S /BORRAR_INI)
[ "$status" -eq 3 ] || fail "la desinstalación con el programa abierto terminó con $status, se esperaba 3"
[ "$(folder_state "$dir")" = "$installed_before" ] || fail "con el programa abierto, $target cambió"
key_exists "$uninstall_key" || fail "con el programa abierto, se borró la entrada $uninstall_key"
[ "$(listing "$start_menu")" = "$start_entries" ] || fail "con el programa abierto, el menú Inicio cambió"
wineserver -k 2>/dev/null || true
wait "$program_pid" 2>/dev/null || true
wine_wait

step "Caso 2: la orden de la entrada de desinstalación, con /BORRAR_INI"
reg_read "$uninstall_key"
quiet=$(reg_get QuietUninstallString)
[ "$quiet" = "\"$target\\Desinstalar.exe\" /S" ] || fail "QuietUninstallString es '$quiet'"
uninstall_with "$quiet /BORRAR_INI"
[ ! -e "$dir" ] || fail "quedó $target: $(listing "$dir" | tr '\n' ' ')"
[ ! -e "$drive_c/Programas de la Ñandú" ] || fail "quedó C:\\Programas de la Ñandú, que creó la instalación"
[ "$(vtemp_state)" = "$tables_before" ] || fail "la desinstalación cambió C:\\VTEMP"

# --- Case 3: the default folder, holding a file of the user's --------------------

step "Caso 3: instalación silenciosa en la carpeta por omisión"
install_into ""
[ "$dir" = "$profile/AppData/Local/Programs/TransVelmarSauce" ] ||
  fail "la carpeta por omisión es $dir, no %LOCALAPPDATA%\\Programs\\TransVelmarSauce"
[ "$(vtemp_state)" = "$tables_before" ] || fail "la instalación cambió C:\\VTEMP"
echo "notas del usuario" > "$dir/notas.txt"
uninstall_with "$(reg_get QuietUninstallString)"
[ "$(listing "$dir")" = "notas.txt" ] || fail "tras desinstalar, la carpeta por omisión tiene: $(listing "$dir" | tr '\n' ' ')"
[ "$(vtemp_state)" = "$tables_before" ] || fail "la desinstalación cambió C:\\VTEMP"

# --- Case 4: below a folder of the user's, uninstalled by a copy with _?= ---------

target='C:\Horarios\Curso 2026\TVS'
step "Caso 4: instalación por sus páginas en $target, con C:\\Horarios ya creada por el usuario"
mkdir -p "$drive_c/Horarios"
install_into "$target" páginas
# The last page names the folder, on a line of its own.
tr -d '\r' < "$work/finish.txt" | grep -qxF "$target" ||
  fail "la última página del instalador no nombra $target: $(tr '\r\n' '  ' < "$work/finish.txt")"
temp_uninstaller=$drive_c/users/Public/Desinstalar-copia.exe
mkdir -p "$(dirname "$temp_uninstaller")"
cp "$dir/Desinstalar.exe" "$temp_uninstaller"
status=$(status_of_in_place "$(winepath -w "$temp_uninstaller")" "$target" /S /BORRAR_INI)
rm -f "$temp_uninstaller"
[ "$status" -eq 0 ] || fail "la desinstalación con una copia y _?= terminó con $status"
# At once, without waiting: the folders the install created are gone, the
# user's stays.
[ ! -e "$drive_c/Horarios/Curso 2026" ] || fail "al volver la desinstalación, queda C:\\Horarios\\Curso 2026: $(find "$drive_c/Horarios" | tr '\n' ' ')"
[ -d "$drive_c/Horarios" ] || fail "la desinstalación borró C:\\Horarios, que no creó"
check_uninstalled
[ "$(vtemp_state)" = "$tables_before" ] || fail "la desinstalación cambió C:\\VTEMP"

wineserver -k 2>/dev/null || true
if [ "$failures" -ne 0 ]; then
  echo "installer_test: $failures fallos" >&2
  exit 1
fi
echo "installer_test: correcto"
