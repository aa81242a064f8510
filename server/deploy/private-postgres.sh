#!/usr/bin/env bash
# A private PostgreSQL server for the tests, the benchmarks and
# scripts/cluster.sh: a cluster of its own made with initdb, listening on
# 127.0.0.1 at a free port, trusting connections from this machine, with an
# empty database "tessera". Its data is thrown away, so it runs without fsync.
#
#   private-postgres.sh start DIR     make the cluster (once) and start it; DIR/address then
#                                     holds postgresql://tessera@127.0.0.1:PORT/tessera
#   private-postgres.sh stop DIR      stop the server, keep the data (start again: same port)
#   private-postgres.sh destroy DIR   stop it and remove everything
#   private-postgres.sh installed     exit 0 when PostgreSQL's programs are installed
#
# PostgreSQL refuses to run as root: as root, the server runs as the user
# "postgres" (Debian's package makes it) or else "nobody". DIR only holds the
# address and where the cluster lives, so it may be anywhere root can write.
set -euo pipefail

bindir() {
  local candidate
  for candidate in "$(dirname "$(readlink -f "$(command -v initdb 2>/dev/null || echo /none/initdb)")")" \
                   $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [[ -x "$candidate/initdb" && -x "$candidate/pg_ctl" && -x "$candidate/postgres" && -x "$candidate/psql" ]]; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

owner=""
if [[ $(id -u) -eq 0 ]]; then
  owner=$(id -u postgres >/dev/null 2>&1 && echo postgres || echo nobody)
fi
as_owner() {
  if [[ -n "$owner" ]]; then runuser -u "$owner" -- "$@"; else "$@"; fi
}

command=${1:-}
if [[ "$command" == installed ]]; then
  bindir >/dev/null
  exit $?
fi
state=${2:?usage: private-postgres.sh start|stop|destroy DIR}
bin=$(bindir) || { echo "private-postgres.sh: PostgreSQL is not installed (scripts/setup.sh installs it)" >&2; exit 3; }
mkdir -p "$state"

cluster_dir() { cat "$state/cluster" 2>/dev/null || true; }

server_options() {
  echo "-p $1 -k $2 -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off" \
       "-c full_page_writes=off -c max_connections=300"
}

start() {
  local cluster port
  cluster=$(cluster_dir)
  if [[ -z "$cluster" || ! -d "$cluster/data" ]]; then
    cluster=$(mktemp -d "${TMPDIR:-/tmp}/tessera-postgres.XXXXXX")
    chmod 700 "$cluster"
    [[ -n "$owner" ]] && chown "$owner" "$cluster"
    as_owner "$bin/initdb" -D "$cluster/data" -U tessera -A trust -E UTF8 --no-locale -N >"$cluster/initdb.log" 2>&1 \
      || { cat "$cluster/initdb.log" >&2; exit 1; }
    echo "$cluster" > "$state/cluster"
    rm -f "$state/port"
  fi
  if [[ -f "$state/port" ]] && as_owner "$bin/pg_ctl" -D "$cluster/data" status >/dev/null 2>&1; then
    port=$(cat "$state/port")  # still running (a run that did not stop it)
  elif [[ -f "$state/port" ]]; then
    port=$(cat "$state/port")
    # shellcheck disable=SC2046
    as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
      -o "$(server_options "$port" "$cluster")" start >/dev/null || { tail -20 "$cluster/server.log" >&2; exit 1; }
  else
    # A port that happens to be taken fails the start; try others.
    local tries
    for tries in $(seq 20); do
      port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
      if as_owner "$bin/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 60 \
           -o "$(server_options "$port" "$cluster")" start >/dev/null 2>&1; then
        echo "$port" > "$state/port"
        break
      fi
      port=""
    done
    [[ -n "$port" ]] || { tail -20 "$cluster/server.log" >&2; exit 1; }
    "$bin/psql" -q -h 127.0.0.1 -p "$port" -U tessera -d postgres -c "CREATE DATABASE tessera" >/dev/null
  fi
  echo "postgresql://tessera@127.0.0.1:$port/tessera" | tee "$state/address"
}

stop() {
  local cluster
  cluster=$(cluster_dir)
  [[ -n "$cluster" && -d "$cluster/data" ]] || return 0
  as_owner "$bin/pg_ctl" -D "$cluster/data" -m fast -w stop >/dev/null 2>&1 || true
}

case "$command" in
  start) start ;;
  stop) stop ;;
  destroy)
    stop
    cluster=$(cluster_dir)
    [[ -n "$cluster" ]] && rm -rf "$cluster"
    rm -f "$state/cluster" "$state/port" "$state/address"
    ;;
  *) echo "usage: private-postgres.sh start|stop|destroy DIR | installed" >&2; exit 2 ;;
esac
