#pragma once
// The platform backends the app runs on, installed in one place.

#include "app/options.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_renderer.h"

#include <functional>
#include <memory>
#include <vector>

namespace tessera::app {

struct Backends {
  std::unique_ptr<engine::sdl::Display> display;
  std::unique_ptr<engine::sdl::SceneRenderer> renderer;
  // Uninstalls the services installed here, run last to first.
  std::vector<std::function<void()>> uninstalls;
  ~Backends();
};

// Installs every backend, in order, and hooks the HTTP pump and the renderer
// into the frame loop. A platform service that is installed already (a test's
// stand-in) is kept. Throws std::runtime_error saying what is missing (a
// font, a display, any audio driver).
std::unique_ptr<Backends> InstallBackends(const Options& options);

}  // namespace tessera::app
