# shellcheck shell=bash
# Sourced by the checks that fetch the release as its users do (.ci/apt-check,
# .ci/key-trials): a web server on the loopback address alone, on a port the system picks.
# The caller's EXIT trap ends it: kill "$server".

# loopback_server DIR LOG: serves DIR at http://127.0.0.1:$port/, the server's process $server,
# its log LOG. The server writes its port to LOG.port once it listens, whole (a new name, then
# renamed), and this waits for that file; fails if it is not there within a generous minute.
loopback_server() {
  local _
  rm -f "$2.port"
  python3 -c '
import functools, http.server, os, sys
directory, port_file = sys.argv[1:]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=directory)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(port_file + ".new", "w") as f:
    print(server.server_address[1], file=f)
os.rename(port_file + ".new", port_file)
server.serve_forever()
' "$1" "$2.port" >"$2" 2>&1 &
  server=$!
  port=
  for _ in $(seq 600); do
    [ ! -e "$2.port" ] || { port=$(cat "$2.port"); break; }
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  [[ $port =~ ^[0-9]+$ ]] || { echo "${0##*/}: the server on 127.0.0.1 did not start:" >&2; cat "$2" >&2; return 1; }
}
