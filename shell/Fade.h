#pragma once
// The two small behaviours every element of the boot scene shares: the
// 0.1 s linear alpha fade of its canvas group, and a tap on the engine button
// of its node.

#include "platform/engine/node.h"
#include "platform/engine/tween.h"
#include "platform/engine/ui/graphics.h"

#include <functional>

namespace Tessera::Shell {

inline constexpr float kFadeSeconds = 0.1f;

// A canvas group's fade, owned by a component: a new fade replaces the one
// running (whose completion then never runs). `doAnimation` is true while it runs.
class GroupFade {
 public:
  // Takes the canvas group on `owner`'s node; logs an error when it has none.
  void Bind(const engine::Component& owner, bool& doAnimation);
  void To(float alpha, std::function<void()> complete);
  // Interactable and touch-catching together: a hidden element lets taps pass.
  void SetInteractive(bool interactive);
  void SetAlpha(float alpha);
  float Alpha() const;

 private:
  const engine::Component* owner_ = nullptr;
  engine::CanvasGroup* group_ = nullptr;
  bool* doAnimation_ = nullptr;
  engine::TweenHandle tween_;
};

// Runs `handler` on every tap of the engine button on `owner`'s node, while
// the owner lives; logs an error when the node has no button.
void OnTap(const engine::Component& owner, std::function<void()> handler);

}  // namespace Tessera::Shell
