#pragma once
// A camera that can be switched on and off. While it is off (disabled, or its
// node inactive) nothing below its node is drawn and nothing below it takes
// touches; the app uses this to switch whole layers (the visualiser) on and off.

#include "platform/engine/math.h"
#include "platform/engine/node.h"

namespace engine {

class Camera : public Component {
 public:
  int depth = 0;  // cameras draw in increasing depth
  Color backgroundColor{0, 0, 0, 0};

  void SetOn(bool on) { SetEnabled(on); }
  bool IsOn() const { return IsActiveAndEnabled(); }
};

// False when a switched-off camera sits on the node or above it.
bool CamerasOn(const Node& node);

}  // namespace engine
