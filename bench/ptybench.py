#!/usr/bin/env python3
"""Terminal benchmark of AeroScribble against peer editors, in a pseudo-terminal.

Standard library only: os.openpty/fork, select, termios/fcntl (TIOCSWINSZ), /proc for CPU
time and memory. Every program runs in an 80 x 25 pty with TERM=xterm-256color and
LANG/LC_ALL=C.UTF-8 on the same 18-line, 70-column text. Usage:

    python3 bench/ptybench.py --binary build-bench/aeroscribble --runs 3 \
        --out bench/RESULTS.md --raw build-bench/bench/raw.json

--from-raw RAW rewrites the report (with bench/notes.md) from an earlier raw file.

See bench/run, which builds the binary, installs the peers and calls this script.
"""

import argparse
import datetime
import errno
import fcntl
import json
import os
import platform
import random
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLS = 25, 80
QUIET = 0.100          # output quiet this long = frame complete / screen settled
KEY_LIMIT = 2.0        # give up waiting for a key's first output after this long
TYPED_KEYS = 50        # measured keys per kind
WARMUP_KEYS = 5        # keys sent first and not counted (steady state)
IDLE_SECONDS = 10.0
PASTE_CHARS = 2000
CLK_TCK = os.sysconf("SC_CLK_TCK")

# Keys are sent only in this part of each wall-clock second, so a clock that redraws when
# its seconds change (the editor's row 3) never falls into a measured window.
PHASE_FROM, PHASE_TO = 0.12, 0.74


# ----------------------------------------------------------------------------------------
# A small screen model: enough of xterm to read back what each program shows.

