#pragma once
// Movie playback on libmpv's render API: software rendering into the player's
// picture buffer, so it runs without a display.

#include "platform/video.h"

#include <memory>

namespace engine::video {

struct MpvOptions {
  // false where there is no sound device, and in tests: the sound is discarded
  // at the pace a device would play it.
  bool audio = true;
};

std::unique_ptr<VideoBackend> CreateMpvVideo(MpvOptions options = {});

}  // namespace engine::video
