#!/usr/bin/env bash
# Builds everything and starts the fax phone book kpbook.exe under Wine.
#
#   scripts/run.sh                        the sample book, made from tools/sample/sample-book.txt
#                                         on the prefix's C: drive (build/wineprefix/drive_c)
#   scripts/run.sh -f ~/books/mine.kpb2   your own book; any of -f -p -t -^ -n -h with its value
#                                         (paths absolute or relative to the current folder)
#   KPBOOK_LANG=he-IL scripts/run.sh      the same in Hebrew (Wine then reports he-IL as the
#                                         user's interface language)
#
# kpbook reads each option's value between double quotes. Wine puts quotes only around
# arguments with blanks, so every value is handed over with a trailing blank (which kpbook
# trims); Linux paths for -f and -p, absolute or relative, become Wine paths. kpbook treats
# books on drives G: to Z: as shared (not editable), and Wine's Z: is the Linux root: books to
# be edited belong on the prefix's C: drive. Help opens the built help pages of the language
# (build/out/Help) unless -h names another help location.
source "$(dirname "$0")/common.sh"

# A Linux path as Wine sees it: inside the prefix's drive_c it is on C:, anywhere else on Z:
# (/home/a/b.kpb2 -> Z:\home\a\b.kpb2); a relative path is taken from the current folder.
# Windows paths (C:\x, \\server\x) and empty text stay.
to_wine_path() {
  local path=$1 drive_c
  if [[ -n $path && $path != [A-Za-z]:* && $path != *\\* ]]; then
    path=$(realpath -m -- "$path")
    drive_c=$(realpath -m -- "$WINEPREFIX/drive_c")
    if [[ $path == "$drive_c"/* ]]; then
      path=${path#"$drive_c"}
      path="C:${path//\//\\}"
    else
      path="Z:${path//\//\\}"
    fi
  fi
  printf '%s' "$path"
}

ensure_packages
build
start_display
start_wine

args=()
help_given=
if [ $# -eq 0 ]; then
  sample="$WINEPREFIX/drive_c/users/Public/Documents/Korvia/sample.kpb2"
  mkdir -p "$(dirname "$sample")"
  rm -f "$sample"
  log "making the sample book $sample"
  "$WINE64" "$BUILD_DIR/tools/kpbtool.exe" create kpb2 "$(to_wine_path "$sample")" \
    "$(to_wine_path "$ROOT/tools/sample/sample-book.txt")" </dev/null >/dev/null
  args=(-f "$(to_wine_path "$sample") ")
else
  while [ $# -gt 0 ]; do
    option=$1
    shift
    case $option in
      -f | -p) args+=("$option" "$(to_wine_path "${1-}") ") ;;
      -h) args+=("$option" "${1-} "); help_given=1 ;;
      -t | -^ | -n) args+=("$option" "${1-} ") ;;
      *) echo "unknown option $option (kpbook takes -f -p -t -^ -n -h, each with a value)" >&2; exit 2 ;;
    esac
    [ $# -gt 0 ] && shift
  done
fi

# Wine takes the user's interface language from LC_ALL: he-IL -> he_IL.UTF-8 (set through env,
# so this shell does not try to switch to a locale the machine may not have).
language=()
if [ -n "${KPBOOK_LANG:-}" ]; then
  language=("LC_ALL=${KPBOOK_LANG/-/_}.UTF-8")
  log "interface language $KPBOOK_LANG"
fi
# The help pages of that language (English when there are none), the topic in the place of %s.
if [ -z "$help_given" ]; then
  help_pages="$BUILD_DIR/out/Help/${KPBOOK_LANG:-en-US}"
  [ -d "$help_pages" ] || help_pages="$BUILD_DIR/out/Help/en-US"
  args+=(-h "$(to_wine_path "$help_pages")\\%s.htm ")
fi
cd "$BUILD_DIR/out"
log "starting kpbook.exe ${args[*]}"
env "${language[@]}" "$WINE64" "$BUILD_DIR/out/kpbook.exe" "${args[@]}"
