/*
 * Implements the shared alpha fade and tap handling. A GroupFade is first bound to its owner,
 * which gives it the canvas group and the flag it raises while fading; without a group, fades
 * complete at once and the setters do nothing.
 */
#include "shell/Fade.h"

#include "platform/log.h"

namespace Tessera::Shell {

void GroupFade::Bind(const engine::Component& owner, bool& doAnimation) {
  // Both addresses are kept, so the owner and its flag must outlive this fade.
  owner_ = &owner;
  doAnimation_ = &doAnimation;
  group_ = owner.node().GetComponent<engine::CanvasGroup>();
  if (!group_) engine::log::Error("\"{}\" has no CanvasGroup to fade", owner.node().Path());
}

void GroupFade::To(float alpha, std::function<void()> complete) {
  tween_.Cancel();
  if (!group_) {
    if (complete) complete();
    return;
  }
  *doAnimation_ = true;
  // The callbacks capture these pointers by value rather than `this`, so they do not reach back
  // into the GroupFade.
  auto* group = group_;
  bool* doAnimation = doAnimation_;
  tween_ = engine::TweenFloat(
      owner_->node(), [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, alpha, kFadeSeconds,
      {.ease = engine::Ease::Linear,
       .onComplete =
           [doAnimation, complete = std::move(complete)] {
             *doAnimation = false;
             // Runs after the flag is cleared, so a new fade started from `complete` keeps the
             // flag it sets.
             if (complete) complete();
           },
       .owner = owner_->lifetime()});
}

void GroupFade::SetInteractive(bool interactive) {
  if (!group_) return;
  group_->interactable = interactive;
  group_->blocksRaycasts = interactive;
}

void GroupFade::SetAlpha(float alpha) {
  if (group_) group_->alpha = alpha;
}

float GroupFade::Alpha() const { return group_ ? group_->alpha : 0; }

void OnTap(const engine::Component& owner, std::function<void()> handler) {
  auto* button = owner.node().GetComponent<engine::Button>();
  if (!button) {
    engine::log::Error("\"{}\" has no Button to tap", owner.node().Path());
    return;
  }
  button->onClick.AddListener(owner.Guard(std::move(handler)));
}

}  // namespace Tessera::Shell
