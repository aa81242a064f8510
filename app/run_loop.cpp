#include "app/run_loop.h"

#include "platform/engine/engine.h"
#include "platform/log.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace tessera::app {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kLongestFrameSeconds = 0.1;  // after a stall the clock jumps at most this far

}  // namespace

int RunLoop(const Options& options, Backends& backends, ScriptRunner* script) {
  engine::Engine& engine = engine::Engine::the();
  bool virtualTime = options.headless && options.fast;
  auto last = Clock::now();
  while (!engine.QuitRequested()) {
    backends.display->PumpEvents();
    if (script) script->BeforeFrame();

    auto now = Clock::now();
    double elapsed = std::chrono::duration<double>(now - last).count();
    last = now;
    engine.Frame(virtualTime ? kFrameSeconds : std::min(elapsed, kLongestFrameSeconds));

    if (script) script->AfterFrame([&](const std::string& file) { return backends.renderer->SavePng(file); });
    backends.display->Present();

    if (script && script->failure()) {
      engine::log::Flush();
      std::printf("script failed: %s\n", script->failure()->c_str());
      std::fflush(stdout);
      return 1;
    }
    if (script && script->finished() && options.headless) break;
    if (!virtualTime) std::this_thread::sleep_until(now + std::chrono::duration<double>(kFrameSeconds));
  }
  return engine.QuitRequested().value_or(0);
}

}  // namespace tessera::app
