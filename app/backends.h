#pragma once
// The platform backends the app runs on, installed in one place.

#include "app/options.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_renderer.h"

#include <memory>

namespace tessera::app {

struct Backends {
  std::unique_ptr<engine::sdl::Display> display;
  std::unique_ptr<engine::sdl::SceneRenderer> renderer;
  ~Backends();
};

// Installs every backend, in order, and hooks the renderer into the frame
// loop. Throws std::runtime_error saying what is missing (a font, a display).
std::unique_ptr<Backends> InstallBackends(const Options& options);

}  // namespace tessera::app
