#!/usr/bin/env bash
# Makes the app's packaged media and icons: the boot, title and menu movies,
# the loading spinner, the PNG icons and the title, cover and background pictures.
#
#   tools/assets/make-app-assets.sh [icons|pictures|music|spinner|movies|all]...
#
# With no argument everything is made. Output goes to resources/images/ and
# resources/packaged/; each file is written beside its target and renamed into
# place. Needs imagemagick, ffmpeg (with libx264) and fonts-ipafont-gothic
# (scripts/setup.sh --tools). The output is committed; the build never runs this.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
IMAGES=$ROOT/resources/images
PACKAGED=$ROOT/resources/packaged
FONT=/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf

ARTIST_NAME="AKARINO YUIKA"
ARTIST_KANA="灯野ユイカ"

NAVY="#0E0F1A"
NAVY_DEEP="#07080E"
ACCENT="#E8457C"
SECONDARY="#A9ADC6"
BLUE_GLOW="#3A4FB8"
VIOLET_GLOW="#7A45C8"

FPS=30

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# PNGs without time stamps, so that a re-run gives the same bytes.
PNG_OUT=(-strip -define "png:exclude-chunks=date,time")

die() { echo "make-app-assets: $*" >&2; exit 1; }

check_tools() {
  command -v convert >/dev/null || die "imagemagick is missing (scripts/setup.sh --tools)"
  [[ -r $FONT ]] || die "font $FONT is missing (fonts-ipafont-gothic)"
}

check_ffmpeg() {
  command -v ffmpeg >/dev/null || die "ffmpeg is missing (scripts/setup.sh --tools)"
}

# Copies a finished file into place: written beside the target, then renamed.
publish() {
  local source=$1 target=$2
  mkdir -p "$(dirname "$target")"
  cp "$source" "$target.part"
  mv -f "$target.part" "$target"
  echo "  $(realpath --relative-to="$ROOT" "$target") ($(stat -c %s "$target") bytes)"
}

# ---------------------------------------------------------------------------
# Icons: white shapes on transparent, 96x96.
# Each glyph is drawn as white-on-black coverage at four times the size (MVG in
# 96-unit coordinates, scaled), so "fill black" cuts holes; the coverage becomes
# the alpha of a white square and is scaled down, which gives clean edges.

SUPERSAMPLE=4

# icon NAME MVG [SIZE] [OPACITY]
icon() {
  local name=$1 mvg=$2 size=${3:-96} opacity=${4:-1}
  local big=$((size * SUPERSAMPLE))
  convert -size "${big}x${big}" xc:white \
    \( -size "${big}x${big}" xc:black -fill white -stroke none \
       -draw "scale $SUPERSAMPLE,$SUPERSAMPLE $mvg" -alpha off \) \
    -compose CopyOpacity -composite \
    -filter Lanczos -resize "${size}x${size}" \
    -channel A -evaluate multiply "$opacity" +channel \
    "${PNG_OUT[@]}" "PNG32:$WORK/$name.png"
  publish "$WORK/$name.png" "$IMAGES/$name.png"
}

# Stroke settings shared by the line glyphs.
LINE="fill none stroke white stroke-linecap round stroke-linejoin round"

# The two glyphs that also exist as dimmed "off" variants.
REPEAT_ARROWS="$LINE stroke-width 7
  path 'M 20,54 V 42 A 12,12 0 0 1 32,30 H 66'
  path 'M 76,42 V 54 A 12,12 0 0 1 64,66 H 30'
  fill white stroke none
  polygon 64,18 82,30 64,42
  polygon 32,54 14,66 32,78"

SHUFFLE_ARROWS="$LINE stroke-width 7
  path 'M 14,30 H 26 C 46,30 46,66 66,66 H 72'
  path 'M 14,66 H 26 C 46,66 46,30 66,30 H 72'
  fill white stroke none
  polygon 70,18 86,30 70,42
  polygon 70,54 86,66 70,78"

