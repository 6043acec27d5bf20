#!/bin/sh
# Checks the archives that cloud_zip_tests left in the given folder with independent ZIP tools:
# each <case>.zip must test clean in unzip and 7-Zip, give back <case>.data when read as a stream
# (bsdtar from a pipe: only the local header tells it the sizes) and through the central
# directory, carry the same CRC and sizes in both headers, and show the header values of our
# archives in zipinfo. <case>.method says "deflated" or "stored".
set -u
dir=${1:?folder of the archives}
status=0
fail() { echo "FAIL $1: $2"; status=1; }

for tool in unzip zipinfo 7zz bsdtar python3 cmp; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing tool: $tool"; exit 1; }
done

count=0
for archive in "$dir"/*.zip; do
  [ -e "$archive" ] || break
  count=$((count + 1))
  name=$(basename "$archive" .zip)
  data="$dir/$name.data"
  method=$(cat "$dir/$name.method")
  shown=$method; [ "$method" = stored ] && shown="none (stored)"

  unzip -tqq "$archive" >/dev/null 2>&1 || fail "$name" "unzip -t"
  7zz t "$archive" >/dev/null 2>&1 || fail "$name" "7zz t"
  bsdtar -xOf - < "$archive" 2>/dev/null | cmp -s - "$data" || fail "$name" "streaming extraction differs"
  unzip -p "$archive" 2>/dev/null | cmp -s - "$data" || fail "$name" "extraction differs"

  info=$(zipinfo -v "$archive" 2>&1)
  for expected in \
      "file system or operating system of origin:      NTFS" \
      "version of encoding software:                   2.3" \
      "minimum software version required to extract:   2.0" \
      "compression method:                             $shown" \
      "extended local header:                          no" \
      "length of extra field:                          9 bytes" \
      "A subfield with ID 0x5455 (universal time) and 5 data bytes." \
      "The local extra field has UTC/GMT modification/access/creation times."; do
    printf '%s\n' "$info" | grep -qF -- "$expected" || fail "$name" "zipinfo lacks: $expected"
  done
  if [ "$method" = deflated ]; then
    printf '%s\n' "$info" | grep -qF "compression sub-type (deflation):               maximum" ||
      fail "$name" "zipinfo lacks maximum compression"
  fi

  # Both headers, read here on their own: the local one must have been rewritten after the data.
  python3 - "$archive" <<'PY' || fail "$name" "headers disagree"
import struct, sys
data = open(sys.argv[1], "rb").read()
end = data.rfind(b"PK\x05\x06")
entries, size, offset = struct.unpack_from("<HII", data, end + 10)
assert entries == 1
sig, made, needed, flags, method, t, d, crc, csize, usize, nlen, xlen = struct.unpack_from("<IHHHHHHIIIHH", data, offset)
assert sig == 0x02014B50 and made == 0x0B17 and needed == 20
local = struct.unpack_from("<I", data, offset + 42)[0]
lsig, lneeded, lflags, lmethod, lt, ld, lcrc, lcsize, lusize, lnlen, lxlen = struct.unpack_from("<IHHHHHIIIHH", data, local)
assert lsig == 0x04034B50
assert (lneeded, lflags, lmethod, lt, ld, lcrc, lcsize, lusize) == (needed, flags, method, t, d, crc, csize, usize)
assert flags & 0x0008 == 0 and flags & 0x0800
assert lxlen == 17 and xlen == 9
assert data[local + 30:local + 30 + lnlen] == data[offset + 46:offset + 46 + nlen]
PY
done

[ "$count" -gt 0 ] || { echo "no archives in $dir"; exit 1; }
[ "$status" -eq 0 ] && echo "$count archives pass unzip, 7-Zip, bsdtar and zipinfo"
exit $status
