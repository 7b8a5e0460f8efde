#!/usr/bin/env bash
# Crash consistency of the export: the command-line tool is killed (SIGKILL)
# at many moments of an export of a medium synthetic document (bench/gen.py
# 5) over a working folder that holds an older set (the example's tables).
#
#   bash crash_test.sh BUILD_DIR SOURCE_DIR
#
# After every kill the eight tables must be wholly the old set or wholly the
# new one; a journal left behind is allowed, and must turn into the new set
# once the next run (an import, which recovers first) has run. Staging files
# and the journal must be gone after that next run. The copy of the replaced
# set enters with the new set: the old set goes with no copy in copias/, the
# new set with exactly one, byte for byte the old tables (a copy's staging
# folder may be left by the kill, and must be gone after the next run). So
# does the export's record: the old set goes with its old record, the new set
# with the record naming its copy. Most kills are aimed at
# the commit: timed from the first staging file (the writes) or from the
# journal (the renames), as the folder shows them; the rest fall anywhere in
# the run. A first, whole run measures the times.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"

exec "$python" - "$cli" "$source_dir" <<'EOF'
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from table_sets import TABLES, table_digests

cli, source = sys.argv[1], sys.argv[2]
STAGING = ".tvs-staging"
JOURNAL = ".transvelmar-commit"
RECORD = ".transvelmar-export"
UNIFORM_KILLS = 20   # anywhere from the start to a little after the end
COMMIT_KILLS = 32    # while the commit writes its staging files and renames
RENAME_KILLS = 12    # once the journal is there, while the tables are renamed
rng = random.Random(20261211)

work = tempfile.mkdtemp(prefix="tvs-crash-")
failures = []