make_icons() {
  echo "icons"

  # Home menu glyphs.
  icon home_news "$LINE stroke-width 6
    roundrectangle 14,20 82,78 7,7
    fill white stroke none
    roundrectangle 24,31 46,51 3,3
    $LINE stroke-width 5
    line 54,34 72,34
    line 54,46 72,46
    line 24,61 72,61
    line 24,70 60,70"

  icon home_column "push graphic-context
    translate 48,46 rotate -45
    $LINE stroke-width 5
    path 'M -38,0 L -23,-9 H 33 V 9 H -23 Z'
    line -23,-9 -23,9
    line 22,-9 22,9
    fill white stroke none
    polygon -38,0 -31,-4 -31,4
    pop graphic-context
    $LINE stroke-width 5
    line 46,84 80,84"

  icon home_gallery "$LINE stroke-width 6
    roundrectangle 14,20 82,76 7,7
    fill white stroke none
    circle 62,37 62,43
    polygon 21,69 39,45 52,60 61,51 75,69"

  icon home_music "fill white stroke none
    push graphic-context translate 29,70 rotate -22 ellipse 0,0 11,8 0,360 pop graphic-context
    push graphic-context translate 65,62 rotate -22 ellipse 0,0 11,8 0,360 pop graphic-context
    rectangle 36,24 41,68
    rectangle 72,16 77,60
    polygon 36,22 77,13 77,25 36,34"

  icon home_ticket "$LINE stroke-width 6
    path 'M 14,28 H 82 V 40 A 8,8 0 0 0 82,56 V 68 H 14 V 56 A 8,8 0 0 0 14,40 Z'
    stroke-width 4 stroke-dasharray 4,5
    line 62,34 62,63
    stroke-dasharray none fill white stroke none
    polygon 36,38 38.9,44 45.5,44.6 40.5,49 42,55.5 36,52 30,55.5 31.5,49 26.5,44.6 33.1,44"

  icon home_sns "$LINE stroke-width 6
    roundrectangle 14,16 82,64 15,15
    fill white stroke none
    polygon 28,60 24,82 46,62
    path 'M 48,53 C 34,45 31,37 35,32 C 39,27 46,28 48,34 C 50,28 57,27 61,32 C 65,37 62,45 48,53 Z'"

  icon home_video "fill white stroke none
    roundrectangle 10,22 86,74 15,15
    fill black
    path 'M 40,35 L 60,48 L 40,61 Z'"

  icon home_movie "$LINE stroke-width 6
    roundrectangle 14,24 82,76 6,6
    line 14,37 82,37
    line 14,63 82,63
    fill white stroke none
    rectangle 22,27 28,34 rectangle 38,27 44,34 rectangle 52,27 58,34 rectangle 68,27 74,34
    rectangle 22,66 28,73 rectangle 38,66 44,73 rectangle 52,66 58,73 rectangle 68,66 74,73
    polygon 42,42 56,50 42,58"

  local teeth="" angle
  for angle in 0 45 90 135 180 225 270 315; do
    teeth+=" push graphic-context translate 48,48 rotate $angle roundrectangle -7,-41 7,-26 2,2 pop graphic-context"
  done
  icon home_system "fill white stroke none
    $teeth
    circle 48,48 48,77
    fill black
    circle 48,48 48,60"

  # Navigation and actions.
  icon back "$LINE stroke-width 8 polyline 60,18 30,48 60,78"
  icon plus "$LINE stroke-width 8 line 48,20 48,76 line 20,48 76,48"
  # Full screen: four corners pointing out; restore: pointing in.
  icon fullscreen "$LINE stroke-width 7
    polyline 18,38 18,18 38,18
    polyline 58,18 78,18 78,38
    polyline 78,58 78,78 58,78
    polyline 38,78 18,78 18,58"
  icon restore "$LINE stroke-width 7
    polyline 38,18 38,38 18,38
    polyline 58,18 58,38 78,38
    polyline 78,58 58,58 58,78
    polyline 38,78 38,58 18,58"
  icon check "$LINE stroke-width 9 polyline 20,50 40,70 78,28"
  icon close "$LINE stroke-width 8 line 24,24 72,72 line 72,24 24,72"
  icon share "$LINE stroke-width 6
    path 'M 36,40 H 26 V 82 H 70 V 40 H 60'
    line 48,14 48,58
    polyline 34,28 48,14 62,28"
  icon download "$LINE stroke-width 6
    line 48,14 48,60
    polyline 30,44 48,62 66,44
    path 'M 18,62 V 80 H 78 V 62'"
  icon font_size "$LINE stroke-width 7
    path 'M 40,80 L 58,20 L 76,80'
    line 46,62 70,62
    stroke-width 5
    path 'M 12,80 L 23,46 L 34,80'
    line 16,69 30,69"

  # Player transport.
  icon play "fill white stroke white stroke-width 6 stroke-linejoin round
    polygon 32,19 78,48 32,77"
  icon pause "fill white stroke none
    roundrectangle 24,18 40,78 4,4
    roundrectangle 56,18 72,78 4,4"
  icon next "fill white stroke white stroke-width 5 stroke-linejoin round
    polygon 22,22 58,48 22,74
    stroke none roundrectangle 62,20 73,76 3,3"
  icon prev "fill white stroke white stroke-width 5 stroke-linejoin round
    polygon 74,22 38,48 74,74
    stroke none roundrectangle 23,20 34,76 3,3"
  icon repeat_all "$REPEAT_ARROWS"
  icon repeat_one "$REPEAT_ARROWS
    $LINE stroke-width 5
    polyline 43,43 49,39 49,58"
  icon repeat_off "$REPEAT_ARROWS" 96 0.35
  icon shuffle "$SHUFFLE_ARROWS"
  icon shuffle_off "$SHUFFLE_ARROWS" 96 0.35

  # Plain white rounded square for tinted panels; 16-unit corners keep the
  # middle 32x32 free for nine-slice stretching.
  icon panel "fill white stroke none roundrectangle 0,0 63.75,63.75 16,16" 64
}

