#!/bin/sh
# aeroscribble.exe under wine in a real terminal (a tmux pane): the home screen, the memo pad,
# the pick list and the editor drawn as the golden screens show them (their characters; the
# clock's row aside), reached with the keys of a PC keyboard, a memo created, typed and
# saved, and " DOS " leaving the window clear. With a Linux program given, it is sent the same keys in a pane of its own, and the
# two memos must be the same bytes. Every wait is bounded (60 s).
# Usage: program_in_tmux.sh WINE_RUN PREFIX PROGRAM GOLDEN_DIR [LINUX_PROGRAM]
# Exit 77 (skipped) without tmux.
set -u
command -v tmux >/dev/null 2>&1 || { echo "skipped: tmux is not installed"; exit 77; }
wine_run=$1 prefix=$2 program=$3 golden=$4 linux=${5:-}
[ -n "$linux" ] && [ ! -x "$linux" ] && linux=
dir=$(mktemp -d /tmp/aero-winprog.XXXXXX) || exit 1
sock=$dir/tmux.sock
trap 'tmux -S "$sock" kill-server 2>/dev/null; rm -rf "$dir"' EXIT

# The golden screens' data: their configuration (yellow on red, GOLDEN BANNER) and memos.
memo() {  # memo FILE LINE...: a memo image, each line at its 70 bytes, NUL elsewhere
  file=$1
  shift
  head -c 1278 /dev/zero >"$file"
  n=0
  for line in "$@"; do
    printf '%s' "$line" | dd of="$file" bs=1 seek=$((n * 70)) conv=notrunc 2>/dev/null
    n=$((n + 1))
  done
}
for side in windows linux; do
  d=$dir/$side
  mkdir -p "$d"
  printf '""\r\nX2\r\nX3\r\nX4\r\n"GOLDEN BANNER"\r\n14\r\n4\r\nX8\r\n' >"$d/XRPARM.OVL"
  memo "$d/PREFLITE.MEM" "Preflight for N4721K, Saturday" "" \
    "- Fuel: top off both tanks, check the sumps." "- Weather: call briefing at 0700."
  memo "$d/WEATHER.MEM" "Winds aloft at 6000: 270 at 15."
  memo "$d/HANGAR.MEM" "Hangar rent due on the first."
done

tmux -f /dev/null -S "$sock" new-session -d -x 80 -y 26 -s t \
  "cd '$dir/windows' && sh '$wine_run' '$prefix' '$program'; echo EXIT=\$?; sleep 120"
tmux -S "$sock" set -g escape-time 0 >/dev/null
if [ -n "$linux" ]; then
  tmux -S "$sock" new-window -d -t t:1 \
    "cd '$dir/linux' && TERM=tmux-256color '$linux'; echo EXIT=\$?; sleep 120"
fi

pane() { tmux -S "$sock" capture-pane -t "$1" -p | sed 's/ *$//'; }
# A golden screen's characters, one row a line, byte 0 and 255 as the blanks they show as.
golden_rows() {
  sed -n '/^Characters/,/^Attributes/p' "$golden/$1.txt" | grep '^[0-9][0-9]|' |
    sed 's/^[0-9][0-9]|//; s/|$//; s/␀/ /g; s/⍽/ /g; s/ *$//'
}
# Waits until the pane shows the golden screen $2, row 3 (the clock) aside.
wait_screen() {
  golden_rows "$2" | sed '3d' >"$dir/want"
  rows=$(pane "$1" | wc -l)
  head -n "$rows" "$dir/want" >"$dir/want.rows"
  i=0
  while [ $i -lt 600 ]; do
    pane "$1" | sed '3d' | head -n "$(wc -l <"$dir/want.rows")" >"$dir/got"
    cmp -s "$dir/got" "$dir/want.rows" && return 0
    sleep 0.1
    i=$((i + 1))
  done
  echo "pane $1 never showed the golden screen $2 (- golden, + pane):"
  diff -u "$dir/want.rows" "$dir/got" | sed -n '3,60p'
  exit 1
}
# Waits until the pane shows $2 anywhere.
wait_text() {
  i=0
  while [ $i -lt 600 ]; do
    case "$(pane "$1")" in *"$2"*) return 0 ;; esac
    sleep 0.1
    i=$((i + 1))
  done
  echo "pane $1 never showed \"$2\":"
  pane "$1"
  exit 1
}
keys() {  # keys PANE KEY...
  p=$1
  shift
  tmux -S "$sock" send-keys -t "$p" "$@"
}

panes="t:0"
[ -n "$linux" ] && panes="t:0 t:1"
for p in $panes; do
  wait_screen "$p" home_screen
  keys "$p" Tab Tab Enter
  wait_screen "$p" memo_pad
  keys "$p" s Down
  wait_screen "$p" pick_list
  # The line's end with ^Q D: tmux's End comes through wine's console as no key.
  keys "$p" Enter Down Down C-q d
  wait_screen "$p" editor
  keys "$p" Escape
  wait_screen "$p" memo_pad
  # A new memo, typed and saved with ESC.
  keys "$p" c
  keys "$p" -l FLT
  wait_screen "$p" name_dialog
  keys "$p" Enter
  wait_text "$p" "AEROSCRIBBLE NOTES EDITOR"
  keys "$p" -l "Wind 270 at 12 kt, gusts 18"
  keys "$p" Enter
  keys "$p" -l "Ceiling 4500 ft"
  keys "$p" Enter Enter
  keys "$p" -l "Altimeter 29.92"
  wait_text "$p" "Altimeter 29.92"
  keys "$p" Escape
  wait_screen "$p" memo_pad
  keys "$p" q
  wait_screen "$p" home_screen
  keys "$p" d
  wait_text "$p" "EXIT=0"
  # " DOS " leaves the window cleared, the prompt (here the status line) at its top left.
  if [ "$(pane "$p" | grep -c .)" != 1 ] || [ "$(pane "$p" | head -n1)" != "EXIT=0" ]; then
    echo "pane $p after \" DOS \" is not clear above and below the prompt:"
    pane "$p"
    exit 1
  fi
done
[ -f "$dir/windows/FLT.MEM" ] || { echo "the typed memo was not saved"; exit 1; }
if [ -n "$linux" ]; then
  cmp "$dir/windows/FLT.MEM" "$dir/linux/FLT.MEM" || {
    echo "the memo typed under wine differs from the one typed on Linux"
    exit 1
  }
  echo "the four screens, the keys and a typed memo came through as on Linux"
else
  echo "the four screens and the keys came through (no Linux program to compare the memo with)"
fi
