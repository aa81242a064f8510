/*
 * Moves the opacity of one stretched image and ties its touch blocking to that opacity. Instant
 * changes and tween steps go through the same setter, so the image takes touches exactly while its
 * alpha is above zero. A new fade replaces the running one and starts from the opacity reached so
 * far.
 */
#include "platform/engine/ui/screen_fade.h"

#include "platform/engine/registry.h"
#include "platform/engine/ui/graphics.h"

namespace engine {

void ScreenFade::Awake() {
  node().rect.anchorMin = {0, 0};
  node().rect.anchorMax = {1, 1};
  node().rect.sizeDelta = {0, 0};
  node().localPosition = {};
  overlay_ = node().GetComponent<Image>();
  if (!overlay_) overlay_ = &node().AddComponent<Image>();
  overlay_->color = color;
  SetOverlayAlpha(color.a);
}

float ScreenFade::alpha() const { return overlay_ ? overlay_->color.a : color.a; }

void ScreenFade::SetOverlayAlpha(float alpha) {
  overlay_->color.a = alpha;
  overlay_->raycastTarget = alpha > 0;
}

void ScreenFade::FadeIn(float seconds, std::function<void()> complete) { FadeTo(1, seconds, std::move(complete)); }

void ScreenFade::FadeOut(float seconds, std::function<void()> complete) { FadeTo(0, seconds, std::move(complete)); }

void ScreenFade::FadeTo(float target, float seconds, std::function<void()> complete) {
  // Comes before the instant path too: a tween left running would go on overwriting the alpha set
  // there.
  tween_.Cancel();
  if (!overlay_) return;
  if (seconds <= 0) {
    SetOverlayAlpha(target);
    if (complete) complete();
    return;
  }
  tween_ = TweenFloat(
      node(), [this] { return alpha(); }, [this](float a) { SetOverlayAlpha(a); }, target, seconds,
      {Ease::Linear, std::move(complete), lifetime()});
}

ENGINE_REGISTER_COMPONENT(ScreenFade, "ScreenFade", .Field("color", &ScreenFade::color));

}  // namespace engine
