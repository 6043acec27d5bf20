#!/bin/bash
# Runs one Windows program under Wine with Wine's heap checks on, and fails the run when they
# report anything: a free of a pointer the heap never gave out (a block filled with 0xFEEEFEEE is
# freed memory in use), a damaged block, a write past a block's end. Windows would end the
# program there or corrupt its heap later; under Wine it goes on, so the report is the only sign.
#   wine-heap-check.sh <wine64> <program> [arguments...]
# WINEDEBUG as set is kept and the heap's warnings are added to it; with +heap in it Wine also
# checks the whole heap at every call (slow), and its trace lines are left out of the output.
wine=$1
shift
export WINEDEBUG="${WINEDEBUG:--all},err+heap,warn+heap"
marks=$(mktemp)
# The program's error output goes through the filter; its standard output is left alone, so a
# caller that reads it (reg query) reads only that. A pipeline, so that the filter has read the
# last line (it ends when the last process that holds the error output has ended) before the
# marks are looked at.
{ "$wine" "$@" 2>&1 1>&3 3>&- | awk -v marks="$marks" '
    /trace:heap:/ { next }
    { print; fflush() }
    /(warn|err):heap:/ { print > marks; fflush(marks) }' >&2 3>&-; } 3>&1
status=${PIPESTATUS[0]}
if [ -s "$marks" ]; then
  printf '== Wine reported heap faults in %s: the run fails\n' "$(basename "$1")" >&2
  [ "$status" -ne 0 ] || status=1
fi
rm -f "$marks"
exit "$status"
