#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a scratch root with dpkg-deb -x
# (the dpkg database is never touched), checks its control fields and files, and starts the
# unpacked program in a pseudo-terminal: it must draw the home screen and leave through DOS
# with status 0. Also checks that `cmake --install` puts the same files in place.
# Usage: package_test.sh <build dir> [cpack command]
# Exit status: 0 passed, 1 failed, 77 skipped (this machine cannot build or unpack packages).
set -uo pipefail

build="$(cd "${1:?usage: package_test.sh <build dir> [cpack]}" && pwd)"
cpack="${2:-cpack}"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
command -v "$cpack" >/dev/null || skip "cpack is not installed"
command -v python3 >/dev/null || skip "python3 is not installed (needed for the pseudo-terminal)"
[ -f "$build/CPackConfig.cmake" ] || fail "$build holds no CPackConfig.cmake"
[ -x "$build/aeroscribble" ] || fail "$build/aeroscribble is not built"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/aeroscribble-package.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# ---- build the package
if ! (cd "$scratch" && "$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out") \
    >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  skip "cpack could not build a Debian package on this machine"
fi
shopt -s nullglob
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || { cat "$scratch/cpack.log"; fail "expected one .deb, found ${#debs[@]}"; }
deb="${debs[0]}"
echo "package: $(basename "$deb")"

# ---- control fields
field() { dpkg-deb -f "$deb" "$1"; }
# True when the package relation list $2 names package $1 (alone or as an alternative).
lists() { tr ',|' '\n\n' <<<"$2" | sed 's/(.*)//; s/^ *//; s/ *$//' | grep -Fxq "$1"; }
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
arch="$(dpkg --print-architecture 2>/dev/null || field Architecture)"
[ "$(basename "$deb")" = "aeroscribble_${version}_${arch}.deb" ] ||
  fail "file name $(basename "$deb") is not aeroscribble_${version}_${arch}.deb"
[ "$(field Package)" = aeroscribble ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
[ -n "$(field Description)" ] || fail "no Description field"
depends="$(field Depends)"
for p in libc6 libtinfo6; do
  lists "$p" "$depends" || fail "Depends '$depends' lacks $p"
done
lists libcups2 "$(field Recommends)" || fail "Recommends '$(field Recommends)' lacks libcups2"
grep -q libcups <<<"$depends" && fail "libcups is loaded on demand and must not be in Depends"

# ---- files
root="$scratch/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
bin="$root/usr/bin/aeroscribble"
[ -x "$bin" ] || fail "usr/bin/aeroscribble is missing or not executable"
man="$root/usr/share/man/man1/aeroscribble.1.gz"
[ -f "$man" ] || man="$root/usr/share/man/man1/aeroscribble.1"
[ -f "$man" ] || fail "usr/share/man/man1/aeroscribble.1(.gz) is missing"
if command -v groff >/dev/null; then
  warnings="$( (zcat -f "$man" | groff -man -Tutf8 -ww -z) 2>&1)"
  [ -z "$warnings" ] || fail "the manual page gives warnings: $warnings"
fi

# Every library the program is linked against must come from a package it depends on.
if command -v objdump >/dev/null && command -v dpkg-query >/dev/null; then
  for soname in $(objdump -p "$bin" | awk '$1 == "NEEDED" { print $2 }'); do
    path="$(ldconfig -p 2>/dev/null | awk -v s="$soname" '$1 == s { print $NF; exit }')"
    [ -n "$path" ] || continue
    owner="$(dpkg-query -S "$(readlink -f "$path")" 2>/dev/null | head -n1 | cut -d: -f1)"
    [ -n "$owner" ] || owner="$(dpkg-query -S "$path" 2>/dev/null | head -n1 | cut -d: -f1)"
    [ -n "$owner" ] || continue
    lists "$owner" "$depends" ||
      fail "the program needs $soname from $owner, which Depends '$depends' lacks"
  done
fi

# ---- cmake --install puts the same files in place
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install failed"; }
[ -x "$prefix/bin/aeroscribble" ] || fail "cmake --install put no bin/aeroscribble"
ls "$prefix"/share/man/man1/aeroscribble.1* >/dev/null 2>&1 ||
  fail "cmake --install put no share/man/man1/aeroscribble.1"

# ---- the unpacked program starts on a terminal and leaves through DOS
work="$scratch/work"
mkdir -p "$work"
printf '"",C:\\XR\\,LPT1,1,"Package test",15,1,0\r\n' >"$work/XRPARM.OVL"
python3 - "$bin" "$work" <<'PY' || fail "the unpacked program did not run as expected"
import os, pty, re, select, signal, struct, sys, termios, fcntl, time

binary, workdir = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.chdir(workdir)
    env = {k: v for k, v in os.environ.items() if not k.startswith("AEROSCRIBBLE_")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    os.execve(binary, [binary], env)

output = bytearray()

def pump(timeout):
    ready, _, _ = select.select([fd], [], [], timeout)
    if not ready:
        return True
    try:
        data = os.read(fd, 65536)
    except OSError:
        return False
    output.extend(data)
    return bool(data)

def shown():
    text = re.sub(rb"\x1b\[[0-9;?]*[ -/]*[@-~]", b"", bytes(output))
    return re.search(rb"AEROSCRIBBLE\s*HELP", text) is not None

def give_up(why):
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    tail = bytes(output[-600:])
    sys.exit(f"{why}; last output: {tail!r}")

deadline = time.monotonic() + 20
while not shown():
    if time.monotonic() > deadline:
        give_up('no "AEROSCRIBBLE HELP" within 20 s')
    if not pump(0.2):
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            sys.exit(f"the program ended before its home screen, status {status}")

os.write(fd, b"d")
deadline = time.monotonic() + 20
while True:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        break
    if time.monotonic() > deadline:
        give_up('no exit within 20 s after "d" (DOS)')
    pump(0.2)
if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
    sys.exit(f"DOS left with wait status {status}, not exit status 0")
PY

echo "PASSED: $(basename "$deb") installs and starts"
