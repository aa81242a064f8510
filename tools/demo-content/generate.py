#!/usr/bin/env python3
"""Writes the demo content folder (server/demo/) that `tessera-server import` loads.

The artist, 灯野ユイカ (Akarino Yuika), is invented. Texts are Japanese with some
English; media are small and generated here: pictures with ImageMagick, songs
(a few seconds of chords) with sox, movies (a few seconds, 320x180, MP4 and HLS)
with ffmpeg. Run it again to rebuild everything:

    tools/demo-content/generate.py [OUTPUT]      (default: server/demo)

Needs python3, imagemagick, sox and ffmpeg (scripts/setup.sh --tools).
"""

import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
OUT = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "server" / "demo"
FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"
ARTIST = "灯野ユイカ"
PALETTE = ["#6b4c9a", "#e07a5f", "#3d85c6", "#81b29a", "#f2cc8f", "#c05780", "#5e548e", "#2a9d8f",
           "#e76f51", "#457b9d", "#8d99ae", "#bc4749"]


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write(path: Path, text: str):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


def quote(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def picture(path: Path, size: str, colour: str, label: str, quality: int = 60):
    """A gradient card with a caption; JPEG or PNG by the file name."""
    path.parent.mkdir(parents=True, exist_ok=True)
    width = int(size.split("x")[0])
    args = ["convert", "-size", size, f"gradient:{colour}-#fdf6ec", "-font", FONT, "-fill", "white",
            "-stroke", "#00000055", "-gravity", "center", "-pointsize", str(max(12, width // 12)),
            "-annotate", "+0+0", label, "-strip"]
    if path.suffix == ".png":
        args += ["-colors", "32"]
    else:
        args += ["-quality", str(quality)]
    run(*args, str(path))


def stamp(month: int, day: int, hour: int = 12) -> str:
    return f"2024-{month:02d}-{day:02d} {hour:02d}:00:00"


# ---- news and columns ----

NEWS = [
    ("ニューシングル「灯りのワルツ」配信開始", "New single out now", "灯りのワルツ"),
    ("全国ツアー *Lanterns* 開催決定", "Tour announced", "ツアー"),
    ("ファンクラブ限定ライブのお知らせ", "Members-only live", "限定ライブ"),
    ("ラジオ出演情報 / On Air", "Radio", "ラジオ"),
    ("ミュージックビデオ公開", "Music video", "MV"),
    ("アルバム『夜明けの地図』リリース", "Album release", "夜明けの地図"),
    ("グッズ新作のご案内", "New goods", "グッズ"),
    ("雑誌インタビュー掲載", "Interview", "雑誌"),
    ("配信ライブのアーカイブ公開", "Streaming archive", "アーカイブ"),
    ("誕生日メッセージ募集", "Birthday messages", "メッセージ"),
    ("フェス出演決定 / Festival", "Festival", "フェス"),
    ("年末のごあいさつ", "Year-end greetings", "ごあいさつ"),
]

COLUMNS = [
    ("ユイカの音楽日記 #1 はじまりの歌", "はじまり"),
    ("曲作りのこと / How I write songs", "曲作り"),
    ("ツアーの裏側", "裏側"),
    ("好きな本の話", "本"),
    ("ギターと私", "ギター"),
    ("旅のスケッチ: 函館", "函館"),
    ("朝ごはん日記", "朝ごはん"),
    ("レコーディング・ノート", "録音"),
    ("声のケアについて", "声"),
    ("ファンのみなさんへの手紙", "手紙"),
    ("English corner: Lyrics in two languages", "English"),
    ("季節のプレイリスト", "プレイリスト"),
]


def news_markdown(i: int, title: str, english: str) -> str:
    link = ["https://example.com/akarino", "https://example.org/tour", "https://example.net/radio"][i % 3]
    return f"""# {title}

いつも応援ありがとうございます。**{ARTIST}**からのお知らせです。
*{english}* — thank you for your support!

![お知らせの写真](images/photo.jpg)

## 詳細 / Details

- 日程：2024年{(i % 12) + 1}月{(i * 3) % 27 + 1}日
- 会場：灯りホール
- 料金：
  - 一般 5,500円
  - ファンクラブ会員 *4,800円*
- 問い合わせは [公式サイト]({link}) まで

## ひとこと

新しい景色を**みなさんと一緒に**見られるのが楽しみです。
詳しくは続報をお待ちください。

1. チケットを確認する
2. 当日は早めに会場へ
3. 思いきり楽しむ！
"""


def column_markdown(i: int, title: str) -> str:
    return f"""# {title}

こんにちは、ユイカです。今回は「{title}」について書いてみます。

![今日の一枚](images/scene.png)

## 最近のこと

最近は*朝の散歩*が日課になりました。歩きながらメロディを考えると、
不思議と**言葉が自然に**出てくるんです。

### 今週のお気に入り

- コーヒー
  - 深煎り
  - ときどきカフェラテ
- 古い映画
- 新しいノート

> Music is the lantern I carry. 音楽は、わたしが持ち歩く灯りです。

また次回のコラムで会いましょう。感想は [お問い合わせフォーム](https://example.com/akarino/contact) からどうぞ。
"""


def make_articles():
    for i, (title, english, label) in enumerate(NEWS, start=1):
        folder = OUT / "news" / str(i)
        write(folder / "item.yml",
              f"title: {quote(title)}\nsummary: {quote(english + ' / ' + label)}\n"
              f"body: {quote(title + '。詳しくは記事をご覧ください。')}\npublish_at: {quote(stamp(1 + i % 11, i * 2))}\n")
        write(folder / "index.md", news_markdown(i, title, english))
        picture(folder / "images" / "photo.jpg", "400x240", PALETTE[i % len(PALETTE)], label)
    for i, (title, label) in enumerate(COLUMNS, start=1):
        folder = OUT / "columns" / str(i)
        write(folder / "item.yml", f"title: {quote(title)}\npublish_at: {quote(stamp(1 + i % 11, i * 2 + 1, 18))}\n")
        write(folder / "index.md", column_markdown(i, title))
        picture(folder / "images" / "scene.png", "320x200", PALETTE[(i + 5) % len(PALETTE)], label)


# ---- tickets, policies ----

TICKETS = [
    ("Lanterns Tour 2024 東京公演", "灯りホール（東京）。ファンクラブ先行受付です。"),
    ("Lanterns Tour 2024 大阪公演", "なんばリバーサイド（大阪）。お一人様4枚まで。"),
    ("ファンクラブ限定アコースティックライブ", "少人数のアコースティック編成でお届けします。"),
    ("Birthday Live 2024", "誕生日記念ライブ。Special guests will join!"),
    ("夜明けの地図 リリース記念イベント", "サイン会つきのミニライブです。"),
]


def make_tickets():
    lines = []
    for i, (title, description) in enumerate(TICKETS, start=1):
        lines.append(f"- id: {i}\n  title: {quote(title)}\n  description: {quote(description)}\n"
                     f"  start_at: {quote(stamp(i + 1, 1, 10))}\n  end_at: {quote(stamp(i + 2, 15, 23))}\n"
                     f"  publish_at: {quote(stamp(i, 10))}\n")
    write(OUT / "tickets.yml", "".join(lines))


def make_policies():
    write(OUT / "policies.yml", "id: 1\nprivacy: privacy.txt\nservice: service.txt\n")
    write(OUT / "policies" / "privacy.txt",
          "プライバシーポリシー\n\n本アプリは、お問い合わせの返信とサービス向上のためにのみ、"
          "お客様の情報を利用します。\n第三者への提供は行いません。\n\n"
          "Privacy policy: we use your information only to answer inquiries and improve the service.\n")
    write(OUT / "policies" / "service.txt",
          "利用規約\n\n1. 本アプリのコンテンツの著作権は灯野ユイカ事務所に帰属します。\n"
          "2. コンテンツの無断転載を禁止します。\n3. 規約は予告なく変更される場合があります。\n\n"
          "Terms of service: all content belongs to its owners; please do not redistribute it.\n")


# ---- gallery ----

def make_gallery():
    for i in range(1, 21):
        folder = OUT / "gallery" / str(i)
        colour = PALETTE[i % len(PALETTE)]
        wide = i % 3 != 0
        size = "480x320" if wide else "320x480"
        picture(folder / "image.jpg", size, colour, f"Photo {i:02d}")
        picture(folder / "thumb.jpg", "160x160", colour, f"{i:02d}", quality=55)
        width, height = size.split("x")
        write(folder / "item.yml",
              f"desc: {quote(f'ギャラリー {i:02d} / Gallery photo {i}')}\nwidth: {width}\nheight: {height}\n"
              f"image: image.jpg\nthumb: thumb.jpg\npublish_at: {quote(stamp(1 + i % 12, 1 + i, 9))}\n")


# ---- music ----

ALBUMS = [
    ("夜明けの地図", "Album", [("夜明けの地図", "C4 E4 G4"), ("Lantern Road", "A3 C4 E4"), ("風のしおり", "F3 A3 C4"),
                               ("遠い灯台", "G3 B3 D4"), ("Morning Letter", "D4 F#4 A4")]),
    ("灯りのワルツ", "Single", [("灯りのワルツ", "G3 B3 D4"), ("灯りのワルツ (Instrumental)", "E3 G3 B3"),
                               ("星の通り道", "C4 E4 A4"), ("Quiet Rain", "A3 D4 F4")]),
    ("Hello, Blue", "Mini Album", [("Hello, Blue", "D4 F#4 A4"), ("青い鳥のうた", "B3 D4 F#4"), ("Paper Moon", "C4 F4 A4"),
                                   ("ひだまり", "F3 A3 D4"), ("Goodnight Lantern", "E3 G#3 B3"), ("また明日", "C4 E4 G4")]),
]


def song(path: Path, chord: str, seconds: float = 4.0):
    """A plucked chord, then the same chord a fifth up, faded out."""
    notes = chord.split()
    first = [arg for n in notes for arg in ("pluck", n)]
    run("sox", "-n", "-r", "22050", "-c", "1", str(path), "synth", str(seconds), *first,
        "tremolo", "3", "20", "fade", "0.05", str(seconds), "0.8", "gain", "-n", "-3")


def make_music():
    song_id = 100
    for album_id, (title, kind, songs) in enumerate(ALBUMS, start=1):
        folder = OUT / "music" / str(album_id)
        folder.mkdir(parents=True, exist_ok=True)
        picture(folder / "cover.jpg", "300x300", PALETTE[album_id * 3 % len(PALETTE)], title)
        entries = []
        for k, (name, chord) in enumerate(songs, start=1):
            song_id += 1
            song(folder / f"{k:02d}.ogg", chord)
            write(folder / f"{k:02d}.txt",
                  f"{name}\n\n作詞・作曲：{ARTIST}\n\n灯りをひとつ ポケットにしまって\n知らない街まで 歩いていこう\n\n"
                  "I carry a lantern, I follow the road\n夜明けの地図を ひろげて\n")
            entries.append(f"  - id: {song_id}\n    title: {quote(name)}\n    audio: {k:02d}.ogg\n    lyrics: {k:02d}.txt\n"
                           f"    share_url: {quote(f'https://example.com/akarino/music/{song_id}')}\n")
        write(folder / "album.yml",
              f"title: {quote(title)}\nartist: {quote(ARTIST)}\ntype: {quote(kind)}\norder: {album_id}\n"
              f"cover: cover.jpg\nsongs:\n" + "".join(entries))


# ---- movies ----

MOVIES = [
    ("Lanterns Tour ダイジェスト", "ツアーのハイライトをお届けします。", "live", "#e07a5f", "testsrc2", 440),
    ("「灯りのワルツ」Music Video", "新曲のミュージックビデオです。", "mv", "#6b4c9a", "smptebars", 523),
    ("メイキング・オブ『夜明けの地図』", "レコーディングの様子を少しだけ。", "making", "#3d85c6", "rgbtestsrc", 392),
    ("ユイカのひとことメッセージ", "ファンクラブのみなさんへ。Hello from Yuika!", "message", "#81b29a", "testsrc", 349),
    ("アコースティック・セッション", "ギター一本で歌いました。", "live", "#e07a5f", "pal75bars", 330),
]


def make_movies():
    for i, (title, body, category, colour, source, tone) in enumerate(MOVIES, start=1):
        folder = OUT / "movies" / str(i)
        (folder / "hls").mkdir(parents=True, exist_ok=True)
        movie = folder / "movie.mp4"
        run("ffmpeg", "-y", "-f", "lavfi", "-i", f"{source}=size=320x180:rate=15:duration=4",
            "-f", "lavfi", "-i", f"sine=frequency={tone}:duration=4:sample_rate=22050",
            "-vf", f"drawtext=fontfile={FONT}:text='Movie {i}':fontsize=24:fontcolor=white:x=10:y=10",
            "-c:v", "libx264", "-preset", "veryfast", "-crf", "32", "-pix_fmt", "yuv420p", "-g", "30",
            "-c:a", "aac", "-b:a", "32k", "-af", "volume=0.3", "-movflags", "+faststart", "-shortest", str(movie))
        run("ffmpeg", "-y", "-i", str(movie), "-c", "copy", "-f", "hls", "-hls_time", "2",
            "-hls_playlist_type", "vod", "-hls_segment_filename", str(folder / "hls" / "segment%d.ts"),
            str(folder / "hls" / "index.m3u8"))
        run("ffmpeg", "-y", "-ss", "1", "-i", str(movie), "-frames:v", "1", "-q:v", "6", str(folder / "thumb.jpg"))
        write(folder / "movie.yml",
              f"title: {quote(title)}\nbody: {quote(body)}\npublishat: {quote(stamp(i * 2, 5, 20))}\n"
              f"duration: \"00:04\"\ncategory: {quote(category)}\ncategorycolor: {quote(colour)}\n"
              f"downloaded: {'true' if i <= 2 else 'false'}\norder: {i}\n"
              f"thumbnail: thumb.jpg\nvideo: movie.mp4\nhls: hls/index.m3u8\n")


# ---- novels and events ----

def make_novels_and_events():
    folder = OUT / "novels" / "1"
    write(folder / "chapter.yml",
          "id: 1\ntitle: \"第一章 灯りの街\"\npublish_at: \"2026-03-01 12:00:00\"\nepisodes:\n"
          "  - {id: 1, number: 1, title: \"はじまりの夜\", author: \"灯野ユイカ\", writer: \"灯野ユイカ\"}\n"
          "  - {id: 2, number: 2, title: \"ランタンの約束\", author: \"灯野ユイカ\", writer: \"灯野ユイカ\"}\n")
    write(folder / "1" / "content.md", "# はじまりの夜\n\n港町に、ひとつだけ消えない灯りがあった。\n")
    write(folder / "2" / "content.md", "# ランタンの約束\n\n*また明日*、と少女は言った。\n")
    write(OUT / "events.yml",
          "- {id: 1, title: \"公開リハーサル\", body: \"ファンクラブ会員限定の公開リハーサルです。\", date: \"2024-06-20\", "
          "publish_at: \"2024-05-01 12:00:00\"}\n"
          "- {id: 2, title: \"Radio Live\", body: \"ラジオの公開生放送に出演します。\", date: \"2024-07-04\", "
          "publish_at: \"2024-05-10 12:00:00\"}\n")


def main():
    if OUT.exists():
        shutil.rmtree(OUT)
    OUT.mkdir(parents=True)
    write(OUT / "site.yml", f"app_id: 1\nname: {quote(ARTIST + ' Official Fan Club')}\nfile_prefix: tessera\n")
    write(OUT / "README.md", LAYOUT)
    make_articles()
    make_tickets()
    make_policies()
    make_gallery()
    make_music()
    make_movies()
    make_novels_and_events()


LAYOUT = """# Demo content

Generated by tools/demo-content/generate.py; load it with
`tessera-server import server/demo --data DIR` (or `serve --content server/demo`).

Layout of a content folder (every file name: letters, digits, '.', '_', '-'):

- site.yml: app_id, name, file_prefix (the first segment of every server path)
- news/<id>/item.yml (title, summary, body, publish_at), index.md, images/...
- columns/<id>/item.yml (title, publish_at), index.md, images/...
- novels/<number>/chapter.yml (id, title, publish_at, episodes: id, number, title, author, writer),
  novels/<number>/<episode number>/content.md, images/...
- events.yml, tickets.yml: lists of records
- gallery/<id>/item.yml (desc, width, height, image, thumb, publish_at)
- music/<id>/album.yml (title, artist, type, order, cover, songs: id, title, type, audio, lyrics, share_url)
- movies/<id>/movie.yml (title, body, publishat, duration, category, categorycolor, downloaded,
  order, thumbnail, video, hls: an HLS media playlist whose segments lie beside it)
- policies.yml (privacy, service: files in policies/)

Time stamps are "yyyy-MM-dd HH:mm:ss" (UTC); an item whose publish time is in the
future is held back from the lists until then.
"""


if __name__ == "__main__":
    main()
