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

// The showcase drawn into an output `scale` times the design size.
struct Showcase {
  explicit Showcase(float scale = 1) : display(Vec2{640 * scale, 1136 * scale}) { Load(); }
  sdl::HeadlessDisplay display;
  sdl::SdlFontMetrics& fonts = sdl::InstallFontMetrics();
  sdl::SceneRenderer renderer{display.renderer(), fonts};
  void Load() {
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

// The draw alone, caches warm, at output scale 1 and 2 (1280 x 2272 pixels).
void BM_ShowcaseDraw(benchmark::State& state) {
  Showcase showcase(float(state.range(0)));
  Engine::the().Frame(1 / 60.0);
  for (auto _ : state) showcase.renderer.Draw(Engine::the().scene());
}
BENCHMARK(BM_ShowcaseDraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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
