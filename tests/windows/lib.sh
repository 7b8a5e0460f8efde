# What the tests of the Windows build's tools share, sourced by each
# (tests/windows/cli_*_test.sh WINDOWS_BUILD SOURCE [LINUX_BUILD]) after
# `set -u`:
#
#   build, source   the Windows build and the source tree (the arguments)
#   run, exe        the build's wine-run and its transvelmar.exe
#   fail TEXT       reports a failure and counts it in $failures
#   win PATH        a Linux path as Wine's drive Z: shows it
#
# The tools run in the C.UTF-8 locale (Wine turns the arguments into UTF-16
# from the locale's character set) and find no TRANSVELMAR_VTEMP of the
# caller's.
build=$1
source=$2
run=$build/wine-run
exe=$build/transvelmar.exe
export LC_ALL=C.UTF-8
unset TRANSVELMAR_VTEMP
failures=0
fail() { echo "FALLO: $*"; failures=$((failures + 1)); }
win() { echo "Z:${1//\//\\}"; }