# ---------------------------------------------------------------------------
# Music screen: glyphs of the player and playlist controls, the frames of the
# playing mark, and the two playlist pictures shown while the cache has none.

PLAYLIST_LINES="$LINE stroke-width 7
    line 14,24 58,24
    line 14,42 58,42
    line 14,60 40,60"

make_music_icons() {
  echo "music"
  icon playlist_add "$PLAYLIST_LINES
    line 68,52 68,84
    line 52,68 84,68"
  icon playlist_glyph "$PLAYLIST_LINES
    fill white stroke none
    push graphic-context translate 58,76 rotate -20 ellipse 0,0 10,7.5 0,360 pop graphic-context
    rectangle 64,34 69,74
    polygon 64,30 84,36 84,46 64,40"
  icon lyrics "$LINE stroke-width 6
    roundrectangle 16,12 80,84 8,8
    stroke-width 5
    line 28,30 68,30
    line 28,44 68,44
    line 28,58 52,58
    fill white stroke none
    circle 62,70 62,76"
  icon delete "fill white stroke none
    circle 48,48 48,12
    fill black
    roundrectangle 28,44 68,52 3,3"
  icon edit "$LINE stroke-width 6
    path 'M 22,74 L 26,58 L 62,22 L 74,34 L 38,70 Z'
    line 54,30 66,42
    line 20,84 76,84"
  icon check_off "$LINE stroke-width 6 roundrectangle 16,16 80,80 12,12"
  icon check_on "fill white stroke none
    roundrectangle 13,13 83,83 14,14
    fill none stroke black stroke-width 9 stroke-linecap round stroke-linejoin round
    polyline 28,50 43,65 70,34"

  # The playing mark: three bars at four heights.
  local frame heights
  local frames=("28 44 20" "40 24 36" "20 36 44" "36 16 28")
  for frame in 0 1 2 3; do
    read -r -a heights <<<"${frames[$frame]}"
    icon "sound_anim_$frame" "fill white stroke none
      roundrectangle 18,$((84 - heights[0] * 3 / 2)) 32,84 4,4
      roundrectangle 41,$((84 - heights[1] * 3 / 2)) 55,84 4,4
      roundrectangle 64,$((84 - heights[2] * 3 / 2)) 78,84 4,4"
  done

  # Playlist pictures, 256x256: the accent gradient with the playlist glyph,
  # and the raised surface with a plus for the new-playlist row.
  convert -size 256x256 "gradient:$ACCENT-$VIOLET_GLOW" \
    \( -size 256x256 xc:black -fill white -draw "roundrectangle 0,0 255,255 40,40" \) \
    -alpha off -compose CopyOpacity -composite \
    \( "$IMAGES/playlist_glyph.png" -resize 144x144 \) -gravity center -compose Over -composite \
    "${PNG_OUT[@]}" "PNG32:$WORK/playlist.png"
  publish "$WORK/playlist.png" "$IMAGES/playlist.png"
  convert -size 256x256 xc:none -fill "#24273D" -draw "roundrectangle 0,0 255,255 40,40" \
    -fill none -stroke "$ACCENT" -strokewidth 14 -draw "line 128,76 128,180 line 76,128 180,128" \
    "${PNG_OUT[@]}" "PNG32:$WORK/playlist_new.png"
  publish "$WORK/playlist_new.png" "$IMAGES/playlist_new.png"
}

