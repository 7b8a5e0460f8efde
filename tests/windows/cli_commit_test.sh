#!/usr/bin/env bash
# The export's commit in transvelmar.exe under Wine:
#
#   cli_commit_test.sh WINDOWS_BUILD SOURCE [LINUX_BUILD]
#
# - a journal in the working folder that the commit did not write (names
#   with "..\", "../", a drive, a folder) stops the run with status 3 naming
#   it, and nothing changes, in the folder or beside it;
# - a table marked read-only stops the export with status 6 naming it, and
#   nothing changes (no table set aside, no "Proceso finalizado");
# - killed (SIGKILL) while its export renames the new tables into the working
#   folder, 100 times: each table is replaced in one step, so at every instant each of the eight
# tables is there, old or new: from the moment the journal appears until the
# kill, the test looks for the eight tables again and again, and after the
# kill it looks once more. A journal left behind must then turn into the new
# set with the next run (an import, which recovers first), and the set must
# never be mixed without a journal. The kills are timed from the journal's
# appearance, over the length of the renames measured by a first, whole run.
set -u
. "$(dirname "$0")/lib.sh"
[ -f "$exe" ] || { echo "FALLO: falta $exe (scripts/build-windows)"; exit 1; }
export PYTHONDONTWRITEBYTECODE=1
export PYTHONPATH="$source/tests/cli${PYTHONPATH:+:$PYTHONPATH}"
work=$(mktemp -d "$build/cli-commit.XXXXXX")
# A prefix of its own, whose Wine server stays up for the whole test
# (wineserver -p) and is stopped at its end. Started by a program, the server
# ends with its last program, and the run started right after a kill could
# find it going ("wine client error: recvmsg: Connection reset by peer").
export TVS_WINEPREFIX="$build/wineprefix-commit"
"$run" "$exe" --help >/dev/null 2>&1  # makes the prefix, once
# Once the server that program started has ended (otherwise -p would find it
# still there and do nothing), one that stays.
WINEPREFIX="$TVS_WINEPREFIX" wineserver -w
WINEPREFIX="$TVS_WINEPREFIX" setarch "$(uname -m)" -R wineserver -p </dev/null >/dev/null 2>&1 ||
  { echo "FALLO: no se pudo poner en marcha el servidor de Wine de $TVS_WINEPREFIX"; exit 1; }
trap 'WINEPREFIX="$TVS_WINEPREFIX" wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

/usr/bin/python3 - "$run" "$exe" "$source" "$work" <<'EOF'
import os
import random
import shutil
import signal
import subprocess
import sys
import time

from table_sets import TABLES, table_digests

wine_run, exe, source, work = sys.argv[1:5]
KILLS = 100
JOURNAL = ".transvelmar-commit"
rng = random.Random(20261213)
failures = []


def win(path):
    """A Linux path as Wine's drive Z: shows it."""
    return "Z:" + path.replace("/", "\\")


