#!/bin/sh
# A private CUPS scheduler for tests: its own configuration, spool and logs in one directory
# under /tmp, listening only on a unix socket in that directory. The system's CUPS
# configuration is never read or written (no cupsctl, no lpoptions).
#
#   cupsd_fixture.sh start DIR PORT   start cupsd in DIR and add the raw queue LPT1SOCK on
#                                     socket://127.0.0.1:PORT (the caller listens there), made
#                                     the server's default destination
#   cupsd_fixture.sh reasons DIR WORD set the printer-state-reasons of LPT1SOCK to WORD, as a
#                                     printer reports them (media-empty: out of paper; none
#                                     clears them); needs ipptool
#   cupsd_fixture.sh pdf DIR          add the queue MEMOPDF: the generic PDF printer's driver
#                                     (cups-filters) writing each job to DIR/out/memo.pdf;
#                                     exit 2 when that driver or pdftotext is missing
#   cupsd_fixture.sh passthrough DIR PORT
#                                     add the queue LPTPPD on socket://127.0.0.1:PORT with a
#                                     driver that takes nothing but raw data (a PPD whose one
#                                     filter passes the bytes through); exit 2 without gziptoany
#   cupsd_fixture.sh jobs DIR QUEUE   print the name of every job of QUEUE, one a line, oldest
#                                     first; needs ipptool
#   cupsd_fixture.sh stop DIR         stop that cupsd (SIGTERM, bounded wait) and remove DIR
#
# After start, talk to the scheduler with CUPS_SERVER=DIR/cups.sock.
# Exit status of start: 0 running, 2 cupsd is not installed, 1 it could not be started
# (the reason goes to stderr, with the tail of the scheduler's log).

set -u

QUEUE=LPT1SOCK
CUPSD=/usr/sbin/cupsd
# The socket backend retries a refused connection without end, 5, 10, 15 ... s apart. With a
# connection timeout it gives up at the first refusal after 10 s (15 s in), so that a
# listener that is not there makes the job fail instead of wait.
SOCKET_OPTIONS="/?contimeout=10"

usage() {
  echo "usage: $0 start DIR PORT | reasons DIR WORD | pdf DIR | passthrough DIR PORT |" \
    "jobs DIR QUEUE | stop DIR" >&2
  exit 64
}

# True while the process exists and is not a zombie (an orphaned cupsd may linger as one
# until its new parent reaps it).
alive() {
  [ -r "/proc/$1/stat" ] || return 1
  state=$(sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f1)
  [ "$state" != "Z" ]
}

stop() {
  d=$1
  if [ -r "$d/cupsd.pid" ]; then
    pid=$(cat "$d/cupsd.pid")
    if [ -n "$pid" ] && alive "$pid"; then
      kill -TERM "$pid" 2>/dev/null
      n=0
      while alive "$pid" && [ $n -lt 200 ]; do sleep 0.05; n=$((n + 1)); done
      if alive "$pid"; then
        kill -KILL "$pid" 2>/dev/null
        n=0
        while alive "$pid" && [ $n -lt 40 ]; do sleep 0.05; n=$((n + 1)); done
      fi
    fi
  fi
  case "$d" in
    /tmp/?*) rm -rf "$d" ;;
  esac
}

fail() {
  echo "cupsd_fixture: $1" >&2
  if [ -r "$D/log/error_log" ]; then tail -n 20 "$D/log/error_log" >&2; fi
  if [ -r "$D/log/cupsd.out" ]; then tail -n 20 "$D/log/cupsd.out" >&2; fi
  stop "$D"
  exit 1
}

[ $# -ge 2 ] || usage
CMD=$1
D=$2
case "$D" in
  /tmp/?*) ;;
  *) echo "cupsd_fixture: DIR must be a directory under /tmp" >&2; exit 64 ;;
esac

