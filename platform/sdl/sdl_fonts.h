#pragma once
// Font metrics and glyph rendering on SDL2_ttf, with the Japanese font found
// through fontconfig.

#include "platform/engine/ui/text_layout.h"

#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

namespace engine::sdl {

// The family looked up through fontconfig unless a font file is named.
inline constexpr const char* kFontFamily = "IPAPGothic";
inline constexpr const char* kFontPackage = "fonts-ipafont-gothic";

// The font file to use: the one set by SetFontFile, else $TESSERA_FONT, else
// what fontconfig finds for kFontFamily. Throws std::runtime_error naming the
// package to install when there is none.
std::string FindFontFile();
void SetFontFile(std::string path);

// The faces of one font file, opened at whole pixel sizes on first use and
// kept until Clear(). Not thread-safe.
class FaceCache {
 public:
  // A face opened at the size rounded to whole pixels; what it renders is
  // drawn scaled by `scale` to reach the asked size.
  struct Face {
    TTF_Font* font;
    float scale;
  };

  explicit FaceCache(std::string fontFile) : file_(std::move(fontFile)) {}
  ~FaceCache() { Clear(); }
  FaceCache(const FaceCache&) = delete;
  FaceCache& operator=(const FaceCache&) = delete;

  // The face for `style` with its size in pixels; throws std::runtime_error
  // when the file cannot be opened as a font.
  Face FaceFor(const FontStyle& style);
  void Clear();
  size_t size() const { return fonts_.size(); }
  const std::string& file() const { return file_; }

 private:
  using Key = std::tuple<int, bool, bool>;
  std::string file_;
  std::map<Key, TTF_Font*> fonts_;
};

class SdlFontMetrics : public FontMetrics {
 public:
  // Opens the font file (starts SDL_ttf); throws std::runtime_error when it
  // cannot be read.
  explicit SdlFontMetrics(std::string fontFile);

  float LineHeight(float size) const override;
  float Ascent(float size) const override;
  float Advance(std::string_view utf8, const FontStyle& style) const override;

  // The face the layout measures `style` with (design units as pixels).
  using Face = FaceCache::Face;
  Face FaceFor(const FontStyle& style) const;
  const std::string& file() const { return faces_.file(); }

 private:
  mutable std::mutex mutex_;
  mutable FaceCache faces_;
  mutable std::unordered_map<std::string, float> advances_;
};

// Installs SdlFontMetrics for FindFontFile() as the FontMetrics service.
SdlFontMetrics& InstallFontMetrics();

}  // namespace engine::sdl
