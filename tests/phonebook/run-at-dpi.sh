#!/bin/sh
# Usage: run-at-dpi.sh <wine runner> <dpi> <program> [arguments...]
# Runs a test program with the Wine prefix's screen scale (HKCU\Control Panel\Desktop LogPixels,
# read when a process starts) set to the dpi, and puts the earlier value back afterwards.
runner=$1 dpi=$2
shift 2
key='HKCU\Control Panel\Desktop'
old=$("$runner" reg query "$key" /v LogPixels 2>/dev/null | tr -d '\r' | awk '/LogPixels/ {print $3}')
restore() {
  if [ -n "$old" ]; then
    "$runner" reg add "$key" /v LogPixels /t REG_DWORD /d "$(printf '%d' "$old")" /f >/dev/null 2>&1
  else
    "$runner" reg delete "$key" /v LogPixels /f >/dev/null 2>&1
  fi
}
trap restore EXIT INT TERM
"$runner" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || exit 1
"$runner" "$@"
