#!/bin/sh
# Runs the package test program in a Wine prefix made fresh for the run: a clean machine, where
# Windows Installer knows no earlier install and the build's own prefix gets nothing registered.
# The home folder is a scratch folder too and Wine's menu builder is off, so neither the prefix's
# shell folders nor the package's Start menu shortcut reach the real home; at the end the scratch
# home must hold no menu or desktop entry either.
#   run-in-fresh-prefix.sh <wine64> <scratch folder> <holddesktop.exe> <test program> [arguments...]
set -u
wine=$1 scratch=$2 holddesktop=$3
shift 3
wineserver=$(dirname "$wine")/wineserver
cmake_dir=$(cd "$(dirname "$0")/../../cmake" && pwd)

rm -rf "$scratch"
mkdir -p "$scratch/home"
export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH

"$wine" wineboot -i </dev/null >/dev/null 2>&1
# One server for the whole run, and the desktop process started away from the test's output
# (it would keep CTest waiting on that output otherwise).
"$wineserver" -p </dev/null >/dev/null 2>&1
sh "$cmake_dir/wine-test-prefix.sh" "$wine"
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
"$wine" "$holddesktop" </dev/null >/dev/null 2>&1 &

"$cmake_dir/wine-heap-check.sh" "$wine" "$@"
status=$?

"$wineserver" -k >/dev/null 2>&1
wait
entries=$(find "$HOME" \( -name '*.desktop' -o -name '*.menu' -o -name '*.directory' \) -print)
if [ -n "$entries" ]; then
  echo "Wine wrote menu or desktop entries into the home folder:"
  echo "$entries"
  status=1
fi
# Kept after a failure, to look into.
if [ "$status" -eq 0 ]; then rm -rf "$scratch"; fi
exit "$status"
