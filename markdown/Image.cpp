/*
 * Shows one article picture and gives its node a height in proportion. SetPath resolves the path,
 * then a file's header or fetched bytes lead to HeaderRead, which checks the limits and sizes the
 * node. Pixels come separately: SetResident has Decode load them or DropPixels release them, so a
 * picture out of residence keeps its height without a texture. A failure at any of these steps
 * ends in Fail, which leaves the plain box.
 */
#include "markdown/Image.h"

#include "markdown/WrapText.h"
#include "platform/browser.h"
#include "platform/engine/registry.h"
#include "platform/engine/tasks.h"
#include "platform/engine/ui/picture.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "store/FileManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace Tessera::Markdown {
namespace {

namespace fs = std::filesystem;

constexpr engine::Color kOpaqueWhite{1, 1, 1, 1};

}  // namespace

std::string AddressScheme(std::string_view path) {
  const auto colon = path.find(':');
  if (colon == std::string_view::npos || colon == 0) return "";
  std::string scheme(path.substr(0, colon));
  const bool valid = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                     std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
                       return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                     });
  if (!valid) return "";
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

namespace {

bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    // Empty segments are refused too, so "a//b" and "a/" fail just as "../b" does, and "a/b.png"
    // passes.
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool IsFile(const fs::path& path) {
  // With an error code the check returns false for a missing or unreadable path instead of
  // throwing.
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

// A picture's pixels were allocated on a worker; freeing megabytes on the
// main thread would trim its heap there, in the middle of a frame.
void ReleaseOnWorker(engine::TexturePtr texture) {
  if (texture) engine::RunOnWorker([texture = std::move(texture)]() mutable { texture.reset(); });
}

}  // namespace

PictureSource FindPicture(std::string_view path) {
  const std::string scheme = AddressScheme(path);
  if (scheme == "http" || scheme == "https") {
    if (!engine::IsOpenableUrl(path)) return {.why = "not a valid address"};
    return {.kind = PictureSource::Kind::Web, .url = std::string(path)};
  }
  if (!scheme.empty()) return {.why = "only http and https addresses are fetched"};
  if (!IsSafeRelativePath(path)) return {.why = "the path leaves its folder"};
  // The path is appended directly, so the directory must end in a separator. A file in the cache
  // wins over one of the same path in the resources.
  std::string cache = File::Manager::CacheDirectoryPath();
  if (fs::path file = cache + std::string(path); IsFile(file))
    return {.kind = PictureSource::Kind::File, .file = file, .cached = true};
  if (fs::path file = engine::resources::FilePath(path); IsFile(file))
    return {.kind = PictureSource::Kind::File, .file = file};
  return {.why = "the file is not in the cache"};
}

void Image::Awake() {
  if (!_picture) {
    // Without an assigned picture the first child's is used.
    if (engine::Node* first = node().child(0)) _picture = first->GetComponent<engine::RawImage>();
  }
  // Remembered so that DropPixels can bring the empty box's colour back.
  if (_picture) _boxColor = _picture->color;
  else engine::log::Error("\"{}\" has no picture to show", node().Path());
  if (auto* button = node().GetComponent<engine::Button>())
    button->onClick.AddListener(Guard([this] { OnClickHandler(); }));
}

void Image::SetPath(const std::string& path, const std::string& url) {
  _url = url;
  _path = path;
  _source = FindPicture(path);
  switch (_source.kind) {
    case PictureSource::Kind::None:
      Fail(_source.why);
      return;
    case PictureSource::Kind::File:
      ReadFileSize();
      return;
    case PictureSource::Kind::Web:
      // `pictures` has to be set before SetPath; a web picture fails at once otherwise.
      if (!pictures) {
        Fail("web pictures are not fetched here");
        return;
      }
      _state = State::Loading;
      pictures->Fetch(_source.url, Guard([this](engine::PictureBytes bytes, const std::string& error) {
        if (!bytes) {
          Fail(error);
          return;
        }
        // The bytes are kept, so pixels dropped later can be decoded again without a second fetch.
        _webBytes = std::move(bytes);
        HeaderRead(engine::ReadPictureSize(*_webBytes));
      }));
      return;
  }
}

void Image::ReadFileSize() {
  _state = State::Loading;
  engine::RunTask<std::optional<engine::PictureSize>>(
      [file = _source.file] { return engine::ReadPictureFileSize(file); },
      Guard([this](std::optional<std::optional<engine::PictureSize>> size) {
        // A task without a result is treated like an unreadable header.
        HeaderRead(size ? *size : std::nullopt);
      }));
}

void Image::HeaderRead(std::optional<engine::PictureSize> size) {
  if (!size) {
    Fail("not a PNG, JPEG or GIF picture, or its header is cut short");
    return;
  }
  // Checked on the header alone, before any pixels are decoded.
  if (!engine::WithinPictureLimits(*size)) {
    Fail(fmt::format("{} x {} pixels is more than a picture may have", size->width, size->height));
    return;
  }
  if (_source.cached) engine::log::Info("w:h {}:{}", size->width, size->height);
  // Set before Decode is called, which does nothing in any other state.
  _state = State::Sized;
  AdjustSize(float(size->width), float(size->height));
  // Residence may have been granted while the header was still being read; that earlier Decode
  // returned early, so it is made up for here.
  if (_resident) Decode();
}

engine::PictureSource Image::Source() const {
  if (_webBytes) return engine::PictureSource::Bytes(_webBytes, _source.url);
  return engine::PictureSource::File(_source.file);
}

void Image::Decode() {
  if (_decoding || !_picture || _state != State::Sized) return;
  _decoding = true;
  // The picture is decoded no wider than the node shows it, rounded up to whole pixels and at
  // least 1 below.
  const int width = int(std::ceil(NodeWidth(node()) * kPixelsPerUnit));
  engine::LoadPicture(*_picture, Source(), {.maxSize = {std::max(width, 1), engine::kMaxPictureSide}},
                      Guard([this](bool shown) {
                        _decoding = false;
                        if (!shown) Fail("the picture cannot be read or decoded");
                        else if (!_resident) DropPixels();
                        else _picture->color = kOpaqueWhite;
                      }));
}

void Image::Fail(const std::string& why) {
  _state = State::Failed;
  DropPixels();
  engine::log::Warning("記事の画像を表示できません : {} ({})", engine::log::WithoutQuery(_path), why);
}

void Image::AdjustSize(float width, float height) {
  // Written with `!` so that NaN is refused along with zero and negative sizes, before the
  // division.
  if (!(width > 0) || !(height > 0)) return;
  const float nodeWidth = NodeWidth(node());
  // An 800 × 600 picture in a node 400 wide gets the height 600 × 400 / 800 = 300.
  SetNodeHeight(node(), height * nodeWidth / width);
  OnSized();
}

void Image::SetResident(bool resident) {
  if (resident == _resident) return;
  _resident = resident;
  // Before the header is known this does nothing; HeaderRead starts the decoding later.
  if (resident) Decode();
  else DropPixels();
}

void Image::DropPixels() {
  if (!_picture) return;
  // The picture lets go of its texture here, and the worker receives that reference to release.
  ReleaseOnWorker(std::exchange(_picture->texture, nullptr));
  _picture->color = _boxColor;
}

void Image::OnClickHandler() {
  if (!_url.empty()) OpenLink(_url);
}

ENGINE_REGISTER_COMPONENT(Image, "Markdown.Image",
                          .Field("_picture", &Image::_picture).Field("_url", &Image::_url));

}  // namespace Tessera::Markdown
