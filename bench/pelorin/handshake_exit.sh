#!/usr/bin/env bash
# How long ambrel takes to end on SIGTERM after a hostile "sdkinit" handshake reply. For each
# kind of reply, ambrel runs with `sdkinit` = "<hostile address>,<good address>" (the hostile one
# N times with KIND*N); once the handshake has ended (the good address asked) it is sent SIGTERM,
# or, with during:KIND*N, a second after the handshake has begun (while the first address waits).
# Prints per kind: seconds from the signal to the end (60 s at most, then killed), the exit code,
# and, just before the signal, the process's CPU seconds, those of its HTTP threads (ours and any
# of Qt's network manager), its threads and its peak resident size.
# Usage: bench/pelorin/handshake_exit.sh [build/bin] [KIND...]   (run under a display, e.g.
# scripts/with-xvfb.sh; kinds: ok lines names field endless-lines endless-field trickle
# huge-body endless-body silent; default all, then during:silent and during:silent*6)
set -euo pipefail
bin="$(cd "${1:-$(dirname "$0")/../../build/bin}" && pwd)"
shift || true
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(ok lines names field endless-lines endless-field trickle huge-body endless-body silent
  during:silent during:silent*6)
work="$(mktemp -d)"
server=
trap '[ -n "$server" ] && kill "$server"; rm -rf "$work"' EXIT
export PATH="$bin:$PATH" PAGEWELL_RENDER=0

# The hostile server: the path names the reply.
python3 - "$work/port" <<'EOF' &
import socketserver, sys, time
def head(lines): return b'HTTP/1.1 200 OK\r\n' + b''.join(lines)
def forever(s, piece):
    while True: s.sendall(piece)
replies = {
    'ok': lambda s: s.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{"code":1}'),
    'lines': lambda s: s.sendall(head(b'X-Line: %d\r\n' % i for i in range(200000)) + b'Content-Length: 0\r\n\r\n'),
    'names': lambda s: s.sendall(head(b'X-Line-%d: 1\r\n' % i for i in range(200000)) + b'Content-Length: 0\r\n\r\n'),
    'field': lambda s: s.sendall(head([b'X-Field: ' + b'h' * (8 << 20) + b'\r\n']) + b'Content-Length: 0\r\n\r\n'),
    'endless-lines': lambda s: (s.sendall(head([])), forever(s, b'X-Line: 1\r\n' * 1000)),
    'endless-field': lambda s: (s.sendall(head([b'X-Field: '])), forever(s, b'h' * 65536)),
    'trickle': lambda s: [(s.sendall(bytes([b])), time.sleep(0.001)) for b in head([b'X-Slow: 1\r\n'] * 100000)],
    'huge-body': lambda s: (s.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n'), forever(s, b'x' * 65536)),
    'endless-body': lambda s: (s.sendall(b'HTTP/1.1 200 OK\r\n\r\n'), forever(s, b'x' * 65536)),
    'silent': lambda s: time.sleep(600),
}
class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        data = b''
        while b'\r\n\r\n' not in data:
            more = self.request.recv(65536)
            if not more: return
            data += more
        try:
            replies[data.split(b' ')[1].split(b'?')[0].decode().strip('/')](self.request)
            time.sleep(600)  # the connection stays open
        except OSError:
            pass
class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
srv = Server(('127.0.0.1', 0), Handler)
open(sys.argv[1], 'w').write(str(srv.server_address[1]))
srv.serve_forever()
EOF
server=$!
while [ ! -s "$work/port" ]; do sleep 0.1; done
url="http://127.0.0.1:$(cat "$work/port")"
tick=$(getconf CLK_TCK)
field() { awk -v k="$1" '$1 == k { print $2 }' "/proc/$2/status"; }

printf '%-22s %8s %6s %8s %8s %8s %8s\n' reply exit_s code cpu_s http_s threads peak_MB
for kind in "${kinds[@]}"; do
  during=${kind%%:*}
  [ "$during" = during ] || during=
  name=${kind#during:}
  name=${name%%\**}
  count=1
  [ "$name" != "${kind#during:}" ] && count=${kind##*\*}
  dir="$work/$during$name-$count"
  mkdir -p "$dir/config"
  list=
  for _ in $(seq "$count"); do list="$list$url/$name,"; done
  printf '{"sdkinit":"%s%s/ok","CefUrls":{"virtualpartyopenlive":"http://127.0.0.1:1/none"}}' "$list" "$url" \
    >"$dir/config/ambrel.json"
  (cd "$dir" && exec "$bin/ambrel" shell >out 2>&1) &
  pid=$!
  # Each hostile address logs one "[HTTP]" line; the good one, none.
  expected=$count
  [ "$name" = ok ] || [ -n "$during" ] && expected=0
  for _ in $(seq 600); do
    log=$(cat "$dir"/log/shell/*.log 2>/dev/null || true)
    if grep -q qqurey <<<"$log" && [ "$(grep -c '\[HTTP\]' <<<"$log" || true)" -ge "$expected" ]; then break; fi
    sleep 0.1
  done
  if [ -n "$during" ]; then sleep 1; else sleep 2; fi
  read -r -a stat < <(sed 's/^.*) //' "/proc/$pid/stat")
  cpu=$(awk -v t="$(( stat[11] + stat[12] ))" -v h="$tick" 'BEGIN { printf "%.2f", t / h }')
  http=0
  for task in /proc/"$pid"/task/*; do
    case $(cat "$task/comm") in VHttpComm* | QNetworkAccess*)
      read -r -a t < <(sed 's/^.*) //' "$task/stat")
      http=$(( http + t[11] + t[12] )) ;;
    esac
  done
  http=$(awk -v t="$http" -v h="$tick" 'BEGIN { printf "%.2f", t / h }')
  threads=$(field Threads: "$pid")
  peak=$(( $(field VmHWM: "$pid") / 1024 ))
  t0=$(date +%s%N)
  kill -TERM "$pid"
  code=killed
  while kill -0 "$pid" 2>/dev/null && [ $(( $(date +%s%N) - t0 )) -lt 60000000000 ]; do sleep 0.01; done
  t1=$(date +%s%N)
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; wait "$pid" 2>/dev/null || true; else code=0; wait "$pid" || code=$?; fi
  printf '%-22s %8.2f %6s %8s %8s %8s %8s\n' "$kind" "$(awk -v d="$(( t1 - t0 ))" 'BEGIN { print d / 1e9 }')" \
    "$code" "$cpu" "$http" "$threads" "$peak"
done
