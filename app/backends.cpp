#include "app/backends.h"

#include "core/ConfigProvider.h"
#include "platform/cmark/cmark_commonmark.h"
#include "platform/curl/curl_client.h"
#include "platform/desktop/browser.h"
#include "platform/desktop/device.h"
#include "platform/desktop/device_info.h"
#include "platform/desktop/online_monitor.h"
#include "platform/desktop/preferences.h"
#include "platform/desktop/push.h"
#include "platform/desktop/share.h"
#include "platform/desktop_music/desktop_music_player.h"
#include "platform/engine/engine.h"
#include "platform/engine/headless_window.h"
#include "platform/engine/keys.h"
#include "platform/engine/scene.h"
#include "platform/log.h"
#include "platform/mpv/mpv_video.h"
#include "platform/sdl/sdl_clipboard.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_image.h"
#include "platform/sdlaudio/sdl_audio.h"

namespace tessera::app {
namespace {

// Installs the service made by `make` unless one is installed already.
template <typename Interface, typename Make>
void InstallIfMissing(Backends& backends, Make make) {
  if (Interface::installed()) return;
  Interface::install(make());
  backends.uninstalls.push_back([] { Interface::uninstall(); });
}

// The online verdict follows the content server of the configuration.
void WatchContentServer(engine::OnlineMonitor& monitor) {
  try {
    Tessera::ConfigProvider::Load();
    monitor.Watch(Tessera::ConfigProvider::ApiUrl());
  } catch (const std::exception& e) {
    engine::log::Warning("online monitor: no content address to watch ({})", e.what());
  }
}

}  // namespace

Backends::~Backends() {
  auto& engine = engine::Engine::the();
  // Scene objects hold players and sources of the services below.
  engine.ResetScene();
  engine.SetHook(engine::Phase::Render, nullptr);
  engine.SetHook(engine::Phase::Http, nullptr);
  renderer.reset();
  display.reset();
  for (auto it = uninstalls.rbegin(); it != uninstalls.rend(); ++it) (*it)();
  engine::FontMetrics::uninstall();
}

std::unique_ptr<Backends> InstallBackends(const Options& options) {
  auto backends = std::make_unique<Backends>();
  auto& engine = engine::Engine::the();

  // Text: font metrics for the layout (a missing font stops the start here).
  auto& fonts = engine::sdl::InstallFontMetrics();

  // Pictures: PNG, JPEG and GIF decoding on any thread.
  engine::sdl::InstallSdlImageDecoder();

  // Network: the HTTP client, pumped once a frame.
  InstallIfMissing<engine::http::Client>(*backends, [] { return engine::curl::CreateClient(); });
  engine.SetHook(engine::Phase::Http, [] { engine::http::Client::the().Pump(); });

  // Desktop services.
  InstallIfMissing<engine::Device>(*backends, [&options] {
    auto device = std::make_unique<engine::DesktopDevice>();
    if (options.development) device->OverrideDevelopmentBuild(*options.development);
    return device;
  });
  InstallIfMissing<engine::DeviceInfo>(*backends, [] { return std::make_unique<engine::DesktopDeviceInfo>(); });
  InstallIfMissing<engine::OnlineMonitor>(*backends, [] {
    auto monitor = std::make_unique<engine::DesktopOnlineMonitor>();
    WatchContentServer(*monitor);
    return monitor;
  });
  InstallIfMissing<engine::Push>(*backends, [] { return std::make_unique<engine::DesktopPush>(); });
  InstallIfMissing<engine::Browser>(*backends, [&options] {
    using Mode = engine::DesktopBrowser::Mode;
    return std::make_unique<engine::DesktopBrowser>(options.headless ? Mode::Record : Mode::Launch);
  });
  InstallIfMissing<engine::ShareSheet>(*backends, [] { return std::make_unique<engine::DesktopShareSheet>(); });
  InstallIfMissing<engine::Preferences>(*backends, [] { return std::make_unique<engine::DesktopPreferences>(); });

  // Sound: SDL2_mixer (its dummy driver without a sound device).
  InstallIfMissing<engine::audio::Output>(*backends, [] { return engine::audio::OpenSdlAudio(); });

  // Movies: libmpv, silent when headless.
  InstallIfMissing<engine::video::VideoBackend>(*backends, [&options] {
    return engine::video::CreateMpvVideo({.audio = !options.headless});
  });

  // Songs: the background music player, on the cache root and the audio output;
  // without it (--engine-audio) the sound manager plays through engine audio.
  if (!options.engineAudio) {
    InstallIfMissing<engine::MusicPlayer>(*backends, [] {
      return std::make_unique<engine::DesktopMusicPlayer>(engine::Device::the().TemporaryCacheDirectory(),
                                                          engine::audio::Output::the());
    });
  }
  // Articles: CommonMark through cmark.
  InstallIfMissing<engine::CommonMark>(*backends, [] { return std::make_unique<engine::CmarkCommonMark>(); });

  // Frames: a window, or memory only; full screen as the window has it.
  if (options.headless) {
    backends->display = std::make_unique<engine::sdl::HeadlessDisplay>(engine.designSize());
    InstallIfMissing<engine::Window>(*backends, [] { return std::make_unique<engine::HeadlessWindow>(); });
  } else {
    auto window = std::make_unique<engine::sdl::Window>("Tessera", options.windowWidth, options.windowHeight);
    if (!engine::Window::installed()) window->InstallWindowMode();
    backends->display = std::move(window);
  }
  backends->renderer = std::make_unique<engine::sdl::SceneRenderer>(backends->display->renderer(), fonts);

  // The clipboard: the system's beside a window, the program's own without one.
  InstallIfMissing<engine::Clipboard>(*backends, [&options]() -> std::unique_ptr<engine::Clipboard> {
    if (options.headless) return std::make_unique<engine::MemoryClipboard>();
    return std::make_unique<engine::sdl::SdlClipboard>();
  });
  if (options.clipboard) engine::Clipboard::the().SetText(*options.clipboard);

  // F11: full screen and back, whatever screen is shown.
  engine::keys::Bind({engine::Key::F11}, [] { engine::Window::the().ToggleFullscreen(); });

  // Screen captures: of the frames the renderer draws.
  engine::sdl::FrameCapture* capture = nullptr;
  InstallIfMissing<engine::ScreenCapture>(*backends, [&capture] {
    auto frames = std::make_unique<engine::sdl::FrameCapture>();
    capture = frames.get();
    return frames;
  });
  engine.SetHook(engine::Phase::Render, [renderer = backends->renderer.get(), capture] {
    renderer->Draw(engine::Engine::the().scene());
    if (capture) capture->FrameDrawn(*renderer);
  });

  return backends;
}

}  // namespace tessera::app
