#!/bin/sh
# The command-line forms of the Windows program under wine give the bytes the Linux program
# gives: standard output, standard error and the exit status, each form run by both on a
# copy of its own of the same demo data.
# Usage: same_bytes_as_linux.sh WINE_RUN PREFIX WINDOWS_PROGRAM LINUX_PROGRAM
# Exit 77 (skipped) when the Linux program or its demo data (LINUX_PROGRAM's folder/demo) is
# not built.
set -u
wine_run=$1 prefix=$2 windows=$3 linux=$4
demo=$(dirname "$linux")/demo
[ -x "$linux" ] && [ -f "$demo/XRPARM.OVL" ] || {
  echo "skipped: no Linux build at $linux with its demo data"
  exit 77
}
dir=$(mktemp -d /tmp/aero-samebytes.XXXXXX) || exit 1
trap 'rm -rf "$dir"' EXIT
for side in linux windows; do
  mkdir -p "$dir/$side"
  cp -R "$demo" "$dir/$side/demo"
  # A text to import, one that breaks the rules, and one of too many lines.
  printf 'Imported memo\nwind 310° at 6 kt\n' >"$dir/$side/notes.txt"
  printf 'a\ttab\nline two is fine\n' >"$dir/$side/bad.txt"
  seq 1 20 >"$dir/$side/long.txt"
done

run() {  # run SIDE STDIN ARGS...: the side's program in its demo copy
  side=$1 input=$2
  shift 2
  if [ "$side" = linux ]; then
    # The history in a folder of the test's own (wine keeps the Windows side's in its prefix,
    # under a folder named by the data folder's path, which is new each run).
    (cd "$dir/linux/demo" && XDG_STATE_HOME="$dir/linux-state" "$linux" "$@" <"$input")
  else
    (cd "$dir/windows/demo" && sh "$wine_run" "$prefix" "$windows" "$@" <"$input")
  fi
}

failed=0
n=0
form() {  # form STDIN ARGS...
  input=$1
  shift
  n=$((n + 1))
  for side in linux windows; do
    run "$side" "$input" "$@" >"$dir/$side.out" 2>"$dir/$side.err"
    echo $? >"$dir/$side.status"
    # The history's forms name entries by the second they were kept, which two runs need not
    # share: with STAMPS=masked each stamp reads as one word.
    if [ "${STAMPS:-}" = masked ]; then
      sed 's/[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]/STAMP/g' \
        "$dir/$side.out" >"$dir/$side.masked" && mv "$dir/$side.masked" "$dir/$side.out"
    fi
  done
  for what in out err status; do
    if ! cmp -s "$dir/linux.$what" "$dir/windows.$what"; then
      echo "aeroscribble $*: the std$what differs (- Linux, + Windows):"
      diff -u "$dir/linux.$what" "$dir/windows.$what" | sed -n '3,40p'
      failed=$((failed + 1))
    fi
  done
}

nothing=/dev/null
form $nothing --version
form $nothing --help
form $nothing -h
form $nothing --bogus
form $nothing --text
form $nothing --text WEATHER
form $nothing --text weather.mem
form $nothing --text EHELP.HLP
form $nothing --text NOPE
form $nothing --text ../notes.txt
form $nothing --find wind
form $nothing --find 'WIND 270'
form $nothing --find '7½'
form $nothing --find 'no such words'
form $nothing --find ''
form $nothing --find fuel .
form $nothing --find fuel nowhere
form $nothing --import ../notes.txt NEWMEMO
form $nothing --text NEWMEMO
form $nothing --import ../notes.txt WEATHER
form $nothing --text WEATHER
# The history: what the import replaced, listed, shown and put back.
STAMPS=masked form $nothing --history WEATHER
form $nothing --text WEATHER --entry 1
form $nothing --history NOPE
form $nothing --restore WEATHER 9
STAMPS=masked form $nothing --restore WEATHER
form $nothing --text WEATHER
form "$dir/linux/notes.txt" --import - FROMIN
form $nothing --text FROMIN
form $nothing --import ../bad.txt BAD
form $nothing --import ../long.txt LONG
form $nothing --import ../notes.txt 'TOO-LONG-NAME'
form $nothing --import ../missing.txt MISSING
form $nothing --import ../notes.txt
form $nothing --demo
form $nothing --text WEATHER --find wind
form $nothing
# Each side's memo files byte for byte after the imports.
for memo in NEWMEMO.MEM WEATHER.MEM FROMIN.MEM; do
  n=$((n + 1))
  if ! cmp "$dir/linux/demo/$memo" "$dir/windows/demo/$memo"; then
    failed=$((failed + 1))
  fi
done
if [ $failed -ne 0 ]; then
  echo "$failed of $n checks differ"
  exit 1
fi
echo "$n checks: the same bytes"
