#!/bin/sh
# aeroscribble.exe under wine prints a memo from the memo pad to the default Windows printer:
# a private CUPS scheduler's queue, which wine lists as a Windows printer of its own driver, so
# the memo is laid out with GDI and reaches the printer as the PostScript of wine's driver.
# The job must be named by the memo and hold the memo pad's print of it, glyph by glyph.
# Every wait is bounded.
# Usage: prints_in_tmux.sh WINE_RUN PREFIX PROGRAM CUPSD_FIXTURE
# PREFIX is a wine prefix of this test's own: the printers wine finds go into its registry.
# Exit 77 (skipped) without tmux, python3 or cupsd.
set -u
wine_run=$1 prefix=$2 program=$3 fixture=$4
for tool in tmux python3; do
  command -v $tool >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
dir=$(mktemp -d /tmp/aero-winprint.XXXXXX) || exit 1
sock=$dir/tmux.sock
trap 'tmux -S "$sock" kill-server 2>/dev/null; sh "$fixture" stop "$dir/cups" 2>/dev/null;
      kill $sink 2>/dev/null; rm -rf "$dir"' EXIT
sink=

# The printer: a listener on a free port that keeps the first job it is sent.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$dir/sink.py" <<'EOF'
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(1)
s.settimeout(240)
c, _ = s.accept()
data = b""
while True:
    b = c.recv(65536)
    if not b:
        break
    data += b
with open(sys.argv[2] + ".part", "wb") as f:
    f.write(data)
import os
os.rename(sys.argv[2] + ".part", sys.argv[2])
EOF
python3 "$dir/sink.py" "$port" "$dir/job.ps" &
sink=$!
sh "$fixture" start "$dir/cups" "$port"
case $? in
  0) ;;
  2) echo "skipped: cupsd is not installed"; exit 77 ;;
  *) echo "the private cupsd did not start"; exit 1 ;;
esac

mkdir -p "$dir/data"
printf '""\r\nX2\r\nX3\r\nX4\r\n"PRINT TEST"\r\n15\r\n1\r\nX8\r\n' >"$dir/data/XRPARM.OVL"
head -c 1278 /dev/zero >"$dir/data/LOG.MEM"
printf 'Fuel 40 gal, oil 6 qt' | dd of="$dir/data/LOG.MEM" conv=notrunc 2>/dev/null

tmux -f /dev/null -S "$sock" new-session -d -x 80 -y 26 -s t \
  "cd '$dir/data' && CUPS_SERVER='$dir/cups/cups.sock' sh '$wine_run' '$prefix' '$program'; echo EXIT=\$?; sleep 120"
tmux -S "$sock" set -g escape-time 0 >/dev/null
pane() { tmux -S "$sock" capture-pane -t t:0 -p; }
wait_text() {  # wait_text TEXT: until the pane shows it (120 s at most)
  i=0
  while [ $i -lt 1200 ]; do
    case "$(pane)" in *"$1"*) return 0 ;; esac
    sleep 0.1
    i=$((i + 1))
  done
  echo "the pane never showed \"$1\":"
  pane
  exit 1
}
keys() { tmux -S "$sock" send-keys -t t:0 "$@"; }

wait_text "PRINT TEST"
keys Tab Tab Enter
wait_text "MEMO PAD"
keys p
wait_text "LOG     .MEM"
keys Enter
i=0
while [ ! -f "$dir/job.ps" ] && [ $i -lt 2400 ]; do
  sleep 0.1
  i=$((i + 1))
done
[ -f "$dir/job.ps" ] || {
  echo "no job reached the printer:"
  pane
  tail -n 20 "$dir/cups/log/error_log" 2>/dev/null
  exit 1
}
wait_text "MEMO PAD"
keys q
wait_text "AEROSCRIBBLE"
keys d
wait_text "EXIT=0"

# The page, read back from the glyphs wine's PostScript draws, and the job's title.
python3 - "$dir/job.ps" <<'EOF'
import re, sys
ps = open(sys.argv[1], "rb").read().decode("latin-1")
names = {"space": " ", "period": ".", "comma": ",", "hyphen": "-", "colon": ":",
         "zero": "0", "one": "1", "two": "2", "three": "3", "four": "4", "five": "5",
         "six": "6", "seven": "7", "eight": "8", "nine": "9"}
text = "".join(names.get(g, g if len(g) == 1 else "?")
               for g in re.findall(r"/(\S+) glyphshow", ps))
want = "Memo File LOG.MEM" + "-" * 61 + "Fuel 40 gal, oil 6 qt"
squeeze = lambda s: s.replace(" ", "")
if not ps.startswith("%!PS") or "%%Title: LOG.MEM" not in ps:
    sys.exit("the job is not the PostScript of a document named LOG.MEM:\n" + ps[:300])
if squeeze(want) not in squeeze(text):
    sys.exit("the page does not hold the memo's print; its glyphs read:\n" + text[:400])
print("the memo reached the default printer laid out with GDI, named LOG.MEM")
EOF
