#!/bin/sh
# Readies a Wine prefix for tests ($WINEPREFIX): a program that crashes prints its backtrace into
# its own error output, which is the test's, and ends at once, instead of showing Wine's crash
# dialog and waiting for a click until the test's time limit.
#   wine-test-prefix.sh <wine64>
wine=$1
settings=$(mktemp --suffix=.reg)
cat >"$settings" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Auto"="1"
"Debugger"="winedbg --auto %ld %ld"
REG
"$wine" regedit /S "Z:$(printf '%s' "$settings" | tr / '\\')" </dev/null >/dev/null 2>&1
status=$?
rm -f "$settings"
exit $status
