#!/usr/bin/env bash
# Converters started at the same moment on one working folder: two and four
# exports of different documents, over an empty folder and over an existing
# set, and an import beside an export, many times each.
#
#   bash concurrent_test.sh BUILD_DIR SOURCE_DIR
#
# Every time, every process must succeed (the later ones wait for the folder),
# the folder must hold wholly the tables of one document, that of a process
# that reported success, and no staging file or journal may be left; an import
# must have read wholly one set: its document equals the one an import of
# that set alone writes.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"

exec "$python" - "$cli" "$source_dir" <<'PY'
import os
import shutil
import subprocess
import sys
import tempfile

from table_sets import TABLES, table_digests as table_set

cli, source = sys.argv[1], sys.argv[2]
ROUNDS = [  # (exports at once, with an import beside them, start from an existing set, times)
    (2, False, False, 8),
    (2, False, True, 8),
    (4, False, False, 4),
    (4, False, True, 4),
    (1, True, True, 6),
    (2, True, True, 4),
]
# The durable writes cost nothing in memory, which leaves the time to the
# many rounds; what is tested is the order of the steps, not the disk.
work = tempfile.mkdtemp(prefix="tvs-concurrent-", dir="/dev/shm" if os.access("/dev/shm", os.W_OK) else None)
failures = []


def leftovers(folder):
    return sorted(n for n in os.listdir(folder) if ".tvs-staging" in n or "transvelmar-commit" in n)


def export_cmd(doc, folder):
    return [cli, "exportar", doc, "--vtemp", folder, "--marcos", "JM01,JT01"]


def start(cmd):
    return subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finish(p):
    out, err = p.communicate()
    ok = p.returncode == 0 and b"Proceso finalizado" in out
    return ok, err.decode(errors="replace").strip()


def fresh(folder, from_folder=None):
    shutil.rmtree(folder, ignore_errors=True)
    if from_folder is None:
        os.makedirs(folder)
    else:
        shutil.copytree(from_folder, folder)


try:
    # Four documents whose tables differ, each exported alone for reference.
    docs, sets, alone = [], [], []
    for i in range(4):
        gen = os.path.join(work, "gen%d" % i)
        subprocess.run([sys.executable, os.path.join(source, "bench", "gen.py"), str(0.05 * (i + 1)), gen,
                        "--seed", str(i + 1)], check=True, stdout=subprocess.DEVNULL)
        # Names of subjects, rooms, courses and hours marked with the
        # document's number, so that every table differs from document to
        # document.
        doc = os.path.join(gen, "sauce.xml")
        with open(doc, "rb") as f:
            text = f.read()
        for name in (b">Matem\xe1ticas", b">Aula", b">Hora", b"\xba curso"):
            text = text.replace(name, name + b" %d-" % i)
        with open(doc, "wb") as f:
            f.write(text)
        docs.append(doc)
        ref = os.path.join(work, "ref%d" % i)
        os.makedirs(ref)
        ok, err = finish(start(export_cmd(docs[i], ref)))
        if not ok:
            sys.exit("FAIL: document %d does not export: %s" % (i, err))
        shutil.copyfile(os.path.join(work, "gen0", "SOLUC.DBF"), os.path.join(ref, "SOLUC.DBF"))
        sets.append(table_set(ref))
        alone.append(ref)
    for i in range(4):
        for j in range(i):
            same = [t for t, a, b in zip(TABLES, sets[i], sets[j]) if a == b]
            if same:
                sys.exit("FAIL: documents %d and %d share tables %s: the test could not tell them apart"
                         % (j, i, same))

    # What an import writes from each set alone.
    chosen = os.path.join(work, "docs", "elegido.xml")
    os.makedirs(os.path.dirname(chosen))
    shutil.copyfile(os.path.join(source, "examples", "sauce-export.xml"), chosen)
    output = os.path.join(os.path.dirname(chosen), "ResultadoVelmarelegido.xml")
    imported = []
    for ref in alone:
        ok, err = finish(start([cli, "importar", chosen, "--vtemp", ref]))
        if not ok:
            sys.exit("FAIL: the reference import failed: " + err)
        with open(output, "rb") as f:
            imported.append(f.read())
        os.remove(output)

    vtemp = os.path.join(work, "vtemp")
    n = 0
    for exports, with_import, existing, times in ROUNDS:
        for _ in range(times):
            where = "round %d (%d exports%s, %s folder)" % (n + 1, exports, " and an import" if with_import else "",
                                                            "existing" if existing else "empty")
            first = n % 4  # the set the folder starts with
            runs = [(first + 1 + k) % 4 for k in range(exports)]
            n += 1
            fresh(vtemp, alone[first] if existing else None)
            procs = [start(export_cmd(docs[d], vtemp)) for d in runs]
            importer = start([cli, "importar", chosen, "--vtemp", vtemp]) if with_import else None
            results = [finish(p) for p in procs]
            for d, (ok, err) in zip(runs, results):
                if not ok:
                    failures.append("%s: the export of document %d failed: %s" % (where, d, err))
            # The last commit wins, and only a run that reported success
            # committed; when none did, the folder is as it was.
            state = table_set(vtemp)
            allowed = [sets[d] for d, (ok, _) in zip(runs, results) if ok]
            if not allowed:
                allowed = [sets[first] if existing else tuple([None] * len(TABLES))]
            if state not in allowed:
                owners = [[d for d in range(4) if sets[d][t] == state[t]] for t in range(len(TABLES))]
                failures.append("%s: the folder holds no one document's set (table -> documents: %s)"
                                % (where, dict(zip(TABLES, owners))))
            if leftovers(vtemp):
                failures.append("%s: left behind: %s" % (where, leftovers(vtemp)))
            if importer is not None:
                ok, err = finish(importer)
                if not ok:
                    failures.append("%s: the import failed: %s" % (where, err))
                else:
                    with open(output, "rb") as f:
                        written = f.read()
                    os.remove(output)
                    readable = [first] + runs
                    if not any(written == imported[d] for d in readable):
                        failures.append("%s: the import read no one set" % where)
    print("%d rounds, %d processes" % (n, sum(t * (e + w) for e, w, _, t in ROUNDS)))
finally:
    shutil.rmtree(work, ignore_errors=True)

for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
PY
