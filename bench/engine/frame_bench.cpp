// One frame of a scene of N nodes (half of them inactive) with N/10 running
// timers and N/50 running tweens, each component updating every frame.

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/graphics.h"

#include <benchmark/benchmark.h>

namespace {

class Spinner : public engine::Component {
 protected:
  void Update(float dt) override { node().rotation += 10 * dt; }
};

void BuildScene(int nodes) {
  auto& engine = engine::Engine::the();
  engine.Reset();
  auto& canvas = engine.scene().root().CreateChild("Canvas");
  canvas.AddComponent<engine::Canvas>();
  canvas.rect.anchorMin = {0, 0};
  canvas.rect.anchorMax = {1, 1};
  canvas.rect.sizeDelta = {0, 0};
  // Rows of ten leaves under branch nodes; every other branch is inactive.
  for (int b = 0; b < nodes / 10; ++b) {
    auto& branch = canvas.CreateChild("Branch");
    branch.SetActive(b % 2 == 0);
    branch.AddComponent<Spinner>();
    for (int leaf = 0; leaf < 9; ++leaf) {
      auto& node = branch.CreateChild("Leaf");
      node.localPosition = {float(leaf * 10), float(b % 100), 0};
      node.AddComponent<engine::Image>();
      if (leaf == 0) node.AddComponent<Spinner>();
    }
  }
  for (int t = 0; t < nodes / 10; ++t) engine::StartRepeating(5.0 + t % 7, [] {});
  for (int w = 0; w < nodes / 50; ++w) {
    auto& target = *canvas.child(size_t(w * 2) % canvas.childCount())->child(1);
    engine::TweenMove(target, {1000, 0, 0}, 1e6f);
  }
  engine.Frame(1 / 60.0);  // start steps
}

void BM_Frame(benchmark::State& state) {
  int nodes = int(state.range(0));
  BuildScene(nodes);
  for (auto _ : state) engine::Engine::the().Frame(1 / 60.0);
  state.counters["timers"] = double(engine::Engine::the().timers().ActiveCount());
  state.counters["tweens"] = double(engine::Engine::the().tweens().ActiveCount());
  state.SetComplexityN(nodes);
  engine::Engine::the().Reset();
}

}  // namespace

BENCHMARK(BM_Frame)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
