#!/usr/bin/env bash
# Side-by-side load test on 127.0.0.1 with wrk: the news list (JSON) and a
# 1 MB file download, each from
#   - three tessera-server instances on PostgreSQL behind nginx (scripts/cluster.sh),
#   - one tessera-server on its embedded SQLite store,
#   - nginx serving the same bytes as static files (sendfile),
# in one run, one after another. Prints requests/s, MB/s, the 99th percentile
# latency and errors of each, and the ratios to nginx against the goals
# (lists at least 0.8 x nginx, downloads at least 0.95 x, p99 under 50 ms,
# no errors or time-outs).
#
#   bench/server/run.sh [PATH/TO/tessera-server]     (default: a Release build in build/bench-server)
#   DURATION=10s CONNECTIONS=200 THREADS=4 bench/server/run.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
duration=${DURATION:-10s}
connections=${CONNECTIONS:-200}
threads=${THREADS:-4}
source "$root/bench/server/common.sh"
server=$(server_binary "${1:-}")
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

wait_for() { for _ in $(seq 600); do curl -sf "$1" >/dev/null && return 0; sleep 0.1; done; echo "run.sh: $1 did not answer"; exit 1; }
register() {
  curl -sf -X POST "$1/api/v1/users/device_identifier" -d device_type=other -d device_token= -d fernet_token= \
    -d app_id=1 -d app_version=2.0.4 | python3 -c 'import json,sys; print(json.load(sys.stdin)["fernet_token"])'
}

# The demo content plus one 1 MB picture, so that every server holds the same bytes.
cp -r "$root/server/demo" "$work/content"
head -c 1048576 /dev/urandom >"$work/content/news/1/images/large.jpg"
file=tessera/news/1/large.jpg

# One instance on SQLite.
single_port=$(free_port)
"$server" serve --data "$work/single" --content "$work/content" --listen "127.0.0.1:$single_port" \
  --register-rate 0 --quiet --log-file "$work/single.log" >"$work/single.out" &
pids+=($!)
# Three instances on PostgreSQL behind nginx.
cluster_port=$(free_port)
bash "$root/scripts/cluster.sh" --port "$cluster_port" --server "$server" --content "$work/content" \
  --state "$work/cluster" -- --register-rate 0 --quiet >"$work/cluster.out" 2>&1 &
pids+=($!)
wait_for "http://127.0.0.1:$single_port/status"
wait_for "http://127.0.0.1:$cluster_port/status"
single_token=$(register "http://127.0.0.1:$single_port")
cluster_token=$(register "http://127.0.0.1:$cluster_port")

# nginx with the same bytes as static files.
mkdir -p "$work/www"
curl -sf "http://127.0.0.1:$single_port/api/v1/news" -H "Authorization: Bearer $single_token" >"$work/www/news.json"
cp "$work/content/news/1/images/large.jpg" "$work/www/large.jpg"
static_port=$(free_port)
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 8192; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx-body;
  proxy_temp_path $work/nginx-proxy;
  fastcgi_temp_path $work/nginx-fastcgi;
  uwsgi_temp_path $work/nginx-uwsgi;
  scgi_temp_path $work/nginx-scgi;
  types { application/json json; image/jpeg jpg; }
  server {
    listen 127.0.0.1:$static_port backlog=4096;
    root $work/www;
  }
}
CONF
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' 2>"$work/nginx.out" &
pids+=($!)
wait_for "http://127.0.0.1:$static_port/news.json"

# Every server answers the same file before anything is measured. (The news
# lists differ only in their import times and file ids.)
for target in "$single_port $single_token" "$cluster_port $cluster_token"; do
  read -r port token <<<"$target"
  cmp -s <(curl -sf "http://127.0.0.1:$port/api/v1/apps/download" -H "Authorization: Bearer $token" -H "Filepath: $file") \
    "$work/www/large.jpg" || { echo "run.sh: the server on $port does not serve the 1 MB file"; exit 1; }
done

# wrk reports exact totals through this script. MB/s counts every byte read,
# headers included, with 1 MB = 2^20 bytes; latency in ms.
cat >"$work/report.lua" <<'LUA'
done = function(summary, latency, requests)
  local seconds = summary.duration / 1e6
  local e = summary.errors
  io.write(string.format("report %.0f %.1f %.1f %d %d %d\n", summary.requests / seconds,
                         summary.bytes / seconds / 1048576, latency:percentile(99) / 1000, e.status,
                         e.connect + e.read + e.write, e.timeout))
end
LUA

declare -A rps mbps
measure() {  # key label url [headers...]: prints a table row, keeps the figures under key
  local key=$1 label=$2 url=$3
  shift 3
  local args=()
  for h in "$@"; do args+=(-H "$h"); done
  local report
  report=$(wrk -t"$threads" -c"$connections" -d"$duration" --timeout 2s -s "$work/report.lua" "${args[@]}" "$url" \
           | awk '/^report / {print $2, $3, $4, $5, $6, $7}')
  [[ -n "$report" ]] || { echo "run.sh: wrk measured nothing for $label"; exit 1; }
  local requests megabytes p99 non2xx socket timeouts
  read -r requests megabytes p99 non2xx socket timeouts <<<"$report"
  rps[$key]=$requests
  mbps[$key]=$megabytes
  printf '%-40s %11s %9s %8s %7s %7s %8s\n' "$label" "$requests" "$megabytes" "$p99" "$non2xx" "$socket" "$timeouts"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f x", a / b}'; }

echo "wrk -t$threads -c$connections -d$duration on 127.0.0.1, $(nproc) CPUs"
printf '%-40s %11s %9s %8s %7s %7s %8s\n' "case" "requests/s" "MB/s" "p99 ms" "non-2xx" "errors" "timeouts"
measure news-cluster "news list: nginx + 3 instances (PostgreSQL)" "http://127.0.0.1:$cluster_port/api/v1/news" \
  "Authorization: Bearer $cluster_token"
measure news-single "news list: one instance (SQLite)" "http://127.0.0.1:$single_port/api/v1/news" \
  "Authorization: Bearer $single_token"
measure news-nginx "news list: nginx (static file)" "http://127.0.0.1:$static_port/news.json"
measure file-cluster "1 MB download: nginx + 3 instances" "http://127.0.0.1:$cluster_port/api/v1/apps/download" \
  "Authorization: Bearer $cluster_token" "Filepath: $file"
measure file-single "1 MB download: one instance (SQLite)" "http://127.0.0.1:$single_port/api/v1/apps/download" \
  "Authorization: Bearer $single_token" "Filepath: $file"
measure file-nginx "1 MB download: nginx (static file)" "http://127.0.0.1:$static_port/large.jpg"
echo "against nginx (goals: lists at least 0.80 x, downloads at least 0.95 x):"
echo "  news list      cluster $(ratio "${rps[news-cluster]}" "${rps[news-nginx]}")   one instance $(ratio "${rps[news-single]}" "${rps[news-nginx]}")"
echo "  1 MB download  cluster $(ratio "${mbps[file-cluster]}" "${mbps[file-nginx]}")   one instance $(ratio "${mbps[file-single]}" "${mbps[file-nginx]}")"
