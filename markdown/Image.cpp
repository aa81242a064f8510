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
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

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
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool IsFile(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

// A picture's pixels were allocated on a worker; freeing megabytes on the
// main thread would trim its heap there, in the middle of a frame.
void ReleaseOnWorker(engine::TexturePtr texture) {
  if (texture) engine::RunOnWorker([texture = std::move(texture)]() mutable { texture.reset(); });
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
  std::string cache = File::Manager::CacheDirectoryPath();
  if (fs::path file = cache + std::string(path); IsFile(file))
    return {.kind = PictureSource::Kind::File, .file = file, .cached = true};
  if (fs::path file = engine::resources::FilePath(path); IsFile(file))
    return {.kind = PictureSource::Kind::File, .file = file};
  return {.why = "the file is not in the cache"};
}

void Image::Awake() {
  if (!_picture) {
    if (engine::Node* first = node().child(0)) _picture = first->GetComponent<engine::RawImage>();
  }
  if (_picture) _boxColor = _picture->color;
  else engine::log::Error("\"{}\" has no picture to show", node().Path());
  if (auto* button = node().GetComponent<engine::Button>())
    button->onClick.AddListener(Guard([this] { OnClickHandler(); }));
}

void Image::SetPath(const std::string& path, const std::string& url) {
  _url = url;
  _path = path;
  _source = FindPicture(path);
  if (!pictures) {
    Fail("pictures are not loaded here");
    return;
  }
  switch (_source.kind) {
    case PictureSource::Kind::None:
      Fail(_source.why);
      return;
    case PictureSource::Kind::File:
      Decode();
      return;
    case PictureSource::Kind::Web:
      _state = State::Loading;
      pictures->Fetch(_source.url, Guard([this](std::shared_ptr<const std::string> bytes, const std::string& error) {
        if (!bytes) {
          Fail(error);
          return;
        }
        _webBytes = std::move(bytes);
        Decode();
      }));
      return;
  }
}

void Image::Decode() {
  if (_decoding) return;
  _decoding = true;
  if (_state == State::Empty) _state = State::Loading;
  pictures->Decode(
      [file = _source.file, bytes = _webBytes] {
        if (bytes) return engine::DecodeImage(std::vector<uint8_t>(bytes->begin(), bytes->end()));
        return engine::DecodeImage(ReadBytes(file));
      },
      Guard([this](engine::TexturePtr texture) {
        _decoding = false;
        Decoded(std::move(texture));
      }));
}

void Image::Decoded(engine::TexturePtr texture) {
  if (!texture || texture->width <= 0 || texture->height <= 0) {
    if (_state != State::Sized) Fail("the picture cannot be decoded");
    return;
  }
  if (_state != State::Sized) {
    if (_source.cached) engine::log::Info("w:h {}:{}", texture->width, texture->height);
    AdjustSize(float(texture->width), float(texture->height));
    _state = State::Sized;
  }
  if (_resident) ShowPixels(std::move(texture));
  else ReleaseOnWorker(std::move(texture));
}

void Image::Fail(const std::string& why) {
  _state = State::Failed;
  DropPixels();
  engine::log::Warning("記事の画像を表示できません : {} ({})", engine::log::WithoutQuery(_path), why);
}

void Image::AdjustSize(float width, float height) {
  if (!(width > 0) || !(height > 0)) return;
  const float nodeWidth = NodeWidth(node());
  SetNodeHeight(node(), height * nodeWidth / width);
  OnSized();
}

void Image::SetResident(bool resident) {
  if (resident == _resident) return;
  _resident = resident;
  if (!resident) DropPixels();
  else if (_state == State::Sized) Decode();
}

void Image::ShowPixels(engine::TexturePtr texture) {
  if (!_picture) return;
  ReleaseOnWorker(std::exchange(_picture->texture, std::move(texture)));
  _picture->color = kOpaqueWhite;
}

void Image::DropPixels() {
  if (!_picture) return;
  ReleaseOnWorker(std::exchange(_picture->texture, nullptr));
  _picture->color = _boxColor;
}

void Image::OnClickHandler() {
  if (!_url.empty()) OpenLink(_url);
}

ENGINE_REGISTER_COMPONENT(Image, "Markdown.Image",
                          .Field("_picture", &Image::_picture).Field("_url", &Image::_url));

}  // namespace Tessera::Markdown
