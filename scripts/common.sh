# Shared set-up of the README's two commands: packages, build, Wine prefix, X display.
# Sourced by scripts/run.sh and scripts/test.sh; runs as root on a fresh Debian machine.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
BUILD_TYPE=${BUILD_TYPE:-Release}
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

PACKAGES=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 xvfb xauth x11-utils cmake
          googletest unzip 7zip libarchive-tools python3 msitools wixl)

log() { printf '== %s\n' "$*"; }

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

build() {
  log "configuring ($BUILD_TYPE) in $BUILD_DIR"
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
  log "building"
  local status=0
  cmake --build "$BUILD_DIR" -j"$(nproc)" -- --no-print-directory >"$BUILD_DIR/build.log" 2>&1 || status=$?
  grep -v -E '^\[ *[0-9]+%\] (Building|Linking|Built target)' "$BUILD_DIR/build.log" || true
  if [ "$status" -ne 0 ]; then
    echo "the build failed" >&2
    exit "$status"
  fi
}

# Our own Wine prefix inside the build folder, quiet, with one wineserver for the whole run.
start_wine() {
  export WINEPREFIX="$BUILD_DIR/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    log "creating the Wine prefix"
    "$WINE64" wineboot -i >/dev/null 2>&1 || true
    "$WINESERVER" -w
  fi
  "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true  # one may be running already
  trap stop_all EXIT
  # Start the prefix's own services now, away from the tests' output: a service started by the
  # first test would inherit that test's output pipe and keep CTest waiting for its end.
  "$WINE64" wineboot </dev/null >/dev/null 2>&1 || true
  # Likewise the desktop process, which the first program with a window starts.
  if [ -x "$BUILD_DIR/tools/holddesktop.exe" ]; then
    "$WINE64" "$BUILD_DIR/tools/holddesktop.exe" </dev/null >/dev/null 2>&1 &
  fi
}

# Windows need an X display: start Xvfb on a free number when there is none.
XVFB_PID=
start_display() {
  if [ -n "${DISPLAY:-}" ]; then return; fi
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && return
    sleep 0.1
  done
  echo "Xvfb did not start" >&2
  exit 1
}

stop_all() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
