#include "app/backends.h"

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/log.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_image.h"

namespace tessera::app {

Backends::~Backends() {
  engine::Engine::the().SetHook(engine::Phase::Render, nullptr);
  renderer.reset();
  display.reset();
  engine::FontMetrics::uninstall();
}

std::unique_ptr<Backends> InstallBackends(const Options& options) {
  auto backends = std::make_unique<Backends>();

  // Text: font metrics for the layout (a missing font stops the start here).
  auto& fonts = engine::sdl::InstallFontMetrics();

  // Pictures: PNG, JPEG and GIF decoding on any thread.
  engine::sdl::InstallSdlImageDecoder();

  // Frames: a window, or memory only.
  if (options.headless)
    backends->display = std::make_unique<engine::sdl::HeadlessDisplay>(engine::Engine::the().designSize());
  else
    backends->display = std::make_unique<engine::sdl::Window>("Tessera", options.windowWidth, options.windowHeight);
  backends->renderer = std::make_unique<engine::sdl::SceneRenderer>(backends->display->renderer(), fonts);
  engine::Engine::the().SetHook(engine::Phase::Render, [renderer = backends->renderer.get()] {
    renderer->Draw(engine::Engine::the().scene());
  });

  return backends;
}

}  // namespace tessera::app
