#include "platform/engine/ui/picture.h"

#include "platform/engine/tasks.h"
#include "platform/log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <unordered_map>

namespace engine {
namespace {

ImageDecoder& Decoder() {
  static ImageDecoder decoder;
  return decoder;
}

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
int BigEndian16(const uint8_t* p) { return p[0] << 8 | p[1]; }
int LittleEndian16(const uint8_t* p) { return p[0] | p[1] << 8; }

std::optional<PictureSize> Nonzero(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  return PictureSize{int(std::min<int64_t>(width, INT_MAX)), int(std::min<int64_t>(height, INT_MAX))};
}

// The signature, then the first chunk, which must be IHDR: its length, its
// type, then width and height.
std::optional<PictureSize> PngSize(std::span<const uint8_t> b) {
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return std::nullopt;
  if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  return Nonzero(BigEndian32(&b[16]), BigEndian32(&b[20]));
}

// The logical screen's size, and the first image's extent, which decoders
// size the picture by where it is larger.
std::optional<PictureSize> GifSize(std::span<const uint8_t> b) {
  if (b.size() < 10 || (std::memcmp(b.data(), "GIF87a", 6) != 0 && std::memcmp(b.data(), "GIF89a", 6) != 0))
    return std::nullopt;
  int64_t width = LittleEndian16(&b[6]), height = LittleEndian16(&b[8]);
  if (b.size() < 13) return Nonzero(width, height);
  size_t at = 13;
  if (b[10] & 0x80) at += size_t(3) << ((b[10] & 7) + 1);  // the global colour table
  while (at < b.size() && b[at] == 0x21) {
    // An extension: introducer, label, then sub-blocks up to an empty one.
    at += 2;
    while (at < b.size() && b[at] != 0) at += b[at] + 1;
    ++at;
  }
  if (at + 9 <= b.size() && b[at] == 0x2C) {
    width = std::max<int64_t>(width, LittleEndian16(&b[at + 1]) + LittleEndian16(&b[at + 5]));
    height = std::max<int64_t>(height, LittleEndian16(&b[at + 3]) + LittleEndian16(&b[at + 7]));
  }
  return Nonzero(width, height);
}

bool IsStartOfFrame(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Segments from the start-of-image marker on, up to the first frame header:
// its length, precision, then height and width.
std::optional<PictureSize> JpegSize(std::span<const uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a segment
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image or scan before any frame header
    int length = BigEndian16(&b[at + 2]);
    if (length < 2) return std::nullopt;
    if (IsStartOfFrame(marker)) {
      if (at + 9 > b.size()) return std::nullopt;
      return Nonzero(BigEndian16(&b[at + 7]), BigEndian16(&b[at + 5]));
    }
    at += 2 + size_t(length);
  }
  return std::nullopt;
}

// Writes `message` unless a line about `name` was written before; unnamed
// pictures always get their line.
void LogOncePerName(std::string_view name, const std::string& message) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> logged;
  if (!name.empty()) {
    std::lock_guard lock(mutex);
    if (!logged.emplace(name).second) return;
  }
  log::Warning(message);
}

std::string Label(std::string_view name, size_t bytes) {
  return name.empty() ? fmt::format("of {} bytes", bytes) : fmt::format("\"{}\"", name);
}

// Whether the decoder may be handed these bytes; logs why not otherwise.
bool MayDecode(const std::vector<uint8_t>& bytes, std::string_view name) {
  auto size = ReadPictureSize(bytes);
  if (!size) {
    LogOncePerName(name, fmt::format("picture {} not decoded: not a PNG, JPEG or GIF, or its header is cut short",
                                     Label(name, bytes.size())));
    return false;
  }
  if (!WithinPictureLimits(*size)) {
    LogOncePerName(name, fmt::format("picture {} refused: {} x {} pixels is more than the limit of {} a side and {} "
                                     "in all",
                                     Label(name, bytes.size()), size->width, size->height, kMaxPictureSide,
                                     kMaxPicturePixels));
    return false;
  }
  return true;
}

TexturePtr ReadAndDecode(const PictureSource& source, PictureSize maxSize) {
  PictureBytes bytes = source.read ? source.read() : nullptr;
  if (!bytes) {
    LogOncePerName(source.name, fmt::format("picture \"{}\" could not be read", source.name));
    return nullptr;
  }
  return DecodeImage(*bytes, maxSize, source.name);
}

// The latest LoadPicture of each target, so that an earlier one finishing
// later does not replace its picture. Main thread only.
std::unordered_map<const Graphic*, uint64_t>& LatestLoads() {
  static std::unordered_map<const Graphic*, uint64_t> latest;
  return latest;
}

// Forgets the load; true when it was the target's latest.
bool EndLoad(const Graphic* target, uint64_t load) {
  auto& latest = LatestLoads();
  auto found = latest.find(target);
  if (found == latest.end() || found->second != load) return false;
  latest.erase(found);
  return true;
}

void LoadInto(Graphic& target, PictureSource source, PictureOptions options, PictureDone done,
              std::function<void(TexturePtr)> show) {
  static uint64_t loads = 0;
  uint64_t load = ++loads;
  LatestLoads()[&target] = load;
  RunTask<TexturePtr>(
      [source = std::move(source), options] { return ReadAndDecode(source, options.maxSize); },
      [key = &target, alive = target.lifetime(), load, show = std::move(show),
       done = std::move(done)](std::optional<TexturePtr> texture) {
        bool latest = EndLoad(key, load);
        bool shown = latest && !alive.expired() && texture && *texture;
        if (shown) show(std::move(*texture));
        if (done) done(shown);
      });
}

}  // namespace