class Screen:
    """Cells, cursor and the few modes a driver needs (cursor-key mode, bracketed paste)."""

    def __init__(self, rows=ROWS, cols=COLS):
        self.rows, self.cols = rows, cols
        self.main = self._blank()
        self.alt = self._blank()
        self.cells = self.main
        self.r = self.c = 0
        self.saved = (0, 0)
        self.top, self.bottom = 0, rows - 1
        self.app_cursor = False
        self.bracketed_paste = False
        self.pending_wrap = False
        self.last_char = " "
        self.state = "ground"
        self.seq = ""
        self.utf8 = b""
        self.dec_graphics = False
        self.replies = []    # answers a terminal owes the program (cursor position reports)

    def _blank(self):
        return [[" "] * self.cols for _ in range(self.rows)]

    def text(self):
        return "\n".join("".join(row) for row in self.cells)

    def row_text(self, r):
        return "".join(self.cells[r])

    def feed(self, data: bytes):
        for b in data:
            self._byte(b)

    def _byte(self, b):
        st = self.state
        if st == "ground":
            if self.utf8:
                self.utf8 += bytes([b])
                need = 2 if self.utf8[0] >= 0xC0 else 1
                need = 3 if self.utf8[0] >= 0xE0 else need
                need = 4 if self.utf8[0] >= 0xF0 else need
                if len(self.utf8) >= need:
                    ch = self.utf8.decode("utf-8", "replace")
                    self.utf8 = b""
                    self._put(ch)
                return
            if b == 0x1B:
                self.state, self.seq = "esc", ""
            elif b >= 0xC0:
                self.utf8 = bytes([b])
            elif b >= 0x20 and b != 0x7F:
                ch = chr(b)
                if self.dec_graphics and ch in "jklmnqtuvwx":
                    ch = "+" if ch in "jklmn" else ("-" if ch == "q" else ("|" if ch == "x" else "+"))
                self._put(ch)
            else:
                self._control(b)
        elif st == "esc":
            ch = chr(b)
            if ch == "[":
                self.state, self.seq = "csi", ""
            elif ch == "]":
                self.state, self.seq = "osc", ""
            elif ch in "()*+":
                self.state, self.seq = "charset", ch
            elif ch in "P_^X":
                self.state, self.seq = "string", ""
            elif ch == "#" or ch == " " or ch == "%":
                self.state = "skip1"
            else:
                self.state = "ground"
                self._esc(ch)
        elif st == "csi":
            ch = chr(b)
            if 0x40 <= b <= 0x7E:
                self.state = "ground"
                self._csi(self.seq, ch)
            else:
                self.seq += ch
        elif st == "osc":
            if b == 0x07:
                self.state = "ground"
            elif b == 0x1B:
                self.state = "osc_esc"
        elif st == "osc_esc":
            self.state = "ground" if b == ord("\\") else "osc"
        elif st == "string":
            if b == 0x1B:
                self.state = "string_esc"
        elif st == "string_esc":
            self.state = "ground" if b == ord("\\") else "string"
        elif st == "charset":
            if self.seq == "(":
                self.dec_graphics = chr(b) == "0"
            self.state = "ground"
        elif st == "skip1":
            self.state = "ground"

    def _control(self, b):
        if b == 0x0D:
            self.c, self.pending_wrap = 0, False
        elif b == 0x0A or b == 0x0B or b == 0x0C:
            self._linefeed()
        elif b == 0x08:
            self.c, self.pending_wrap = max(0, self.c - 1), False
        elif b == 0x09:
            self.c = min(self.cols - 1, (self.c // 8 + 1) * 8)
        elif b == 0x0E:
            self.dec_graphics = True
        elif b == 0x0F:
            self.dec_graphics = False

    def _linefeed(self):
        self.pending_wrap = False
        if self.r == self.bottom:
            self._scroll_up(1)
        elif self.r < self.rows - 1:
            self.r += 1

    def _scroll_up(self, n, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            del self.cells[top]
            self.cells.insert(self.bottom, [" "] * self.cols)

    def _scroll_down(self, n, top=None):
        top = self.top if top is None else top
        for _ in range(n):
            del self.cells[self.bottom]
            self.cells.insert(top, [" "] * self.cols)

    def _put(self, ch):
        if self.pending_wrap:
            self.c = 0
            self._linefeed()
        self.cells[self.r][self.c] = ch
        self.last_char = ch
        if self.c == self.cols - 1:
            self.pending_wrap = True
        else:
            self.c += 1

    def _esc(self, ch):
        if ch == "7":
            self.saved = (self.r, self.c)
        elif ch == "8":
            self.r, self.c = self.saved
        elif ch == "D":
            self._linefeed()
        elif ch == "E":
            self.c = 0
            self._linefeed()
        elif ch == "M":
            if self.r == self.top:
                self._scroll_down(1)
            elif self.r > 0:
                self.r -= 1
        elif ch == "c":
            self.__init__(self.rows, self.cols)
        elif ch == "=" or ch == ">":
            pass

    def _csi(self, seq, final):
        private = seq[:1] if seq[:1] in "?>=<" else ""
        body = seq[len(private):].rstrip(" !\"$'")
        parts = body.split(";") if body else []
        try:
            nums = [int(p.split(":")[0]) if p.split(":")[0] else 0 for p in parts]
        except ValueError:
            nums = []

        def arg(i, default=1):
            v = nums[i] if i < len(nums) else 0
            return v if v else default

        self.pending_wrap = False if final not in "m" else self.pending_wrap
        if private == "?" and final in "hl":
            on = final == "h"
            for n in nums:
                if n == 1:
                    self.app_cursor = on
                elif n == 2004:
                    self.bracketed_paste = on
                elif n in (47, 1047, 1049):
                    if n == 1049 and on:
                        self.saved = (self.r, self.c)
                    self.cells = self.alt if on else self.main
                    if on:
                        for row in self.alt:
                            row[:] = [" "] * self.cols
                    if n == 1049 and not on:
                        self.r, self.c = self.saved
            return
        if private:
            return
        if final in "Hf":
            self.r = min(self.rows - 1, arg(0) - 1)
            self.c = min(self.cols - 1, arg(1) - 1)
        elif final == "A":
            self.r = max(0, self.r - arg(0))
        elif final in "Be":
            self.r = min(self.rows - 1, self.r + arg(0))
        elif final in "Ca":
            self.c = min(self.cols - 1, self.c + arg(0))
        elif final == "D":
            self.c = max(0, self.c - arg(0))
        elif final == "E":
            self.r, self.c = min(self.rows - 1, self.r + arg(0)), 0
        elif final == "F":
            self.r, self.c = max(0, self.r - arg(0)), 0
        elif final in "G`":
            self.c = min(self.cols - 1, arg(0) - 1)
        elif final == "d":
            self.r = min(self.rows - 1, arg(0) - 1)
        elif final == "K":
            mode = nums[0] if nums else 0
            row = self.cells[self.r]
            if mode == 0:
                row[self.c:] = [" "] * (self.cols - self.c)
            elif mode == 1:
                row[: self.c + 1] = [" "] * (self.c + 1)
            else:
                row[:] = [" "] * self.cols
        elif final == "J":
            mode = nums[0] if nums else 0
            if mode == 0:
                self.cells[self.r][self.c:] = [" "] * (self.cols - self.c)
                for r in range(self.r + 1, self.rows):
                    self.cells[r][:] = [" "] * self.cols
            elif mode == 1:
                for r in range(0, self.r):
                    self.cells[r][:] = [" "] * self.cols
                self.cells[self.r][: self.c + 1] = [" "] * (self.c + 1)
            else:
                for r in range(self.rows):
                    self.cells[r][:] = [" "] * self.cols
        elif final == "X":
            n = min(arg(0), self.cols - self.c)
            self.cells[self.r][self.c:self.c + n] = [" "] * n
        elif final == "@":
            n = min(arg(0), self.cols - self.c)
            row = self.cells[self.r]
            row[self.c:] = ([" "] * n + row[self.c:])[: self.cols - self.c]
        elif final == "P":
            n = min(arg(0), self.cols - self.c)
            row = self.cells[self.r]
            row[self.c:] = row[self.c + n:] + [" "] * n
        elif final == "b":
            for _ in range(arg(0)):
                self._put(self.last_char)
        elif final == "L":
            if self.top <= self.r <= self.bottom:
                self._scroll_down(arg(0), top=self.r)
        elif final == "M":
            if self.top <= self.r <= self.bottom:
                self._scroll_up(arg(0), top=self.r)
        elif final == "S":
            self._scroll_up(arg(0))
        elif final == "T":
            self._scroll_down(arg(0))
        elif final == "r":
            self.top = arg(0) - 1
            self.bottom = min(self.rows - 1, arg(1, self.rows) - 1)
            self.r = self.c = 0
        elif final == "s":
            self.saved = (self.r, self.c)
        elif final == "u":
            self.r, self.c = self.saved
        elif final == "n" and nums[:1] == [6]:
            self.replies.append(f"\x1b[{self.r + 1};{self.c + 1}R".encode())


# ----------------------------------------------------------------------------------------
# One program in a pty.

class Session:
    """A program started in an 80 x 25 pty; every byte it writes is timed and kept."""

    def __init__(self, argv, cwd, env):
        self.argv = argv
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.t_start = time.perf_counter()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                os.chdir(cwd)
                os.execvpe(argv[0], argv, env)
            except BaseException:
                os._exit(127)
        os.close(slave)
        self.pid = pid
        self.fd = master
        fl = fcntl.fcntl(master, fcntl.F_GETFL)
        fcntl.fcntl(master, fcntl.F_SETFL, fl | os.O_NONBLOCK)
        self.screen = Screen()
        self.total = 0
        self.eof = False
        self.status = None

    # -- output ---------------------------------------------------------------------------
    def _read_ready(self, timeout):
        """Reads what is there within timeout; returns (bytes, time of the read)."""
        if self.eof:
            time.sleep(max(0.0, timeout))
            return b"", time.perf_counter()
        r, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        now = time.perf_counter()
        if not r:
            return b"", now
        try:
            data = os.read(self.fd, 65536)
        except OSError as e:
            if e.errno == errno.EIO:
                self.eof = True
                return b"", now
            raise
        if not data:
            self.eof = True
            return b"", now
        self.total += len(data)
        self.screen.feed(data)
        if self.screen.replies:
            for reply in self.screen.replies:
                self._write(reply)
            self.screen.replies.clear()
        return data, now

    def pump(self, seconds):
        """Reads (and counts) output for the given time; returns the byte count."""
        end = time.perf_counter() + seconds
        n = 0
        while True:
            left = end - time.perf_counter()
            if left <= 0:
                return n
            data, _ = self._read_ready(left)
            n += len(data)

    def settle(self, since, limit=KEY_LIMIT, quiet=QUIET, first_limit=None):
        """Waits for output after `since`, then for QUIET without output.

        Returns (time of first byte, time of last byte, bytes); times are None when
        nothing came within first_limit (default: limit)."""
        first_limit = limit if first_limit is None else first_limit
        t_first = t_last = None
        n = 0
        while True:
            now = time.perf_counter()
            if t_first is None:
                left = since + first_limit - now
                if left <= 0:
                    return None, None, n
            else:
                left = min(t_last + quiet - now, since + limit - now)
                if left <= 0:
                    return t_first, t_last, n
            data, t = self._read_ready(left)
            if data:
                if t_first is None:
                    t_first = t
                t_last = t
                n += len(data)
            elif self.eof:
                return t_first, t_last, n

    # -- input ----------------------------------------------------------------------------
    def _write(self, data):
        view = memoryview(data)
        while view:
            try:
                k = os.write(self.fd, view)
                view = view[k:]
            except BlockingIOError:
                select.select([], [self.fd], [], 0.05)
                self._read_ready(0)

    def wait_phase(self):
        """Holds until the wall-clock second is in the send window (output keeps flowing)."""
        phase = time.time() % 1.0
        if PHASE_FROM <= phase <= PHASE_TO:
            return
        wait = (1.0 - phase + PHASE_FROM) if phase > PHASE_TO else (PHASE_FROM - phase)
        self.pump(wait)

    def key(self, data, quiet=QUIET, limit=KEY_LIMIT):
        """Sends one key in the send window; times its first output and its settling."""
        self.wait_phase()
        self.pump(0.0)
        t_send = time.perf_counter()
        wall_send = time.time()
        self._write(data)
        t_first, t_last, n = self.settle(t_send, limit=limit, quiet=quiet)
        crossed = (wall_send + (t_last - t_send if t_last else 0.0)) // 1 != wall_send // 1
        return {
            "latency": None if t_first is None else t_first - t_send,
            "settle": None if t_last is None else t_last - t_send,
            "bytes": n,
            "crossed_second": bool(crossed),
            "wall_send": wall_send,
        }

    def send(self, data, quiet=QUIET, limit=5.0):
        """Sends keys without measuring them and waits until the screen settles."""
        self._write(data)
        self.settle(time.perf_counter(), limit=limit, quiet=quiet, first_limit=0.5)

    # -- process --------------------------------------------------------------------------
    def cpu_ticks(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])   # utime + stime (fields 14, 15)

    def cpu_ns(self):
        total = 0
        for tid in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass
        return total

    def context_switches(self):
        """Voluntary plus involuntary context switches of every thread: its wake-ups."""
        total = 0
        for tid in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{tid}/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches:",
                                            "nonvoluntary_ctxt_switches:")):
                            total += int(line.split()[1])
            except OSError:
                pass
        return total

    def status_kb(self, field):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return None

    def wait_exit(self, timeout=5.0):
        end = time.perf_counter() + timeout
        while time.perf_counter() < end:
            pid, st = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(st)
                return self.status
            self._read_ready(0.02)
        return None

    def close(self):
        if self.status is None:
            if self.wait_exit(0.1) is None:
                for sig in (signal.SIGTERM, signal.SIGKILL):
                    try:
                        os.kill(self.pid, sig)
                    except ProcessLookupError:
                        pass
                    if self.wait_exit(2.0) is not None:
                        break
                self.killed = True
        try:
            os.close(self.fd)
        except OSError:
            pass


