#!/usr/bin/env bash
# Byte identity of what the runs write: the export's eight tables, the
# import's document, the notices report (--informe) and the summary the tool
# prints, for the example and for generated documents (bench/gen.py) of
# several scales and seeds, against digests kept in identity.digests. The
# digests were taken from a build known to be right; a change of how the
# documents and tables are read must leave every one of them as it is.
#
#   bash identity_test.sh BUILD_DIR SOURCE_DIR
#
# With TVS_WRITE_IDENTITY=1 the digests are written instead of compared (for
# a deliberate change of the output, to be reviewed in the diff).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"

exec "$python" - "$cli" "$source_dir" <<'EOF'
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

from table_sets import TABLES, table_digests

cli, source = sys.argv[1], sys.argv[2]
golden_path = os.path.join(source, "tests", "cli", "identity.digests")
write = os.environ.get("TVS_WRITE_IDENTITY") == "1"

# (name, scale, seed); the example is the first case.
GENERATED = [("gen-0.3-3", "0.3", "3"), ("gen-1-7", "1", "7"), ("gen-1-1", "1", "1"),
             ("gen-4-11", "4", "11"), ("gen-10-5", "10", "5")]

work = tempfile.mkdtemp(prefix="tvs-identity-")


def digest(data):
    return hashlib.sha256(data).hexdigest()


def file_digest(path):
    with open(path, "rb") as f:
        return digest(f.read())


def run(*cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        sys.exit("FAIL: %s\n%s" % (" ".join(cmd), p.stderr.decode()))
    return p.stdout


def summary(stdout, folder):
    """The tool's lines from "Proceso finalizado" on (the count and one line
    per kind), with the run's folder, which differs every time, left out."""
    text = stdout.decode()
    return text[text.index("Proceso finalizado"):].replace(folder, "<carpeta>").encode()


def case(name, xml, soluc, marcos):
    """Digest of each output of exporting `xml` and importing `soluc` into it."""
    d = os.path.join(work, name)
    vtemp = os.path.join(d, "VTEMP")
    os.makedirs(vtemp)
    out = {}
    stdout = run(cli, "exportar", xml, "--vtemp", vtemp, "--marcos", marcos,
                 "--informe", os.path.join(d, "export.csv"))
    for table, h in zip(TABLES, table_digests(vtemp)):
        out[table] = h
    out["export.csv"] = file_digest(os.path.join(d, "export.csv"))
    out["export.summary"] = digest(summary(stdout, d))
    shutil.copy(soluc, os.path.join(vtemp, "SOLUC.DBF"))
    doc = os.path.join(d, "HORARIO.XML")
    shutil.copy(xml, doc)
    stdout = run(cli, "importar", doc, "--vtemp", vtemp, "--informe", os.path.join(d, "import.csv"))
    out["import.xml"] = file_digest(os.path.join(d, "ResultadoVelmarHORARIO.XML"))
    out["import.csv"] = file_digest(os.path.join(d, "import.csv"))
    out["import.summary"] = digest(summary(stdout, d))
    return {"%s %s" % (name, k): v for k, v in out.items()}


try:
    actual = case("example", os.path.join(source, "examples", "sauce-export.xml"),
                  os.path.join(source, "examples", "SOLUC.DBF"), "JM01")
    for name, scale, seed in GENERATED:
        data = os.path.join(work, name + "-data")
        subprocess.run(["/usr/bin/python3", os.path.join(source, "bench", "gen.py"), scale, data, "--seed", seed],
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(data, "marcos.txt")) as f:
            marcos = f.read().strip()
        actual.update(case(name, os.path.join(data, "sauce.xml"), os.path.join(data, "SOLUC.DBF"), marcos))
finally:
    shutil.rmtree(work, ignore_errors=True)

lines = ["%s %s" % (k, actual[k]) for k in sorted(actual)]
if write:
    with open(golden_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote %d digests to %s" % (len(lines), golden_path))
    sys.exit(0)

with open(golden_path) as f:
    golden = dict(line.rsplit(" ", 1) for line in f.read().splitlines() if line)
failures = [k for k in sorted(set(golden) | set(actual)) if golden.get(k) != actual.get(k)]
for k in failures:
    print("FAIL: %s: %s, expected %s" % (k, actual.get(k), golden.get(k)))
if failures:
    sys.exit(1)
print("PASS: %d digests" % len(actual))
EOF