def run(*cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def table_set(folder):
    """Table name -> digest (table_digests)."""
    return dict(zip(TABLES, table_digests(folder)))


def leftovers(folder):
    copias = os.path.join(folder, "copias")
    staged = sorted(os.path.join("copias", n) for n in os.listdir(copias) if n.endswith(STAGING)) \
        if os.path.isdir(copias) else []
    return sorted(n for n in os.listdir(folder) if n.endswith(STAGING) or n.startswith(JOURNAL)
                  or n.startswith("." + JOURNAL)) + staged


def copies(folder):
    """The finished copies in copias/: each as {file name: bytes}."""
    copias = os.path.join(folder, "copias")
    if not os.path.isdir(copias):
        return []
    found = []
    for n in sorted(os.listdir(copias)):
        if n.endswith(STAGING):
            continue
        files = {}
        for f in os.listdir(os.path.join(copias, n)):
            with open(os.path.join(copias, n, f), "rb") as h:
                files[f] = h.read()
        found.append(files)
    return found


def record(folder):
    """The export's record, or None when there is none."""
    try:
        with open(os.path.join(folder, RECORD), "rb") as h:
            return h.read()
    except FileNotFoundError:
        return None


def check_copies(where, folder, state):
    """A failure message when copias/ or the export's record do not go with
    the tables' set, else None."""
    found = copies(folder)
    if state == old_set and found:
        return "%s: the old set, but with a copy in copias/" % where
    if state == new_set and found != [old_bytes]:
        return "%s: the new set, but copias/ holds %d copies%s" % (
            where, len(found), "" if len(found) != 1 else " that differ from the old tables")
    if state == old_set and record(folder) != old_record:
        return "%s: the old set, but the record %r" % (where, record(folder))
    if state == new_set:
        names = [n for n in os.listdir(os.path.join(folder, "copias")) if not n.endswith(STAGING)]
        if record(folder) != b"COPIA\t" + names[0].encode() + b"\n":
            return "%s: the new set, but the record %r does not name its copy %s" % (where, record(folder), names[0])
    return None


def reset(folder, old_files):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, path in old_files:
        shutil.copyfile(path, os.path.join(folder, name))


def export_cmd(folder):
    return [cli, "exportar", doc, "--vtemp", folder, "--marcos", "JM01,JT01"]


try:
    gen = os.path.join(work, "gen")
    run(sys.executable, os.path.join(source, "bench", "gen.py"), "5", gen, check=True)
    doc = os.path.join(gen, "sauce.xml")

    # The old set: the example's export, with the example's SOLUC beside it so
    # that the import can serve as the next run.
    old = os.path.join(work, "old")
    os.makedirs(old)
    r = run(cli, "exportar", os.path.join(source, "examples", "sauce-export.xml"), "--vtemp", old,
            "--marcos", "JM01,JT01")
    if r.returncode != 0:
        sys.exit("FAIL: the example does not export: " + r.stderr.decode())
    shutil.copyfile(os.path.join(source, "examples", "SOLUC.DBF"), os.path.join(old, "SOLUC.DBF"))
    old_files = [(n, os.path.join(old, n)) for n in sorted(os.listdir(old))]
    old_set = table_set(old)
    old_record = record(old)
    if old_record != b"COPIA\t\n":
        sys.exit("FAIL: the first export's record is %r" % old_record)
    old_bytes = {}
    for t in TABLES:
        with open(os.path.join(old, t + ".DBF"), "rb") as h:
            old_bytes[t + ".DBF"] = h.read()
    chosen = os.path.join(work, "elegido.xml")
    shutil.copyfile(os.path.join(source, "examples", "sauce-export.xml"), chosen)

    # Calibration: the whole run, and when its first staging file appears.
    vtemp = os.path.join(work, "vtemp")
    reset(vtemp, old_files)
    start = time.monotonic()
    p = subprocess.Popen(export_cmd(vtemp), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    commit_start = commit_end = None
    while p.poll() is None:
        names = os.listdir(vtemp)
        busy = any(n.endswith(STAGING) or n == JOURNAL for n in names)
        if commit_start is None and busy:
            commit_start = time.monotonic() - start
        elif commit_start is not None and commit_end is None and not busy:
            commit_end = time.monotonic() - start
        time.sleep(0.0002)
    total = time.monotonic() - start
    if p.returncode != 0:
        sys.exit("FAIL: the medium document does not export: " + p.stderr.read().decode())
    new_set = table_set(vtemp)
    if copies(vtemp) != [old_bytes] or check_copies("the whole export", vtemp, new_set):
        sys.exit("FAIL: the whole export did not keep the old set as its copy, named by its record")
    if commit_start is None:
        commit_start = total * 0.8
    if commit_end is None:
        commit_end = total
    same = [t for t in TABLES if new_set[t] == old_set[t]]
    if same:
        sys.exit("FAIL: the two sets share tables, the test could not tell them apart: %s" % same)
    print("export: %.3f s, commit from %.3f s to %.3f s" % (total, commit_start, commit_end))

    # A kill is (what to wait for first, delay after it): nothing (the
    # start), the first staging file, or the journal. The commit's own length
    # varies little, its start a lot (process start, load), so commit kills
    # are timed from what the folder shows. The renames after the journal
    # take a millisecond or two.
    commit_length = max(commit_end - commit_start, 0.002)
    kills = [(None, rng.uniform(0, total * 1.1)) for _ in range(UNIFORM_KILLS)]
    kills += [(STAGING, rng.uniform(0, commit_length * 1.1)) for _ in range(COMMIT_KILLS)]
    kills += [(JOURNAL, rng.uniform(0, 0.002)) for _ in range(RENAME_KILLS)]
    outcomes = {"old": 0, "old, staging left": 0, "journal left, recovered to new": 0, "new": 0,
                "finished before the kill": 0}
    for i, (mark, delay) in enumerate(kills):
        reset(vtemp, old_files)
        p = subprocess.Popen(export_cmd(vtemp), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if mark is not None:
            while p.poll() is None and not any(n.endswith(mark) for n in os.listdir(vtemp)):
                time.sleep(0.0001)
        time.sleep(delay)
        finished = p.poll() is not None
        if not finished:
            p.send_signal(signal.SIGKILL)
        p.wait()
        where = "kill %d, %.4f s after %s" % (i + 1, delay, {None: "the start", STAGING: "the first staging file",
                                                             JOURNAL: "the journal"}[mark])
        left = leftovers(vtemp)
        state = table_set(vtemp)
        journal = JOURNAL in left
        if finished and p.returncode != 0:
            failures.append("%s: the export failed on its own" % where)
            continue
        if not journal and state not in (old_set, new_set):
            mixed = [t for t in TABLES if state[t] != old_set[t]]
            failures.append("%s: a mixed set without a journal (new or damaged: %s)" % (where, mixed))
            continue
        if not journal and check_copies(where, vtemp, state):
            failures.append(check_copies(where, vtemp, state))
            continue
        if left:
            # The next run: an import, which completes or discards the commit first.
            r = run(cli, "importar", chosen, "--vtemp", vtemp)
            if r.returncode != 0:
                failures.append("%s: the next run failed: %s" % (where, r.stderr.decode().strip()))
                continue
            if leftovers(vtemp):
                failures.append("%s: the next run left %s" % (where, leftovers(vtemp)))
            after = table_set(vtemp)
            if check_copies(where + ", after the next run", vtemp, after):
                failures.append(check_copies(where + ", after the next run", vtemp, after))
                continue
            if journal and after != new_set:
                failures.append("%s: a journal was left but the next run did not finish the new set" % where)
                continue
            if not journal and after != state:
                failures.append("%s: the next run changed the tables without a journal" % where)
                continue
        if finished:
            kind = "finished before the kill"
        elif journal:
            kind = "journal left, recovered to new"
        elif state == new_set:
            kind = "new"
        else:
            kind = "old, staging left" if left else "old"
        outcomes[kind] += 1
    print("%d kills:" % len(kills))
    for kind, n in outcomes.items():
        print("  %-32s %d" % (kind, n))
    if outcomes["journal left, recovered to new"] + outcomes["old, staging left"] == 0:
        failures.append("no kill landed inside the commit: the test did not test it")
finally:
    shutil.rmtree(work, ignore_errors=True)

for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
EOF