# ----------------------------------------------------------------------------------------
# The texts.

WORDS = ("runway heading wind altitude flaps gear trim cabin fuel clearance tower ground "
         "approach holding vector descent climb cruise taxi checklist pitot static yaw bank "
         "rudder aileron elevator throttle mixture carb heat magneto radio beacon marker "
         "glide slope flare touchdown rollout brakes spoiler chart notam metar squawk ident "
         "ceiling visibility gust crosswind density pressure compass gyro horizon").split()


def memo_lines():
    """18 lines of at most 70 columns of words, the same for every program."""
    rnd = random.Random(1278)
    lines = []
    for _ in range(18):
        line = ""
        while True:
            w = rnd.choice(WORDS)
            cand = (line + " " + w) if line else w
            if len(cand) > 70:
                break
            line = cand
        lines.append(line)
    return lines


def paste_text():
    """PASTE_CHARS characters of words separated by single spaces."""
    rnd = random.Random(2000)
    out = ""
    while len(out) < PASTE_CHARS:
        out += (" " if out else "") + rnd.choice(WORDS)
    out = out[:PASTE_CHARS]
    if out.endswith(" "):
        out = out[:-1] + "x"
    return out


def memo_image(lines):
    body = b"".join(l.ljust(70).encode("ascii") for l in lines)
    return body + b"\0" * 18


def plain_text(lines):
    return "".join(l + "\n" for l in lines)


# ----------------------------------------------------------------------------------------
# The programs.

def ctrl(ch):
    return bytes([ord(ch.upper()) - 64])


def arrow(screen, which):
    return (b"\x1bO" if screen.app_cursor else b"\x1b[") + which.encode()


class Program:
    name = "?"
    kind = "peer"
    bracket_paste_ok = True

    def version(self):
        return ""

    def argv(self, path):
        raise NotImplementedError

    def env(self, scratch):
        return {}

    def before_edit(self, s):
        """Keys that put the program into typing mode (none for most)."""

    def quit_discard(self, s):
        raise NotImplementedError

    def save_and_quit(self, s):
        raise NotImplementedError


def deb_version(pkg):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], capture_output=True,
                              text=True, check=False).stdout.strip()
    except OSError:
        return ""


class Nano(Program):
    name = "nano"

    def version(self):
        return f"nano {deb_version('nano')}"

    def argv(self, path):
        return ["nano", path]

    def quit_discard(self, s):
        s.send(ctrl("x"))
        s.send(b"n")

    def save_and_quit(self, s):
        s.send(ctrl("s"))
        s.send(ctrl("x"))


class Vim(Program):
    name = "vim"

    def version(self):
        return f"vim {deb_version('vim')} (-u NONE -N)"

    def argv(self, path):
        return ["vim", "-u", "NONE", "-N", path]

    def before_edit(self, s):
        s.send(b"i")

    def quit_discard(self, s):
        s.send(b"\x1b", quiet=0.2)
        s.send(b":q!\r")

    def save_and_quit(self, s):
        s.send(b"\x1b", quiet=0.2)
        s.send(b":wq\r")


class Micro(Program):
    name = "micro"

    def version(self):
        return f"micro {deb_version('micro')}"

    def argv(self, path):
        return ["micro", path]

    def env(self, scratch):
        cfg = os.path.join(scratch, "micro-config")
        os.makedirs(cfg, exist_ok=True)
        return {"MICRO_CONFIG_HOME": cfg}

    def quit_discard(self, s):
        s.send(ctrl("q"))
        s.send(b"n")

    def save_and_quit(self, s):
        s.send(ctrl("s"))
        s.send(ctrl("q"))


class Joe(Program):
    name = "joe"
    exe = "joe"

    def version(self):
        return f"{self.exe} (joe {deb_version('joe')})"

    def argv(self, path):
        return [self.exe, path]

    def quit_discard(self, s):
        s.send(ctrl("k"))
        s.send(b"q")
        s.send(b"y")

    def save_and_quit(self, s):
        s.send(ctrl("k"))
        s.send(b"x")


class Jstar(Joe):
    name = "jstar"
    exe = "jstar"


