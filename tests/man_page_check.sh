#!/bin/sh
# The manual page as a reader sees it: mandoc finds nothing to lint, groff gives no warning
# while man renders it, and the rendered text has no words or marks run together (".,", ".:",
# a sentence glued to the next, a tagged name run into its own text).
# Usage: man_page_check.sh PAGE. Exit 77 (skipped) without man or mandoc.
set -u
page=$1
for tool in man mandoc col; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
status=0

lint=$(mandoc -Tlint -W style "$page" 2>&1)
if [ -n "$lint" ]; then
  echo "mandoc -Tlint:"
  echo "$lint"
  status=1
fi

out=$(mktemp -d /tmp/aero-man.XXXXXX) || exit 1
trap 'rm -rf "$out"' EXIT
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$out/warnings" | col -b >"$out/page"
if [ -s "$out/warnings" ]; then
  echo "man -l warned:"
  cat "$out/warnings"
  status=1
fi
if [ "$(wc -l <"$out/page")" -lt 100 ]; then
  echo "man -l rendered too little:"
  cat "$out/page"
  status=1
fi

# Each pattern, and what it finds when the source runs text together.
check() {
  if grep -nE "$1" "$out/page" >"$out/found"; then
    echo "$2:"
    cat "$out/found"
    status=1
  fi
}
check '[.?!][,;:]' 'a mark right after a full stop'
check '(^|[^.])[.][.]([^.]|$)' 'two full stops'
check '[a-z][.][A-Z]' 'a sentence glued to the next'
check '[A-Z][A-Z0-9]*_[A-Z0-9_]+ [A-Z][a-z]' 'a tagged name run into its text (a .TP missing)'
exit $status
