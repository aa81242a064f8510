#include "platform/sdl/sdl_image.h"

#include "platform/log.h"

#include <SDL_image.h>

#include <cstring>

namespace engine::sdl {
namespace {

SDL_RWops* ReadFrom(const std::vector<uint8_t>& bytes) { return SDL_RWFromConstMem(bytes.data(), int(bytes.size())); }

// The texture of `surface`, which it frees; null without a surface.
TexturePtr TakeTexture(SDL_Surface* surface) {
  if (!surface) return nullptr;
  TexturePtr texture = TextureFromSurface(surface);
  SDL_FreeSurface(surface);
  return texture;
}

// Logs nothing for bytes that do not decode: the caller knows which file they
// came from, so the one line about it is the caller's.
TexturePtr Decode(const std::vector<uint8_t>& bytes, PictureSize) { return TakeTexture(IMG_Load_RW(ReadFrom(bytes), 1)); }

std::optional<ImageFrames> DecodeFrames(const std::vector<uint8_t>& bytes) {
  IMG_Animation* animation = IMG_LoadAnimation_RW(ReadFrom(bytes), 1);
  if (!animation) {
    // Not an animation SDL_image knows: the single picture, if it is one.
    TexturePtr still = TakeTexture(IMG_Load_RW(ReadFrom(bytes), 1));
    if (!still) return std::nullopt;
    return ImageFrames{{still}, {0}};
  }
  ImageFrames frames;
  for (int i = 0; i < animation->count; ++i) {
    TexturePtr frame = TextureFromSurface(animation->frames[i]);
    if (!frame) continue;
    frames.frames.push_back(frame);
    frames.delays.push_back(float(animation->delays[i]) / 1000.f);
  }
  IMG_FreeAnimation(animation);
  if (frames.frames.empty()) return std::nullopt;
  return frames;
}

}  // namespace

TexturePtr TextureFromSurface(SDL_Surface* surface) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  if (!rgba) {
    log::Warning("picture not converted to RGBA: {}", SDL_GetError());
    return nullptr;
  }
  auto texture = std::make_shared<Texture>();
  texture->width = rgba->w;
  texture->height = rgba->h;
  texture->pixels.resize(size_t(rgba->w) * rgba->h * 4);
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(&texture->pixels[size_t(y) * rgba->w * 4], static_cast<uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch,
                size_t(rgba->w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return texture;
}

ImageDecoder SdlImageDecoder() {
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  return {Decode, DecodeFrames};
}

void InstallSdlImageDecoder() { InstallImageDecoder(SdlImageDecoder()); }

}  // namespace engine::sdl
