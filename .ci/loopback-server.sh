# shellcheck shell=bash
# Sourced by the checks that fetch the release as its users do (.ci/apt-check,
# .ci/distro-build-check): a web server on the loopback address alone, on a port the system picks.
# The caller's EXIT trap ends it: kill "$server".

# loopback_server DIR LOG: serves DIR at http://127.0.0.1:$port/, the server's process $server,
# its log LOG. Fails if it has not started within a generous minute.
loopback_server() {
  local _
  python3 -u -m http.server --bind 127.0.0.1 --directory "$1" 0 >"$2" 2>&1 &
  server=$!
  port=
  for _ in $(seq 600); do
    port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$2")
    [ -z "$port" ] && kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "${0##*/}: the server on 127.0.0.1 did not start:" >&2; cat "$2" >&2; return 1; }
}
