#pragma once
// A full-screen overlay of one colour. FadeIn makes the overlay opaque (the
// screen goes to the colour), FadeOut clears it (the screen shows again). While
// any of it shows it swallows touches, so nothing is tapped mid-fade.

#include "platform/engine/math.h"
#include "platform/engine/node.h"
#include "platform/engine/tween.h"

#include <functional>

namespace engine {

class Image;

class ScreenFade : public Component {
 public:
  Color color{0, 0, 0, 1};  // its alpha is where the overlay starts

  void FadeIn(float seconds, std::function<void()> complete = nullptr);
  void FadeOut(float seconds, std::function<void()> complete = nullptr);
  // The overlay's opacity now, 0..1.
  float alpha() const;
  bool IsFading() const { return tween_.Active(); }

 protected:
  void Awake() override;
  void OnDestroy() override { tween_.Cancel(); }

 private:
  void FadeTo(float alpha, float seconds, std::function<void()> complete);
  void SetOverlayAlpha(float alpha);

  Image* overlay_ = nullptr;
  TweenHandle tween_;
};

}  // namespace engine