std::optional<PictureSize> ReadPictureSize(std::span<const uint8_t> bytes) {
  if (auto png = PngSize(bytes)) return png;
  if (auto gif = GifSize(bytes)) return gif;
  return JpegSize(bytes);
}

std::optional<PictureSize> ReadPictureFileSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> head;
  for (size_t want = 64 * 1024; in; want *= 4) {
    const size_t had = head.size();
    head.resize(want);
    in.read(reinterpret_cast<char*>(head.data() + had), std::streamsize(want - had));
    head.resize(had + size_t(in.gcount()));
    if (auto size = ReadPictureSize(head)) return size;
    // Only a JPEG's frame header can lie further on.
    const bool jpeg = head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8;
    if (!jpeg) return std::nullopt;
  }
  return std::nullopt;
}

bool WithinPictureLimits(PictureSize size) {
  return size.width <= kMaxPictureSide && size.height <= kMaxPictureSide &&
         int64_t(size.width) * size.height <= kMaxPicturePixels;
}

PictureSize FitWithin(PictureSize size, PictureSize bound) {
  if (bound.width <= 0 || bound.height <= 0) return size;
  if (size.width <= bound.width && size.height <= bound.height) return size;
  double scale = std::min(double(bound.width) / size.width, double(bound.height) / size.height);
  return {std::max(1, int(std::lround(size.width * scale))), std::max(1, int(std::lround(size.height * scale)))};
}

TexturePtr ScaleDown(const Texture& source, PictureSize size) {
  auto out = std::make_shared<Texture>();
  out->width = std::clamp(size.width, 1, source.width);
  out->height = std::clamp(size.height, 1, source.height);
  out->pixels.resize(size_t(out->width) * out->height * 4);
  // The source rows and columns that each output pixel covers.
  auto span = [](int i, int from, int to) {
    int begin = int(int64_t(i) * from / to);
    int end = std::max(begin + 1, int(int64_t(i + 1) * from / to));
    return std::pair{begin, end};
  };
  for (int y = 0; y < out->height; ++y) {
    auto [y0, y1] = span(y, source.height, out->height);
    for (int x = 0; x < out->width; ++x) {
      auto [x0, x1] = span(x, source.width, out->width);
      uint64_t r = 0, g = 0, b = 0, a = 0;
      for (int sy = y0; sy < y1; ++sy) {
        const uint8_t* p = &source.pixels[(size_t(sy) * source.width + x0) * 4];
        for (int sx = x0; sx < x1; ++sx, p += 4) {
          r += uint64_t(p[0]) * p[3];
          g += uint64_t(p[1]) * p[3];
          b += uint64_t(p[2]) * p[3];
          a += p[3];
        }
      }
      uint64_t count = uint64_t(y1 - y0) * (x1 - x0);
      uint8_t* q = &out->pixels[(size_t(y) * out->width + x) * 4];
      if (a > 0) {
        q[0] = uint8_t((r + a / 2) / a);
        q[1] = uint8_t((g + a / 2) / a);
        q[2] = uint8_t((b + a / 2) / a);
      }
      q[3] = uint8_t((a + count / 2) / count);
    }
  }
  return out;
}

void InstallImageDecoder(ImageDecoder decoder) { Decoder() = std::move(decoder); }

TexturePtr DecodeImage(const std::vector<uint8_t>& bytes, PictureSize fitWithin, std::string_view name) {
  if (!Decoder().decode || !MayDecode(bytes, name)) return nullptr;
  TexturePtr texture = Decoder().decode(bytes, fitWithin);
  if (!texture) {
    LogOncePerName(name, fmt::format("picture {} not decoded", Label(name, bytes.size())));
    return nullptr;
  }
  PictureSize fitted = FitWithin({texture->width, texture->height}, fitWithin);
  if (fitted == PictureSize{texture->width, texture->height}) return texture;
  return ScaleDown(*texture, fitted);
}

std::optional<ImageFrames> DecodeImageFrames(const std::vector<uint8_t>& bytes) {
  if (!Decoder().decodeFrames) return std::nullopt;
  auto size = ReadPictureSize(bytes);
  if (!size || !WithinPictureLimits(*size)) return std::nullopt;
  return Decoder().decodeFrames(bytes);
}

PictureSource PictureSource::File(const std::filesystem::path& path) {
  return {path.string(), [path]() -> PictureBytes {
            std::error_code ignored;
            if (std::filesystem::is_directory(path, ignored)) return nullptr;  // it would open and read as empty
            std::ifstream in(path, std::ios::binary);
            if (!in) return nullptr;
            auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                std::istreambuf_iterator<char>());
            if (in.bad()) return nullptr;
            return bytes;
          }};
}

PictureSource PictureSource::Bytes(PictureBytes bytes, std::string name) {
  return {log::WithoutQuery(name), [bytes = std::move(bytes)] { return bytes; }};
}

void LoadPicture(Image& target, PictureSource source, PictureOptions options, PictureDone done) {
  LoadInto(target, std::move(source), options, std::move(done),
           [&target](TexturePtr texture) { target.sprite = Sprite::Whole(std::move(texture), {0.5f, 0.5f}); });
}

void LoadPicture(RawImage& target, PictureSource source, PictureOptions options, PictureDone done) {
  LoadInto(target, std::move(source), options, std::move(done),
           [&target](TexturePtr texture) { target.texture = std::move(texture); });
}

}  // namespace engine