class Aero(Program):
    """AeroScribble: the editor is reached from the home screen through the memo pad."""
    name = "aeroscribble"
    kind = "us"

    def __init__(self, binary):
        self.binary = os.path.abspath(binary)

    def version(self):
        return f"aeroscribble {self.build_id()}"

    def build_id(self):
        src = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        head = ""
        try:
            # git knows the commit of a worktree too, whose .git is a file.
            head = subprocess.run(["git", "-C", src, "rev-parse", "HEAD"], capture_output=True,
                                  text=True, check=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            pass
        st = os.stat(self.binary)
        built = datetime.datetime.fromtimestamp(st.st_mtime).strftime("%Y-%m-%d %H:%M")
        return f"1.0.0, commit {head[:12] or '?'} + work tree, Release build of {built}"

    def argv(self, path):
        return [self.binary]

    @staticmethod
    def write_config(scratch):
        with open(os.path.join(scratch, "XRPARM.OVL"), "wb") as f:
            f.write(b'""\r\nx\r\nx\r\nx\r\n"BENCH"\r\n15\r\n1\r\nx\r\n')

    def journey(self, s):
        """Home screen -> memo pad -> select -> first memo; returns the per-step timings."""
        steps = []
        for name, k in (("TAB", b"\t"), ("TAB", b"\t"), ("ENTER (memo pad)", b"\r"),
                        ("s (select)", b"s"), ("ENTER (open memo)", b"\r")):
            r = s.key(k, limit=5.0)
            r["step"] = name
            steps.append(r)
        return steps

    def quit_discard(self, s):
        s.send(b"\x1b", quiet=0.2)
        s.send(b"q", quiet=0.2)
        s.send(b"d", quiet=0.2)

    save_and_quit = quit_discard


# ----------------------------------------------------------------------------------------
# Measurements.

BASE_ENV = {
    "TERM": "xterm-256color",
    "LANG": "C.UTF-8",
    "LC_ALL": "C.UTF-8",
    "PATH": "/usr/local/bin:/usr/bin:/bin",
}


def make_env(prog, scratch):
    env = dict(BASE_ENV)
    home = os.path.join(scratch, "home")
    os.makedirs(home, exist_ok=True)
    env["HOME"] = home
    env.update(prog.env(scratch))
    return env


def wait_frame(s):
    """Start to the first complete frame: first output, then QUIET without output."""
    t_first, t_last, n = s.settle(s.t_start, limit=15.0, first_limit=10.0)
    return None if t_last is None else t_last - s.t_start, n


def screen_has(s, text):
    return text in s.screen.text()


def med(xs):
    xs = [x for x in xs if x is not None]
    return statistics.median(xs) if xs else None


def p95(xs):
    xs = sorted(x for x in xs if x is not None)
    if not xs:
        return None
    k = max(0, min(len(xs) - 1, int(round(0.95 * len(xs) + 0.5)) - 1))
    return xs[k]


def measure_keys(s, keydata_fn, count=TYPED_KEYS, warmup=WARMUP_KEYS, max_extra=8):
    """Warm-up keys, then `count` measured keys; a sample whose window crossed a wall-clock
    second (the editor clock may have redrawn in it) is replaced by one more key."""
    for _ in range(warmup):
        s.key(keydata_fn())
    samples, dropped = [], 0
    while len(samples) < count:
        r = s.key(keydata_fn())
        if r["crossed_second"] and dropped < max_extra:
            dropped += 1
            continue
        samples.append(r)
    return samples, dropped


def session_main(prog, lines, workdir):
    """The editing session: start, open, moves, typing, idle, memory, quit."""
    scratch = tempfile.mkdtemp(prefix=f"{prog.name}-", dir=workdir)
    res = {"program": prog.name}
    if prog.kind == "us":
        Aero.write_config(scratch)
        with open(os.path.join(scratch, "BENCH.MEM"), "wb") as f:
            f.write(memo_image(lines))
        path = None
    else:
        path = "memo.txt"
        with open(os.path.join(scratch, path), "w") as f:
            f.write(plain_text(lines))
    s = Session(prog.argv(path), scratch, make_env(prog, scratch))
    try:
        res["start_frame_s"], res["start_frame_bytes"] = wait_frame(s)
        if prog.kind == "us":
            res["home_screen_ok"] = screen_has(s, "BENCH")
            steps = prog.journey(s)
            res["journey"] = steps
            res["editor_open_key_s"] = steps[-1]["settle"]
            res["editor_open_bytes"] = steps[-1]["bytes"]
            settles = [st["settle"] for st in steps]
            res["editor_open_total_s"] = (None if None in settles or res["start_frame_s"] is None
                                          else res["start_frame_s"] + sum(settles))
        res["text_shown"] = screen_has(s, lines[0][:40]) and screen_has(s, lines[8][:40])
        prog.before_edit(s)
        # To line 9, column 5.
        s.send(arrow(s.screen, "B") * 8 + arrow(s.screen, "C") * 4)
        moves, dropped_m = measure_keys(s, lambda: arrow(s.screen, "C"))
        # To line 10, column 5.
        s.send(arrow(s.screen, "B") + arrow(s.screen, "D") * (WARMUP_KEYS + len(moves) + dropped_m))
        typed, dropped_t = measure_keys(s, lambda: b"k")
        res["move_bytes"] = med([m["bytes"] for m in moves])
        res["move_latency_med_s"] = med([m["latency"] for m in moves])
        res["move_latency_p95_s"] = p95([m["latency"] for m in moves])
        res["type_bytes"] = med([t["bytes"] for t in typed])
        res["type_latency_med_s"] = med([t["latency"] for t in typed])
        res["type_latency_p95_s"] = p95([t["latency"] for t in typed])
        res["type_no_output"] = sum(1 for t in typed if t["latency"] is None)
        res["dropped_samples"] = dropped_m + dropped_t
        res["samples"] = {
            "move_latency_us": [None if m["latency"] is None else round(m["latency"] * 1e6, 1)
                                for m in moves],
            "move_bytes": [m["bytes"] for m in moves],
            "type_latency_us": [None if t["latency"] is None else round(t["latency"] * 1e6, 1)
                                for t in typed],
            "type_bytes": [t["bytes"] for t in typed],
        }
        res["line10_shown"] = s.screen.text().count("k" * 20) > 0
        # Idle with the editor open, from the moment the last key settled: the 10 s take in
        # whatever the program writes after the last change, its unsaved record included.
        w0 = s.context_switches()
        c0, n0, t0 = s.cpu_ticks(), s.cpu_ns(), time.perf_counter()
        wall0 = time.time()
        idle_bytes = s.pump(IDLE_SECONDS)
        c1, n1, t1 = s.cpu_ticks(), s.cpu_ns(), time.perf_counter()
        res["idle_state_writes"] = state_writes(scratch, wall0, time.time())
        res["idle_wakeups_per_s"] = (s.context_switches() - w0) / (t1 - t0)
        res["idle_cpu_ticks"] = c1 - c0
        res["idle_cpu_pct"] = 100.0 * (c1 - c0) / CLK_TCK / (t1 - t0)
        res["idle_cpu_pct_ns"] = 100.0 * (n1 - n0) / 1e9 / (t1 - t0)
        res["idle_bytes_per_s"] = idle_bytes / (t1 - t0)
        res["vm_hwm_kb"] = s.status_kb("VmHWM")
        res["threads"] = len(os.listdir(f"/proc/{s.pid}/task"))
        prog.quit_discard(s)
        res["exit_status"] = s.wait_exit(5.0)
        if prog.kind == "us":
            with open(os.path.join(scratch, "BENCH.MEM"), "rb") as f:
                saved = f.read()
            line10 = saved[9 * 70:10 * 70]
            want = len(typed) + WARMUP_KEYS + dropped_t
            res["saved_typing_ok"] = line10[4:4 + want] == b"k" * want
    finally:
        s.close()
        res["killed"] = getattr(s, "killed", False)
    shutil.rmtree(scratch, ignore_errors=True)
    return res


def state_writes(scratch, since, until):
    """Files under the scratch HOME's state directory (where AeroScribble keeps its history
    and the unsaved record) last written between since and until (wall clock)."""
    n = 0
    for top, _, files in os.walk(os.path.join(scratch, "home", ".local", "state")):
        for name in files:
            try:
                if since <= os.stat(os.path.join(top, name)).st_mtime <= until:
                    n += 1
            except OSError:
                pass
    return n


SYSCALL_KEYS = 30      # typed keys whose system calls are counted


def count_syscalls(trace, windows):
    """The system calls of the traced program (strace -f -ttt) that began in each window."""
    times = []
    with open(trace) as f:
        for line in f:
            parts = line.split(None, 2)
            if len(parts) < 3 or parts[2].startswith(("+++", "---")):
                continue
            try:
                times.append(float(parts[1]))
            except ValueError:
                continue
    return [sum(1 for t in times if a <= t <= b) for a, b in windows]


def session_syscalls(prog, lines, workdir):
    """System calls a typed key: the program runs under strace; each key is sent alone, as in
    session_main, and the calls that begin from its sending until its output has settled
    (the wait for the next key included) are its own."""
    if shutil.which("strace") is None:
        return {}
    scratch = tempfile.mkdtemp(prefix=f"{prog.name}-strace-", dir=workdir)
    trace = os.path.join(scratch, "trace")
    if prog.kind == "us":
        Aero.write_config(scratch)
        with open(os.path.join(scratch, "BENCH.MEM"), "wb") as f:
            f.write(memo_image(lines))
        path = None
    else:
        path = "memo.txt"
        with open(os.path.join(scratch, path), "w") as f:
            f.write(plain_text(lines))
    argv = ["strace", "-f", "-qq", "-ttt", "-o", trace] + prog.argv(path)
    s = Session(argv, scratch, make_env(prog, scratch))
    res = {}
    try:
        wait_frame(s)
        if prog.kind == "us":
            prog.journey(s)
        prog.before_edit(s)
        s.send(arrow(s.screen, "B") * 9 + arrow(s.screen, "C") * 4)
        typed, _ = measure_keys(s, lambda: b"k", count=SYSCALL_KEYS)
        prog.quit_discard(s)
        s.wait_exit(5.0)
    finally:
        s.close()
    windows = [(t["wall_send"], t["wall_send"] + (t["settle"] or 0.0) + 0.005) for t in typed]
    counts = count_syscalls(trace, windows)
    res["syscalls_per_key"] = statistics.median(counts) if counts else None
    res["syscalls_samples"] = counts
    shutil.rmtree(scratch, ignore_errors=True)
    return res


def check_paste_words(saved_text, paste):
    """Characters of the paste that arrived in order: the saved words must be the paste's
    words from the start (the last one may be cut). Returns (ok, chars in order)."""
    got = saved_text.split()
    want = paste.split()
    if not got:
        return False, 0
    for i, w in enumerate(got):
        if i >= len(want):
            return False, 0
        if w != want[i] and not (i == len(got) - 1 and want[i].startswith(w)):
            return False, 0
    return True, len(" ".join(got))


def session_paste(prog, workdir):
    scratch = tempfile.mkdtemp(prefix=f"{prog.name}-paste-", dir=workdir)
    paste = paste_text()
    res = {"program": prog.name}
    if prog.kind == "us":
        Aero.write_config(scratch)
        target = os.path.join(scratch, "BENCH.MEM")
        with open(target, "wb") as f:
            f.write(b"\0" * 1278)
        path = None
    else:
        path = "paste.txt"
        target = os.path.join(scratch, path)
    s = Session(prog.argv(path), scratch, make_env(prog, scratch))
    try:
        wait_frame(s)
        if prog.kind == "us":
            prog.journey(s)
        prog.before_edit(s)
        data = paste.encode()
        res["bracketed"] = s.screen.bracketed_paste
        if s.screen.bracketed_paste:
            data = b"\x1b[200~" + data + b"\x1b[201~"
        r = s.key(data, limit=30.0)
        res["paste_settle_s"] = r["settle"]
        res["paste_bytes"] = r["bytes"]
        res["paste_tail_on_screen"] = paste[-20:] in s.screen.text().replace("\n", "")
        s.pump(0.2)
        prog.save_and_quit(s)
        res["exit_status"] = s.wait_exit(5.0)
    finally:
        s.close()
        res["killed"] = getattr(s, "killed", False)
    try:
        with open(target, "rb") as f:
            saved = f.read()
    except OSError:
        saved = b""
    if prog.kind == "us":
        body = saved[:1260].replace(b"\0", b" ").decode("latin-1")
        ok, n = check_paste_words(body, paste)
        res["paste_in_order"] = ok
        res["paste_chars_arrived"] = n
        # The editor is full when position 1259 holds a typed character (1260 never takes one).
        res["paste_editor_full"] = len(saved) >= 1259 and saved[1258] not in (0, 32)
        res["paste_all_ok"] = ok and res["paste_editor_full"]
        res["paste_capacity_note"] = "1259 typed positions"
    else:
        text = saved.decode("utf-8", "replace")
        ok = " ".join(text.split()) == paste
        res["paste_in_order"] = ok
        res["paste_chars_arrived"] = check_paste_words(text, paste)[1]
        res["paste_all_ok"] = ok
    shutil.rmtree(scratch, ignore_errors=True)
    return res


# ----------------------------------------------------------------------------------------
# Select in the memo pad with many memos: the pick list reads, sorts and shows them.

SELECT_COUNTS = (10, 100, 1000, 2000, 10000)
SELECT_KEYS = 20       # measured Select keys per session (each followed by ESC, not measured)


def select_memo_names(count):
    """count distinct 8-character memo names in a shuffled order (fixed seed), as a user's
    directory would hold them: a file system gives them in no particular order."""
    rnd = random.Random(count)
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    names = set()
    while len(names) < count:
        names.add("".join(rnd.choice(letters) for _ in range(rnd.randint(1, 8))))
    names = sorted(names)
    rnd.shuffle(names)
    return names


def session_select(binary, count, workdir, keys=SELECT_KEYS):
    """Home screen -> memo pad, then Select (s) and ESC, `keys` times: the time from each s
    to the last byte of the settled list (100 ms quiet not counted)."""
    prog = Aero(binary)
    scratch = tempfile.mkdtemp(prefix=f"select-{count}-", dir=workdir)
    Aero.write_config(scratch)
    image = memo_image(memo_lines())
    names = select_memo_names(count)
    for name in names:
        with open(os.path.join(scratch, name + ".MEM"), "wb") as f:
            f.write(image)
    s = Session(prog.argv(None), scratch, make_env(prog, scratch))
    res = {"memos": count}
    try:
        wait_frame(s)
        for k in (b"\t", b"\t", b"\r"):
            s.key(k, limit=5.0)
        first = min(names)
        settles, listed = [], True
        for _ in range(keys):
            r = s.key(b"s", limit=5.0)
            settles.append(r["settle"])
            # The first name in byte order heads the list (its base padded to 8).
            listed = listed and f" {first:<8}.MEM " in s.screen.text()
            # Past 2,000 the list keeps the first 2,000 by name and row 24 counts the rest.
            if count > 2000:
                listed = listed and f"{count - 2000} more memos not listed" in s.screen.text()
            s.send(b"\x1b", quiet=0.2)
        res["select_settle_s"] = med(settles)
        res["select_settle_max_s"] = max((x for x in settles if x is not None), default=None)
        res["select_samples_ms"] = [None if x is None else round(x * 1000, 3) for x in settles]
        res["select_list_ok"] = listed
        s.send(b"\x1b", quiet=0.2)    # memo pad -> home screen
    finally:
        s.close()
    shutil.rmtree(scratch, ignore_errors=True)
    return res


def run_select(args):
    """The Select figures: one session per memo count and run; medians over the runs."""
    counts = [int(c) for c in args.select.split(",")]
    workdir = tempfile.mkdtemp(prefix="aero-bench-select-")
    runs = []
    try:
        for i in range(args.runs):
            run = {}
            for n in counts:
                print(f"select run {i + 1}/{args.runs}: {n} memos ...", file=sys.stderr, flush=True)
                run[str(n)] = session_select(args.binary, n, workdir)
                print("  " + json.dumps({k: v for k, v in run[str(n)].items()
                                         if k != "select_samples_ms"}), file=sys.stderr)
            runs.append(run)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    if args.raw:
        os.makedirs(os.path.dirname(os.path.abspath(args.raw)), exist_ok=True)
        with open(args.raw, "w") as f:
            json.dump({"runs": runs}, f, indent=1)
    lines = ["| memos | Select to settled list, median (ms) | slowest run median (ms) | "
             "list correct |", "|---|---|---|---|"]
    for n in counts:
        meds = [r[str(n)]["select_settle_s"] for r in runs
                if r[str(n)]["select_settle_s"] is not None]
        ok = all(r[str(n)]["select_list_ok"] for r in runs)
        lines.append(f"| {n:,} | {fmt(med(meds), 'ms', 1000)} | "
                     f"{fmt(max(meds) if meds else None, 'ms', 1000)} | {'yes' if ok else 'NO'} |")
    goals = [(2000, 0.010), (10000, 0.050)]
    shown = False
    for n, limit in goals:
        goal = [r[str(n)]["select_settle_s"] for r in runs
                if str(n) in r and r[str(n)]["select_settle_s"] is not None]
        if not goal:
            continue
        g = med(goal)
        if not shown:
            lines.append("")
            shown = True
        lines.append(f"Goal: {n:,} memos in at most {limit * 1000:.0f} ms: {fmt(g, 'ms', 1000)} ms, "
                     f"{'met' if g is not None and g <= limit else 'MISSED'}.")
    print("\n".join(lines))


# ----------------------------------------------------------------------------------------
# Report.

def machine():
    model, cores = "?", 0
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name") and model == "?":
                    model = line.split(":", 1)[1].strip()
                if line.startswith("processor"):
                    cores += 1
    except OSError:
        pass
    mem = "?"
    try:
        with open("/proc/meminfo") as f:
            mem = f"{int(f.readline().split()[1]) // 1024} MiB"
    except OSError:
        pass
    return model, cores, " ".join(platform.uname()), mem


METRICS = [
    # key, label, unit/scale, lower is better
    ("start_frame_s", "start to first complete frame (home screen for us)", "ms", 1000),
    ("start_frame_bytes", "bytes of that frame", "B", 1),
    ("type_bytes", "bytes per typed character (median of 50)", "B", 1),
    ("move_bytes", "bytes per cursor move, Right (median of 50)", "B", 1),
    ("type_latency_med_s", "key-to-first-output, typed key, median", "ms", 1000),
    ("type_latency_p95_s", "key-to-first-output, typed key, p95", "ms", 1000),
    ("move_latency_med_s", "key-to-first-output, Right, median", "ms", 1000),
    ("move_latency_p95_s", "key-to-first-output, Right, p95", "ms", 1000),
    ("idle_cpu_pct", "idle CPU over 10 s, editor open (utime+stime)", "% core", 1),
    ("idle_cpu_pct_ns", "idle CPU over 10 s (schedstat, ns)", "% core", 1),
    ("idle_bytes_per_s", "output while idle", "B/s", 1),
    ("idle_wakeups_per_s", "idle wake-ups over the 10 s after the last key (voluntary + "
     "involuntary context switches)", "/s", 1),
    ("syscalls_per_key", "system calls a typed key (strace, median of 30)", "", 1),
    ("vm_hwm_kb", "peak resident memory (VmHWM)", "KiB", 1),
    ("paste_settle_s", "2,000-char paste: write to settled screen", "ms", 1000),
    ("paste_bytes", "2,000-char paste: bytes written", "B", 1),
]


def fmt(v, unit, scale):
    if v is None:
        return "n/a"
    v = v * scale
    if unit in ("ms",):
        return f"{v:.3f}" if v < 10 else f"{v:.1f}"
    if unit == "% core":
        return f"{v:.3f}"
    if unit == "B/s":
        return f"{v:.1f}"
    return f"{v:.0f}" if abs(v - round(v)) < 1e-9 or v >= 100 else f"{v:.1f}"


def aggregate(runs, names):
    """Median over runs of each per-run figure, and the spread (min, max)."""
    out = {}
    for name in names:
        out[name] = {}
        for key, *_ in METRICS + [("editor_open_total_s", "", "", 1),
                                  ("editor_open_key_s", "", "", 1),
                                  ("editor_open_bytes", "", "", 1),
                                  ("paste_chars_arrived", "", "", 1)]:
            vals = [r[name].get(key) for r in runs if r.get(name)]
            vals = [v for v in vals if v is not None]
            out[name][key] = (statistics.median(vals), min(vals), max(vals)) if vals else None
    return out


def write_report(path, runs, progs, versions, started, args):
    names = [p.name for p in progs]
    peers = [p.name for p in progs if p.kind != "us"]
    us = "aeroscribble"
    agg = aggregate(runs, names)
    model, cores, uname, mem = machine()

    def val(name, key):
        a = agg.get(name, {}).get(key)
        return None if a is None else a[0]

    def best_peer(key):
        vs = [(val(p, key), p) for p in peers if val(p, key) is not None]
        return min(vs) if vs else (None, None)

    L = []
    L.append("# AeroScribble terminal benchmark")
    L.append("")
    L.append("Written by `bench/run` (driver: `bench/ptybench.py`). Do not edit by hand; the")
    L.append("findings below the tables come from `bench/notes.md`.")
    L.append("")
    L.append(f"- Date: {started}")
    L.append(f"- Machine: {model}, {cores} logical CPUs, {mem} RAM")
    L.append(f"- Kernel: `{uname}`")
    L.append(f"- Runs: {len(runs)} (each run measures every program once, in turn; every figure "
             f"is the median over the runs, spread in the raw data)")
    L.append("- Terminal: pseudo-terminal 80 x 25, TERM=xterm-256color, LANG=LC_ALL=C.UTF-8")
    L.append("- Versions:")
    for p in progs:
        L.append(f"  - {versions[p.name]}")
    L.append("")
    L.append("## Figures")
    L.append("")
    L.append("Lower is better everywhere. \"ratio\" is AeroScribble divided by the best peer "
             "of this run set.")
    L.append("")
    L.append("| measure | unit | " + " | ".join(names) + " | best peer | ratio |")
    L.append("|---|---|" + "---|" * len(names) + "---|---|")
    for key, label, unit, scale in METRICS:
        cells = [fmt(val(n, key), unit, scale) for n in names]
        b, bp = best_peer(key)
        u = val(us, key)
        if b is None or u is None:
            ratio = "n/a"
        elif b == 0:
            ratio = "1.00" if u == 0 else "(peer 0)"
        else:
            ratio = f"{u / b:.2f}"
        L.append(f"| {label} | {unit} | " + " | ".join(cells) +
                 f" | {bp or 'n/a'} | {ratio} |")
    L.append("")
    # Paste correctness.
    L.append("Paste check (every run):")
    L.append("")
    L.append("| program | bracketed paste used | characters arrived in order | complete |")
    L.append("|---|---|---|---|")
    for n in names:
        oks = [r[n]["paste"]["paste_all_ok"] for r in runs if r.get(n)]
        br = {r[n]["paste"].get("bracketed") for r in runs if r.get(n)}
        arrived = [r[n]["paste"]["paste_chars_arrived"] for r in runs if r.get(n)]
        L.append(f"| {n} | {'yes' if True in br else 'no'} | "
                 f"{'/'.join(str(a) for a in arrived)} | "
                 f"{'yes' if oks and all(oks) else 'NO'} ({sum(oks)}/{len(oks)} runs) |")
    L.append("")
    # Our editor opening.
    eo = agg.get(us, {}).get("editor_open_total_s")
    ek = agg.get(us, {}).get("editor_open_key_s")
    eb = agg.get(us, {}).get("editor_open_bytes")
    L.append("AeroScribble editor opening (not comparable with the peers, which open on the "
             "file directly):")
    L.append("")
    if eo and ek:
        L.append(f"- ENTER on the memo to the settled editor frame: {ek[0] * 1000:.1f} ms, "
                 f"{eb[0]:.0f} bytes")
        L.append(f"- start to editor frame, counting only the program's own time (start-up "
                 f"frame plus the settle time of each of the 5 journey keys, without the "
                 f"driver's 100 ms quiet checks): {eo[0] * 1000:.1f} ms")
    L.append("")
    # Goals.
    L.append("## Goals")
    L.append("")
    L.append("| goal | bound | AeroScribble | met |")
    L.append("|---|---|---|---|")

    def goal(label, ok, bound, ours):
        L.append(f"| {label} | {bound} | {ours} | {'met' if ok else 'MISSED'} |")
        return ok

    u_cpu = val(us, "idle_cpu_pct_ns")
    goal("idle CPU, editor open, clock running", u_cpu is not None and u_cpu <= 0.02,
         "<= 0.02 % of one core", fmt(u_cpu, "% core", 1) + " %")
    u_wake = val(us, "idle_wakeups_per_s")
    wrote = [r[us].get("idle_state_writes", 0) > 0 for r in runs if r.get(us)]
    goal("idle wake-ups over the 10 s after the last key, editor open, clock running",
         u_wake is not None and u_wake <= 1.2, "<= 1.2 a second",
         fmt(u_wake, "/s", 1) + f" /s (the state directory written in them in {sum(wrote)} "
         f"of {len(wrote)} runs)")
    u_calls = val(us, "syscalls_per_key")
    goal("system calls a typed key (the key all there was to read)",
         u_calls is not None and u_calls <= 3, "<= 3", fmt(u_calls, "", 1))
    nano_start = val("nano", "start_frame_s")
    u_start = val(us, "start_frame_s")
    goal("start to first complete frame", u_start is not None and nano_start is not None
         and u_start <= nano_start, f"<= nano ({fmt(nano_start, 'ms', 1000)} ms; aim "
         f"{fmt(nano_start / 2 if nano_start else None, 'ms', 1000)} ms)",
         f"{fmt(u_start, 'ms', 1000)} ms" + (" (aim met)" if u_start and nano_start and
                                           u_start <= nano_start / 2 else ""))
    for key, label in (("type_latency_med_s", "key-to-output latency, median"),
                       ("type_latency_p95_s", "key-to-output latency, p95")):
        b, bp = best_peer(key)
        u = val(us, key)
        goal(label, u is not None and b is not None and u <= b,
             f"<= best peer ({bp} {fmt(b, 'ms', 1000)} ms)", f"{fmt(u, 'ms', 1000)} ms")
    nano_rss = val("nano", "vm_hwm_kb")
    u_rss = val(us, "vm_hwm_kb")
    goal("peak RSS", u_rss is not None and nano_rss is not None and u_rss <= nano_rss,
         f"<= nano ({fmt(nano_rss, 'KiB', 1)} KiB)", f"{fmt(u_rss, 'KiB', 1)} KiB")
    u_tb = val(us, "type_bytes")
    goal("bytes per typed character", u_tb is not None and u_tb <= 30, "<= 30", fmt(u_tb, "B", 1))
    u_mb = val(us, "move_bytes")
    goal("bytes per cursor move", u_mb is not None and u_mb <= 24, "<= 24", fmt(u_mb, "B", 1))
    u_oks = [r[us]["paste"]["paste_all_ok"] for r in runs if r.get(us)]
    u_ok = bool(u_oks) and all(u_oks)
    goal("paste: every character arrives in order", u_ok,
         "all that fits (1259 positions)", "yes" if u_ok else "no")
    b, bp = best_peer("paste_settle_s")
    u = val(us, "paste_settle_s")
    goal("paste: screen settles no later than the best peer", u is not None and b is not None
         and u <= b, f"<= best peer ({bp} {fmt(b, 'ms', 1000)} ms)", f"{fmt(u, 'ms', 1000)} ms")
    L.append("")
    scale_path = getattr(args, "scale", None)
    if scale_path and os.path.exists(scale_path):
        sys.dont_write_bytecode = True  # no __pycache__ in the source tree
        import scalebench
        with open(scale_path) as f:
            scale = json.load(f)
        L.append("## Costs with many memos and a long history")
        L.append("")
        L.append("Written from `bench/scalebench.py` (its method is below). Each figure is the "
                 "median of interleaved runs in the same session.")
        L.append("")
        L.extend(scalebench.table(scale))
        L.append("")
    L.append(METHOD)
    notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notes.md")
    if os.path.exists(notes):
        with open(notes) as f:
            L.append(f.read().rstrip())
        L.append("")
    with open(path, "w") as f:
        f.write("\n".join(L) + "\n")


METHOD = """## Method

All programs run in a pseudo-terminal of 80 x 25 made by `bench/ptybench.py` (Python
standard library: `os.openpty`, `fork`, `TIOCSWINSZ`, `select`, `os.read`), with
TERM=xterm-256color, LANG=LC_ALL=C.UTF-8, a scratch HOME and nothing else in the
environment. The driver is the terminal: it keeps a small screen model (cursor-key mode,
bracketed-paste mode, cursor position reports), and sends arrow keys as `ESC O C` when the
program switched the keypad to application mode, else `ESC [ C`. Every byte written by a
program is timestamped (`time.perf_counter`) as the driver reads it.

- Text: the same 18 lines of at most 70 columns of words (fixed seed). AeroScribble gets it
  as a 1278-byte memo `BENCH.MEM` (lines padded with blanks, 18 NUL overflow bytes) next to
  an `XRPARM.OVL`; the peers as a plain file of 18 lines (`nano memo.txt`,
  `vim -u NONE -N memo.txt`, `micro memo.txt` with MICRO_CONFIG_HOME in the scratch
  directory, `joe memo.txt`, `jstar memo.txt`).
- First complete frame: from just before `fork` to the last byte before the output has been
  quiet for 100 ms (the 100 ms are not counted); bytes are everything up to then. For
  AeroScribble this is the home screen. Its editor is then opened through the memo pad
  (TAB, TAB, ENTER, s, ENTER), each key sent when the previous screen settled.
- Keys: each key is sent alone, only once the previous one settled (100 ms quiet), and only
  between 0.12 s and 0.74 s past a wall-clock second, so that AeroScribble's clock (row 3,
  redrawn when its seconds change) never lands in a measured window; a sample that still
  reaches into the next second is replaced by one more key. Latency is send to first byte
  read back; bytes are all bytes until 100 ms quiet. 5 warm-up keys come first and are not
  counted (steady state), then 50 measured ones. Cursor moves: Right, 50 times along
  line 9 from column 10. Typed characters: `k`, 50 times along line 10 from column 10. The
  peers type in their default (insert) mode (vim: `i` first); AeroScribble is an overtype
  editor and writes over the letters there. Latency goals use the typed keys.
- Idle CPU: utime+stime from `/proc/<pid>/stat` (all threads) before and after 10 s without
  input, with the editor open and the text changed; a second figure from
  `/proc/<pid>/task/*/schedstat` (nanoseconds) shows the same with finer resolution.
- Idle wake-ups: voluntary plus involuntary context switches of every thread
  (`/proc/<pid>/task/*/status`) over the same 10 s, per second. The 10 s start as the last
  typed key has settled, so they hold whatever a program writes after its last change
  (AeroScribble's unsaved record); the goal says in how many runs a file under the state
  directory was written in them.
- System calls a key: a second session runs the program under `strace -f -ttt`, gets to
  line 10 as above and types `k` 30 times (5 warm-up keys first), each key alone in the
  send window; a key's calls are those that begin from its sending until its output has
  settled, the wait for the next key included (the wait that returns the key began before
  it was sent).
- Peak memory: VmHWM from `/proc/<pid>/status` after the idle period, before quitting.
- Paste: a fresh start on an empty text (AeroScribble: a 1278-byte all-NUL memo opened
  through the memo pad; peers: a new file; vim gets `i` first), then 2,000 characters of
  words and single spaces in one write. A program that enabled bracketed-paste mode gets
  the text between `ESC [200~` and `ESC [201~`, as a terminal would send a paste. Settle
  time: the write to the last byte before 100 ms quiet; bytes: all bytes until then. Check:
  after the program's save-and-quit keys (AeroScribble ESC, q, d; nano ^S ^X; vim ESC :wq;
  micro ^S ^Q; joe and jstar ^K X) the saved file is read back. Peers: its words, joined
  by single spaces, must equal the paste (line breaks a program puts in count as spaces).
  AeroScribble holds 1260 positions, wraps words at column 70 and ignores typing into the
  last position, so it cannot hold 2,000 characters: its saved memo's words must be the
  paste's words from the first on, in order, with nothing else (the last word may be cut),
  and the memo must be full (position 1259 holds a typed character): everything that fits
  arrived, in order.
- Goals: idle CPU (schedstat) at most 0.02 % of one core and at most 1.2 idle wake-ups a
  second; start-up frame at most nano's (aim: half);
  latency median and p95 at most the best peer's; VmHWM at most nano's; at most 30 bytes
  per typed character and 24 per cursor move; the paste complete and settled no later than
  the best peer.
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--out")
    ap.add_argument("--select", help="only time Select in the memo pad with these memo counts "
                    "(comma-separated), print the table, keep the raw figures in --raw")
    ap.add_argument("--raw")
    ap.add_argument("--scale", help="bench/scalebench.py's raw figures, for the report")
    ap.add_argument("--only", help="comma-separated program names")
    ap.add_argument("--from-raw", help="write the report from a raw file; measure nothing")
    args = ap.parse_args()
    if args.select:
        run_select(args)
        return
    if not args.out:
        ap.error("--out is required")

    progs = [Aero(args.binary), Nano(), Vim(), Micro(), Joe(), Jstar()]
    if args.only:
        keep = set(args.only.split(","))
        progs = [p for p in progs if p.name in keep]
    if args.from_raw:
        with open(args.from_raw) as f:
            raw = json.load(f)
        progs = [p for p in progs if p.name in raw["versions"]]
        write_report(args.out, raw["runs"], progs, raw["versions"], raw["started"], args)
        print(f"wrote {args.out}", file=sys.stderr)
        return
    versions = {p.name: p.version() for p in progs}
    started = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    lines = memo_lines()
    workdir = tempfile.mkdtemp(prefix="aero-bench-")
    runs = []
    try:
        for i in range(args.runs):
            run = {}
            for p in progs:
                print(f"run {i + 1}/{args.runs}: {p.name} ...", file=sys.stderr, flush=True)
                r = session_main(p, lines, workdir)
                r.update(session_syscalls(p, lines, workdir))
                r["paste"] = session_paste(p, workdir)
                for k, v in r["paste"].items():
                    if k != "program":
                        r[k] = v
                run[p.name] = r
                print("  " + json.dumps({k: v for k, v in r.items()
                                         if k not in ("journey", "paste", "samples",
                                                      "syscalls_samples")}),
                      file=sys.stderr)
            runs.append(run)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    if args.raw:
        os.makedirs(os.path.dirname(os.path.abspath(args.raw)), exist_ok=True)
        with open(args.raw, "w") as f:
            json.dump({"versions": versions, "started": started, "runs": runs}, f, indent=1)
    write_report(args.out, runs, progs, versions, started, args)
    print(f"wrote {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
