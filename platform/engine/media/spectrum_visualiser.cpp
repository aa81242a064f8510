/*
 * Turns a list of values into bar levels and draws them as stretched images. Awake creates the
 * bars with no size, Update computes the levels from the source, and Layout turns levels into
 * positions and sizes. While Update is skipped, the levels keep their last values and Layout still
 * draws them.
 */
#include "platform/engine/media/spectrum_visualiser.h"

#include "platform/engine/registry.h"
#include "platform/engine/ui/camera.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// The bar level one value gives: 0 for negatives and NaN, at most 1.
float LevelOf(float value, float gain) {
  float level = value * gain;
  // Written as a negation because each comparison with NaN is false, so NaN lands here too.
  if (!(level > 0)) return 0;
  return std::min(level, 1.0f);
}

}  // namespace

void SpectrumVisualiser::Awake() {
  for (int i = 0; i < kBars; ++i) {
    Node& bar = node().CreateChild(fmt::format("Bar{:02}", i));
    bar.rect.anchorMin = bar.rect.anchorMax = {0, 0};
    // With the pivot at its bottom-left corner, a bar grows up and to the right from its position.
    bar.rect.pivot = {0, 0};
    bar.rect.sizeDelta = {0, 0};
    auto& image = bar.AddComponent<Image>();
    image.color = color;
    image.raycastTarget = false;
    bars_[i] = &image;
  }
}

void SpectrumVisualiser::Update(float deltaSeconds) {
  if (!source || !CamerasOn(node())) return;
  const std::vector<float> values = source();
  const size_t count = std::min<size_t>(values.size(), kValuesRead);
  const float fall = std::max(0.0f, fallPerSecond * deltaSeconds);
  for (int bar = 0; bar < kBars; ++bar) {
    float target = 0;
    // Bar 2 reads values 16 to 23; the check against count stops early when the source gave fewer.
    for (size_t i = size_t(bar) * kValuesPerBar; i < size_t(bar + 1) * kValuesPerBar && i < count; ++i)
      target = std::max(target, LevelOf(values[i], gain));
    // At level 0.8 with a fall of 0.1, a target of 0.3 gives 0.7, while a target of 0.9 shows at
    // once.
    levels_[bar] = std::max(target, levels_[bar] - fall);
  }
}

void SpectrumVisualiser::Layout() {
  const Rect area = node().localRect();
  // 64 bars have 63 gaps: an area 766 wide with spacing 2 gives (766 - 126) / 64 = 10 per bar. An
  // area too narrow for the gaps gives 0, not a negative width.
  const float width = std::max(0.0f, (area.width - spacing * (kBars - 1)) / kBars);
  for (int i = 0; i < kBars; ++i) {
    if (!bars_[i]) continue;
    Node& bar = bars_[i]->node();
    bar.localPosition = {float(i) * (width + spacing), 0, 0};
    bar.rect.sizeDelta = {width, levels_[i] * area.height};
    bars_[i]->color = color;
  }
}

ENGINE_REGISTER_COMPONENT(SpectrumVisualiser, "SpectrumVisualiser",
                          .Field("gain", &SpectrumVisualiser::gain)
                              .Field("fallPerSecond", &SpectrumVisualiser::fallPerSecond)
                              .Field("spacing", &SpectrumVisualiser::spacing)
                              .Field("color", &SpectrumVisualiser::color));

}  // namespace engine
