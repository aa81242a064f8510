#pragma once
// Markdown.Image: a picture of an article, as wide as the article's text and
// as tall as the picture's proportions make it. Until the picture is there,
// and when it cannot be shown, the node is a surface-coloured box. A tap
// opens the link the picture stood in, if any.
//
// Pictures come from the cache, from the app's own data folder, or from an
// http or https address. The node is sized from the picture's header; its
// pixels are decoded, at the width the node is drawn at, and kept only while
// the view says the node is near the screen.

#include "markdown/NodeSize.h"
#include "markdown/ArticlePictures.h"
#include "platform/engine/event.h"
#include "platform/engine/ui/graphics.h"
#include "platform/engine/ui/picture.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Tessera::Markdown {

// Where a picture written in an article comes from.
struct PictureSource {
  enum class Kind { None, File, Web };
  Kind kind = Kind::None;
  std::filesystem::path file;  // Kind::File
  bool cached = false;         // Kind::File: in the cache, not the app's data
  std::string url;             // Kind::Web
  std::string why;             // Kind::None: the reason, for the log
};

// The scheme of an address in lower case ("https" of "HTTPS://…"), or "" for a path.
std::string AddressScheme(std::string_view path);

// An http(s) address is a web picture; any other address is refused. A path
// is a file when it is relative, has no empty, "." or ".." segment, and
// names a file in the cache or else in the app's data folder.
PictureSource FindPicture(std::string_view path);

class Image : public engine::Component {
 public:
  // Pictures are decoded at this many pixels per design unit of the node's
  // width: a window shows the design canvas at up to about twice its size (full
  // screen on a 4K display), where this keeps them sharp.
  static constexpr float kPixelsPerUnit = 2;

  // Scene fields: the picture drawn over the whole node (its colour is the
  // empty box's), and the address a tap opens.
  engine::RawImage* _picture = nullptr;
  std::string _url;
  // Raised when the picture's size gave the node its height.
  engine::Event<> OnSized;
  // Set by the view before SetPath: the article's web fetches. Without it
  // web pictures are not fetched.
  ArticlePictures* pictures = nullptr;

  // Reads the picture's size from its header (on a worker for a file, once
  // fetched for a web picture), sizes the node, then decodes the pixels if
  // the node is resident.
  void SetPath(const std::string& path, const std::string& url);
  // The picture's pixel size: the node keeps its width and takes the height
  // of the picture's proportions.
  void AdjustSize(float width, float height);
  void SetWidth(float width) { SetNodeWidth(node(), width); }
  void SetHeight(float height) { SetNodeHeight(node(), height); }
  float GetHeight() const { return NodeHeight(node()); }
  void OnClickHandler();

  // A picture read from a file (the build waits for those to be sized).
  bool IsLocal() const { return _source.kind == PictureSource::Kind::File; }
  // Its size is known, or it will never be (missing, refused, undecodable).
  bool IsSettled() const { return _state == State::Sized || _state == State::Failed; }
  bool HasFailed() const { return _state == State::Failed; }
  bool HasPixels() const { return _picture && _picture->texture != nullptr; }
  // Pixels are kept (and decoded again when needed) only while resident.
  void SetResident(bool resident);

 protected:
  void Awake() override;
  // The pixels go on a worker, as every drop does.
  void OnDestroy() override { DropPixels(); }

 private:
  enum class State { Empty, Loading, Sized, Failed };
  void ReadFileSize();
  // The header's size (none: not a picture, or cut short), checked against
  // the picture limits.
  void HeaderRead(std::optional<engine::PictureSize> size);
  // Through the engine's picture loader, at the node's drawn width. The one
  // place pixels come from.
  void Decode();
  engine::PictureSource Source() const;
  void Fail(const std::string& why);
  void DropPixels();

  PictureSource _source;
  std::string _path;  // as the article wrote it, for the log
  engine::PictureBytes _webBytes;
  State _state = State::Empty;
  bool _decoding = false;
  bool _resident = true;
  engine::Color _boxColor;
};

}  // namespace Tessera::Markdown
