#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a scratch root with dpkg-deb -x
# (the dpkg database is never touched), checks its control fields and files, runs lintian on
# it when lintian is installed, and runs the unpacked program: --version, --text on a shipped
# memo, and in a pseudo-terminal on a configuration of its own and on --demo, which must find
# the demo data of the scratch root and say where its copy is before and after the screens.
# Also checks that `cmake --install` puts the same files in place.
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
maintainer="$(field Maintainer)"
grep -Eq '^[^<>]+ <[^@<>]+@[^@<>]+\.[a-z]+>$' <<<"$maintainer" ||
  fail "Maintainer '$maintainer' is not a name and an address"
grep -Eq '@(.*\.)?(example\.(org|com|net)|localhost)>' <<<"$maintainer" &&
  fail "Maintainer '$maintainer' is a placeholder"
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

doc="$root/usr/share/doc/aeroscribble"
head -n1 "$doc/copyright" 2>/dev/null |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "usr/share/doc/aeroscribble/copyright is missing or not machine-readable"
changelog="$(zcat "$doc/changelog.gz" 2>/dev/null)"
grep -q "^aeroscribble ($version) " <<<"$(head -n1 <<<"$changelog")" ||
  fail "usr/share/doc/aeroscribble/changelog.gz is missing or does not begin with $version"
# The installed README names nothing the package lacks: no link to a file that is not
# installed beside it, and none of the source tree's commands.
readme="$doc/README"
[ -f "$readme" ] || fail "usr/share/doc/aeroscribble/README is missing"
for target in $(grep -oE '\]\([^)#]+' "$readme" | cut -c3-); do
  case "$target" in http://* | https://* | mailto:*) continue ;; esac
  [ -e "$doc/$target" ] || fail "the installed README links to $target, which is not installed"
done
grep -nE '(^|[ `])\./(run|test)\b|HACKING' "$readme" &&
  fail "the installed README names the source tree's ./run, ./test or HACKING.md"
demo="$root/usr/share/aeroscribble/demo"
for f in XRPARM.OVL HHELP.HLP WEATHER.MEM; do
  [ -f "$demo/$f" ] || fail "usr/share/aeroscribble/demo/$f is missing"
done

# Hardened as Debian builds: a position-independent executable, relocations read-only and
# bound at start, fortified libc calls, a stack protector, and no .comment.
# (Each listing is kept first: grep -q ends early, and pipefail would count readelf's SIGPIPE.)
if command -v readelf >/dev/null; then
  header="$(readelf -h "$bin")" segments="$(readelf -lW "$bin")" dynamic="$(readelf -dW "$bin")"
  symbols="$(readelf -sW --dyn-syms "$bin")" sections="$(readelf -SW "$bin")"
  grep -q 'Type: *DYN' <<<"$header" || fail "the program is not position-independent"
  grep -q GNU_RELRO <<<"$segments" || fail "the program has no read-only relocations"
  grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$dynamic" || fail "the program is not bound at start"
  grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "the program calls no fortified libc function"
  grep -q '__stack_chk_fail@' <<<"$symbols" || fail "the program has no stack protector"
  grep -q '\.comment' <<<"$sections" && fail "the program keeps its .comment section"
fi

# ---- lintian: no errors, no warnings, and none of the hardening or stripping notes
if command -v lintian >/dev/null; then
  lintian_out="$(lintian --fail-on error,warning --display-info "$deb" 2>&1)"
  lintian_status=$?
  lintian_out="$(grep -v 'running with root privileges is not recommended' <<<"$lintian_out")"
  [ -n "$lintian_out" ] && echo "$lintian_out"
  [ "$lintian_status" -eq 0 ] || fail "lintian reports errors or warnings"
  grep -Eq 'hardening-|binary-has-unneeded-section' <<<"$lintian_out" &&
    fail "lintian finds the program not hardened or not stripped"
  echo "lintian: clean"
else
  echo "SKIPPED step: lintian is not installed"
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
for f in doc/aeroscribble/copyright doc/aeroscribble/changelog.gz aeroscribble/demo/XRPARM.OVL; do
  [ -f "$prefix/share/$f" ] || fail "cmake --install put no share/$f"