case "$CMD" in
  stop)
    stop "$D"
    exit 0
    ;;
  start)
    [ $# -eq 3 ] || usage
    PORT=$3
    ;;
  pdf)
    [ $# -eq 2 ] || usage
    ppd=/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
    [ -r "$ppd" ] && [ -x /usr/lib/cups/filter/texttopdf ] ||
      { echo "cupsd_fixture: the generic PDF printer driver is missing (cups-filters)" >&2; exit 2; }
    command -v pdftotext >/dev/null 2>&1 ||
      { echo "cupsd_fixture: pdftotext is missing (poppler-utils)" >&2; exit 2; }
    mkdir -p "$D/out" && chmod 0755 "$D/out" || exit 1
    CUPS_SERVER=$D/cups.sock
    export CUPS_SERVER
    exec lpadmin -p MEMOPDF -v "file://$D/out/memo.pdf" -E \
      -m lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd
    ;;
  passthrough)
    [ $# -eq 3 ] || usage
    [ -x /usr/lib/cups/filter/gziptoany ] ||
      { echo "cupsd_fixture: the gziptoany filter is missing (cups)" >&2; exit 2; }
    cat > "$D/passthrough.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "LPTRAW.PPD"
*Manufacturer: "Test"
*Product: "(LPT raw passthrough)"
*ModelName: "LPT raw passthrough"
*ShortNickName: "LPT raw passthrough"
*NickName: "LPT raw passthrough"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*cupsSNMPSupplies: False
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4: ""
*CloseUI: *PageSize
*DefaultPageRegion: A4
*PageRegion A4: ""
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
PPD
    CUPS_SERVER=$D/cups.sock
    export CUPS_SERVER
    exec lpadmin -p LPTPPD -v "socket://127.0.0.1:$3$SOCKET_OPTIONS" -E -P "$D/passthrough.ppd"
    ;;
  reasons)
    [ $# -eq 3 ] || usage
    command -v ipptool >/dev/null 2>&1 || { echo "cupsd_fixture: ipptool is not installed" >&2; exit 2; }
    cat > "$D/reasons.test" <<TEST
{
  NAME "set printer-state-reasons"
  OPERATION CUPS-Add-Modify-Printer
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri \$uri
  ATTR name requesting-user-name root
  GROUP printer-attributes-tag
  ATTR keyword printer-state-reasons $3
  STATUS successful-ok
}
TEST
    # ipptool takes the server from the URI: a unix socket is its path with "/" as %2F.
    host=$(printf '%s' "$D/cups.sock" | sed 's|/|%2F|g')
    exec ipptool -q "ipp://$host/printers/$QUEUE" "$D/reasons.test"
    ;;
  jobs)
    [ $# -eq 3 ] || usage
    command -v ipptool >/dev/null 2>&1 || { echo "cupsd_fixture: ipptool is not installed" >&2; exit 2; }
    cat > "$D/jobs.test" <<'TEST'
{
  NAME "job names"
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes job-name
  STATUS successful-ok
  DISPLAY job-name
}
TEST
    host=$(printf '%s' "$D/cups.sock" | sed 's|/|%2F|g')
    # -c: a heading line, then the names one a line.
    names=$(ipptool -c "ipp://$host/printers/$3" "$D/jobs.test") || exit 1
    printf '%s\n' "$names" | tail -n +2
    exit 0
    ;;
  *)
    usage
    ;;
esac

if [ ! -x "$CUPSD" ]; then
  echo "cupsd_fixture: $CUPSD is not installed" >&2
  exit 2
fi
for tool in lpstat lpadmin; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "cupsd_fixture: $tool is not installed" >&2
    exit 2
  fi
done

rm -rf "$D"
mkdir -p "$D/etc" "$D/spool/tmp" "$D/cache" "$D/state" "$D/log" || fail "cannot create $D"
# Filters and backends run as lp: every directory from /tmp down must be searchable by it.
p=$D
while [ "$p" != /tmp ]; do
  chmod 0755 "$p" || fail "cannot chmod $p"
  p=$(dirname "$p")
done

cat > "$D/etc/cups-files.conf" <<CONF
ServerRoot $D/etc
RequestRoot $D/spool
TempDir $D/spool/tmp
CacheDir $D/cache
StateDir $D/state
ErrorLog $D/log/error_log
AccessLog $D/log/access_log
PageLog $D/log/page_log
Printcap $D/printcap
FileDevice Yes
CONF

cat > "$D/etc/cupsd.conf" <<CONF
LogLevel info
Listen $D/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
ErrorPolicy abort-job
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

"$CUPSD" -f -c "$D/etc/cupsd.conf" -s "$D/etc/cups-files.conf" </dev/null >"$D/log/cupsd.out" 2>&1 &
echo $! > "$D/cupsd.pid"

CUPS_SERVER=$D/cups.sock
export CUPS_SERVER
# lpstat -r exits 0 either way; only its exact text tells a running scheduler. A busy
# machine may take many seconds to start it; a minute means it will not start.
deadline=$(($(date +%s) + 60))
until [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]; do
  alive "$(cat "$D/cupsd.pid")" || fail "cupsd exited at start"
  [ "$(date +%s)" -le $deadline ] || fail "cupsd did not answer within 60 s"
  sleep 0.05
done

lpadmin -p "$QUEUE" -v "socket://127.0.0.1:$PORT$SOCKET_OPTIONS" -E >"$D/log/lpadmin.out" 2>&1 ||
  fail "lpadmin could not add $QUEUE: $(cat "$D/log/lpadmin.out")"
lpadmin -d "$QUEUE" >>"$D/log/lpadmin.out" 2>&1 ||
  fail "lpadmin could not make $QUEUE the default: $(cat "$D/log/lpadmin.out")"
exit 0
