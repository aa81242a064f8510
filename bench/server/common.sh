# Sourced by the server benchmarks: the tessera-server binary to measure and a free port.

# The binary given, or a Release build of it in build/bench-server.
server_binary() {
  if [[ -n "${1:-}" ]]; then
    echo "$1"
    return
  fi
  cmake -S "$root" -B "$root/build/bench-server" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/bench-server" --target tessera-server >/dev/null
  echo "$root/build/bench-server/server/tessera-server"
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