done

# ---- the unpacked program without a terminal
[ "$("$bin" --version | head -n1)" = "aeroscribble $version" ] ||
  fail "--version says '$("$bin" --version)'"
"$bin" --version | grep -q '^Copyright (C) ' || fail "--version gives no copyright line"
"$bin" --version | grep -q 'NO WARRANTY' || fail "--version gives no warranty line"
text="$("$bin" --text "$demo/WEATHER.MEM")" || fail "--text on the shipped WEATHER.MEM failed"
[ "$(head -n1 <<<"$text")" = "WEATHER BRIEFING NOTES" ] ||
  fail "--text WEATHER.MEM begins with '$(head -n1 <<<"$text")'"
[ "$("$bin" --text "$demo/WEATHER.MEM" | wc -l)" -eq 18 ] || fail "--text gave other than 18 lines"
grep -q '270°' <<<"$text" || fail "--text did not show the degree sign of code page 437 byte F8"
[ "$(cd "$demo" && "$bin" --text weather.mem)" = "$text" ] ||
  fail "--text weather.mem in the demo directory did not find WEATHER.MEM"

# ---- the unpacked program on a terminal: on a configuration of its own, then on --demo
work="$scratch/work"
mkdir -p "$work" "$scratch/tmp"
printf '"",C:\\XR\\,LPT1,1,"Package test",15,1,0\r\n' >"$work/XRPARM.OVL"
in_pty() {
  python3 - "$@" <<'PY'
import os, pty, re, select, signal, struct, sys, termios, fcntl, time

binary, workdir, tmpdir, banner = sys.argv[1:5]
args = sys.argv[5:]
pid, fd = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.chdir(workdir)
    env = {k: v for k, v in os.environ.items() if not k.startswith("AEROSCRIBBLE_")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8", TMPDIR=tmpdir)
    os.execve(binary, [binary] + args, env)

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

def text():
    return re.sub(rb"\x1b\[[0-9;?]*[ -/]*[@-~]", b"", bytes(output))

def shown():
    return re.search(rb"AEROSCRIBBLE\s*HELP", text()) is not None and banner.encode() in text()

def give_up(why):
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    tail = bytes(output[-600:])
    sys.exit(f"{why}; last output: {tail!r}")

deadline = time.monotonic() + 20
while not shown():
    if time.monotonic() > deadline:
        give_up(f'no "AEROSCRIBBLE HELP" with "{banner}" within 20 s')
    if not pump(0.2):
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            sys.exit(f"the program ended before its home screen, status {status}")
first_screen = len(output)

os.write(fd, b"d")
deadline = time.monotonic() + 20
while True:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        break
    if time.monotonic() > deadline:
        give_up('no exit within 20 s after "d" (DOS)')
    pump(0.2)
while pump(0.1) and len(output) < 1 << 20:
    pass
if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
    sys.exit(f"DOS left with wait status {status}, not exit status 0")

if "--demo" in args:
    before = re.search(rb"Demo data in (\S+)\r?\n", bytes(output[:first_screen]))
    after = re.search(rb"Demo data kept in (\S+)\r?\n", bytes(output[first_screen:]))
    if not before or not after:
        sys.exit(f"--demo did not say where its copy is before and after: {bytes(output[-300:])!r}")
    copy = before.group(1).decode()
    if after.group(1).decode() != copy:
        sys.exit(f"--demo named {copy} before and {after.group(1).decode()} after")
    if os.path.dirname(copy) != tmpdir or not os.path.isfile(os.path.join(copy, "WEATHER.MEM")):
        sys.exit(f"--demo copy {copy} is not a fresh copy of the demo data in {tmpdir}")
PY
}
in_pty "$bin" "$work" "$scratch/tmp" "Package test" ||
  fail "the unpacked program did not run as expected on its own configuration"
in_pty "$bin" "$work" "$scratch/tmp" "AeroScribble demo" --demo ||
  fail "the unpacked program did not run as expected on --demo"

echo "PASSED: $(basename "$deb") installs and starts"
