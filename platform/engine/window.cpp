/*
 * Record ignores an unchanged state and stores a new one before the guarded callback, which
 * therefore sees fullscreen_ already updated.
 */
#include "platform/window.h"

#include "platform/engine/barrier.h"
#include "platform/log.h"

namespace engine {

void Window::Record(bool fullscreen) {
  if (fullscreen == fullscreen_) return;
  fullscreen_ = fullscreen;
  log::Info("window: {}", fullscreen ? "full screen" : "windowed");
  RunGuarded("full screen change", [&] { OnFullscreenChanged(fullscreen); });
}

}  // namespace engine
