#!/usr/bin/env bash
# Builds everything and runs every test under Wine. Exits non-zero when a test fails.
source "$(dirname "$0")/common.sh"
started=$(date +%s)
ensure_packages
build
start_display
start_wine
log "running the tests"
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 600 -j"$(nproc)" || status=$?
log "suite took $(( $(date +%s) - started )) s in all"
exit $status
