#!/bin/sh
# Runs a test program in a Wine prefix made for the run: a registry and named objects of its own,
# so a test that waits out kspool's real idle minute sets its switches and waits on the ready
# event beside the other kspool tests instead of after them. The shipped DLLs come from the
# build's output folder, as for every test.
#   run-in-own-prefix.sh <wine64> <output folder> <scratch folder> <test program> [arguments...]
set -u
wine=$1 out=$2 scratch=$3
shift 3
wineserver=$(dirname "$wine")/wineserver
cmake_dir=$(cd "$(dirname "$0")/../../cmake" && pwd)

rm -rf "$scratch"
mkdir -p "$scratch/home"
export HOME="$scratch/home"
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPATH="Z:$(printf '%s' "$out" | tr / '\\')"

"$wine" wineboot -i </dev/null >/dev/null 2>&1
# One server for the whole run, started away from the test's output (it would keep CTest
# waiting on that output otherwise).
"$wineserver" -p </dev/null >/dev/null 2>&1
sh "$cmake_dir/wine-test-prefix.sh" "$wine"

"$cmake_dir/wine-heap-check.sh" "$wine" "$@"
status=$?

"$wineserver" -k >/dev/null 2>&1
# Kept after a failure, to look into.
if [ "$status" -eq 0 ]; then rm -rf "$scratch"; fi
exit "$status"
