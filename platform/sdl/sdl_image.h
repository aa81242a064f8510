#pragma once
// The image decoder on SDL2_image: PNG, JPEG and GIF (every frame) into RGBA
// textures. Works on any thread and needs no window. A picture that does not
// decode logs one line; the frames of an animation leave that line to their
// caller, which knows the file.

#include "platform/engine/ui/graphics.h"

#include <SDL.h>

namespace engine::sdl {

// Installs the decoder with engine::InstallImageDecoder.
void InstallSdlImageDecoder();

// A copy of `surface` as an RGBA texture (null when it cannot be converted).
TexturePtr TextureFromSurface(SDL_Surface* surface);

}  // namespace engine::sdl
