#pragma once
// The image decoder on SDL2_image: PNG, JPEG and GIF (every frame) into RGBA
// textures. Works on any thread and needs no window. It logs nothing: the
// engine's DecodeImage and the callers write the line about a picture that
// does not decode, as they know its file.

#include "platform/engine/ui/picture.h"

#include <SDL.h>

namespace engine::sdl {

// The decoder, for engine::InstallImageDecoder.
ImageDecoder SdlImageDecoder();
// Installs SdlImageDecoder().
void InstallSdlImageDecoder();

// A copy of `surface` as an RGBA texture (null when it cannot be converted).
TexturePtr TextureFromSurface(SDL_Surface* surface);

}  // namespace engine::sdl
