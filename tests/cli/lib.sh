# The start of the command-line tool's test scripts, sourced with the
# script's arguments BUILD_DIR SOURCE_DIR (after `set -euo pipefail`): sets
# build_dir, source_dir, cli (the tool, which must be built) and python (the
# system's Python 3, which finds table_sets.py beside this file, and writes
# no bytecode into the source tree).
build_dir=$1
source_dir=$2
cli="$build_dir/transvelmar"
[ -x "$cli" ] || { echo "FAIL: $cli not built"; exit 1; }
python=/usr/bin/python3
[ -x "$python" ] || python=python3
export PYTHONPATH="$source_dir/tests/cli${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONDONTWRITEBYTECODE=1
