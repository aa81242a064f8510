#!/usr/bin/env bash
# A batch of 200 files of 64 KB from tessera-server on 127.0.0.1: the app's
# file manager (download_bench, main loop at 60 frames a second, batch checked
# every 1000 ms) beside curl --parallel --parallel-max 50 fetching the same
# files from the same content. Prints a table of wall times (median of RUNS).
#
#   bench/download/run.sh [BUILD-DIR]    (default: a Release build in build/bench-download)
#   RUNS=5 bench/download/run.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${RUNS:-5}
build=${1:-}
if [[ -z "$build" ]]; then
  build="$root/build/bench-download"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target download_bench tessera-server >/dev/null
fi
for tool in curl python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
chmod 700 "$work"  # the curl configuration below holds an access token
server_pid=
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The file manager; it also writes the content folder that curl's server serves.
TESSERA_BENCH_CONTENT="$work/content" "$build/bench/download/download_bench" \
  --benchmark_repetitions="$runs" --benchmark_format=json >"$work/app.json" 2>"$work/app.log"
app_ms=$(python3 -c '
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
failed = [b for b in runs if b.get("error_occurred")]
if failed:
    print("failed: " + failed[0].get("error_message", ""))
else:
    times = sorted(b["real_time"] for b in runs)
    print(f"{times[len(times) // 2]:.0f}")' "$work/app.json")

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/server/tessera-server" serve --data "$work/data" --listen "127.0.0.1:$port" --content "$work/content" \
  --threads "${THREADS:-16}" --quiet --log-file "$work/server.log" >/dev/null &
server_pid=$!
base="http://127.0.0.1:$port/api/v1"
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/status" >/dev/null && break; sleep 0.1; done

token=$(curl -sf -X POST -d device_type=other -d device_token= -d fernet_token= -d app_id=1 -d app_version=2.0.4 \
  "$base/users/device_identifier" | python3 -c 'import json, sys; print(json.load(sys.stdin)["fernet_token"])')
config="$work/curl.cfg"
(umask 077
 first=1
 for dir in "$work"/content/gallery/*/; do
   id=$(basename "$dir")
   for name in image.jpg thumb.jpg; do
     [[ $first == 1 ]] || echo "next"
     first=0
     echo "url = \"$base/apps/download\""
     echo "header = \"Accept: application/json\""
     echo "header = \"Authorization: Bearer $token\""
     echo "header = \"Filepath: bench/gallery/$id/$name\""
     echo "output = \"$work/out/gallery/$id/$name\""
     echo "create-dirs"
     echo "fail"
   done
 done) >"$config"

curl_times=()
for _ in $(seq "$runs"); do
  rm -rf "$work/out"
  start=$(date +%s%N)
  curl --parallel --parallel-max 50 --no-progress-meter -K "$config"
  end=$(date +%s%N)
  count=$(find "$work/out" -type f -size 64k | wc -l)
  [[ $count == 200 ]] || { echo "run.sh: curl fetched $count of 200 files"; exit 1; }
  curl_times+=($(( (end - start) / 1000000 )))
done
curl_ms=$(printf '%s\n' "${curl_times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")

goal_ms=$(( curl_ms * 12 / 10 + 1000 ))
# The app's figure comes from download_bench, whose reference server runs 16 threads;
# THREADS changes only the server that curl is measured against.
printf '%-44s %10s\n' "200 files of 64 KB, 127.0.0.1 (median of $runs)" "wall ms"
printf '%-44s %10s\n' "File::Manager::DownloadFiles (60 fps loop)" "$app_ms"
printf '%-44s %10s\n' "curl --parallel --parallel-max 50" "$curl_ms"
printf '%-44s %10s\n' "goal: 1.2 x curl + 1000 ms check granularity" "$goal_ms"
