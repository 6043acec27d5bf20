#!/usr/bin/env bash
# Builds everything and starts the main program under Wine.
source "$(dirname "$0")/common.sh"
ensure_packages
build
start_display
start_wine
cd "$BUILD_DIR/out"
log "starting the text library demo (kpbook comes with its own issue)"
"$WINE64" "$BUILD_DIR/tools/textdemo.exe" "$@"
