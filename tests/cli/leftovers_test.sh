#!/usr/bin/env bash
# What killed runs leave behind, and who clears it away.
#
#   bash leftovers_test.sh BUILD_DIR SOURCE_DIR
#
# An import writes its document beside the chosen file under a temporary
# name until the end; killed (SIGKILL) while it writes, it leaves that
# temporary behind. The next import of the same file must remove it and
# leave nothing but its document. Kills are aimed at the moment the temporary
# appears, until a few have left one (a medium synthetic document, bench/gen.py
# 5, makes the writing last long enough).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"

exec "$python" - "$cli" "$source_dir" <<'EOF'
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

cli, source = sys.argv[1], sys.argv[2]
WANTED = 4      # kills that left a temporary
ATTEMPTS = 60   # kills at most
work = tempfile.mkdtemp(prefix="tvs-leftovers-")
failures = []


def run(*cmd):
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def temporaries(folder):
    return sorted(n for n in os.listdir(folder) if ".tmp-" in n)


try:
    gen = os.path.join(work, "gen")
    r = run(sys.executable, os.path.join(source, "bench", "gen.py"), "5", gen)
    if r.returncode != 0:
        sys.exit("FAIL: bench/gen.py: " + r.stderr.decode())
    vtemp, docs = os.path.join(work, "vtemp"), os.path.join(work, "docs")
    os.makedirs(docs)
    with open(os.path.join(gen, "marcos.txt")) as f:
        frames = f.read().strip()
    r = run(cli, "exportar", os.path.join(gen, "sauce.xml"), "--vtemp", vtemp, "--marcos", frames)
    if r.returncode != 0:
        sys.exit("FAIL: the export: " + r.stderr.decode())
    shutil.copyfile(os.path.join(gen, "SOLUC.DBF"), os.path.join(vtemp, "SOLUC.DBF"))
    doc = os.path.join(docs, "horario.xml")
    shutil.copyfile(os.path.join(gen, "sauce.xml"), doc)

    left_behind = 0
    attempts = 0
    while left_behind < WANTED and attempts < ATTEMPTS:
        attempts += 1
        p = subprocess.Popen([cli, "importar", doc, "--vtemp", vtemp], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        while p.poll() is None and not temporaries(docs):
            time.sleep(0.0002)
        if p.poll() is None:
            p.send_signal(signal.SIGKILL)
        p.wait()
        left = temporaries(docs)
        if not left:
            continue
        left_behind += 1
        r = run(cli, "importar", doc, "--vtemp", vtemp)
        if r.returncode != 0:
            failures.append("kill %d: the next import failed: %s" % (attempts, r.stderr.decode().strip()))
        elif temporaries(docs):
            failures.append("kill %d left %s; the next import left %s" % (attempts, left, temporaries(docs)))
        elif sorted(os.listdir(docs)) != ["ResultadoVelmarhorario.xml", "horario.xml"]:
            failures.append("kill %d: the folder holds %s" % (attempts, sorted(os.listdir(docs))))
    print("%d kills, %d left a temporary" % (attempts, left_behind))
    if left_behind < WANTED:
        failures.append("only %d of %d kills left a temporary: the test did not test it" % (left_behind, attempts))
finally:
    shutil.rmtree(work, ignore_errors=True)

for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
EOF
