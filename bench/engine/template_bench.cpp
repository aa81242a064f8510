// A template instantiated 1,000 times under one parent: through
// InstantiateTemplate (the file read and parsed once per run), and with the
// file read and parsed for every instance as LoadNodeTree does.

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/resources.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr const char* kButton = "MessageBox/Buttons/BlueButton";
constexpr int kInstances = 1000;

// Runs `instantiate` kInstances times a round under a fresh parent; tearing
// the instances down is not timed.
void InstantiateRounds(benchmark::State& state, const std::function<bool(engine::Node&)>& instantiate) {
  engine::resources::SetRoot(TESSERA_SOURCE_DIR "/resources");
  auto& engine = engine::Engine::the();
  engine.Reset();
  for (auto _ : state) {
    state.PauseTiming();
    auto& parent = engine.scene().root().CreateChild("Parent");
    state.ResumeTiming();
    for (int i = 0; i < kInstances; ++i)
      if (!instantiate(parent)) {
        state.SkipWithError("the template did not load");
        return;
      }
    state.PauseTiming();
    parent.DestroyImmediate();
    state.ResumeTiming();
  }
  state.counters["per_instance"] =
      benchmark::Counter(double(state.iterations()) * kInstances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  engine.Reset();
}

void BM_InstantiateTemplate1000(benchmark::State& state) {
  InstantiateRounds(state, [](engine::Node& parent) { return engine::InstantiateTemplate(kButton, parent) != nullptr; });
}
BENCHMARK(BM_InstantiateTemplate1000)->Unit(benchmark::kMillisecond);

void BM_ParseTemplateEachTime1000(benchmark::State& state) {
  InstantiateRounds(state, [](engine::Node& parent) {
    parent.AddChild(engine::LoadNodeTree(engine::resources::TemplatePath(kButton)));
    return true;
  });
}
BENCHMARK(BM_ParseTemplateEachTime1000)->Unit(benchmark::kMillisecond);

}  // namespace
