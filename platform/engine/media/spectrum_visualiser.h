#pragma once
// Spectrum bars. Once a frame, while it is drawn (its node active and no
// switched-off camera above it), the visualiser reads its source and shows
// the first 512 values as 64 bars, each the largest of its 8 values times
// the gain, between 0 and the node's height. A bar rises at once and falls
// at most `fallPerSecond` of the node's height a second, so short peaks stay
// readable. Values that are negative or not a number count as 0; a source
// giving fewer values leaves the rest at 0. The bars are images on children
// of the node, "Bar00" to "Bar63", left to right with `spacing` between.

#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/ui/graphics.h"

#include <array>
#include <functional>
#include <vector>

namespace engine {

class SpectrumVisualiser : public Component {
 public:
  static constexpr int kBars = 64;
  static constexpr int kValuesPerBar = 8;
  static constexpr int kValuesRead = kBars * kValuesPerBar;

  std::function<std::vector<float>()> source;
  float gain = 1;
  float fallPerSecond = 1;
  float spacing = 2;
  Color color{1, 1, 1, 1};

  // The level each bar shows, 0 to 1 of the node's height.
  const std::array<float, kBars>& Levels() const { return levels_; }
  // Bars back to 0 (the next read lifts them again).
  void Clear() { levels_.fill(0); }

 protected:
  void Awake() override;
  void Update(float deltaSeconds) override;
  void Layout() override;

 private:
  std::array<float, kBars> levels_{};
  std::array<Image*, kBars> bars_{};
};

}  // namespace engine
