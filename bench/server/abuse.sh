#!/usr/bin/env bash
# How fast /status answers while one tessera-server (SQLite) holds 1,000 idle
# connections and 40 slow ones that send one header byte every 2 s (each
# connection the server closes is opened again at once, as an attacker would).
# A probe is a new connection with one GET /status; prints the median, the
# 99th percentile and the slowest probe. Goal: every probe under 100 ms.
#
#   bench/server/abuse.sh [PATH/TO/tessera-server]   (default: a Release build in build/bench-server)
#   SECONDS_RUN=20 PROBES=400 bench/server/abuse.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/server/common.sh"
server=$(server_binary "${1:-}")
command -v python3 >/dev/null || { echo "abuse.sh: python3 is missing (scripts/setup.sh --tools)"; exit 1; }

work=$(mktemp -d)
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

port=$(free_port)
"$server" serve --data "$work/data" --content "$root/server/demo" --listen "127.0.0.1:$port" --quiet \
  --log-file "$work/server.log" >"$work/server.out" &
pid=$!
for _ in $(seq 100); do python3 -c "import socket; socket.create_connection(('127.0.0.1', $port))" 2>/dev/null && break; sleep 0.1; done

python3 - "$port" "${SECONDS_RUN:-20}" "${PROBES:-400}" <<'PY'
import resource, select, socket, statistics, sys, threading, time

port, seconds, probes = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))

def connect():
    s = socket.create_connection(("127.0.0.1", port))
    s.setblocking(False)
    return s

idle = [connect() for _ in range(1000)]
slow = []
for _ in range(40):
    s = connect()
    s.send(b"GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
    slow.append(s)
stop = time.time() + seconds
reopened = 0

def keep_up():
    # Trickles a byte into each slow connection every 2 s and reopens any connection the server closed.
    global reopened
    next_byte = time.time()
    while time.time() < stop:
        watched = {s.fileno(): s for s in idle + slow}
        poller = select.poll()
        for fd in watched:
            poller.register(fd, select.POLLIN)
        for fd, _ in poller.poll(100):
            s = watched[fd]
            try:
                closed = s.recv(4096) == b""
            except OSError:
                closed = True
            if closed:
                reopened += 1
                s.close()
                fresh = connect()
                if s in idle:
                    idle[idle.index(s)] = fresh
                else:
                    slow[slow.index(s)] = fresh
                    fresh.send(b"GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
        if time.time() >= next_byte:
            for s in slow:
                try:
                    s.send(b"a")
                except OSError:
                    pass
            next_byte += 2

keeper = threading.Thread(target=keep_up)
keeper.start()
latencies = []
interval = seconds / probes
for _ in range(probes):
    start = time.time()
    with socket.create_connection(("127.0.0.1", port), timeout=15) as probe:
        probe.sendall(b"GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        answer = b""
        while True:
            chunk = probe.recv(4096)
            if not chunk:
                break
            answer += chunk
    latencies.append((time.time() - start) * 1000)
    if not answer.startswith(b"HTTP/1.1 200"):
        print("a probe was not answered with 200:", answer[:60])
        sys.exit(1)
    time.sleep(max(0, interval - (time.time() - start)))
keeper.join()
latencies.sort()
print(f"{len(latencies)} probes of /status over {seconds:.0f} s beside 1,000 idle and 40 slow connections "
      f"({reopened} reopened after the server closed them):")
print(f"  median {statistics.median(latencies):.2f} ms, 99th percentile {latencies[int(len(latencies) * 0.99) - 1]:.2f} ms, "
      f"slowest {latencies[-1]:.2f} ms (goal: under 100 ms)")
PY
