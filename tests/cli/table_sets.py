"""The set of working tables a folder holds, for the command-line tool's tests."""
import hashlib
import os

TABLES = ["ASIGNOMT", "ASIGNOMT2", "PROFT", "AULAT", "CURSOST", "GRUPOST", "ASIGT", "DIASHORAST"]


def table_digests(folder):
    """Digest of each table in TABLES' order (None when it is missing), its header date (bytes 1-3) left out."""
    digests = []
    for t in TABLES:
        path = os.path.join(folder, t + ".DBF")
        if not os.path.exists(path):
            digests.append(None)
            continue
        with open(path, "rb") as f:
            b = f.read()
        digests.append(hashlib.sha256(b[:1] + b[4:]).hexdigest())
    return tuple(digests)
