#!/usr/bin/env bash
# Makes the movies the media tests play. The output is committed, so building
# and testing never need ffmpeg; run this again only to change the fixtures.
#   tools/media-fixtures/make.sh   (needs ffmpeg: scripts/setup.sh --tools)
#
# Every movie is 64x64 at 25 frames a second, two seconds long: the first
# second is plain red, the second plain blue, so a test can tell from one frame
# which second it shows. A 440 Hz tone runs under it.
set -euo pipefail
out="$(cd "$(dirname "$0")/../.." && pwd)/tests/media/fixtures"
mkdir -p "$out"

picture='color=c=red:s=64x64:r=25:d=1[a];color=c=blue:s=64x64:r=25:d=1[b];[a][b]concat=n=2:v=1:a=0,format=yuv420p[v]'
encode=(-f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=2'
  -filter_complex "$picture" -map '[v]' -map 0:a
  -c:v libx264 -preset veryslow -crf 35 -g 25 -keyint_min 25 -sc_threshold 0
  -c:a aac -b:a 24k -ac 1 -shortest -map_metadata -1 -fflags +bitexact)

ffmpeg -hide_banner -loglevel error -y "${encode[@]}" -movflags +faststart "$out/movie.mp4"

rm -rf "$out/hls" && mkdir -p "$out/hls"
ffmpeg -hide_banner -loglevel error -y "${encode[@]}" \
  -f hls -hls_time 1 -hls_list_size 0 -hls_playlist_type vod \
  -hls_segment_filename "$out/hls/segment%d.ts" "$out/hls/index.m3u8"

ls -l "$out" "$out/hls"
