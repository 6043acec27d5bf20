#!/bin/sh
# Objects with destructors where MinGW-w64 runs those destructors wrongly:
# - a thread_local object with a destructor, in any program or library of the build: the runtime
#   frees a thread's thread-local storage before it runs that destructor (libstdc++'s
#   __cxa_thread_atexit), which then frees pointers read from freed memory at every thread's end;
# - an object with a destructor in static storage of one of our DLLs (the __tcf_ functions that
#   the compiler registers with atexit): it runs in the DLL's detach, at process exit after the
#   other threads were stopped wherever they were.
#   check-static-storage.sh <nm> <folder of the shipped files> <other folders with programs...>
nm=$1 out=$2
shift 2
status=0
for file in "$out"/*.dll "$out"/*.exe $(for folder in "$@"; do ls "$folder"/*.exe 2>/dev/null; done); do
  [ -f "$file" ] || continue
  if "$nm" "$file" 2>/dev/null | grep -q ' __cxa_thread_atexit$'; then
    echo "$file: a thread_local object with a destructor"
    status=1
  fi
done
for dll in kutil kcomms kpbdb; do
  file="$out/$dll.dll"
  symbols=$("$nm" "$file" 2>/dev/null) || { echo "$file: cannot be read"; status=1; continue; }
  if ! printf '%s\n' "$symbols" | grep -q ' DllMain$'; then
    echo "$file: no symbols to check"
    status=1
  elif printf '%s\n' "$symbols" | grep -q ' __tcf_'; then
    echo "$file: an object with a destructor in static storage:"
    printf '%s\n' "$symbols" | grep ' __tcf_'
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no thread_local or DLL static object with a destructor"
exit "$status"
