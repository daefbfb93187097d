#!/bin/sh
# Runs a Windows program of the build under wine, for ctest and the test discovery.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# PREFIX (absolute) is the build's own wine prefix, made at the first start (about 5 s). A
# wine server is started first and kept up for 30 s after its last program, and wine's
# helper processes are started along with it, away from the caller's pipes: started by a
# test, they would hold that test's output open for as long as they live. One wrapper at a
# time makes the prefix and starts the server. wine's debug output and its Mono and Gecko
# installers are off.
set -eu
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$WINEPREFIX")"
flock -o "$WINEPREFIX.lock" sh -c '
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i
  # Fails, doing nothing, when the server is up already.
  if wineserver -p30; then wine cmd /c exit; fi
' >/dev/null 2>&1 </dev/null
exec wine "$@"
