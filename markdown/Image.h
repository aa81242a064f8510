#pragma once
// Markdown.Image: a picture of an article, as wide as the article's text and
// as tall as the picture's proportions make it. Until the picture is there,
// and when it cannot be shown, the node is a surface-coloured box. A tap
// opens the link the picture stood in, if any.
//
// Pictures come from the cache, from the app's own data folder, or from an
// http or https address. Their pixels are kept only while the view says the
// node is near the screen; its size stays known.

#include "markdown/NodeSize.h"
#include "markdown/ArticlePictures.h"
#include "platform/engine/event.h"
#include "platform/engine/ui/graphics.h"

#include <filesystem>
#include <memory>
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
  // Scene fields: the picture drawn over the whole node (its colour is the
  // empty box's), and the address a tap opens.
  engine::RawImage* _picture = nullptr;
  std::string _url;
  // Raised when the picture's size gave the node its height.
  engine::Event<> OnSized;
  // Set by the view before SetPath: the article's fetches and decodes.
  // Without it web pictures are not fetched and nothing is decoded.
  ArticlePictures* pictures = nullptr;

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
  // Reads (web pictures: takes) and decodes the picture on a worker; the
  // result comes back on the main thread. The one place pixels come from.
  void Decode();
  void Decoded(engine::TexturePtr texture);
  void Fail(const std::string& why);
  void ShowPixels(engine::TexturePtr texture);
  void DropPixels();

  PictureSource _source;
  std::string _path;  // as the article wrote it, for the log
  std::shared_ptr<const std::string> _webBytes;
  State _state = State::Empty;
  bool _decoding = false;
  bool _resident = true;
  engine::Color _boxColor;
};

}  // namespace Tessera::Markdown
