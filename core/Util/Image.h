#pragma once

#include "platform/engine/ui/graphics.h"

namespace Tessera::Util {

class Image {
 public:
  // Sets the alpha of `target`'s colour, keeping red, green and blue.
  static void SetOpacity(engine::Graphic* target, float alpha) {
    if (target) target->color.a = alpha;
  }
};

}  // namespace Tessera::Util