# ---------------------------------------------------------------------------
# Pictures: soft glows, the artist's name, the cover and the still background.

# glow OUT COLOUR WIDTH HEIGHT STRENGTH: a gaussian light of COLOUR whose alpha
# peaks at STRENGTH in the middle and fades to nothing at the edges.
glow() {
  local out=$1 colour=$2 width=$3 height=$4 strength=$5
  convert -size "${width}x${height}" "xc:$colour" \
    \( -size 128x128 xc:black -fx "$strength*exp(-((i-63.5)^2+(j-63.5)^2)/(2*21^2))" \
       -filter Gaussian -resize "${width}x${height}!" \) \
    -alpha off -compose CopyOpacity -composite "${PNG_OUT[@]}" "PNG32:$out"
}

# name_layer OUT WIDTH HEIGHT POINTSIZE: the artist's name in white with an
# accent glow and the kana reading under it, on transparent.
name_layer() {
  local out=$1 width=$2 height=$3 size=$4
  local kerning=$((size / 5)) kana_size=$((size * 3 / 10))
  # Kerning also follows the last letter; half of it shifts the line back to the middle.
  local name_at="+$((kerning / 2))-$((size / 5))" kana_at="+$((kana_size / 6))+$((size * 7 / 10))"
  convert -respect-parentheses -size "${width}x${height}" "xc:$ACCENT" -font "$FONT" -gravity center \
    \( -size "${width}x${height}" xc:black -pointsize "$size" -kerning "$kerning" \
       -fill white -stroke white -strokewidth $((size / 12)) -annotate "$name_at" "$ARTIST_NAME" \
       -blur "0x$((size / 6))" -evaluate multiply 0.85 \) \
    -alpha off -compose CopyOpacity -composite -compose Over \
    -pointsize "$size" -kerning "$kerning" -fill white -annotate "$name_at" "$ARTIST_NAME" \
    -pointsize "$kana_size" -kerning $((kana_size / 3)) -fill "$SECONDARY" \
    -annotate "$kana_at" "$ARTIST_KANA" \
    "${PNG_OUT[@]}" "PNG32:$out"
}

# The dark navy picture behind the title: a vertical gradient, a low accent
# light and a faint blue one at the top.
background_picture() {
  local out=$1 width=$2 height=$3
  glow "$WORK/bg_accent.png" "$ACCENT" $((width * 2)) $((height * 3 / 5)) 0.26
  glow "$WORK/bg_blue.png" "$BLUE_GLOW" $((width * 3 / 2)) $((height / 2)) 0.22
  convert -size "${width}x${height}" "gradient:#151729-$NAVY_DEEP" \
    "$WORK/bg_blue.png" -gravity north -geometry "+$((-width / 4))-$((height / 8))" -composite \
    "$WORK/bg_accent.png" -gravity south -geometry "+0-$((height / 4))" -composite \
    -alpha off "${PNG_OUT[@]}" "PNG24:$out"
}

make_pictures() {
  echo "pictures"
  name_layer "$WORK/title_logo.png" 560 160 44
  publish "$WORK/title_logo.png" "$IMAGES/title_logo.png"

  name_layer "$WORK/cover_name.png" 640 240 48
  convert -size 640x1136 "xc:$NAVY" "$WORK/cover_name.png" -gravity center -composite \
    -alpha off "${PNG_OUT[@]}" "PNG24:$WORK/boot_cover.png"
  publish "$WORK/boot_cover.png" "$IMAGES/boot_cover.png"

  background_picture "$WORK/background.png" 640 1136
  publish "$WORK/background.png" "$IMAGES/background.png"
}

