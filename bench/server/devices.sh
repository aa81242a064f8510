#!/usr/bin/env bash
# Registrations a second and news list requests a second from one
# tessera-server instance on a private PostgreSQL, with wrk: first with an
# empty device table, then with 1,000,000 devices generated into it. Goal:
# both within 10 % of the empty table.
#
#   bench/server/devices.sh [PATH/TO/tessera-server]   (default: a Release build in build/bench-server)
#   DURATION=10s CONNECTIONS=200 THREADS=4 DEVICES=1000000 bench/server/devices.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
duration=${DURATION:-10s}
connections=${CONNECTIONS:-200}
threads=${THREADS:-4}
devices=${DEVICES:-1000000}
source "$root/bench/server/common.sh"
server=$(server_binary "${1:-}")
for tool in wrk curl python3 psql; do
  command -v "$tool" >/dev/null || { echo "devices.sh: $tool is missing (scripts/setup.sh --tools)"; exit 1; }
done

work=$(mktemp -d)
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  bash "$root/server/deploy/private-postgres.sh" destroy "$work/postgres" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

database=$(bash "$root/server/deploy/private-postgres.sh" start "$work/postgres")
"$server" import "$root/server/demo" --database "$database" --objects "$work/objects" 2>"$work/import.log"
port=$(free_port)
"$server" serve --database "$database" --objects "$work/objects" --listen "127.0.0.1:$port" --register-rate 0 \
  --quiet --log-file "$work/server.log" >"$work/server.out" &
pid=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/status" >/dev/null && break; sleep 0.1; done
api="http://127.0.0.1:$port/api/v1"
token=$(curl -sf -X POST "$api/users/device_identifier" -d device_type=other -d device_token= -d fernet_token= \
  -d app_id=1 -d app_version=2.0.4 | python3 -c 'import json,sys; print(json.load(sys.stdin)["fernet_token"])')

cat >"$work/report.lua" <<'LUA'
done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("report %.0f %.1f %d\n", summary.requests / (summary.duration / 1e6),
                         latency:percentile(99) / 1000, e.status + e.connect + e.read + e.write + e.timeout))
end
LUA
cat "$work/report.lua" >"$work/register.lua"
cat >>"$work/register.lua" <<'LUA'
wrk.method = "POST"
wrk.body = "device_type=android&device_token=push&fernet_token=&app_id=1&app_version=2.0.4"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA

declare -A rps
measure() {  # key label script url [header]
  local key=$1 label=$2 script=$3 url=$4
  shift 4
  local args=()
  for h in "$@"; do args+=(-H "$h"); done
  local report requests p99 errors rows
  report=$(wrk -t"$threads" -c"$connections" -d"$duration" -s "$script" "${args[@]}" "$url" | awk '/^report / {print $2, $3, $4}')
  read -r requests p99 errors <<<"$report"
  rps[$key]=$requests
  rows=$(psql -At "$database" -c "SELECT COUNT(*) FROM devices")
  printf '%-46s %11s %8s %7s %10s\n' "$label" "$requests" "$p99" "$errors" "$rows"
}

echo "wrk -t$threads -c$connections -d$duration on 127.0.0.1, $(nproc) CPUs, one instance on PostgreSQL"
printf '%-46s %11s %8s %7s %10s\n' "case" "requests/s" "p99 ms" "errors" "devices"
measure register-empty "registrations, empty device table" "$work/register.lua" "$api/users/device_identifier"
measure news-empty "news list, empty device table" "$work/report.lua" "$api/news" "Authorization: Bearer $token"
psql -q "$database" -c "INSERT INTO devices (token_hash, app_id, device_type, device_token, app_version, transfer_id,
                          created_at, updated_at)
                        SELECT md5(i::text) || md5((-i)::text), 1, 'android', 'push', '2.0.4', 'generated-' || i, 0, 0
                        FROM generate_series(1, $devices) AS i" >/dev/null
psql -q "$database" -c "VACUUM ANALYZE devices" >/dev/null
measure register-full "registrations, $devices devices" "$work/register.lua" "$api/users/device_identifier"
measure news-full "news list, $devices devices" "$work/report.lua" "$api/news" "Authorization: Bearer $token"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f x", a / b}'; }
echo "with $devices devices against the empty table (goal: at least 0.90 x):"
echo "  registrations a second  $(ratio "${rps[register-full]}" "${rps[register-empty]}")"
echo "  list requests a second  $(ratio "${rps[news-full]}" "${rps[news-empty]}")"
