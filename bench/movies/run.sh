#!/usr/bin/env bash
# The movie benchmark on a Release build: a tap on a list row to the first
# picture (streamed and downloaded, median of 10) and 10 s of a 1280 x 720
# stream playing on the page (the content made by
# tools/movie-bench/make-hd-content.sh into a temporary folder).
#
#   bench/movies/run.sh [BUILD-DIR]    (default: build/release, built by the release preset)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
if [[ $# -eq 0 ]]; then
  cmake --preset release -S "$root" >/dev/null
  cmake --build "$build" --target movies_bench tessera-server >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/tools/movie-bench/make-hd-content.sh" "$work/hd" >/dev/null
cd "$root"
TESSERA_RESOURCES="$root/resources" TESSERA_BENCH_HD_CONTENT="$work/hd" \
  "$build/bench/movies/movies_bench" --benchmark_report_aggregates_only=true 2>"$work/bench.log" | grep -v '^ALSA'