# ---------------------------------------------------------------------------
# Loading spinner: an accent comet circling a faint ring, 120x120, looping.
# GIF keeps only on/off transparency, so the soft edges are blended over the
# colour the spinner is seen on (the overlay's half-black backdrop over navy)
# before the alpha is cut; on that backdrop the edges look antialiased.

SPINNER_SIZE=120
SPINNER_FRAMES=24
SPINNER_DELAY=4            # hundredths of a second: one turn in 0.96 s
SPINNER_MATTE="#070810"

make_spinner() {
  echo "spinner"
  local big=$((SPINNER_SIZE * SUPERSAMPLE)) frame angle
  local clockwise="((atan2(i - w/2 + 0.5, h/2 - 0.5 - j) * 180 / pi + 360) % 360)"
  # The comet is a ring 9 wide, cut by a conic ramp that rises clockwise from
  # nothing at the right (tail) to full at the top (head), with a round head.
  convert -respect-parentheses \
    \( -size "${big}x${big}" xc:black \
       -draw "scale $SUPERSAMPLE,$SUPERSAMPLE fill white circle 60,60 60,15.5 fill black circle 60,60 60,24.5" \) \
    \( -size "${SPINNER_SIZE}x${SPINNER_SIZE}" xc:black \
       -fx "$clockwise < 90 ? 0 : (($clockwise - 90) / 270)^1.2" -resize "${big}x${big}" \) \
    -compose Multiply -composite \
    -draw "scale $SUPERSAMPLE,$SUPERSAMPLE fill white circle 60,20 64.5,20" \
    -alpha off "$WORK/spinner_alpha.png"
  convert -size "${big}x${big}" xc:none \
    -draw "scale $SUPERSAMPLE,$SUPERSAMPLE
      fill none stroke $ACCENT stroke-opacity 0.22 stroke-width 4 circle 60,60 60,20" \
    \( -size "${big}x${big}" "xc:$ACCENT" "$WORK/spinner_alpha.png" \
       -alpha off -compose CopyOpacity -composite \) -compose Over -composite \
    "PNG32:$WORK/spinner_base.png"
  for ((frame = 0; frame < SPINNER_FRAMES; frame++)); do
    angle=$((frame * 360 / SPINNER_FRAMES))
    convert -respect-parentheses "$WORK/spinner_base.png" -background none -virtual-pixel transparent \
      -distort SRT "$angle" -filter Lanczos -resize "${SPINNER_SIZE}x${SPINNER_SIZE}" \
      \( +clone -background "$SPINNER_MATTE" -flatten \) \
      \( -clone 0 -alpha extract -threshold 12% \) \
      -delete 0 -alpha off -compose CopyOpacity -composite \
      "PNG32:$WORK/spinner_$(printf %02d "$frame").png"
  done
  convert -delay "$SPINNER_DELAY" -loop 0 -dispose Background "$WORK"/spinner_??.png \
    "$WORK/LoadingIcon.gif"
  publish "$WORK/LoadingIcon.gif" "$PACKAGED/LoadingIcon.gif"
}

# ---------------------------------------------------------------------------
# Movies: H.264, yuv420p, no audio, moov atom first, 30 frames a second.
# Layers are drawn once as PNGs and moved by ffmpeg's overlay expressions.

# encode OUT FRAMES INPUTS... -- FILTERGRAPH: the graph must end in [out].
encode() {
  local out=$1 frames=$2; shift 2
  local inputs=()
  while [[ $1 != -- ]]; do inputs+=("$1"); shift; done
  shift
  ffmpeg -hide_banner -loglevel error -y "${inputs[@]}" -filter_complex "$1" -map "[out]" \
    -frames:v "$frames" -an -c:v libx264 -preset veryslow -crf 22 -tune animation \
    -threads 4 -g "$frames" -pix_fmt yuv420p -movflags +faststart \
    -map_metadata -1 -fflags +bitexact -flags:v +bitexact "$out"
}

# Adds a still layer to the caller's ffmpeg "inputs" as an endless stream of frames.
add_still() { inputs+=(-loop 1 -framerate "$FPS" -i "$1"); }