def converter(*args, **kw):
    return subprocess.Popen([wine_run, exe] + list(args), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def table_set(folder):
    return dict(zip(TABLES, table_digests(folder)))


def missing(folder):
    return [t for t in TABLES if not os.path.exists(os.path.join(folder, t + ".DBF"))]


def reset(folder, old):
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(old, folder)


old = os.path.join(work, "old")
p = converter("exportar", win(os.path.join(source, "examples", "sauce-export.xml")), "--vtemp", win(old),
              "--marcos", "JM01")
if p.wait() != 0:
    sys.exit("FALLO: la exportación del ejemplo: " + p.stderr.read().decode())
shutil.copyfile(os.path.join(source, "examples", "SOLUC.DBF"), os.path.join(old, "SOLUC.DBF"))
old_set = table_set(old)
chosen = os.path.join(work, "elegido.xml")
shutil.copyfile(os.path.join(source, "examples", "sauce-export.xml"), chosen)
gen = os.path.join(work, "gen")
subprocess.run([sys.executable, os.path.join(source, "bench", "gen.py"), "0.1", gen, "--seed", "4"],
               stdout=subprocess.DEVNULL, check=True)
with open(os.path.join(gen, "marcos.txt")) as f:
    export_args = ["exportar", win(os.path.join(gen, "sauce.xml")), "--vtemp", None, "--marcos", f.read().strip()]

vtemp = os.path.join(work, "vtemp")
journal = os.path.join(vtemp, JOURNAL)


def export(folder):
    args = list(export_args)
    args[3] = win(folder)
    return converter(*args)


def contents(folder):
    """Every file under `folder` with its bytes, the lock file left out."""
    files = {}
    for root, _, names in os.walk(folder):
        for n in names:
            if n != ".transvelmar-lock":
                with open(os.path.join(root, n), "rb") as f:
                    files[os.path.relpath(os.path.join(root, n), folder)] = f.read()
    return files


# Refused working folders: nothing may change.
proft = os.path.join(vtemp, "PROFT.DBF")
staging = ".PROFT.DBF.77-0badcafe-0.tvs-staging"
refusals = [
    ("DIASHORAST.DBF\t..\\precious.txt\nEND\n", 3, "El diario de cambios " + win(journal) + " no es de los"),
    ("..\\precious.txt\tPROFT.DBF\nEND\n", 3, "El diario de cambios " + win(journal) + " no es de los"),
    ("DIASHORAST.DBF\t../precious.txt\nEND\n", 3, "El diario de cambios " + win(journal) + " no es de los"),
    (staging + "\tZ:\\tmp\\PROFT.DBF\nEND\n", 3, "El diario de cambios " + win(journal) + " no es de los"),
    (staging + "\tsub\\PROFT.DBF\nEND\n", 3, "El diario de cambios " + win(journal) + " no es de los"),
    (None, 6, "La tabla PROFT (" + win(proft) + ") es de solo lectura"),
]
for journal_text, status, message in refusals:
    reset(vtemp, old)
    with open(os.path.join(work, "precious.txt"), "w") as f:
        f.write("precious")
    if journal_text is None:
        os.chmod(proft, 0o444)  # what Wine shows as the read-only attribute
    else:
        with open(os.path.join(vtemp, staging), "w") as f:
            f.write("staging")
        with open(journal, "w") as f:
            f.write(journal_text)
    label = journal_text or "PROFT de solo lectura"
    before = contents(work)
    p = export(vtemp)
    _, err = p.communicate()
    err = err.decode(errors="replace")
    if p.returncode != status or message not in err or "Proceso finalizado" in err:
        failures.append("%r: estado %d, se esperaba %d con «%s»: %s" % (label, p.returncode, status, message, err))
    elif contents(work) != before:
        failures.append("%r: la carpeta cambió" % label)
    else:
        print("ok   %r: estado %d, %s" % (label, status, err.strip().splitlines()[0]))
    os.chmod(proft, 0o644)

# The whole run, and how long the journal is there: the renames.
reset(vtemp, old)
p = export(vtemp)
seen = gone = None
while p.poll() is None:
    if seen is None and os.path.exists(journal):
        seen = time.monotonic()
    elif seen is not None and gone is None and not os.path.exists(journal):
        gone = time.monotonic()
    time.sleep(0.0002)
if p.returncode != 0:
    sys.exit("FALLO: la exportación del otro documento: " + p.stderr.read().decode())
new_set = table_set(vtemp)
same = [t for t in TABLES if new_set[t] == old_set[t]]
if same:
    sys.exit("FALLO: los dos juegos comparten tablas, la prueba no los distingue: %s" % same)
renames = max((gone or time.monotonic()) - (seen or time.monotonic()), 0.005)
print("los cambios de nombre duran unos %.1f ms" % (renames * 1000))

outcomes = {"viejo": 0, "nuevo": 0, "diario, recuperado al nuevo": 0, "terminó antes": 0}
looks = 0
for i in range(KILLS):
    reset(vtemp, old)
    p = export(vtemp)
    while p.poll() is None and not os.path.exists(journal):
        time.sleep(0.0001)
    deadline = time.monotonic() + rng.uniform(0, renames * 1.2)
    absent = []
    # Until the kill, the eight tables must be there at every look.
    while not absent and time.monotonic() < deadline and p.poll() is None:
        absent = missing(vtemp)
        looks += 1
    finished = p.poll() is not None
    if not finished:
        p.send_signal(signal.SIGKILL)
    p.wait()
    where = "muerte %d" % (i + 1)
    if absent:
        failures.append("%s: durante los cambios de nombre faltaba %s" % (where, absent))
        continue
    absent = missing(vtemp)
    if absent:
        failures.append("%s: tras la muerte falta %s" % (where, absent))
        continue
    if finished and p.returncode != 0:
        failures.append("%s: la exportación falló por sí misma (estado %d): %s"
                        % (where, p.returncode, p.stderr.read().decode()))
        continue
    state = table_set(vtemp)
    left = os.path.exists(journal)
    if not left and state not in (old_set, new_set):
        failures.append("%s: un juego mezclado sin diario" % where)
        continue
    if left:
        q = converter("importar", win(chosen), "--vtemp", win(vtemp))
        if q.wait() != 0:
            failures.append("%s: la siguiente ejecución falló: %s" % (where, q.stderr.read().decode()))
            continue
        if table_set(vtemp) != new_set or os.path.exists(journal):
            failures.append("%s: quedó el diario pero la siguiente ejecución no completó el juego nuevo" % where)
            continue
    kind = "terminó antes" if finished else ("diario, recuperado al nuevo" if left else
                                             "nuevo" if state == new_set else "viejo")
    outcomes[kind] += 1

print("%d muertes, %d miradas a las tablas durante los cambios de nombre:" % (KILLS, looks))
for kind, n in outcomes.items():
    print("  %-30s %d" % (kind, n))
if outcomes["diario, recuperado al nuevo"] == 0:
    failures.append("ninguna muerte cayó durante los cambios de nombre: la prueba no los probó")
for f in failures:
    print("FALLO: " + f)
sys.exit(1 if failures else 0)
EOF
