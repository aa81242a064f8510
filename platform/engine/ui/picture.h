#pragma once
// Pictures shown by images and raw images: the one way the app loads a picture
// file or downloaded picture bytes into an Image or a RawImage, and what that
// way is made of (the size a file's header announces, the limits a picture
// must keep to be decoded, scaling down).
//
// Every screen that shows a picture calls LoadPicture:
//
//   engine::LoadPicture(*icon, engine::PictureSource::File(cachePath),
//                       {.maxSize = {240, 240}},
//                       Guard([this](bool shown) { if (shown) icon->color = {1, 1, 1, 1}; }));
//
// What happens:
//   1. On a worker thread: the source's bytes are read; the size in their
//      header is checked against the limits (a picture over them is refused
//      before anything is decoded); the picture is decoded and, with a
//      `maxSize`, scaled down to fit within it keeping its aspect (JPEG
//      pictures are decoded at a reduced scale where that is cheaper).
//   2. On the main thread, in the dispatcher phase of a later frame: the
//      picture is put into the target (an Image gets a sprite of the whole
//      texture, pivot at its centre; a RawImage gets the texture) and `done`
//      runs with true. Nothing else about the target changes: colour, aspect
//      preservation and the like are the caller's, set in `done`.
//   `done` runs exactly once, on the main thread: with true right after the
//   picture was put into the target (in the same job, so the target is alive
//   then); with false when the picture could not be read or decoded (one log
//   line names it), when the target was destroyed meanwhile or when a later
//   LoadPicture into the same target replaced this one (then nothing is put
//   into the target). A `done` that captures a component should be guarded
//   (Component::Guard), as it may run after that component is gone.
//
// The target keeps what it showed until the new picture is there; the
// texture it showed before is freed once nothing else holds it.

#include "platform/engine/ui/graphics.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(PictureSize, PictureSize) = default;
};

// The largest picture that is decoded: 8192 pixels a side and 32 megapixels
// (8192 x 4096) in all. A decoded picture takes 4 bytes a pixel.
inline constexpr int kMaxPictureSide = 8192;
inline constexpr int64_t kMaxPicturePixels = int64_t{8192} * 4096;

// The width and height a PNG, JPEG or GIF announces in its header, read
// without decoding (for a GIF, the larger of its screen and its first image).
// nullopt for any other bytes and for a header cut short.
std::optional<PictureSize> ReadPictureSize(std::span<const uint8_t> bytes);

// The same for a file, on any thread, reading no more of it than its header
// takes: the first 64 KB, and for a JPEG whose metadata puts its frame header
// beyond them, more, four times as much at a time. nullopt also for a file
// that cannot be read.
std::optional<PictureSize> ReadPictureFileSize(const std::filesystem::path& file);

bool WithinPictureLimits(PictureSize size);

// `size` scaled down to fit within `bound` keeping its aspect, each side at
// least 1; never scaled up. A bound with a zero side leaves the size as it is.
PictureSize FitWithin(PictureSize size, PictureSize bound);

// A copy of `texture` at `size` (not larger than the texture), each pixel the
// average of the pixels it covers, weighted by their alpha so that the colour
// of transparent pixels does not bleed in.
TexturePtr ScaleDown(const Texture& texture, PictureSize size);

// Decodes PNG, JPEG or GIF (first frame) bytes on any thread. A picture whose
// header announces more than the limits above is refused before it is
// decoded; with a `fitWithin` bound the picture is scaled down to fit within
// it. Null without a decoder, for refused bytes and for bytes that do not
// decode, with one log line naming `name` (a file, or an address without its
// query); the lines about one name are written once, however often it fails.
TexturePtr DecodeImage(const std::vector<uint8_t>& bytes, PictureSize fitWithin = {}, std::string_view name = {});

// Every frame of an animated GIF with its delay in seconds. Refused as
// DecodeImage does, but without a log line: the caller knows the file.
struct ImageFrames {
  std::vector<TexturePtr> frames;
  std::vector<float> delays;
};
std::optional<ImageFrames> DecodeImageFrames(const std::vector<uint8_t>& bytes);

// The decoder backend, installed by the image backend (platform/sdl) or a
// test. Its functions see only bytes whose header passed the limits and
// return null, without logging, for bytes they cannot decode. `decode` may
// hand back a picture smaller than the file's own (a JPEG decoded at a reduced
// scale) but never smaller than fitting within `fitWithin` makes it; a zero
// bound asks for the full size.
struct ImageDecoder {
  std::function<TexturePtr(const std::vector<uint8_t>&, PictureSize fitWithin)> decode;
  std::function<std::optional<ImageFrames>(const std::vector<uint8_t>&)> decodeFrames;
};
void InstallImageDecoder(ImageDecoder decoder);

using PictureBytes = std::shared_ptr<const std::vector<uint8_t>>;

// Where a picture's bytes come from. `read` runs on a worker thread and must
// not touch scene objects; null means the bytes cannot be had.
struct PictureSource {
  // For log lines: a file path, or an address without its query.
  std::string name;
  std::function<PictureBytes()> read;

  // A file, read whole on the worker.
  static PictureSource File(const std::filesystem::path& path);
  // Bytes already in memory, such as a downloaded picture.
  static PictureSource Bytes(PictureBytes bytes, std::string name);
};

struct PictureOptions {
  // Scale the picture down to fit within this size, keeping its aspect;
  // {0, 0}: the picture's own size. Pictures are never scaled up.
  PictureSize maxSize;
};

using PictureDone = std::function<void(bool shown)>;

// Loads the picture from `source` into `target` off the main thread; see the
// top of this file.
void LoadPicture(Image& target, PictureSource source, PictureOptions options = {}, PictureDone done = {});
void LoadPicture(RawImage& target, PictureSource source, PictureOptions options = {}, PictureDone done = {});

}  // namespace engine
