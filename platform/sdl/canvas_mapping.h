#pragma once
// The design canvas fitted into an output of any size: scaled uniformly,
// centred, the rest left as letterbox bars. Canvas coordinates have y up,
// output coordinates (pixels or window points) y down.

#include "platform/engine/math.h"

namespace engine::sdl {

struct CanvasMapping {
  Vec2 design{640, 1136};
  float scale = 1;
  float offsetX = 0, offsetY = 0;

  static CanvasMapping Fit(float outputWidth, float outputHeight, Vec2 design) {
    CanvasMapping m;
    m.design = design;
    m.scale = std::fmin(outputWidth / design.x, outputHeight / design.y);
    m.offsetX = (outputWidth - design.x * m.scale) / 2;
    m.offsetY = (outputHeight - design.y * m.scale) / 2;
    return m;
  }
  Vec2 ToOutput(Vec2 canvas) const { return {offsetX + canvas.x * scale, offsetY + (design.y - canvas.y) * scale}; }
  Vec2 ToCanvas(Vec2 output) const { return {(output.x - offsetX) / scale, design.y - (output.y - offsetY) / scale}; }
  // The canvas area in output coordinates (x, y = top-left).
  Rect OutputArea() const { return {offsetX, offsetY, design.x * scale, design.y * scale}; }
};

}  // namespace engine::sdl
