#pragma once
// The audio output on SDL2 and SDL2_mixer.

#include "platform/audio.h"

#include <memory>

namespace engine::audio {

// Opens the sound device (the "dummy" driver when there is none). Throws
// std::runtime_error when no driver at all can be opened.
std::unique_ptr<Output> OpenSdlAudio();

}  // namespace engine::audio
