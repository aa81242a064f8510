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

SdlFontMetrics::SdlFontMetrics(std::string fontFile) : file_(std::move(fontFile)) {
  if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(fmt::format("SDL_ttf did not start: {}", TTF_GetError()));
  if (!std::filesystem::is_regular_file(file_))
    throw std::runtime_error(fmt::format("the font file \"{}\" does not exist: install the package {} or name another file",
                                         file_, kFontPackage));
  Open({24, false, false});  // fails here, at start-up, when the file is no font
}

SdlFontMetrics::~SdlFontMetrics() {
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
}

TTF_Font* SdlFontMetrics::Open(const Key& key) const {
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  auto [size, bold, italic] = key;
  TTF_Font* font = TTF_OpenFont(file_.c_str(), size);
  if (!font) throw std::runtime_error(fmt::format("the font \"{}\" could not be opened: {}", file_, TTF_GetError()));
  TTF_SetFontStyle(font, (bold ? TTF_STYLE_BOLD : 0) | (italic ? TTF_STYLE_ITALIC : 0));
  TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  fonts_[key] = font;
  return font;
}

SdlFontMetrics::Face SdlFontMetrics::FaceFor(const FontStyle& style) const {
  std::lock_guard lock(mutex_);
  int pixels = PixelSize(style.size);
  return {Open({pixels, style.bold, style.italic}), style.size / float(pixels)};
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
  int pixels = PixelSize(style.size);
  std::string key(utf8);
  key += '\0';
  key += char((style.bold ? 1 : 0) | (style.italic ? 2 : 0));
  key += std::to_string(pixels);
  Face face = FaceFor(style);
  std::lock_guard lock(mutex_);
  auto it = advances_.find(key);
  if (it == advances_.end()) {
    int width = 0, height = 0;
    std::string text(utf8);
    if (TTF_SizeUTF8(face.font, text.c_str(), &width, &height) != 0) width = 0;
    it = advances_.emplace(std::move(key), float(width)).first;
  }
  return it->second * face.scale;
}

SdlFontMetrics& InstallFontMetrics() {
  std::string file = FindFontFile();
  auto& metrics = FontMetrics::install(std::make_unique<SdlFontMetrics>(file));
  log::Info("font: {}", file);
  return metrics;
}

}  // namespace engine::sdl
