#!/usr/bin/env bash
# Side-by-side load test on 127.0.0.1: tessera-server against nginx serving the
# same bytes as static files, with wrk. Two cases: the news list (JSON) and a
# 1 MB file download. Prints requests/s and MB/s of both servers and their ratios.
#
#   bench/server/run.sh [PATH/TO/tessera-server]     (default: a Release build in build/bench-server)
#   DURATION=5s CONNECTIONS=16 THREADS=4 bench/server/run.sh
#   NGINX_SENDFILE=off bench/server/run.sh   (nginx copying through user space, as tessera-server does)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
duration=${DURATION:-5s}
connections=${CONNECTIONS:-16}
threads=${THREADS:-4}
server=${1:-}
if [[ -z "$server" ]]; then
  cmake -S "$root" -B "$root/build/bench-server" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/bench-server" --target tessera-server >/dev/null
  server="$root/build/bench-server/server/tessera-server"
fi
for tool in wrk /usr/sbin/nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/setup.sh --tools)"; exit 1; }
done

work=$(mktemp -d)
chmod 755 "$work"  # nginx workers run as another user
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The demo content plus one 1 MB picture, so both servers hold the same bytes.
cp -r "$root/server/demo" "$work/content"
head -c 1048576 /dev/urandom > "$work/content/news/1/images/large.jpg"

api_port=$(free_port)
"$server" serve --data "$work/data" --content "$work/content" --listen "127.0.0.1:$api_port" \
  --threads $((connections * 2)) --quiet --log-file "$work/server.log" > "$work/server.out" &
pids+=($!)
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$api_port/status" >/dev/null && break; sleep 0.1; done

api="http://127.0.0.1:$api_port/api/v1"
token=$(curl -sf -X POST "$api/users/device_identifier" -d device_type=other -d device_token= \
  -d fernet_token= -d app_id=1 -d app_version=2.0.4 | python3 -c 'import json,sys; print(json.load(sys.stdin)["fernet_token"])')
file=tessera/news/1/large.jpg

mkdir -p "$work/www"
curl -sf "$api/news" -H "Authorization: Bearer $token" > "$work/www/news.json"
cp "$work/content/news/1/images/large.jpg" "$work/www/large.jpg"
static_port=$(free_port)
cat > "$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile ${NGINX_SENDFILE:-on};
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx-body;
  proxy_temp_path $work/nginx-proxy;
  fastcgi_temp_path $work/nginx-fastcgi;
  uwsgi_temp_path $work/nginx-uwsgi;
  scgi_temp_path $work/nginx-scgi;
  types { application/json json; image/jpeg jpg; }
  server {
    listen 127.0.0.1:$static_port;
    root $work/www;
  }
}
CONF
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' 2>"$work/nginx.out" &
pids+=($!)
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$static_port/news.json" >/dev/null && break; sleep 0.1; done

# Checks that both answer the same bytes before measuring.
cmp -s <(curl -sf "$api/apps/download" -H "Authorization: Bearer $token" -H "Filepath: $file") "$work/www/large.jpg" \
  || { echo "run.sh: tessera-server does not serve the 1 MB file"; exit 1; }

# wrk reports exact totals through this script. MB/s counts every byte read,
# headers included, with 1 MB = 2^20 bytes.
cat > "$work/report.lua" <<'LUA'
done = function(summary, latency, requests)
  local seconds = summary.duration / 1e6
  local e = summary.errors
  io.write(string.format("report %.0f %.1f %d %d\n", summary.requests / seconds, summary.bytes / seconds / 1048576,
                         e.status, e.connect + e.read + e.write + e.timeout))
end
LUA

declare -A rps mbps
measure() {  # key label url [headers...]: prints a table row, keeps the figures under key
  local key=$1 label=$2 url=$3
  shift 3
  local args=()
  for h in "$@"; do args+=(-H "$h"); done
  local report
  report=$(wrk -t"$threads" -c"$connections" -d"$duration" -s "$work/report.lua" "${args[@]}" "$url" | awk '/^report / {print $2, $3, $4, $5}')
  [[ -n "$report" ]] || { echo "run.sh: wrk measured nothing for $label"; exit 1; }
  local requests megabytes non2xx socket
  read -r requests megabytes non2xx socket <<<"$report"
  rps[$key]=$requests
  mbps[$key]=$megabytes
  local problems=""
  [[ $non2xx -gt 0 ]] && problems+=" non-2xx: $non2xx"
  [[ $socket -gt 0 ]] && problems+=" socket errors: $socket"
  printf '%-34s %12s %10s%s\n' "$label" "$requests" "$megabytes" "$problems"
}

percent() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f %%", 100 * a / b}'; }

echo "wrk -t$threads -c$connections -d$duration on 127.0.0.1, $(nproc) CPUs, nginx sendfile ${NGINX_SENDFILE:-on}"
printf '%-34s %12s %10s\n' "case" "requests/s" "MB/s"
measure news-server "news list: tessera-server" "$api/news" "Authorization: Bearer $token"
measure news-nginx "news list: nginx (static file)" "http://127.0.0.1:$static_port/news.json"
measure file-server "1 MB download: tessera-server" "$api/apps/download" "Authorization: Bearer $token" "Filepath: $file"
measure file-nginx "1 MB download: nginx (static)" "http://127.0.0.1:$static_port/large.jpg"
echo "tessera-server / nginx:"
echo "  news list requests/s      $(percent "${rps[news-server]}" "${rps[news-nginx]}")   (goal: at least 50 %)"
echo "  1 MB download MB/s        $(percent "${mbps[file-server]}" "${mbps[file-nginx]}")   (goal: at least 80 %)"
