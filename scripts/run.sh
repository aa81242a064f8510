#!/usr/bin/env bash
# Installs what is missing, builds the Release preset (the app at full speed;
# the tests keep the debug preset), starts the reference server with the demo
# content on 127.0.0.1 and opens the app against it. Without a display the app
# runs headless through scripts/tour.script and writes screenshots to out/screens/.
# The app's log goes to the terminal and to out/tessera.log (appended). The server stops
# when the app exits.
#   scripts/run.sh [--headless] [--cluster]
# --cluster serves through nginx from three instances on PostgreSQL (scripts/cluster.sh).
set -euo pipefail
headless=no
cluster=no
for arg in "$@"; do
  case "$arg" in
    --headless) headless=yes ;;
    --cluster) cluster=yes ;;
    *) echo "run: unknown argument $arg" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tessera tessera-server

build=build/release
port=8080  # the address resources/config.yml gives the app
data=$(mktemp -d "${TMPDIR:-/tmp}/tessera-server.XXXXXX")
mkdir -p out
log=out/tessera.log

if [[ $cluster == yes ]]; then
  echo "run: starting three server instances behind nginx on PostgreSQL with the demo content on 127.0.0.1:$port"
  bash scripts/cluster.sh --port "$port" --server "$build/server/tessera-server" &
else
  echo "run: starting the reference server with the demo content on 127.0.0.1:$port"
  "$build/server/tessera-server" serve --data "$data" --content server/demo --listen "127.0.0.1:$port" --quiet &
fi
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$data"' EXIT
up=no
for _ in $(seq 300); do
  if curl -fsS "http://127.0.0.1:$port/status" >/dev/null 2>&1; then up=yes; break; fi
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [[ $up != yes ]]; then
  echo "run: the reference server did not come up on 127.0.0.1:$port (is the port taken?)" >&2
  exit 1
fi

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && $headless == no ]]; then
  echo "run: opening the app window; its log goes to the terminal and to $log"
  "$build/app/tessera" --log "$log"
else
  mkdir -p out/screens
  echo "run: no display; running the app headless with scripts/tour.script (screenshots in out/screens/);"
  echo "run: its log goes to the terminal and to $log"
  # The tour makes playlists and shares a song; they go to folders of its own,
  # and the shared picture to out/screens.
  tour_config=$(mktemp -d "${TMPDIR:-/tmp}/tessera-tour-config.XXXXXX")
  XDG_CONFIG_HOME="$tour_config" XDG_PICTURES_DIR="$tour_config/Pictures" \
    "$build/app/tessera" --headless --script scripts/tour.script --log "$log"
  cp "$tour_config/Pictures/Tessera/share4social.png" out/screens/ 2>/dev/null || true
  rm -rf "$tour_config"
fi
