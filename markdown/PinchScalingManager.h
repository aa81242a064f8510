#pragma once
// Markdown.PinchScalingManager: lets the article scroll sideways only while
// it is zoomed in (its node's scale at least 1.02); at 1 it scrolls
// vertically only.

#include "platform/engine/node.h"
#include "platform/engine/ui/scroll_view.h"

namespace Tessera::Markdown {

class PinchScalingManager : public engine::Component {
 public:
  static constexpr float kZoomedIn = 0.02f;

  // Scene field.
  engine::ScrollView* _scrollView = nullptr;

  float Scale() const { return node().localScale.x; }

 protected:
  void Update(float deltaSeconds) override;
};

}  // namespace Tessera::Markdown
