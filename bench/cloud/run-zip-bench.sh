#!/bin/sh
# Runs the ZIP benchmark under Wine on a 256 MiB print file (or the MiB given), then compresses
# the same file with Python's zlib at level 8 for a second reference, and checks the large archive
# with the independent tools.
#   BUILD_DIR=build bench/cloud/run-zip-bench.sh [MiB]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
size=${1:-256}
work=$(mktemp -d /tmp/cloud-zip-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

status=0
"$build/wine-run.sh" "$build/bench/cloud_zip_bench.exe" "Z:$(printf '%s' "$work" | tr / '\\')" "$size" | tr -d '\r' || status=$?

python3 - "$work/bench.PRN" <<'PY'
import sys, time, zlib
data = open(sys.argv[1], "rb").read()
start = time.perf_counter()
packed = zlib.compressobj(8, zlib.DEFLATED, -15)
size = len(packed.compress(data)) + len(packed.flush())
print("python zlib level 8:  %.2f s, %d bytes" % (time.perf_counter() - start, size))
PY

unzip -tqq "$work/bench.PRN.zip" && echo "unzip -t: ok"
7zz t "$work/bench.PRN.zip" >/dev/null && echo "7zz t: ok"
bsdtar -xOf - < "$work/bench.PRN.zip" | cmp -s - "$work/bench.PRN" && echo "bsdtar stream: same bytes"
exit $status
