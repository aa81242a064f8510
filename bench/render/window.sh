#!/usr/bin/env bash
# Frame rate of the app in a real window with SDL's software renderer: a
# virtual X server (Xvfb, at least 1280x1024x24, large enough for the window)
# on a free display, the Release tessera on the showcase scene, its scroll
# view dragged up and down for about 10 s. Prints the frames, the mean and
# 99th-percentile frame length, the frame rate, the same for the frames' busy
# part (the loop sleeps the rest of each 1/60 s), and whether 60 frames a
# second held. WINDOW may list several sizes, measured one after the other;
# the default, "640x1136 1280x2272", draws the 640 x 1136 design canvas at
# window scales 1 and 2 (text is rasterised at the window's scale).
#
#   bench/render/window.sh [BUILD-DIR]    (default: a Release build in build/bench-render)
#   WINDOW=576x1024 PAIRS=11 bench/render/window.sh
#   SDL_FRAMEBUFFER_ACCELERATION=0 bench/render/window.sh   (see below)
#
# SDL shows the software renderer's window surface through an OpenGL texture
# when it can, on Xvfb Mesa's CPU rasteriser; SDL_FRAMEBUFFER_ACCELERATION=0
# sends the pixels to the X server directly instead.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
windows=${WINDOW:-640x1136 1280x2272}
pairs=${PAIRS:-11}  # drags up and back down; a pair takes about 0.9 s
warmup_ms=500       # the first frames upload every texture and start the movie
build=${1:-}
if [[ -z "$build" ]]; then
  build="$root/build/bench-render"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target tessera >/dev/null
fi
for tool in Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "window.sh: $tool is missing (scripts/setup.sh --tools)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The screen holds the largest window (and room for its frame).
screen_w=1280 screen_h=1024
for window in $windows; do
  [[ "$window" =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "window.sh: WINDOW wants WIDTHxHEIGHT, not $window"; exit 1; }
  (( BASH_REMATCH[1] > screen_w )) && screen_w=${BASH_REMATCH[1]}
  (( BASH_REMATCH[2] + 64 > screen_h )) && screen_h=$(( BASH_REMATCH[2] + 64 ))
done

# Xvfb picks the first free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { echo "window.sh: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
display=":$(head -n 1 "$work/display")"

{
  echo "wait $warmup_ms"
  for _ in $(seq "$pairs"); do
    echo "drag Scroll 0 700"
    echo "wait 250"
    echo "drag Scroll 0 -700"
    echo "wait 250"
  done
  echo "quit"
} >"$work/script.txt"

for window in $windows; do
rm -f "$work/app.log" "$work/frames.txt"
if ! DISPLAY="$display" SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software \
  "$build/app/tessera" --scene Showcase --window "$window" --script "$work/script.txt" \
  --log "$work/app.log" --frame-stats "$work/frames.txt" >"$work/app.out" 2>&1; then
  echo "window.sh: the app failed"
  tail -n 20 "$work/app.out"
  exit 1
fi
renderer=$(grep -o 'renderer [a-z0-9_]*' "$work/app.log" | head -n 1)
[[ "$renderer" == "renderer software" ]] || { echo "window.sh: not the software renderer ($renderer)"; exit 1; }

python3 - "$work/frames.txt" "$warmup_ms" "$display" "$window" <<'PY'
import math, sys
path, warmup_ms, display, window = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]
frames, started = [], 0.0
# The last frame (the quit) ends when presented, with no wait after it: left out.
for line in open(path).readlines()[:-1]:
    length, busy = map(float, line.split())
    if started >= warmup_ms:
        frames.append((length, busy))
    started += length
if not frames:
    sys.exit("window.sh: no frames after the warm-up")

def p99(values):
    ordered = sorted(values)
    return ordered[math.ceil(0.99 * len(ordered)) - 1]

lengths = [f[0] for f in frames]
busy = [f[1] for f in frames]
seconds = sum(lengths) / 1000
fps = len(frames) / seconds
budget = 1000 / 60
# Held: at least 59 frames a second on average, and 99 % of the frames no
# longer than a quarter over the 1/60 s budget (no frame in a hundred skipped).
held = fps >= 59 and p99(lengths) <= 1.25 * budget
print(f"window {window} on Xvfb {display}, software renderer, showcase dragged {seconds:.1f} s "
      f"(after {warmup_ms:.0f} ms warm-up)")
print(f"{'frames':<22}{len(frames):>10}")
print(f"{'mean frame':<22}{sum(lengths) / len(lengths):>10.2f} ms")
print(f"{'frames a second':<22}{fps:>10.1f}")
print(f"{'p99 frame':<22}{p99(lengths):>10.2f} ms")
print(f"{'mean busy':<22}{sum(busy) / len(busy):>10.2f} ms  ({100 * sum(busy) / sum(lengths):.0f} % of the time)")
print(f"{'p99 busy':<22}{p99(busy):>10.2f} ms  (budget {budget:.2f} ms)")
print(f"{'max busy':<22}{max(busy):>10.2f} ms")
print(f"{'60 fps held':<22}{'yes' if held else 'no':>10}")
PY
done
