#!/usr/bin/env bash
# The content server past one machine, on this one: a private PostgreSQL
# (server/deploy/private-postgres.sh), the demo content imported into it and a
# shared object folder, three tessera-server instances on 127.0.0.1, and nginx
# in front of them (server/deploy/nginx.conf.template). Prints the address and
# runs until Ctrl+C (or SIGTERM), which stops everything and removes it.
#
#   scripts/cluster.sh [--port 8080] [--instances 3] [--server PATH] [--content FOLDER]
#                      [--state DIR] [-- more serve arguments for every instance]
#
# --state DIR keeps what the cluster is made of for tools and tests: address
# (nginx's), instances ("PID PORT" a line), postgres/ (the private database:
# private-postgres.sh stop|start DIR/postgres restarts it), objects/, the logs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

port=8080
instances=3
server="$root/build/debug/server/tessera-server"
content="$root/server/demo"
state=""
extra=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --port) port=$2; shift 2 ;;
    --instances) instances=$2; shift 2 ;;
    --server) server=$2; shift 2 ;;
    --content) content=$2; shift 2 ;;
    --state) state=$2; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    *) echo "cluster.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -x "$server" ]] || { echo "cluster.sh: no server binary at $server (build it first)" >&2; exit 2; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x "$nginx" ]] || { echo "cluster.sh: nginx is not installed (scripts/setup.sh installs it)" >&2; exit 2; }

owned_state=no
if [[ -z "$state" ]]; then
  state=$(mktemp -d "${TMPDIR:-/tmp}/tessera-cluster.XXXXXX")
  owned_state=yes
fi
mkdir -p "$state"
state=$(cd "$state" && pwd)
# nginx's workers run as another user and read the objects.
chmod 755 "$state"
rm -f "$state/address" "$state/instances"

pids=()
stop() {
  trap - INT TERM EXIT
  local pid waited
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # Whatever has not stopped in ten seconds is killed.
  for waited in $(seq 100); do
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && break; pid=""; done
    [[ -z "$pid" ]] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  bash "$root/server/deploy/private-postgres.sh" destroy "$state/postgres" >/dev/null 2>&1 || true
  rm -f "$state/address" "$state/instances"
  if [[ $owned_state == yes ]]; then rm -rf "$state"; fi
}
trap stop EXIT
trap 'exit 0' INT TERM

database=$(bash "$root/server/deploy/private-postgres.sh" start "$state/postgres")
objects="$state/objects"
mkdir -p "$objects"
"$server" import "$content" --database "$database" --objects "$objects" 2>"$state/import.log" \
  || { cat "$state/import.log" >&2; exit 1; }

upstreams=""
for i in $(seq "$instances"); do
  "$server" serve --database "$database" --objects "$objects" --listen 127.0.0.1:0 \
    --trusted-proxy 127.0.0.1 --accel-redirect /_objects/ --log-file "$state/instance-$i.log" \
    "${extra[@]}" >"$state/instance-$i.out" 2>&1 &
  pids+=($!)
  listening=""
  for _ in $(seq 300); do
    listening=$(sed -n 's|^listening on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$state/instance-$i.out")
    [[ -n "$listening" ]] && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n "$listening" ]] || { echo "cluster.sh: instance $i did not start:" >&2; cat "$state/instance-$i.out" "$state/instance-$i.log" >&2; exit 1; }
  echo "${pids[-1]} $listening" >>"$state/instances"
  upstreams+="server 127.0.0.1:$listening max_fails=1 fail_timeout=5s; "
done

mkdir -p "$state/nginx"
sed -e "s|@PREFIX@|$state/nginx|g" -e "s|@LISTEN@|127.0.0.1:$port|g" -e "s|@UPSTREAMS@|$upstreams|g" \
    -e "s|@OBJECTS@|$objects|g" "$root/server/deploy/nginx.conf.template" >"$state/nginx/nginx.conf"
"$nginx" -p "$state/nginx" -c "$state/nginx/nginx.conf" -g 'daemon off;' 2>"$state/nginx/start.log" &
pids+=($!)
for _ in $(seq 100); do
  if curl -fsS "http://127.0.0.1:$port/status" >/dev/null 2>&1; then
    echo "http://127.0.0.1:$port/" >"$state/address"
    echo "cluster: http://127.0.0.1:$port/ (API at /api/v1/, status monitor at /status): nginx in front of" \
         "$instances instances on $database; Ctrl+C stops it"
    wait
    exit 0
  fi
  kill -0 "${pids[-1]}" 2>/dev/null || break
  sleep 0.1
done
echo "cluster.sh: nginx did not come up on 127.0.0.1:$port:" >&2
cat "$state/nginx/start.log" "$state/nginx/error.log" >&2 2>/dev/null || true
exit 1
