#!/usr/bin/env bash
# Makes a content folder with one 1280 x 720 movie of 12 seconds (MP4, an HLS
# stream of 2-second segments and a thumbnail) for the movie benchmark
# (bench/movies). Not committed: the benchmark script runs this into a
# temporary folder. Needs ffmpeg (scripts/setup.sh --tools).
#   tools/movie-bench/make-hd-content.sh OUT-DIR
set -euo pipefail
out=${1:?usage: make-hd-content.sh OUT-DIR}
command -v ffmpeg >/dev/null || { echo "make-hd-content: ffmpeg is missing (scripts/setup.sh --tools)" >&2; exit 1; }

movie="$out/movies/1"
rm -rf "$out" && mkdir -p "$movie/hls"
cat > "$out/site.yml" <<'YML'
app_id: 1
name: "Movie benchmark"
file_prefix: tessera
YML
cat > "$movie/movie.yml" <<'YML'
title: "HD 1280x720"
body: "A moving test picture at 30 frames a second."
publishat: "2024-01-01 00:00:00"
duration: "00:12"
category: "live"
categorycolor: "#e07a5f"
downloaded: false
order: 1
thumbnail: thumb.jpg
video: movie.mp4
hls: hls/index.m3u8
YML

# A test pattern that changes every frame, so that every frame is a new picture.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=12" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=12" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 -keyint_min 60 -sc_threshold 0 \
  -c:a aac -b:a 64k -shortest -movflags +faststart "$movie/movie.mp4"
ffmpeg -hide_banner -loglevel error -y -i "$movie/movie.mp4" -c copy -f hls -hls_time 2 \
  -hls_playlist_type vod -hls_segment_filename "$movie/hls/segment%d.ts" "$movie/hls/index.m3u8"
ffmpeg -hide_banner -loglevel error -y -ss 1 -i "$movie/movie.mp4" -frames:v 1 -vf scale=320:180 "$movie/thumb.jpg"
echo "make-hd-content: $out"
