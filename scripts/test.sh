#!/usr/bin/env bash
# Builds everything and runs every test under Wine. Exits non-zero when a test fails.
source "$(dirname "$0")/common.sh"
started=$(date +%s)
ensure_packages
build
start_display
start_wine
# The tests' windows need no window manager's frames: unmanaged windows open and close at once
# (a managed one waits about 2 s for a manager that bare Xvfb does not have).
"$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true
# A crash prints its backtrace into the test's output and ends the test at once.
sh "$ROOT/cmake/wine-test-prefix.sh" "$WINE64" || true
log "running the tests"
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j"$(nproc)" || status=$?
log "suite took $(( $(date +%s) - started )) s in all"
exit $status
