#!/usr/bin/env bash
# The Linux command-line tool and the Windows one under Wine on one working
# folder, each while the other holds it:
#
#   cli_cross_lock_test.sh WINDOWS_BUILD SOURCE LINUX_BUILD
#
# One converter starts an import of a large generated document and is
# stopped (SIGSTOP) as soon as the system shows a lock on the folder's
# .transvelmar-lock (/proc/locks), so that it holds the folder for as long as
# the test needs (one that ends first is started again, up to 5 times). The
# other converter, exporting then, must wait its 5 seconds
# and stop with status 4 and the message of a folder in use, changing
# nothing; once the holder is let go (SIGCONT) and has finished, the same
# command succeeds. Both directions; prints the Wine version and the times.
set -u
. "$(dirname "$0")/lib.sh"
linux=$3
tool=$linux/transvelmar
[ -x "$tool" ] || { echo "FALLO: falta el transvelmar de Linux ($tool)"; exit 1; }
[ -f "$exe" ] || { echo "FALLO: falta $exe (scripts/build-windows transvelmar)"; exit 1; }
[ -r /proc/locks ] || { echo "FALLO: sin /proc/locks no se ve quién retiene la carpeta"; exit 1; }
python=/usr/bin/python3
[ -x "$python" ] || python=python3
work=$(mktemp -d "$build/cli-cross-lock.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$python" "$source/bench/gen.py" 10 "$work/gen" --seed 3 > /dev/null || { echo "FALLO: bench/gen.py"; exit 1; }
echo "$(wine --version 2>/dev/null || echo 'Wine ?')"
exec "$python" - "$run" "$exe" "$tool" "$work" <<'PY'
import os
import signal
import subprocess
import sys
import time

run, exe, tool, work = sys.argv[1:]
doc = os.path.join(work, "gen", "sauce.xml")
marcos = open(os.path.join(work, "gen", "marcos.txt")).read().strip()
vtemp = os.path.join(work, "vtemp")
failures = []


def win(path):
    return "Z:" + path.replace("/", "\\")


def export(windows):
    if windows:
        return [run, exe, "exportar", win(doc), "--vtemp", win(vtemp), "--marcos", marcos]
    return [tool, "exportar", doc, "--vtemp", vtemp, "--marcos", marcos]


# An import holds the folder from its start to its end.
def import_(windows):
    if windows:
        return [run, exe, "importar", win(doc), "--vtemp", win(vtemp)]
    return [tool, "importar", doc, "--vtemp", vtemp]


def lock_held(inode):
    with open("/proc/locks") as f:
        return any(line.split()[5].endswith(":%d" % inode) for line in f if len(line.split()) > 5)


def state():
    # Every file of the folder, the copies of replaced sets (copias/) included.
    out = {}
    for folder, _, names in os.walk(vtemp):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, vtemp)] = f.read()
    return out


def family(root):
    # The process and its descendants (under Wine, transvelmar.exe runs in
    # the process wine-run started, or in one of its children).
    parent = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/stat" % pid) as f:
                    parent[int(pid)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    found = [root]
    for pid in found:
        found.extend(p for p, pp in parent.items() if pp == pid and p not in found)
    return found


def hold(holder_name, holder_cmd, inode):
    """Starts the holder and stops it (all its processes: wine-run's and the
    Windows program's own) while it holds the folder. A fast holder can end
    between the look at /proc/locks and the stop; it is then let go and
    started again, up to 5 times. Returns the holder and the stopped pids, or
    None."""
    for attempt in range(5):
        holder = subprocess.Popen(holder_cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        while not lock_held(inode) and holder.poll() is None:
            time.sleep(0.001)
        stopped = []
        if holder.poll() is None:
            os.kill(holder.pid, signal.SIGSTOP)
            stopped.append(holder.pid)
            for pid in family(holder.pid)[1:]:
                try:
                    os.kill(pid, signal.SIGSTOP)
                    stopped.append(pid)
                except OSError:
                    pass
            if lock_held(inode):
                return holder, stopped
        for pid in stopped:
            os.kill(pid, signal.SIGCONT)
        out, _ = holder.communicate()
        if holder.returncode != 0:
            failures.append("%s terminó con el estado %d: %s" % (holder_name, holder.returncode, out))
            return None
        print("%s terminó antes de poder detenerlo con la carpeta retenida; otra vez" % holder_name)
    failures.append("%s terminó las 5 veces antes de poder detenerlo con la carpeta retenida" % holder_name)
    return None


def one_way(holder_name, holder_cmd, other_name, other_cmd):
    inode = os.stat(os.path.join(vtemp, ".transvelmar-lock")).st_ino
    held = hold(holder_name, holder_cmd, inode)
    if held is None:
        return
    holder, stopped = held
    before = state()
    start = time.monotonic()
    other = subprocess.run(other_cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    waited = time.monotonic() - start
    text = other.stdout.decode("utf-8", "replace")
    print("%s retiene la carpeta; %s esperó %.1f s y terminó con el estado %d" %
          (holder_name, other_name, waited, other.returncode))
    if other.returncode != 4 or "está en uso por otro proceso de conversión" not in text:
        failures.append("%s con la carpeta retenida por %s: estado %d: %s" %
                        (other_name, holder_name, other.returncode, text))
    if waited < 4.5:
        failures.append("%s no esperó a %s (%.1f s)" % (other_name, holder_name, waited))
    if state() != before:
        failures.append("%s cambió la carpeta retenida por %s" % (other_name, holder_name))
    for pid in stopped:
        os.kill(pid, signal.SIGCONT)
    out, _ = holder.communicate()
    if holder.returncode != 0:
        failures.append("%s, dejado seguir, terminó con el estado %d: %s" % (holder_name, holder.returncode, out))
    again = subprocess.run(other_cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if again.returncode != 0:
        failures.append("%s, con la carpeta libre, terminó con el estado %d" % (other_name, again.returncode))


# The folder and its lock file, made by a first export, and the SOLUC the
# imports read.
first = subprocess.run(export(False), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
if first.returncode != 0:
    print("FALLO: la primera exportación: %s" % first.stdout.decode("utf-8", "replace"))
    sys.exit(1)
with open(os.path.join(work, "gen", "SOLUC.DBF"), "rb") as f, open(os.path.join(vtemp, "SOLUC.DBF"), "wb") as g:
    g.write(f.read())
one_way("una importación de transvelmar (Linux)", import_(False), "transvelmar.exe (Wine)", export(True))
one_way("una importación de transvelmar.exe (Wine)", import_(True), "transvelmar (Linux)", export(False))
for f in failures:
    print("FALLO: " + f)
print("PASS" if not failures else "%d fallos" % len(failures))
sys.exit(1 if failures else 0)
PY
