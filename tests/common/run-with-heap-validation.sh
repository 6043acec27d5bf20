#!/bin/sh
# Runs a test program with Wine checking the whole heap at every heap call: the heap flag that
# WINEDEBUG=+heap turns on (FLG_HEAP_VALIDATE_ALL), set for the program's file name in the
# prefix's Image File Execution Options, without that setting's trace of every call. The program
# is a copy under a name of its own, so that its usual run stays as fast as it was.
#   run-with-heap-validation.sh <wine runner> <program> [arguments...]
runner=$1 program=$2
shift 2
key="HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\$(basename "$program")"
# reg can fail now and then while other programs of the suite write the prefix's registry: tried
# again, and a failure says so instead of failing the test without a word.
set=no
for attempt in 1 2 3; do
  if "$runner" reg add "$key" /v GlobalFlag /t REG_DWORD /d 0x80 /f </dev/null >/dev/null 2>&1; then
    set=yes
    break
  fi
  sleep 1
done
if [ "$set" != yes ]; then
  echo "== could not turn on the heap validation for $(basename "$program") (reg add failed three times)" >&2
  exit 1
fi
exec "$runner" "$program" "$@"
