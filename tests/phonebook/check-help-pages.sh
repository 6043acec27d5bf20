#!/bin/sh
# Every help topic the phone book opens has its page in every language of the help, as built into
# the shipping folder: the topics are the text literals of the program's OpenHelpTopic calls and
# help topic constants. Each page is a UTF-8 HTML page of its language and direction (Hebrew
# right to left), every link between the pages leads to a page that exists, and no page is left
# over without a topic (but the index).
#   check-help-pages.sh <phonebook source folder> <built help folder> <language>...
set -u
sources=$1 help=$2
shift 2
status=0
fail() { echo "$*"; status=1; }

topics=$(grep -rhE 'OpenHelpTopic\(|kHelpTopic.*=' "$sources" --include='*.cpp' --include='*.h' |
  grep -oE 'L"[a-z_]+"' | sed 's/^L"//; s/"$//' | sort -u)
count=$(printf '%s\n' "$topics" | grep -c .)
# Every dialog of the program has its topic; fewer means the search above no longer finds them.
[ "$count" -ge 9 ] || fail "only $count help topics found in $sources: $topics"

for language in "$@"; do
  case $language in
    he-*) lang=he dir=rtl ;;
    *) lang=${language%%-*} dir=ltr ;;
  esac
  for topic in $topics; do
    page="$help/$language/$topic.htm"
    [ -f "$page" ] || { fail "no $language page for the topic $topic"; continue; }
  done
  for page in "$help/$language"/*.htm; do
    name=$(basename "$page" .htm)
    if [ "$name" != index ] && ! printf '%s\n' "$topics" | grep -qx "$name"; then
      fail "$language/$name.htm is no topic the program opens"
    fi
    grep -q "<html lang=\"$lang\" dir=\"$dir\">" "$page" || fail "$language/$name.htm is not marked lang=\"$lang\" dir=\"$dir\""
    grep -q '<meta charset="utf-8">' "$page" || fail "$language/$name.htm does not say it is UTF-8"
    iconv -f UTF-8 -t UTF-8 "$page" >/dev/null 2>&1 || fail "$language/$name.htm is not well-formed UTF-8"
    grep -q '<title>[^<][^<]*</title>' "$page" || fail "$language/$name.htm has no title"
    grep -q '<h1>[^<][^<]*</h1>' "$page" || fail "$language/$name.htm has no heading"
    for target in $(grep -oE 'href="[^"]*"' "$page" | sed 's/^href="//; s/"$//'); do
      [ -f "$help/$language/$target" ] || fail "$language/$name.htm links to $target, which is missing"
    done
  done
done
[ "$status" -eq 0 ] && echo "$count topics, each with its page in: $*"
exit "$status"
