// Frame time of the showcase scene drawn headless with the software renderer
// (the goal: 60 frames a second in the window with the software renderer).
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_image.h"
#include "platform/sdl/sdl_renderer.h"

#include <benchmark/benchmark.h>

namespace {

using namespace engine;

struct Showcase {
  sdl::HeadlessDisplay display;
  sdl::SdlFontMetrics& fonts = sdl::InstallFontMetrics();
  sdl::SceneRenderer renderer{display.renderer(), fonts};
  Showcase() {
    sdl::InstallSdlImageDecoder();
    Engine::the().Reset();
    if (!Engine::the().LoadSceneNow("Showcase")) throw std::runtime_error("the showcase scene did not load");
  }
  ~Showcase() { Engine::the().Reset(); }
};

// A whole frame: the engine's phases and the draw.
void BM_ShowcaseFrame(benchmark::State& state) {
  Showcase showcase;
  Engine::the().SetHook(Phase::Render, [&] { showcase.renderer.Draw(Engine::the().scene()); });
  for (auto _ : state) Engine::the().Frame(1 / 60.0);
  Engine::the().SetHook(Phase::Render, nullptr);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShowcaseFrame)->Unit(benchmark::kMillisecond);

// The draw alone, caches warm.
void BM_ShowcaseDraw(benchmark::State& state) {
  Showcase showcase;
  Engine::the().Frame(1 / 60.0);
  for (auto _ : state) showcase.renderer.Draw(Engine::the().scene());
}
BENCHMARK(BM_ShowcaseDraw)->Unit(benchmark::kMillisecond);

// The draw with cold text caches: every text laid out and rasterised again.
void BM_ShowcaseDrawColdText(benchmark::State& state) {
  Showcase showcase;
  Engine::the().Frame(1 / 60.0);
  for (auto _ : state) {
    sdl::SceneRenderer fresh(showcase.display.renderer(), showcase.fonts);
    fresh.Draw(Engine::the().scene());
  }
}
BENCHMARK(BM_ShowcaseDrawColdText)->Unit(benchmark::kMillisecond);

}  // namespace
