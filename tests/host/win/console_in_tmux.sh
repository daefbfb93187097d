#!/bin/sh
# The Windows console terminal under wine in a real terminal (a tmux pane): the demo's
# frame in its colours, the code pages UTF-8 while it runs, every key of a PC keyboard as the
# pair a terminal's key gives, and the console given back at the end (modes, cursor and code
# pages as they were). Every wait is bounded (60 s).
# Usage: console_in_tmux.sh WINE_RUN PREFIX DEMO. Exit 77 (skipped) without tmux.
set -u
command -v tmux >/dev/null 2>&1 || { echo "skipped: tmux is not installed"; exit 77; }
dir=$(mktemp -d /tmp/aero-wincon.XXXXXX) || exit 1
sock=$dir/tmux.sock
trap 'tmux -S "$sock" kill-server 2>/dev/null; rm -rf "$dir"' EXIT
tmux -f /dev/null -S "$sock" new-session -d -x 80 -y 25 -s t \
  "sh '$1' '$2' '$3'; echo EXIT=\$?; sleep 120"
tmux -S "$sock" set -g escape-time 0 >/dev/null

pane() { tmux -S "$sock" capture-pane -t t -p "$@"; }
# Waits until row $1 of the pane (any row for 0) holds $2.
wait_for() {
  i=0
  while [ $i -lt 600 ]; do
    case "$(if [ "$1" = 0 ]; then pane; else pane | sed -n "${1}p"; fi)" in *"$2"*) return 0 ;; esac
    sleep 0.1
    i=$((i + 1))
  done
  echo "row $1 never showed \"$2\"; the pane:"
  pane
  exit 1
}

wait_for 2 "CONSOLE DEMO"
wait_for 1 "╔"
case "$(pane -e | sed -n 1p)" in
  *"[44m╔"*) ;;
  *) echo "the frame is not on blue:"; pane -e | sed -n 1p | cat -v; exit 1 ;;
esac
# While it runs the console reads and writes UTF-8.
wait_for 15 "Code pages 65001/65001"
# Each key with its pair: tmux key name, then "ch,scan". Not Ctrl+Z: wine leaves the
# terminal's signal keys on, and the suspend key stops wine itself (Ctrl+C comes as a
# console control event, which the terminal puts in as the key 3).
n=0
for pair in a:97,30 A:65,30 Enter:13,28 BSpace:8,14 Escape:27,1 Tab:9,15 BTab:0,15 \
            F1:0,59 F10:0,68 Up:0,72 Down:0,80 PPage:0,73 NPage:0,81 IC:0,82 DC:0,83 \
            C-End:0,117 C-Home:0,119 M-x:0,45 M-1:0,120 C-c:3,46 C-s:19,31 C-q:17,16; do
  n=$((n + 1))
  tmux -S "$sock" send-keys -t t "${pair%%:*}"
  wait_for 14 "Key $n: (${pair#*:})"
  last=${pair#*:}
done
tmux -S "$sock" send-keys -t t q
# The console given back: what was drawn stays, and the shell goes on below it.
wait_for 0 "EXIT=0"
wait_for 0 "Key $n: ($last)"
# The modes, the cursor and the code pages as they were before.
wait_for 0 "console put back: yes"
echo "the frame and $n keys came through"