# A soft round light: a faint disc with a brighter rim, like an out-of-focus point.
bokeh() {
  local out=$1 colour=$2 size=$3 strength=$4
  local big=$((size * SUPERSAMPLE)) r=$((size * SUPERSAMPLE / 2 - 3 * SUPERSAMPLE))
  convert -size "${big}x${big}" xc:none \
    -draw "fill $colour fill-opacity $(awk -v s="$strength" 'BEGIN { print s * 0.55 }')
           stroke $colour stroke-opacity $strength stroke-width $SUPERSAMPLE
           circle $((big / 2)),$((big / 2)) $((big / 2 + r)),$((big / 2))" \
    -channel A -blur "0x$((SUPERSAMPLE * 5 / 2))" +channel \
    -resize "${size}x${size}" "PNG32:$out"
}

make_startup_movie() {
  local width=640 height=1136 frames=$((3 * FPS))
  convert -size "${width}x${height}" "gradient:#12142A-$NAVY_DEEP" "PNG24:$WORK/startup_bg.png"
  glow "$WORK/orb_halo.png" "$ACCENT" 560 560 0.9
  glow "$WORK/orb_core.png" white 150 150 0.75
  convert "$WORK/orb_halo.png" "$WORK/orb_core.png" -gravity center -composite "PNG32:$WORK/orb.png"
  glow "$WORK/streak_halo.png" "$ACCENT" 1200 44 0.9
  glow "$WORK/streak_core.png" white 760 8 0.7
  convert "$WORK/streak_halo.png" "$WORK/streak_core.png" -gravity center -composite "PNG32:$WORK/streak.png"
  name_layer "$WORK/startup_name.png" "$width" 240 48

  # The light glides in from the left and settles at the middle (cubic ease-out
  # over 1.3 s), the streak opens across it and the name fades up; the orb and
  # streak then die away and the whole picture fades to navy for the title.
  local glide="(1-pow(1-min(t/1.3\,1)\,3))"
  local orb_x="-w+(W/2+w/2)*$glide" orb_y="H/2-h/2-12"
  local inputs=() layer
  for layer in startup_bg orb streak startup_name; do add_still "$WORK/$layer.png"; done
  encode "$WORK/boot_title_startupmovie.mp4" "$frames" "${inputs[@]}" -- "
    [0]format=rgba[bg];
    [1]format=rgba,fade=out:st=1.7:d=0.9:alpha=1[orb];
    [2]format=rgba,fade=in:st=0.6:d=0.6:alpha=1,fade=out:st=1.8:d=0.8:alpha=1[streak];
    [3]format=rgba,fade=in:st=1.0:d=0.9:alpha=1[name];
    [bg][orb]overlay=x='$orb_x':y='$orb_y':format=rgb:eval=frame[a];
    [a][streak]overlay=x=(W-w)/2:y=H/2-h/2-12:format=rgb[b];
    [b][name]overlay=x=(W-w)/2:y=(H-h)/2:format=rgb,
      fade=out:st=2.45:d=0.55:color=$NAVY,format=yuv420p[out]"
  publish "$WORK/boot_title_startupmovie.mp4" "$PACKAGED/boot_title_startupmovie.mp4"
}

# loop_movie OUT WIDTH HEIGHT BACKGROUND LIGHTS: a 6 s movie whose lights move
# on closed paths that all come round in exactly 6 s, so it loops without a seam.
# LIGHTS has one line per light: "SPRITE X Y AX AY KX KY PHASE", with X, Y the
# centre as a fraction of the frame, AX, AY the swing in pixels, KX, KY whole
# turns per loop and PHASE in turns.
LOOP_SECONDS=6
loop_movie() {
  local out=$1 width=$2 height=$3 background=$4 lights=$5
  local frames=$((LOOP_SECONDS * FPS)) inputs=() graph index=1 last=bg
  add_still "$background"
  graph="[0]format=rgba[bg];"
  local sprite x y ax ay kx ky phase
  while read -r sprite x y ax ay kx ky phase; do
    [[ -z $sprite ]] && continue
    add_still "$WORK/$sprite.png"
    local turn="2*PI*(t/$LOOP_SECONDS+$phase)"
    graph+="[$index]format=rgba[s$index];
      [$last][s$index]overlay=format=rgb:eval=frame
        :x='W*$x-w/2+$ax*sin($kx*$turn)':y='H*$y-h/2+$ay*cos($ky*$turn)'[l$index];"
    last=l$index
    index=$((index + 1))
  done <<< "$lights"
  graph+="[$last]format=yuv420p[out]"
  encode "$WORK/$out" "$frames" "${inputs[@]}" -- "$graph"
  publish "$WORK/$out" "$PACKAGED/$out"
}

