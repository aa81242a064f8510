#pragma once
// Pictures of what the app shows, for the system's own use: a share of what
// is playing, the automation runner's shots.

#include "platform/service.h"

#include <filesystem>
#include <functional>

namespace engine {

class ScreenCapture : public Service<ScreenCapture> {
 public:
  // Runs once on the main thread: true when the file is written; false when
  // it is not (one log line says why).
  using Done = std::function<void(bool written)>;

  // Writes the canvas of the next frame drawn (the app's design area, without
  // the bars a window adds around it) to `path` as an RGB PNG, atomically: a
  // reader sees the old file or the whole new one, never a part.
  virtual void CaptureNextFrame(std::filesystem::path path, Done done) = 0;
};

}  // namespace engine
