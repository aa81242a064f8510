#include "platform/sdl/sdl_fonts.h"

#include "platform/log.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <strings.h>

namespace engine::sdl {
namespace {

std::string& ChosenFontFile() {
  static std::string file;
  return file;
}

// The file fontconfig has for `family`, only when the match really is that
// family (fontconfig otherwise answers with whatever font it has).
std::optional<std::string> FontconfigFile(const char* family) {
  if (!FcInit()) return std::nullopt;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::optional<std::string> file;
  if (match) {
    bool sameFamily = false;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
      if (strcasecmp(reinterpret_cast<const char*>(value), family) == 0) sameFamily = true;
    if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
      file = reinterpret_cast<const char*>(value);
    FcPatternDestroy(match);
  }
  FcFini();  // the lookup runs once; keep no fontconfig state behind
  return file;
}

// The advance of one character (its UTF-8 bytes) as it is drawn inside a
// run: how much eight more of it widen the run, divided by eight. The slant of
// italics and the overhang of emboldened glyphs, which a run has only once at
// its end, are not counted for every character, and fractional advances are
// kept (the shaper places glyphs at fractions of a pixel).
float GlyphAdvance(TTF_Font* font, std::string_view character) {
  constexpr int kRepeat = 8;
  std::string one(character), many;
  for (int i = 0; i <= kRepeat; ++i) many += one;
  int w1 = 0, wMany = 0, h = 0;
  if (TTF_SizeUTF8(font, one.c_str(), &w1, &h) != 0 || TTF_SizeUTF8(font, many.c_str(), &wMany, &h) != 0) return 0;
  return float(wMany - w1) / kRepeat;
}

int PixelSize(float size) { return std::max(1, int(std::lround(size))); }

}  // namespace

void SetFontFile(std::string path) { ChosenFontFile() = std::move(path); }

std::string FindFontFile() {
  if (!ChosenFontFile().empty()) return ChosenFontFile();
  if (const char* env = std::getenv("TESSERA_FONT"); env && *env) return env;
  if (auto file = FontconfigFile(kFontFamily)) return *file;
  throw std::runtime_error(fmt::format("the font \"{}\" is not installed: install the package {} (or set TESSERA_FONT to a font file)",
                                       kFontFamily, kFontPackage));
}

FaceCache::Face FaceCache::FaceFor(const FontStyle& style) {
  int pixels = PixelSize(style.size);
  Key key{pixels, style.bold, style.italic};
  TTF_Font*& font = fonts_[key];
  if (!font) {
    font = TTF_OpenFont(file_.c_str(), pixels);
    if (!font) {
      fonts_.erase(key);
      throw std::runtime_error(fmt::format("the font \"{}\" could not be opened: {}", file_, TTF_GetError()));
    }
    TTF_SetFontStyle(font, (style.bold ? TTF_STYLE_BOLD : 0) | (style.italic ? TTF_STYLE_ITALIC : 0));
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    // Runs are drawn where the layout put them, from the sum of glyph advances;
    // kerning would make a drawn run longer or shorter than that sum.
    TTF_SetFontKerning(font, 0);
  }
  return {font, style.size / float(pixels)};
}

void FaceCache::Clear() {
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
  fonts_.clear();
}

SdlFontMetrics::SdlFontMetrics(std::string fontFile) : faces_(std::move(fontFile)) {
  if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(fmt::format("SDL_ttf did not start: {}", TTF_GetError()));
  if (!std::filesystem::is_regular_file(file()))
    throw std::runtime_error(fmt::format("the font file \"{}\" does not exist: install the package {} or name another file",
                                         file(), kFontPackage));
  FaceFor({24, false, false});  // fails here, at start-up, when the file is no font
}

SdlFontMetrics::Face SdlFontMetrics::FaceFor(const FontStyle& style) const {
  std::lock_guard lock(mutex_);
  return faces_.FaceFor(style);
}

float SdlFontMetrics::LineHeight(float size) const {
  Face face = FaceFor({size, false, false});
  return float(TTF_FontLineSkip(face.font)) * face.scale;
}

float SdlFontMetrics::Ascent(float size) const {
  Face face = FaceFor({size, false, false});
  return float(TTF_FontAscent(face.font)) * face.scale;
}

float SdlFontMetrics::Advance(std::string_view utf8, const FontStyle& style) const {
  Face face = FaceFor(style);
  std::lock_guard lock(mutex_);
  float total = 0;
  for (size_t at = 0; at < utf8.size();) {
    size_t length = 1;
    while (at + length < utf8.size() && (static_cast<unsigned char>(utf8[at + length]) & 0xC0) == 0x80) ++length;
    std::string key(utf8.substr(at, length));
    key += '\0';
    key += char((style.bold ? 1 : 0) | (style.italic ? 2 : 0));
    key += std::to_string(TTF_FontHeight(face.font));
    auto it = advances_.find(key);
    if (it == advances_.end()) it = advances_.emplace(std::move(key), GlyphAdvance(face.font, utf8.substr(at, length))).first;
    total += it->second;
    at += length;
  }
  return total * face.scale;
}

SdlFontMetrics& InstallFontMetrics() {
  std::string file = FindFontFile();
  auto& metrics = FontMetrics::install(std::make_unique<SdlFontMetrics>(file));
  log::Info("font: {}", file);
  return metrics;
}

}  // namespace engine::sdl