make_title_movie() {
  convert -size 640x1136 "gradient:#151730-$NAVY_DEEP" "PNG24:$WORK/title_bg.png"
  glow "$WORK/title_blob_accent.png" "$ACCENT" 760 760 0.42
  glow "$WORK/title_blob_violet.png" "$VIOLET_GLOW" 700 700 0.34
  glow "$WORK/title_blob_blue.png" "$BLUE_GLOW" 860 860 0.40
  bokeh "$WORK/title_bokeh_accent_l.png" "$ACCENT" 72 0.45
  bokeh "$WORK/title_bokeh_accent_s.png" "$ACCENT" 40 0.55
  bokeh "$WORK/title_bokeh_white_l.png" white 56 0.30
  bokeh "$WORK/title_bokeh_white_s.png" white 28 0.45
  loop_movie boot_title_loopmovie.mp4 640 1136 "$WORK/title_bg.png" "
    title_blob_blue        0.25 0.22  90  70 1 1 0.00
    title_blob_violet      0.80 0.45  80 110 1 1 0.35
    title_blob_accent      0.45 0.80 110  60 1 1 0.60
    title_bokeh_white_s    0.12 0.15  18  26 1 2 0.10
    title_bokeh_accent_s   0.82 0.12  24  18 1 1 0.70
    title_bokeh_white_l    0.70 0.30  30  22 1 1 0.25
    title_bokeh_accent_l   0.20 0.42  26  34 1 1 0.55
    title_bokeh_white_s    0.55 0.55  20  30 2 1 0.40
    title_bokeh_accent_s   0.90 0.62  16  28 1 1 0.05
    title_bokeh_white_l    0.30 0.72  28  20 1 1 0.80
    title_bokeh_accent_l   0.78 0.86  22  30 1 1 0.15
    title_bokeh_white_s    0.10 0.90  24  16 1 2 0.65
    title_bokeh_accent_s   0.50 0.95  30  14 1 1 0.90"
}

# The home menu's movie: the layer is stretched to 640x1385, so it is made at
# that shape (1384, as H.264 wants even sizes); darker and slower than the title's.
make_menu_movie() {
  convert -size 640x1384 "gradient:#0F1122-$NAVY_DEEP" "PNG24:$WORK/menu_bg.png"
  glow "$WORK/menu_blob_accent.png" "$ACCENT" 820 820 0.20
  glow "$WORK/menu_blob_blue.png" "$BLUE_GLOW" 900 900 0.24
  glow "$WORK/menu_blob_violet.png" "$VIOLET_GLOW" 720 720 0.16
  bokeh "$WORK/menu_bokeh_accent.png" "$ACCENT" 48 0.28
  bokeh "$WORK/menu_bokeh_white.png" white 36 0.20
  loop_movie BG.mp4 640 1384 "$WORK/menu_bg.png" "
    menu_blob_blue     0.30 0.25 60 50 1 1 0.00
    menu_blob_violet   0.75 0.55 50 70 1 1 0.40
    menu_blob_accent   0.40 0.85 70 40 1 1 0.70
    menu_bokeh_white   0.18 0.20 14 20 1 1 0.20
    menu_bokeh_accent  0.80 0.35 18 14 1 1 0.60
    menu_bokeh_white   0.65 0.68 16 22 1 1 0.85
    menu_bokeh_accent  0.22 0.82 20 16 1 1 0.35"
}

make_movies() {
  echo "movies"
  make_startup_movie
  make_title_movie
  make_menu_movie
}

# ---------------------------------------------------------------------------

usage() {
  sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

main() {
  check_tools
  local parts=("$@")
  [[ ${#parts[@]} -eq 0 ]] && parts=(all)
  local part
  for part in "${parts[@]}"; do
    case $part in
      icons) make_icons ;;
      pictures) make_pictures ;;
      spinner) make_spinner ;;
      music) make_music_icons ;;
      movies) check_ffmpeg; make_movies ;;
      all) check_ffmpeg; make_icons; make_pictures; make_music_icons; make_spinner; make_movies ;;
      -h|--help) usage; exit 0 ;;
      *) usage >&2; exit 2 ;;
    esac
  done
}

main "$@"
