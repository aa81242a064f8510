#pragma once
// The window of a headless run: full screen is a state with its events; the
// output size does not change.

#include "platform/window.h"

namespace engine {

class HeadlessWindow final : public Window {
 public:
  void SetFullscreen(bool fullscreen) override { Record(fullscreen); }
};

}  // namespace engine
