#!/bin/sh
# wine_server.sh start|stop WINE: the test fixture that keeps one wineserver for a whole test run
# under WINE, in the prefix WINEPREFIX names. Every test under wine is a start of wine, and a server
# that stays saves each start the server's own start-up.
set -u
: "${WINEPREFIX:?wine_server.sh: WINEPREFIX names no prefix}"
usage() {
  echo "usage: wine_server.sh start|stop WINE" >&2
  exit 2
}
[ $# -eq 2 ] || usage
wine=$2
server=${wine}server

case $1 in
  start)
    # The prefix is made here when the discovery run, its test list cached from an earlier run,
    # made none. That run's server may still be winding down: wait for it, start one that stays,
    # and wine's own services with it (wineboot). What stays must hold no test's output open, or
    # CTest would wait for it: its output goes to a log.
    log=wine-start.log
    if ! { { [ -d "$WINEPREFIX" ] || "$wine" wineboot; } && "$server" -w && "$server" -p \
           && "$wine" wineboot; } </dev/null >"$log" 2>&1; then
      cat "$log"
      exit 1
    fi
    ;;
  stop)
    exec "$server" -k
    ;;
  *)
    usage
    ;;
esac
